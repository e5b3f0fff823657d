#pragma once
// Test-only helpers for the catalog's group files: picking a group's tweaks
// by category, tallying its figures, and applying and undoing its tweaks on a
// simulated PC that holds what they name.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "engine/engine.h"
#include "sysaccess/sim_backend.h"
#include "sysaccess/text_util.h"
#include "testing/sim_state.h"
#include "testing/temp_dir.h"
#include "tweakactions/command_actions.h"
#include "tweakactions/package_actions.h"
#include "tweakactions/registry_actions.h"
#include "tweakactions/service_actions.h"

namespace vantrel::segment_test {

// The catalog's tweaks of `cats`, in catalog order.
inline std::vector<const Tweak*> of_cats(const std::set<std::string>& cats) {
  std::vector<const Tweak*> out;
  for (const Tweak& t : TWEAKS()) {
    if (cats.count(t.cat) > 0) out.push_back(&t);
  }
  return out;
}

inline std::vector<std::string> ids(const std::vector<const Tweak*>& ts) {
  std::vector<std::string> out;
  for (const Tweak* t : ts) out.push_back(t->id);
  return out;
}

// `n` ids of `ts` starting at the position of `first` (empty when absent).
inline std::vector<std::string> ids_from(const std::vector<const Tweak*>& ts,
                                         const std::string& first, std::size_t n) {
  const auto all = ids(ts);
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i] != first) continue;
    return {all.begin() + static_cast<std::ptrdiff_t>(i),
            all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), i + n))};
  }
  return {};
}

// True when the tweaks stand next to each other in TWEAKS, in this order.
inline bool contiguous(const std::vector<const Tweak*>& ts) {
  const Tweak* base = TWEAKS().data();
  for (std::size_t i = 1; i < ts.size(); ++i) {
    if (ts[i] - base != ts[i - 1] - base + 1) return false;
  }
  return true;
}

// Every figure of a group as one map, so that one comparison shows all the
// differences: "tweaks", "cat:<id>", "tier:<t>", "reboot:<r>", "os:<o>",
// "rec", "rec_not_safe", "oneshot", "warn", "note", "empty_desc",
// "actions", "kind:<kind>", "reg:<rtype>". Zero counts are left out.
inline std::map<std::string, int> tally(const std::vector<const Tweak*>& ts) {
  std::map<std::string, int> m;
  for (const Tweak* t : ts) {
    ++m["tweaks"];
    ++m["cat:" + t->cat];
    ++m["tier:" + t->tier];
    ++m["reboot:" + t->reboot];
    ++m["os:" + t->os];
    if (t->rec) ++m["rec"];
    if (t->rec && t->tier != "safe") ++m["rec_not_safe"];
    if (t->oneshot) ++m["oneshot"];
    if (!t->warn.empty()) ++m["warn"];
    if (!t->note.empty()) ++m["note"];
    if (t->desc.empty()) ++m["empty_desc"];
    for (const auto& a : t->actions) {
      ++m["actions"];
      ++m["kind:" + std::string(a->kind())];
      if (const auto* r = dynamic_cast<const Reg*>(a.get())) ++m["reg:" + r->rtype];
    }
  }
  return m;
}

// The services, tasks and features that the tweaks name, each seeded in the
// state opposite to what the tweak wants, so that every action has work to
// do.
inline SimSeed seed_for(const std::vector<const Tweak*>& ts) {
  SimSeed seed;
  std::set<std::string> seen;
  for (const Tweak* t : ts) {
    for (const auto& a : t->actions) {
      if (const auto* s = dynamic_cast<const Service*>(a.get())) {
        if (seen.insert("s:" + s->name).second) {
          seed.services.emplace_back(s->name, s->start == 2 ? 3 : 2);
        }
      } else if (const auto* k = dynamic_cast<const Task*>(a.get())) {
        if (seen.insert("t:" + k->path).second) seed.tasks.push_back(k->path);
      } else if (const auto* f = dynamic_cast<const Feature*>(a.get())) {
        if (seen.insert("f:" + f->name).second) {
          seed.features.emplace_back(f->name, f->enable ? "Disabled" : "Enabled");
        }
      }
    }
  }
  return seed;
}

// A value of the same type that differs from `d`.
inline RegData other_value(const RegData& d) {
  if (const auto* n = std::get_if<std::uint64_t>(&d)) return *n ^ 1u;
  if (const auto* s = std::get_if<std::string>(&d)) return *s + "-before";
  if (const auto* b = std::get_if<Bytes>(&d)) {
    Bytes o = *b;
    o.push_back(0x7f);
    return o;
  }
  return std::string("before");
}

