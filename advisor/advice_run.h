#pragma once
// The advice as the command line prints it: the fact lines, the picks of the
// chat (or of the built-in rules when the chat fails) and the apply line.

#include "advisor/advisor.h"
#include "advisor/server.h"
#include "engine/engine.h"

namespace vantrel {

// Scans the engine's PC, checks the status of every fitting tweak, asks
// `client` and prints every line through `out` (one call per line, no line
// end). Any error of the chat falls back to rules_advice with one line that
// names it. Returns 0. Errors of the scan, the rules and `out` pass up.
int advise(Engine& engine, const ChatClient& client, const Sink& out);

}  // namespace vantrel
