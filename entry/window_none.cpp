#include "entry/cli.h"
#include "entry/program.h"

namespace vantrel {

// A build without Qt has no window: a start without arguments shows the
// command line's help instead.
int run_window(bool simulate) { return run_cli({"--help"}, simulate); }

}  // namespace vantrel
