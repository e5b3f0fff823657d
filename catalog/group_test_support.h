#pragma once
// Test-only helpers of the catalog's group tests: one group's rows picked out
// of the catalog by category, their totals as one comparable table, and the
// apply-then-undo round trip on a simulated PC seeded with what the rows name.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "engine/engine.h"
#include "sysaccess/sim_backend.h"
#include "testing/sim_state.h"
#include "testing/temp_dir.h"
#include "tweakactions/command_actions.h"
#include "tweakactions/power_actions.h"
#include "tweakactions/registry_actions.h"
#include "tweakactions/service_actions.h"

namespace vantrel::catalog_test {

// The catalog's tweaks whose category is in `cats` or whose id is in `ids`,
// in catalog order, with their places in TWEAKS().
struct Picked {
  std::vector<const Tweak*> tweaks;
  std::vector<std::size_t> places;
};

inline Picked pick(const std::set<std::string>& cats, const std::set<std::string>& ids = {}) {
  Picked p;
  const auto& all = TWEAKS();
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (cats.count(all[i].cat) || ids.count(all[i].id)) {
      p.tweaks.push_back(&all[i]);
      p.places.push_back(i);
    }
  }
  return p;
}

inline std::vector<std::string> ids_of(const std::vector<const Tweak*>& tweaks) {
  std::vector<std::string> ids;
  for (const Tweak* t : tweaks) ids.push_back(t->id);
  return ids;
}

inline const Tweak* find(const std::vector<const Tweak*>& tweaks, const std::string& id) {
  for (const Tweak* t : tweaks) {
    if (t->id == id) return t;
  }
  return nullptr;
}

inline std::string hive_of(const std::string& path) {
  std::string h = path.substr(0, path.find('\\'));
  for (char& c : h) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return h;
}

// Totals by label; labels with a zero count are left out, so a stray field
// (a warning, a note, a type) shows as an extra entry.
//   tweaks, tier:<t>, rec, reboot:<r>, os:<o>, oneshot, warn, note, empty_desc, actions,
//   kind:<k>, reg:<type> (reg:DWORD-text for a DWORD given as text), hive:<h> (registry actions),
//   power:ac / power:ac+dc, cmd:undo / cmd:ok-codes (success codes other than 0 alone)
inline std::map<std::string, int> totals(const std::vector<const Tweak*>& tweaks) {
  std::map<std::string, int> n;
  for (const Tweak* t : tweaks) {
    ++n["tweaks"];
    ++n["tier:" + t->tier];
    if (t->rec) ++n["rec"];
    if (t->reboot != "none") ++n["reboot:" + t->reboot];
    if (t->os != "both") ++n["os:" + t->os];
    if (t->oneshot) ++n["oneshot"];
    if (!t->warn.empty()) ++n["warn"];
    if (!t->note.empty()) ++n["note"];
    if (t->desc.empty()) ++n["empty_desc"];
    for (const auto& a : t->actions) {
      ++n["actions"];
      ++n["kind:" + std::string(a->kind())];
      if (auto* r = dynamic_cast<const Reg*>(a.get())) {
        bool text = std::holds_alternative<std::string>(r->value.data());
        ++n["reg:" + r->rtype + (text && r->rtype != "SZ" ? "-text" : "")];
        ++n["hive:" + hive_of(r->path)];
      } else if (auto* e = dynamic_cast<const RegEach*>(a.get())) {
        ++n["hive:" + hive_of(e->parent)];
      } else if (auto* k = dynamic_cast<const RegKey*>(a.get())) {
        ++n["hive:" + hive_of(k->path)];
      } else if (auto* d = dynamic_cast<const RegDelKey*>(a.get())) {
        ++n["hive:" + hive_of(d->path)];
      } else if (auto* p = dynamic_cast<const PowerSetting*>(a.get())) {
        ++n[std::string("power:") + (p->ac ? "ac" : "") + (p->ac && p->dc ? "+" : "") +
            (p->dc ? "dc" : "")];
      } else if (auto* c = dynamic_cast<const Cmd*>(a.get())) {
        if (c->revert_cmd) ++n["cmd:undo"];
        if (c->ok_codes != std::vector<std::int64_t>{0}) ++n["cmd:ok-codes"];
      }
    }
  }
  return n;
}

// `n` without the labels that begin with one of `prefixes`.
inline std::map<std::string, int> without(std::map<std::string, int> n,
                                          const std::vector<std::string>& prefixes) {
  std::erase_if(n, [&](const auto& e) {
    for (const auto& p : prefixes) {
      if (e.first.starts_with(p)) return true;
    }
    return false;
  });
  return n;
}

inline std::map<std::string, int> tag_totals(const std::vector<const Tweak*>& tweaks) {
  std::map<std::string, int> n;
  for (const Tweak* t : tweaks) {
    for (const auto& tag : t->tags) ++n[tag];
  }
  return n;
}

