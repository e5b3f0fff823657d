#include "catalog/catalog_build.h"

namespace vantrel::catalog {

void add_ai_ads_update(std::vector<Tweak>& out) {
  (void)out;
}

}  // namespace vantrel::catalog
