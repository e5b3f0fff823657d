#pragma once
// The seed of the simulated PC: every service and scheduled task the catalog
// acts on, plus a few store apps and optional features.

#include <vector>

#include "engine/tweak.h"
#include "sysaccess/sim_backend.h"

namespace vantrel {

// A fresh seed each call (nothing is shared between two simulated PCs), made
// from the whole catalog whichever Windows version each tweak fits. Builds
// the catalog on first use; its errors pass up.
SimSeed demo_seed();

// The same over the caller's tweaks: each service a Service action names at
// Manual (3), in order of first naming, then the fixed start types (a name
// already there keeps its place); the path of every Task action, in order,
// repeats kept; the fixed store apps and features.
SimSeed demo_seed(const std::vector<Tweak>& tweaks);

}  // namespace vantrel
