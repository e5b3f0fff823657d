#include "catalog/catalog_build.h"

namespace vantrel::catalog {

void add_taskbar_visual_input(std::vector<Tweak>& out) {
  (void)out;
}

}  // namespace vantrel::catalog
