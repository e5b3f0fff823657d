#include <iostream>

#include "entry/cli.h"
#include "entry/program.h"

namespace vantrel {

// The window face plugs in here (the elevation step, one engine over the
// catalog, the chat client, run_gui). Until it does, a start without
// arguments shows the command line's help.
int run_window(bool simulate) { return run_cli({"--help"}, simulate); }

}  // namespace vantrel
