#pragma once
// Set-up shared by the tests that run the whole catalog on the simulated PC.

#include <set>
#include <string>

#include "catalog/catalog.h"
#include "sysaccess/sim_backend.h"
#include "tweakactions/power_actions.h"

namespace vantrel::test {

// The simulated PC reads a power setting it holds no value for as 1 / 1, and
// an undo writes that reading back as a value of its own. Holding the same
// reading as values from the start, on every plan the catalog switches to,
// keeps a comparison of the whole PC to what can actually be read.
inline void hold_power_readings(SimBackend& sim) {
  std::set<std::string> plans = {sim.active_scheme};
  for (const Tweak& t : TWEAKS()) {
    for (const auto& a : t.actions) {
      if (const auto* p = dynamic_cast<const PowerPlan*>(a.get())) plans.insert(p->base);
    }
  }
  for (const Tweak& t : TWEAKS()) {
    for (const auto& a : t.actions) {
      if (const auto* p = dynamic_cast<const PowerSetting*>(a.get())) {
        for (const auto& plan : plans) sim.power[{plan, p->sub, p->setting}] = {1, 1};
      }
    }
  }
}

}  // namespace vantrel::test