// Makes the PC look used before the tweaks run: every value a Reg writes is
// already there with another value of its type, a sibling value beside it;
// every key a RegDelKey deletes holds values and a subkey; every RegEach
// parent has two matching children (one of them with the value already set
// otherwise, letter case of the prefix changed) and one that does not match.
inline void furnish(SimBackend& sim, const std::vector<const Tweak*>& ts, const MachineFacts& f) {
  for (const Tweak* t : ts) {
    for (const auto& a : t->actions) {
      if (const auto* r = dynamic_cast<const Reg*>(a.get())) {
        sim.reg_set(r->path, r->name, other_value(r->_val(f)), reg_type(r->rtype));
        sim.reg_set(r->path, "VantrelSibling", std::string("kept"), REG_SZ_T);
      } else if (const auto* d = dynamic_cast<const RegDelKey*>(a.get())) {
        sim.reg_set(d->path, "", std::string("default"), REG_SZ_T);
        sim.reg_set(d->path + R"(\Sub)", "Bits", Bytes{1, 2, 3}, REG_BINARY_T);
      } else if (const auto* e = dynamic_cast<const RegEach*>(a.get())) {
        std::string upper = e->prefix;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        sim.reg_set(e->parent + "\\" + e->prefix + "{a1}", e->name,
                    other_value(Reg(e->parent, e->name, e->value, e->rtype)._val(f)),
                    reg_type(e->rtype));
        sim.reg_set(e->parent + "\\" + upper + "{b2}", "Other", std::uint64_t{7}, REG_DWORD_T);
        sim.key_create(e->parent + R"(\Loopback)");
      }
    }
  }
}

inline bool runs_commands(const Tweak& t) {
  for (const auto& a : t.actions) {
    if (dynamic_cast<const Cmd*>(a.get()) != nullptr) return true;
  }
  return false;
}

// An engine over copies of some catalog tweaks, on a simulated PC seeded for
// them, with its own data folder. The tweaks are offered whether or not they
// fit the simulated Windows.
class Rig {
 public:
  explicit Rig(const std::vector<const Tweak*>& ts) {
    auto owned = std::make_unique<SimBackend>(seed_for(ts));
    sim = owned.get();
    std::vector<Tweak> copies;
    for (const Tweak* t : ts) copies.push_back(*t);
    engine = std::make_unique<Engine>(copies, std::move(owned));
  }
  // By id from the whole catalog.
  explicit Rig(const std::vector<std::string>& ids) : Rig(pick(ids)) {}

  const Tweak& tweak(const std::string& id) const { return *engine->by_id.at(id); }
  std::string status(const std::string& id) const { return engine->status(tweak(id)); }
  // Applies the tweaks of `ids` (every tweak of the rig when empty), in that
  // order, without a restore point.
  ApplyResult apply(const std::vector<std::string>& ids = {}) {
    std::vector<const Tweak*> run;
    if (ids.empty()) {
      for (const Tweak& t : engine->all) run.push_back(&t);
    } else {
      for (const auto& id : ids) run.push_back(&tweak(id));
    }
    return engine->apply(run, {}, false);
  }
  // Undoes the run's session; the log lines that report warnings fail the
  // test. Returns how many tweaks were undone.
  int undo(const ApplyResult& r) {
    if (!r.session_file) return 0;
    return engine->undo_session(path_from_utf8(*r.session_file), {}, [](const std::string& l) {
      if (l.find("(warnings: ") != std::string::npos) ADD_FAILURE() << l;
    });
  }
  std::string state() const { return vantrel::testing::pc_state(*sim); }

  static std::vector<const Tweak*> pick(const std::vector<std::string>& ids) {
    std::vector<const Tweak*> out;
    for (const auto& id : ids) {
      for (const Tweak& t : TWEAKS()) {
        if (t.id == id) out.push_back(&t);
      }
    }
    EXPECT_EQ(out.size(), ids.size()) << "an id is not in the catalog";
    return out;
  }

  vantrel::testing::TempDir tmp;  // first in, last out: the engine writes there
  SimBackend* sim = nullptr;
  std::unique_ptr<Engine> engine;
};

// The PC the round trips start from.
enum class Pc { Empty, LivedIn };

// Applies `ts` in one run on a simulated PC seeded for them (and furnished
// when `pc` is LivedIn), then undoes the session: the PC must be as before.
// For a single tweak: one already in effect is skipped and changes nothing;
// one that does not apply here ("N/A") changes nothing and stays "N/A"; one
// that runs a command (which cannot be checked) is "Unknown" afterwards;
// any other must have changed the PC and be "Applied".
inline void expect_round_trip(const std::vector<const Tweak*>& ts, Pc pc) {
  Rig rig(ts);
  if (pc == Pc::LivedIn) furnish(*rig.sim, ts, rig.engine->ctx);
  const std::string before = rig.state();
  const std::string was = ts.size() == 1 ? rig.status(ts[0]->id) : "";
  ApplyResult r = rig.apply();
  for (const auto& [id, error] : r.failed) ADD_FAILURE() << id << ": " << error;
  if (ts.size() == 1) {
    const Tweak& t = *ts[0];
    if (was == STATUS_APPLIED) {
      EXPECT_EQ(r.skipped, std::vector<std::string>{t.id});
      EXPECT_FALSE(r.session_file);
      EXPECT_EQ(rig.state(), before);
      return;
    }
    EXPECT_EQ(r.ok, std::vector<std::string>{t.id});
    if (was == STATUS_NA) {
      EXPECT_EQ(rig.status(t.id), STATUS_NA) << t.id;
      EXPECT_EQ(rig.state(), before) << t.id;
    } else if (runs_commands(t)) {
      EXPECT_EQ(rig.status(t.id), STATUS_UNKNOWN) << t.id;
    } else {
      EXPECT_EQ(rig.status(t.id), STATUS_APPLIED) << t.id;
      EXPECT_NE(rig.state(), before) << t.id << " changed nothing";
    }
  }
  ASSERT_TRUE(r.session_file.has_value());
  EXPECT_EQ(rig.undo(r), static_cast<int>(r.ok.size()));
  EXPECT_EQ(rig.state(), before);
}

}  // namespace vantrel::segment_test
