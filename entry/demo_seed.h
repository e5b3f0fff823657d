#pragma once
// The seed of the simulated PC: every service and scheduled task the catalog
// acts on, plus a few store apps and optional features.

#include "sysaccess/sim_backend.h"

namespace vantrel {

// A fresh seed each call (nothing is shared between two simulated PCs).
// Builds the catalog on first use; its errors pass up.
SimSeed demo_seed();

}  // namespace vantrel
