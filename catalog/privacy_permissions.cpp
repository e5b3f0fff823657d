#include "catalog/catalog_build.h"

namespace vantrel::catalog {

void add_privacy_permissions(std::vector<Tweak>& out) {
  (void)out;
}

}  // namespace vantrel::catalog