// The one action of `id`'s tweak at `index`, described.
inline std::string described(const std::vector<const Tweak*>& tweaks, const std::string& id,
                             std::size_t index = 0) {
  const Tweak* t = find(tweaks, id);
  if (t == nullptr || index >= t->actions.size()) return "(no such action)";
  return t->actions[index]->describe();
}

// A simulated PC holding what the tweaks' actions name: every service (start
// Manual), every scheduled task (enabled), every power setting of the active
// plan (plugged in 3, battery 5) and two network interfaces under each
// per-child parent. With `lived_in`, every registry value that a tweak sets
// also exists beforehand, with another value of the other type (a text for a
// number, a number for a text), so undo has to write an old value back.
inline std::unique_ptr<SimBackend> seeded_pc(const std::vector<const Tweak*>& tweaks,
                                             bool lived_in) {
  SimSeed seed;
  std::set<std::string> services, tasks;
  for (const Tweak* t : tweaks) {
    for (const auto& a : t->actions) {
      if (auto* s = dynamic_cast<const Service*>(a.get())) services.insert(s->name);
      if (auto* k = dynamic_cast<const Task*>(a.get())) tasks.insert(k->path);
    }
  }
  for (const auto& s : services) seed.services.emplace_back(s, 3);
  for (const auto& k : tasks) seed.tasks.push_back(k);
  auto pc = std::make_unique<SimBackend>(seed);
  auto old_value = [&](const std::string& path, const std::string& name, const std::string& rtype) {
    if (rtype == "SZ") {
      pc->reg_set(path, name, RegData(std::uint64_t{7}), REG_DWORD_T);
    } else {
      pc->reg_set(path, name, RegData(std::string("lived in")), REG_SZ_T);
    }
  };
  for (const Tweak* t : tweaks) {
    for (const auto& a : t->actions) {
      if (auto* p = dynamic_cast<const PowerSetting*>(a.get())) {
        pc->power[{pc->active_scheme, p->sub, p->setting}] = {3, 5};
      } else if (auto* e = dynamic_cast<const RegEach*>(a.get())) {
        for (const char* child : {R"(\{0f1e2d3c-0000-4000-8000-000000000001})",
                                  R"(\{0f1e2d3c-0000-4000-8000-000000000002})"}) {
          pc->reg_set(e->parent + child, "EnableDHCP", RegData(std::uint64_t{1}), REG_DWORD_T);
          if (lived_in) old_value(e->parent + child, e->name, e->rtype);
        }
      } else if (auto* r = dynamic_cast<const Reg*>(a.get())) {
        if (lived_in) old_value(r->path, r->name, r->rtype);
      }
    }
  }
  return pc;
}

// Whether some action of the tweak cannot tell its state (a command without a
// check), so that "Unknown" is the most its status can read once applied.
inline bool unknowable(const Tweak& t) {
  for (const auto& a : t.actions) {
    if (dynamic_cast<const Cmd*>(a.get()) != nullptr) return true;
  }
  return false;
}

// For each tweak alone: apply it on the seeded PC, see its status turn
// "Applied" ("Unknown" with a command in it), undo it by id and compare the
// whole simulated PC with the state before.
inline void round_trip(const std::vector<const Tweak*>& tweaks, bool lived_in) {
  testing::TempDir dir;
  std::vector<Tweak> copies;
  for (const Tweak* t : tweaks) copies.push_back(*t);
  Engine e(std::move(copies), seeded_pc(tweaks, lived_in));
  auto& pc = dynamic_cast<SimBackend&>(*e.b);
  for (const Tweak& t : e.all) {
    SCOPED_TRACE(t.id);
    ASSERT_TRUE(t.reversible());
    const std::string before = testing::pc_state(pc);
    EXPECT_NE(e.status(t), STATUS_APPLIED);
    ApplyResult r = e.apply({&t}, {}, false);
    ASSERT_EQ(r.ok, std::vector<std::string>{t.id}) << (r.failed.empty() ? "" : r.failed[0].second);
    EXPECT_EQ(e.status(t), unknowable(t) ? STATUS_UNKNOWN : STATUS_APPLIED);
    // The simulated PC keeps no state for what commands change.
    if (!unknowable(t)) {
      EXPECT_NE(testing::pc_state(pc), before);
    }
    const std::size_t ran = pc.commands.size();
    EXPECT_EQ(e.undo_tweaks({t.id}), 1);
    EXPECT_EQ(testing::pc_state(pc), before);
    // A command is put back by its own undo command.
    std::vector<std::string> undo_ran(pc.commands.begin() + static_cast<std::ptrdiff_t>(ran),
                                      pc.commands.end());
    for (const auto& a : t.actions) {
      if (auto* c = dynamic_cast<const Cmd*>(a.get())) {
        const std::string line =
            (a->kind() == "ps" ? "PS> " : "") + c->revert_cmd.value_or("(none)");
        EXPECT_NE(std::find(undo_ran.begin(), undo_ran.end(), line), undo_ran.end()) << line;
      }
    }
  }
}

}  // namespace vantrel::catalog_test
