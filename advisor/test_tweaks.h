#pragma once
// Test-only: a small engine over plain tweaks on the simulated PC, for the
// advisor's tests. Needs a test::TempDir alive (the engine makes its log
// folder).

#include <memory>
#include <string>
#include <vector>

#include "catalog/catalog_build.h"
#include "engine/engine.h"
#include "sysaccess/sim_backend.h"

namespace vantrel::test {

inline Tweak tweak(std::string id, std::string tier = "safe", std::string cat = "perf",
                   bool rec = false) {
  Tweak t;
  t.id = id;
  t.cat = std::move(cat);
  t.name = "Name of " + id;
  t.tier = std::move(tier);
  t.rec = rec;
  return t;
}

// The tweak with one registry value that the simulated PC lacks, so that
// its status reads "Not applied".
inline Tweak not_applied(std::string id, std::string tier = "safe") {
  Tweak t = tweak(id, std::move(tier));
  t.actions.push_back(catalog::reg(R"(HKCU\Software\VantrelAdvisorTest)", t.id, 1));
  return t;
}

inline std::unique_ptr<Engine> engine_of(std::vector<Tweak> tweaks) {
  return std::make_unique<Engine>(std::move(tweaks), std::make_unique<SimBackend>());
}

}  // namespace vantrel::test
