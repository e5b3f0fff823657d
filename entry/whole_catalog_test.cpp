// The catalog as a whole: its stated totals and invariants, and the proof
// that every fitting reversible tweak applied to the seeded simulated PC and
// undone gives that PC back exactly.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "engine/engine.h"
#include "entry/catalog_test_support.h"
#include "entry/demo_seed.h"
#include "sysaccess/sim_backend.h"
#include "sysaccess/text_util.h"
#include "testing/sim_state.h"
#include "testing/temp_dir.h"
#include "tweakactions/command_actions.h"
#include "tweakactions/power_actions.h"
#include "tweakactions/registry_actions.h"
#include "tweakactions/service_actions.h"

namespace vantrel {
namespace {

using Counts = std::map<std::string, int>;

template <class F>
Counts count_by(F key) {
  Counts c;
  for (const Tweak& t : TWEAKS()) ++c[key(t)];
  return c;
}

std::vector<std::string> ids_where(bool (*pred)(const Tweak&)) {
  std::vector<std::string> ids;
  for (const Tweak& t : TWEAKS()) {
    if (pred(t)) ids.push_back(t.id);
  }
  return ids;
}

// Every registry path a registry action names, with the action's kind.
std::vector<std::pair<std::string, std::string>> registry_paths() {
  std::vector<std::pair<std::string, std::string>> paths;
  for (const Tweak& t : TWEAKS()) {
    for (const auto& a : t.actions) {
      if (const auto* r = dynamic_cast<const Reg*>(a.get())) paths.emplace_back(t.id, r->path);
      if (const auto* r = dynamic_cast<const RegKey*>(a.get())) paths.emplace_back(t.id, r->path);
      if (const auto* r = dynamic_cast<const RegDelKey*>(a.get())) paths.emplace_back(t.id, r->path);
      if (const auto* r = dynamic_cast<const RegEach*>(a.get())) paths.emplace_back(t.id, r->parent);
    }
  }
  return paths;
}

TEST(WholeCatalog, SizeIdsAndEnds) {
  const auto& tw = TWEAKS();
  ASSERT_EQ(tw.size(), 463u);
  std::set<std::string> ids;
  std::size_t actions = 0;
  for (const Tweak& t : tw) {
    ids.insert(t.id);
    actions += t.actions.size();
    EXPECT_FALSE(t.actions.empty()) << t.id;
    EXPECT_FALSE(t.tags.empty()) << t.id;
    EXPECT_EQ(CAT_NAMES.count(t.cat), 1u) << t.id << " " << t.cat;
  }
  EXPECT_EQ(ids.size(), 463u);
  EXPECT_EQ(actions, 555u);
  EXPECT_EQ(tw.front().id, "tel_min");
  EXPECT_EQ(tw.back().id, "m_explorer");
}

TEST(WholeCatalog, CategoriesInDisplayOrder) {
  const Counts want = {{"privacy", 30},  {"permissions", 23}, {"ai", 11},      {"ads", 29},
                       {"update", 11},   {"perf", 17},        {"gaming", 12},  {"power", 17},
                       {"network", 11},  {"storage", 9},      {"explorer", 27}, {"taskbar", 16},
                       {"context", 6},   {"visual", 11},      {"notify", 7},   {"input", 11},
                       {"boot", 10},     {"logon", 6},        {"edge", 17},    {"security", 16},
                       {"expert", 10},   {"services", 42},    {"tasks", 20},   {"apps", 62},
                       {"features", 12}, {"misc", 4},         {"maint", 16}};
  EXPECT_EQ(count_by([](const Tweak& t) { return t.cat; }), want);
  // Runs of one category follow the display order; `wu_off` alone stands
  // among the update tweaks' followers.
  std::vector<std::string> runs;
  for (const Tweak& t : TWEAKS()) {
    if (runs.empty() || runs.back() != t.cat) runs.push_back(t.cat);
  }
  std::vector<std::string> order;
  for (const auto& [id, name] : CATEGORIES) {
    order.push_back(id);
    if (id == "update") order.emplace_back("expert");
  }
  EXPECT_EQ(runs, order);
  auto wu = std::find_if(TWEAKS().begin(), TWEAKS().end(),
                         [](const Tweak& t) { return t.cat == "expert"; });
  ASSERT_NE(wu, TWEAKS().end());
  EXPECT_EQ(wu->id, "wu_off");
}

TEST(WholeCatalog, LevelsVersionsRestartsAndFlags) {
  EXPECT_EQ(count_by([](const Tweak& t) { return t.tier; }),
            (Counts{{"safe", 311}, {"moderate", 140}, {"expert", 12}}));
  EXPECT_EQ(ids_where([](const Tweak& t) { return t.tier == "expert"; }),
            (std::vector<std::string>{"wu_off", "modern_standby_off", "recovery_off", "x_uac_quiet",
                                      "x_uac_off", "x_defender_rt_off", "x_maps_off",
                                      "x_smartscreen_off", "x_mitigations_off", "x_vbs_off",
                                      "x_hypervisor_off", "x_firewall_off"}));
  EXPECT_EQ(count_by([](const Tweak& t) { return t.os; }),
            (Counts{{"both", 435}, {"11", 20}, {"10", 8}}));
  MachineFacts w11, w10;
  w11.win11 = true;
  w10.win11 = false;
  int fit11 = 0, fit10 = 0;
  for (const Tweak& t : TWEAKS()) {
    fit11 += t.fits(w11);
    fit10 += t.fits(w10);
  }
  EXPECT_EQ(fit11, 455);
  EXPECT_EQ(fit10, 443);
  EXPECT_EQ(count_by([](const Tweak& t) { return t.reboot; }),
            (Counts{{"none", 288}, {"explorer", 63}, {"logoff", 16}, {"reboot", 96}}));
  EXPECT_EQ(ids_where([](const Tweak& t) { return t.rec; }).size(), 124u);
  EXPECT_EQ(ids_where([](const Tweak& t) { return t.oneshot; }).size(), 16u);
  EXPECT_EQ(ids_where([](const Tweak& t) { return !t.note.empty(); }),
            (std::vector<std::string>{"def_samples", "pua_on"}));
}

TEST(WholeCatalog, Invariants) {
  const std::regex id_rule("[a-z0-9_]+");
  // Loop families may keep capitals or dots of the names they are made from.
  const std::regex family_id_rule("[A-Za-z0-9_.]+");
  for (const Tweak& t : TWEAKS()) {
    EXPECT_EQ(t.tier == "expert", !t.warn.empty()) << t.id;
    if (t.rec) {
      EXPECT_EQ(t.tier, "safe") << t.id;
    }
    if (t.oneshot) {
      EXPECT_EQ(t.cat, "maint") << t.id;
    }
    EXPECT_EQ(t.oneshot, t.cat == "maint") << t.id;
    EXPECT_TRUE(std::find(TIERS.begin(), TIERS.end(), t.tier) != TIERS.end()) << t.id;
    EXPECT_TRUE(std::find(REBOOT.begin(), REBOOT.end(), t.reboot) != REBOOT.end()) << t.id;
    EXPECT_TRUE(t.os == "both" || t.os == "10" || t.os == "11") << t.id;
    EXPECT_TRUE(std::regex_match(t.id, family_id_rule)) << t.id;
    if (!std::regex_match(t.id, id_rule)) {
      EXPECT_TRUE(t.cat == "permissions" || t.cat == "ads" || t.cat == "context" ||
                  t.cat == "edge" || t.cat == "services" || t.cat == "tasks" || t.cat == "apps" ||
                  t.cat == "features" || t.cat == "maint")
          << t.id << " holds capitals or dots outside a loop family";
    }
  }
}

TEST(WholeCatalog, ActionsByKind) {
  Counts kinds;
  for (const Tweak& t : TWEAKS()) {
    for (const auto& a : t.actions) ++kinds[std::string(a->kind())];
  }
  EXPECT_EQ(kinds, (Counts{{"reg", 347},
                           {"appx", 60},
                           {"service", 57},
                           {"cmd", 26},
                           {"task", 20},
                           {"power", 14},
                           {"feature", 14},
                           {"job", 5},
                           {"regdelkey", 4},
                           {"regeach", 3},
                           {"ps", 2},
                           {"powerplan", 2},
                           {"regkey", 1}}));
}

TEST(WholeCatalog, RegistryPathsHivesAndValueTypes) {
  Counts hives;
  const auto paths = registry_paths();
  EXPECT_EQ(paths.size(), 355u);
  for (const auto& [id, path] : paths) {
    const auto cut = path.find('\\');
    ASSERT_NE(cut, std::string::npos) << id << ": " << path;
    std::string hive = path.substr(0, cut);
    EXPECT_TRUE(hive == "HKLM" || hive == "HKCU" || hive == "HKU" || hive == "HKCR")
        << id << ": " << path;
    ++hives[hive];
    EXPECT_EQ(path.find(R"(\\)"), std::string::npos) << id << ": " << path;
    EXPECT_NE(path.back(), '\\') << id << ": " << path;
    EXPECT_GT(path.size(), cut + 1) << id << ": " << path;
    EXPECT_TRUE(std::none_of(path.begin(), path.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
        << id << ": " << path;
  }
  EXPECT_EQ(hives, (Counts{{"HKLM", 178}, {"HKCU", 176}, {"HKU", 1}}));

  Counts types;
  for (const Tweak& t : TWEAKS()) {
    for (const auto& a : t.actions) {
      if (const auto* r = dynamic_cast<const Reg*>(a.get())) ++types[r->rtype];
    }
  }
  EXPECT_EQ(types, (Counts{{"DWORD", 283}, {"SZ", 62}, {"QWORD", 1}, {"BINARY", 1}}));
}

TEST(WholeCatalog, TagWords) {
  Counts tags;
  for (const Tweak& t : TWEAKS()) {
    for (const auto& g : t.tags) ++tags[g];
  }
  EXPECT_EQ(tags, (Counts{{"privacy", 87}, {"apps", 62},    {"services", 42}, {"security", 31},
                          {"perf", 30},    {"ads", 30},     {"gaming", 30},   {"explorer", 27},
                          {"power", 20},   {"tasks", 20},   {"edge", 17},     {"taskbar", 16},
                          {"maint", 16},   {"network", 14}, {"features", 12}, {"update", 11},
                          {"storage", 11}, {"visual", 11},  {"input", 11},    {"boot", 10},
                          {"context", 6},  {"logon", 6},    {"notify", 5},    {"misc", 4}}));
}

// Only three values and one description name a machine fact.
TEST(WholeCatalog, PlaceholdersOnlyWhereIntended) {
  std::vector<std::string> found;
  auto scan = [&](const std::string& where, const std::string& text) {
    for (const auto& key : FACT_KEYS) {
      if (text.find("{" + key + "}") != std::string::npos) found.push_back(where + ":" + key);
    }
  };
  for (const Tweak& t : TWEAKS()) {
    scan(t.id + " name", t.name);
    scan(t.id + " desc", t.desc);
    for (const auto& a : t.actions) {
      if (const auto* r = dynamic_cast<const Reg*>(a.get())) scan(t.id + " value", r->value.text());
      if (const auto* r = dynamic_cast<const RegEach*>(a.get())) {
        scan(t.id + " value", r->value.text());
      }
      if (const auto* c = dynamic_cast<const Cmd*>(a.get())) {
        scan(t.id + " cmd", c->apply_cmd);
        if (c->revert_cmd) scan(t.id + " undo", *c->revert_cmd);
      }
    }
  }
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{
                       "svchost_split value:ram_kb", "wu_lock_version desc:display_version",
                       "wu_lock_version desc:product", "wu_lock_version value:display_version",
                       "wu_lock_version value:product"}));
}

TEST(WholeCatalog, PresetSizes) {
  MachineFacts w11, w10;
  w11.win11 = true;
  w10.win11 = false;
  struct Case {
    const MachineFacts* info;
    std::size_t recommended, privacy, gaming, workstation;
  } cases[] = {{nullptr, 124, 100, 25, 130}, {&w11, 120, 96, 25, 126}, {&w10, 115, 93, 23, 121}};
  for (const auto& c : cases) {
    const char* who = c.info == nullptr ? "no facts" : c.info->win11 ? "Windows 11" : "Windows 10";
    EXPECT_EQ(preset_ids("recommended", c.info).size(), c.recommended) << who;
    EXPECT_EQ(preset_ids("privacy", c.info).size(), c.privacy) << who;
    EXPECT_EQ(preset_ids("gaming", c.info).size(), c.gaming) << who;
    const auto ws = preset_ids("workstation", c.info);
    EXPECT_EQ(ws.size(), c.workstation) << who;
    std::vector<std::string> head = preset_ids("recommended", c.info);
    ASSERT_GE(ws.size(), head.size()) << who;
    EXPECT_TRUE(std::equal(head.begin(), head.end(), ws.begin())) << who;
    EXPECT_EQ(std::set<std::string>(ws.begin(), ws.end()).size(), ws.size()) << who;
  }
  const auto ws = preset_ids("workstation");
  ASSERT_GE(ws.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(ws.end() - 6, ws.end()),
            (std::vector<std::string>{"plan_high", "pw_pcie_aspm", "fg_priority", "sys_responsive",
                                      "fth_off", "net_throttle"}));
  const auto gaming = preset_ids("gaming");
  EXPECT_NE(std::find(gaming.begin(), gaming.end(), "hags_on"), gaming.end());
  for (const char* out : {"x_hypervisor_off", "gamebar_off", "fso_off"}) {
    EXPECT_EQ(std::find(gaming.begin(), gaming.end(), out), gaming.end()) << out;
  }
}

std::vector<std::string> ids_of(const std::vector<const Tweak*>& list) {
  std::vector<std::string> ids;
  for (const Tweak* t : list) ids.push_back(t->id);
  return ids;
}

// The whole catalog on the seeded simulated PC: everything that can be undone
// is applied, applied again, and undone, and the PC is its seed again; the
// one-way tweaks run and are reported, never claimed undone.
TEST(WholeCatalog, ApplyAndUndoEverythingOnTheSeededPc) {
  vantrel::test::TempDir tmp;
  Engine e(TWEAKS(), std::make_unique<SimBackend>(demo_seed()));
  auto& sim = dynamic_cast<SimBackend&>(*e.b);
  test::hold_power_readings(sim);
  const std::string seeded = vantrel::test::pc_state(sim);

  std::vector<const Tweak*> two_way, one_way;
  for (const Tweak* t : e.tweaks) (t->reversible() ? two_way : one_way).push_back(t);

  for (const Tweak* t : e.tweaks) {
    const bool svc_or_task = std::any_of(t->actions.begin(), t->actions.end(), [](const auto& a) {
      return dynamic_cast<const Service*>(a.get()) || dynamic_cast<const Task*>(a.get());
    });
    if (svc_or_task) {
      EXPECT_NE(e.status(*t), STATUS_NA) << t->id;
    }
  }

  const ApplyResult first = e.apply(two_way, {}, false);
  EXPECT_TRUE(first.failed.empty()) << first.failed.front().first << ": "
                                    << first.failed.front().second;
  std::vector<std::string> done = first.ok;
  done.insert(done.end(), first.skipped.begin(), first.skipped.end());
  std::sort(done.begin(), done.end());
  std::vector<std::string> want = ids_of(two_way);
  std::sort(want.begin(), want.end());
  EXPECT_EQ(done, want);
  ASSERT_TRUE(first.session_file);

  // Some tweaks set one thing two ways (two power plans, say), so the later
  // one undoes the earlier and each reads "Applied" only until the other
  // runs again: the status that counts is the one just before its turn.
  std::vector<std::string> applied_now, not_yet;
  const ApplyResult second =
      e.apply(two_way, {}, false, [&](std::size_t i, std::size_t n, const std::string&) {
        if (i == n) return;
        (e.status(*two_way[i]) == STATUS_APPLIED ? applied_now : not_yet)
            .push_back(two_way[i]->id);
      });
  EXPECT_TRUE(second.failed.empty());
  EXPECT_EQ(second.skipped, applied_now);
  EXPECT_EQ(second.ok, not_yet);

  if (second.session_file) {
    EXPECT_EQ(e.undo_session(path_from_utf8(*second.session_file)),
              static_cast<int>(second.ok.size()));
  }
  EXPECT_EQ(e.undo_session(path_from_utf8(*first.session_file)), static_cast<int>(first.ok.size()));
  EXPECT_EQ(vantrel::test::pc_state(sim), seeded);

  // The one-way tweaks: previewed as such, run, and left alone by undo with a
  // line each.
  const auto lines = e.preview(one_way);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "      ! One-way: cannot be undone by Vantrel PC"),
            static_cast<std::ptrdiff_t>(std::count_if(one_way.begin(), one_way.end(), [&](const Tweak* t) {
              return e.status(*t) != STATUS_APPLIED;
            })));
  const ApplyResult third = e.apply(one_way, {}, false);
  EXPECT_TRUE(third.failed.empty());
  EXPECT_TRUE(sim.appx.empty());  // every seeded app had its removal tweak
  ASSERT_TRUE(third.session_file);
  std::vector<std::string> log;
  EXPECT_EQ(e.undo_session(path_from_utf8(*third.session_file), {},
                           [&](const std::string& l) { log.push_back(l); }),
            0);
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) { return l.ends_with("(one-way, cannot undo)"); }),
            static_cast<std::ptrdiff_t>(third.ok.size()));
  for (const auto& id : third.ok) {
    const std::string line = "skip  " + e.by_id.at(id)->name + " (one-way, cannot undo)";
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& l) {
      return l.ends_with(line);
    })) << id;
  }
  EXPECT_TRUE(sim.appx.empty());
}

}  // namespace
}  // namespace vantrel
