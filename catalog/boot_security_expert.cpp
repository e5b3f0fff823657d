#include "catalog/catalog_build.h"

namespace vantrel::catalog {

void add_boot_security_expert(std::vector<Tweak>& out) {
  (void)out;
}

}  // namespace vantrel::catalog
