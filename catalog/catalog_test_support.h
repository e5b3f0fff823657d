#pragma once
// Test-only helpers for the catalog's group files: picking a group's tweaks
// out of the catalog, tallying its figures as one comparable table, and
// applying and undoing its tweaks on a simulated PC that holds what they name.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "catalog/catalog.h"
#include "engine/engine.h"
#include "sysaccess/sim_backend.h"
#include "sysaccess/text_util.h"
#include "testing/sim_state.h"
#include "testing/temp_dir.h"
#include "tweakactions/command_actions.h"
#include "tweakactions/package_actions.h"
#include "tweakactions/power_actions.h"
#include "tweakactions/registry_actions.h"
#include "tweakactions/service_actions.h"

namespace vantrel::catalog_test {

// ---- Picking -------------------------------------------------------------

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

// The catalog's tweaks of `ids`, in the order of `ids`; an id the catalog
// lacks fails the test.
inline std::vector<const Tweak*> by_ids(const std::vector<std::string>& ids) {
  std::vector<const Tweak*> out;
  for (const auto& id : ids) {
    for (const Tweak& t : TWEAKS()) {
      if (t.id == id) out.push_back(&t);
    }
  }
  EXPECT_EQ(out.size(), ids.size()) << "an id is not in the catalog";
  return out;
}

inline std::vector<std::string> ids_of(const std::vector<const Tweak*>& tweaks) {
  std::vector<std::string> ids;
  for (const Tweak* t : tweaks) ids.push_back(t->id);
  return ids;
}

// `n` ids of `ts` starting at the position of `first` (empty when absent).
inline std::vector<std::string> ids_from(const std::vector<const Tweak*>& ts,
                                         const std::string& first, std::size_t n) {
  const auto all = ids_of(ts);
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i] != first) continue;
    return {all.begin() + static_cast<std::ptrdiff_t>(i),
            all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), i + n))};
  }
  return {};
}

inline const Tweak* find(const std::vector<const Tweak*>& tweaks, const std::string& id) {
  for (const Tweak* t : tweaks) {
    if (t->id == id) return t;
  }
  return nullptr;
}

// True when the tweaks stand next to each other in TWEAKS, in this order.
inline bool contiguous(const std::vector<const Tweak*>& ts) {
  const Tweak* base = TWEAKS().data();
  for (std::size_t i = 1; i < ts.size(); ++i) {
    if (ts[i] - base != ts[i - 1] - base + 1) return false;
  }
  return true;
}

// The ids of the tweaks that Windows 10 does not get, and those that
// Windows 11 does not get, each in catalog order.
struct NotFitting {
  std::vector<std::string> on_10;
  std::vector<std::string> on_11;
};

inline NotFitting not_fitting(const std::vector<const Tweak*>& ts) {
  MachineFacts w10, w11;
  w10.win11 = false;
  w11.win11 = true;
  NotFitting out;
  for (const Tweak* t : ts) {
    if (!t->fits(w10)) out.on_10.push_back(t->id);
    if (!t->fits(w11)) out.on_11.push_back(t->id);
  }
  return out;
}

// ---- Figures -------------------------------------------------------------

inline std::string hive_of(const std::string& path) {
  std::string h = path.substr(0, path.find('\\'));
  for (char& c : h) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return h;
}

// Which labels totals() counts.
enum class Fields {
  // The fields a row sets away from their defaults, and what its actions
  // carry: tweaks, tier:<t>, rec, reboot:<r> (not "none"), os:<o> (not
  // "both"), oneshot, warn, note, empty_desc, actions, kind:<k>, reg:<type>
  // (reg:DWORD-text for a DWORD given as text), hive:<h> (registry actions),
  // power:ac / power:ac+dc, cmd:undo / cmd:ok-codes (success codes other than
  // 0 alone).
  Set,
  // Every field of a row, the default ones too, and the actions by kind and
  // registry type only: tweaks, cat:<id>, tier:<t>, reboot:<r>, os:<o>, rec,
  // rec_not_safe, oneshot, warn, note, empty_desc, actions, kind:<k>,
  // reg:<rtype>.
  All,
};

