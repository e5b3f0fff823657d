#pragma once
// The whole state of a simulated PC as one comparable text.

#include <string>

#include "sysaccess/sim_backend.h"

namespace vantrel::test {

// Everything of the simulated PC but the command log, in a stable order
// (registry keys with their stored letter case and values, store apps,
// features, tasks, power settings, the active and known schemes), as
// indented JSON so a failing comparison shows where the two differ.
std::string pc_state(const SimBackend& s);

}  // namespace vantrel::test
