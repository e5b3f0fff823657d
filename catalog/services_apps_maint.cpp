#include "catalog/catalog_build.h"

namespace vantrel::catalog {

void add_services_apps_maint(std::vector<Tweak>& out) {
  (void)out;
}

}  // namespace vantrel::catalog
