#pragma once
// The advisor's world for the fuzz targets: the whole catalog on a fresh
// simulated PC with each tweak's status, made once per process.

#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "advisor/advisor.h"
#include "catalog/catalog.h"
#include "engine/engine.h"
#include "fuzz_support.h"
#include "sysaccess/sim_backend.h"

namespace vantrel::fuzz {

struct World {
  Engine engine{TWEAKS(), std::make_unique<SimBackend>()};
  StatusMap status;
  std::set<std::string> candidates;

  World() {
    // Every run would append its lines to the log.
    engine.log_file.clear();
    for (const Tweak* t : engine.tweaks) status[t->id] = engine.status(*t);
    for (const Tweak* t : vantrel::candidates(engine, status)) candidates.insert(t->id);
  }

  // Picks of candidates only, each once, at most MAX_PICKS, named as the
  // catalog names them.
  void check_picks(const Advice& adv) const {
    FUZZ_CHECK(adv.picks.size() <= MAX_PICKS);
    std::set<std::string> ids;
    for (const Pick& p : adv.picks) {
      FUZZ_CHECK(candidates.count(p.id) == 1);
      FUZZ_CHECK(ids.insert(p.id).second);
      FUZZ_CHECK(p.name == engine.by_id.at(p.id)->name);
    }
  }
};

inline World& world() {
  static World* w = new World;
  return *w;
}

inline std::size_t code_points(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

}  // namespace vantrel::fuzz
