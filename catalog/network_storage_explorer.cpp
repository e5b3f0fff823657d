#include "catalog/catalog_build.h"

namespace vantrel::catalog {

void add_network_storage_explorer(std::vector<Tweak>& out) {
  (void)out;
}

}  // namespace vantrel::catalog