// Totals by label. Labels with a zero count are left out, so that one
// comparison shows every difference and a stray field (a warning, a note, a
// type) shows as an extra entry.
inline std::map<std::string, int> totals(const std::vector<const Tweak*>& tweaks,
                                         Fields fields = Fields::Set) {
  const bool all = fields == Fields::All;
  std::map<std::string, int> n;
  for (const Tweak* t : tweaks) {
    ++n["tweaks"];
    if (all) ++n["cat:" + t->cat];
    ++n["tier:" + t->tier];
    if (all || t->reboot != "none") ++n["reboot:" + t->reboot];
    if (all || t->os != "both") ++n["os:" + t->os];
    if (t->rec) ++n["rec"];
    if (all && t->rec && t->tier != "safe") ++n["rec_not_safe"];
    if (t->oneshot) ++n["oneshot"];
    if (!t->warn.empty()) ++n["warn"];
    if (!t->note.empty()) ++n["note"];
    if (t->desc.empty()) ++n["empty_desc"];
    for (const auto& a : t->actions) {
      ++n["actions"];
      ++n["kind:" + std::string(a->kind())];
      if (auto* r = dynamic_cast<const Reg*>(a.get())) {
        bool text = std::holds_alternative<std::string>(r->value.data());
        ++n["reg:" + r->rtype + (!all && text && r->rtype != "SZ" ? "-text" : "")];
        if (!all) ++n["hive:" + hive_of(r->path)];
      }
      if (all) continue;
      if (auto* e = dynamic_cast<const RegEach*>(a.get())) {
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

// Every tweak can be undone, and every command in them has an undo text and
// succeeds on 0 alone.
inline void expect_undoable_with_plain_commands(const std::vector<const Tweak*>& ts) {
  for (const Tweak* t : ts) {
    EXPECT_TRUE(t->reversible()) << t->id;
    for (const auto& a : t->actions) {
      if (const auto* c = dynamic_cast<const Cmd*>(a.get())) {
        EXPECT_TRUE(c->revert_cmd && !c->revert_cmd->empty()) << t->id;
        EXPECT_EQ(c->ok_codes, std::vector<std::int64_t>{0}) << t->id;
      }
    }
  }
}

// ---- Simulated PCs -------------------------------------------------------

// The PC the round trips start from: one that holds only what the tweaks
// need to find, or one that also holds old values of what they write.
enum class Pc { Empty, LivedIn };

// Whether some action of the tweak cannot tell its state (a command without a
// check), so that "Unknown" is the most its status can read once applied.
inline bool unknowable(const Tweak& t) {
  for (const auto& a : t.actions) {
    if (dynamic_cast<const Cmd*>(a.get()) != nullptr) return true;
  }
  return false;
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

// A simulated PC holding what the tweaks' actions name: every service (start
// Manual), every scheduled task (enabled), every power setting of the active
// plan (plugged in 3, battery 5) and two network interfaces under each
// per-child parent. When LivedIn, every registry value that a tweak sets
// also exists beforehand, with another value of the other type (a text for a
// number, a number for a text), so undo has to write an old value back.
inline std::unique_ptr<SimBackend> seeded_pc(const std::vector<const Tweak*>& tweaks, Pc pc_kind) {
  const bool lived_in = pc_kind == Pc::LivedIn;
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

// An engine over copies of some catalog tweaks, on a simulated PC (by
// default one seeded for them by seed_for), with its own data folder. The
// tweaks are offered whether or not they fit the simulated Windows.
class Rig {
 public:
  Rig(const std::vector<const Tweak*>& ts, std::unique_ptr<SimBackend> pc) {
    sim = pc.get();
    std::vector<Tweak> copies;
    for (const Tweak* t : ts) copies.push_back(*t);
    engine = std::make_unique<Engine>(std::move(copies), std::move(pc));
  }
  explicit Rig(const std::vector<const Tweak*>& ts)
      : Rig(ts, std::make_unique<SimBackend>(seed_for(ts))) {}
  // By id from the whole catalog.
  explicit Rig(const std::vector<std::string>& ids) : Rig(by_ids(ids)) {}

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
  std::string state() const { return vantrel::test::pc_state(*sim); }

  vantrel::test::TempDir tmp;  // first in, last out: the engine writes there
  SimBackend* sim = nullptr;
  std::unique_ptr<Engine> engine;
};

// A registry value a tweak is to leave behind: where, and with what data and
// type.
struct StoredValue {
  const char* id;
  std::string path;
  const char* name;
  RegValue want;
};

// The ids of `cases` (a range of cases with an `id`), each once, in the
// order they first appear.
template <class Cases>
std::vector<std::string> distinct_ids(const Cases& cases) {
  std::vector<std::string> ids;
  for (const auto& c : cases) {
    if (std::find(ids.begin(), ids.end(), c.id) == ids.end()) ids.push_back(c.id);
  }
  return ids;
}

// Every value of `cases` stands on `sim` with the data and the type it wants.
inline void expect_stored(SimBackend& sim, const std::vector<StoredValue>& cases) {
  for (const auto& c : cases) {
    auto got = sim.reg_get(c.path, c.name);
    ASSERT_TRUE(got) << c.id << " " << c.name;
    EXPECT_EQ(got->data, c.want.data) << c.id << " " << c.name;
    EXPECT_EQ(got->type, c.want.type) << c.id << " " << c.name;
  }
}

// ---- Round trips ---------------------------------------------------------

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
    } else if (unknowable(t)) {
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

// The round trip of each tweak alone and of all of them in one run, each on
// an empty and on a lived-in PC.
inline void expect_round_trips(const std::vector<const Tweak*>& ts) {
  for (const Tweak* t : ts) {
    SCOPED_TRACE(t->id);
    expect_round_trip({t}, Pc::Empty);
    expect_round_trip({t}, Pc::LivedIn);
  }
  expect_round_trip(ts, Pc::Empty);
  expect_round_trip(ts, Pc::LivedIn);
}

// For each tweak alone: apply it on the PC of seeded_pc, see its status turn
// "Applied" ("Unknown" with a command in it), undo it by id and compare the
// whole simulated PC with the state before.
inline void round_trip(const std::vector<const Tweak*>& tweaks, Pc pc_kind) {
  Rig rig(tweaks, seeded_pc(tweaks, pc_kind));
  Engine& e = *rig.engine;
  SimBackend& pc = *rig.sim;
  for (const Tweak& t : e.all) {
    SCOPED_TRACE(t.id);
    ASSERT_TRUE(t.reversible());
    const std::string before = test::pc_state(pc);
    EXPECT_NE(e.status(t), STATUS_APPLIED);
    ApplyResult r = e.apply({&t}, {}, false);
    ASSERT_EQ(r.ok, std::vector<std::string>{t.id}) << (r.failed.empty() ? "" : r.failed[0].second);
    EXPECT_EQ(e.status(t), unknowable(t) ? STATUS_UNKNOWN : STATUS_APPLIED);
    // The simulated PC keeps no state for what commands change.
    if (!unknowable(t)) {
      EXPECT_NE(test::pc_state(pc), before);
    }
    const std::size_t ran = pc.commands.size();
    EXPECT_EQ(e.undo_tweaks({t.id}), 1);
    EXPECT_EQ(test::pc_state(pc), before);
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

// A command tweak alone: "Unknown" before, run again by a second apply (never
// skipped as already in effect), and its undo text run by the undo.
inline void expect_command_tweak(const std::string& id, const std::string& apply,
                                 const std::string& undo) {
  Rig rig(std::vector<std::string>{id});
  EXPECT_EQ(rig.status(id), STATUS_UNKNOWN) << id;
  auto first = rig.apply();
  auto second = rig.apply();
  EXPECT_EQ(first.ok, std::vector<std::string>{id});
  EXPECT_EQ(second.ok, std::vector<std::string>{id}) << id << " skipped as already applied";
  EXPECT_EQ(rig.undo(second), 1);
  EXPECT_EQ(rig.sim->commands, (std::vector<std::string>{apply, apply, undo})) << id;
}

}  // namespace vantrel::catalog_test
