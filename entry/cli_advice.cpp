#include "entry/cli_advice.h"

namespace vantrel {

// The advisor layer is not linked into the program yet; until it is, the
// mode says so and ends as a refusal instead of pretending to advise.
int run_advice(Engine&, bool, const Sink& out) {
  out("The advisor is not part of this build.");
  return 1;
}

}  // namespace vantrel
