#include "catalog/catalog_build.h"

namespace vantrel::catalog {

void add_perf_gaming_power(std::vector<Tweak>& out) {
  (void)out;
}

}  // namespace vantrel::catalog
