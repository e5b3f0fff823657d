#pragma once
// The advice mode of the command line (--advise).

#include "engine/engine.h"

namespace vantrel {

// Scans the PC, asks the advisor (the built-in rules when the chat cannot be
// reached) and prints the picks through `out`; returns the exit code.
int run_advice(Engine& engine, bool simulate, const Sink& out);

}  // namespace vantrel
