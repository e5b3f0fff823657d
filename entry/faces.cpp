#include <iostream>

#include "entry/cli.h"
#include "entry/program.h"

namespace vantrel {

// The self-check is not built yet; it reports so and fails rather than
// writing a report that claims anything.
int selftest(const std::string&) {
  std::cerr << "The self-check is not part of this build.\n";
  return 1;
}

}  // namespace vantrel
