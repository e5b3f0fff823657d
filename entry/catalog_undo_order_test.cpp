// Catalog tweaks that change the same things, applied in several sessions
// (or one) and undone in any order, by session and by id: the whole
// simulated PC ends exactly where it began, and no undo changes what a
// later change still active holds.

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "engine/engine.h"
#include "entry/catalog_test_support.h"
#include "entry/demo_seed.h"
#include "sysaccess/sim_backend.h"
#include "sysaccess/text_util.h"
#include "testing/files.h"
#include "testing/sim_state.h"
#include "testing/temp_dir.h"
#include "tweakactions/power_actions.h"

namespace vantrel {
namespace {

const std::string SYSPOL = R"(HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Policies\System)";

// The seeded simulated PC with UAC at Windows' defaults, behind an engine
// whose clock moves one second per read, so every session has a name of
// its own in the order of applying.
struct Pc {
  vantrel::test::TempDir tmp;
  std::tm now{};
  SimBackend* sim = nullptr;
  std::unique_ptr<Engine> e;
  std::string start;
  std::vector<std::string> lines;
  Sink sink = [this](const std::string& l) { lines.push_back(l.substr(10)); };

  Pc() {
    now.tm_year = 126;
    now.tm_mon = 2;
    now.tm_mday = 9;
    now.tm_hour = 10;
    auto owned = std::make_unique<SimBackend>(demo_seed());
    sim = owned.get();
    sim->reg_set(SYSPOL, "ConsentPromptBehaviorAdmin", std::uint64_t{5}, REG_DWORD_T);
    sim->reg_set(SYSPOL, "PromptOnSecureDesktop", std::uint64_t{1}, REG_DWORD_T);
    e = std::make_unique<Engine>(TWEAKS(), std::move(owned), [this] {
      std::tm t = now;
      ++now.tm_sec;
      std::mktime(&now);
      return t;
    });
    test::hold_power_readings(*sim);
    start = vantrel::test::pc_state(*sim);
  }

  // Applies the ids that fit this PC as one session; its file, or none when
  // nothing was applied.
  std::optional<std::filesystem::path> apply(const std::vector<std::string>& ids) {
    std::vector<const Tweak*> list;
    for (const auto& id : ids) {
      const Tweak* t = e->by_id.at(id);
      if (std::find(e->tweaks.begin(), e->tweaks.end(), t) != e->tweaks.end()) list.push_back(t);
    }
    const ApplyResult r = e->apply(list, {}, false);
    EXPECT_TRUE(r.failed.empty()) << r.failed.front().first << ": " << r.failed.front().second;
    if (!r.session_file) return std::nullopt;
    return path_from_utf8(*r.session_file);
  }
  std::uint64_t uac(const char* name) const {
    return std::get<std::uint64_t>(sim->reg_get(SYSPOL, name)->data);
  }
  std::string state() const { return vantrel::test::pc_state(*sim); }
};

// The active items of a session file, by id.
std::vector<std::string> active_ids(const std::filesystem::path& file) {
  std::vector<std::string> out;
  const Json session = Json::parse(test::slurp(file));
  for (const auto& item : session["items"]) {
    if (!item["reverted"].get<bool>()) out.push_back(item["id"].get<std::string>());
  }
  return out;
}

// The UAC pair of the report: quiet in one session, always notify in the
// next, the quiet one undone first. Before, that undo wrote back 5/1 and the
// second then wrote back the quiet 0/0: UAC never notified, undone twice.
TEST(CatalogUndoOrder, TheUacPairUndoneOldestFirstEndsAtWindowsDefaults) {
  for (bool by_id : {false, true}) {
    SCOPED_TRACE(by_id ? "by id" : "by session");
    Pc pc;
    const auto quiet = pc.apply({"x_uac_quiet"});
    const auto always = pc.apply({"uac_always"});
    ASSERT_TRUE(quiet && always);
    EXPECT_EQ(by_id ? pc.e->undo_tweaks({"x_uac_quiet"}, pc.sink)
                    : pc.e->undo_session(*quiet, {}, pc.sink),
              1);
    // Always notify is still active, and still in effect.
    EXPECT_EQ(pc.uac("ConsentPromptBehaviorAdmin"), 2u);
    EXPECT_EQ(pc.uac("PromptOnSecureDesktop"), 1u);
    ASSERT_EQ(pc.lines.size(), 1u);
    const std::string session2 = path_to_utf8(always->stem()).substr(8);
    EXPECT_EQ(pc.lines[0],
              "UNDO  " + pc.e->by_id.at("x_uac_quiet")->name + " (" + SYSPOL +
                  "\\ConsentPromptBehaviorAdmin and " + SYSPOL +
                  "\\PromptOnSecureDesktop stay as \"UAC: always notify\" of session " + session2 +
                  " set them; they go back when that is undone)");
    EXPECT_EQ(by_id ? pc.e->undo_tweaks({"uac_always"}, pc.sink)
                    : pc.e->undo_session(*always, {}, pc.sink),
              1);
    EXPECT_EQ(pc.lines.back(), "UNDO  UAC: always notify");
    EXPECT_EQ(pc.uac("ConsentPromptBehaviorAdmin"), 5u);
    EXPECT_EQ(pc.uac("PromptOnSecureDesktop"), 1u);
    EXPECT_EQ(pc.state(), pc.start);
  }
}

// Overlapping tweaks in several sessions or in one, undone oldest first
// and newest first, by session and by id: the whole PC ends as it began.
TEST(CatalogUndoOrder, OverlappingSequencesInBothOrders) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> sessions;
  } cases[] = {
      {"UAC pair", {{"x_uac_quiet"}, {"uac_always"}}},
      {"Windows Update policies", {{"wu_no_auto_reboot"}, {"wu_notify"}, {"wu_off"}}},
      {"Windows Update keys",
       {{"wu_no_drivers"}, {"wu_defer_feature"}, {"wu_no_auto_reboot"}, {"wu_notify"}}},
      {"Windows Update in one session",
       {{"wu_no_drivers", "wu_no_auto_reboot", "wu_notify", "wu_off"}}},
      {"telemetry in one session", {{"tel_min", "tel_optin_notify"}}},
      {"search box", {{"tb_search_icon"}, {"tb_search_hide"}}},
      {"game capture", {{"game_dvr_off"}, {"gamebar_off"}}},
  };
  for (const auto& c : cases) {
    for (bool oldest_first : {true, false}) {
      for (bool by_id : {false, true}) {
        if (!by_id && c.sessions.size() == 1) continue;  // one session is undone whole newest first
        SCOPED_TRACE(::testing::Message() << c.name << (oldest_first ? ", oldest" : ", newest")
                                          << " first, by " << (by_id ? "id" : "session"));
        Pc pc;
        std::vector<std::pair<std::filesystem::path, std::string>> applied;
        std::vector<std::filesystem::path> files;
        for (const auto& ids : c.sessions) {
          const auto file = pc.apply(ids);
          ASSERT_TRUE(file);
          files.push_back(*file);
          for (const auto& id : active_ids(*file)) applied.emplace_back(*file, id);
        }
        if (!oldest_first) {
          std::reverse(applied.begin(), applied.end());
          std::reverse(files.begin(), files.end());
        }
        if (by_id) {
          for (const auto& [file, id] : applied) {
            EXPECT_EQ(pc.e->undo_session(file, {id}, pc.sink), 1) << id;
          }
        } else {
          for (const auto& file : files) pc.e->undo_session(file);
        }
        EXPECT_EQ(pc.state(), pc.start);
      }
    }
  }
}

// Random orders over overlapping catalog tweaks: sessions of a few tweaks
// each, undone an item, a session or an id at a time in a random order. Every
// trial ends exactly where it began; the seed of a failing one is shown.
TEST(CatalogUndoOrder, RandomOrdersEndWhereThePcBegan) {
  const std::vector<std::string> pool = {
      "tb_search_icon",   "tb_search_hide", "game_dvr_off",     "gamebar_off",       "tel_min",
      "tel_optin_notify", "uac_always",     "x_uac_quiet",      "wu_no_auto_reboot", "wu_notify",
      "wu_off",           "wu_no_drivers",  "wu_defer_feature",
  };
  for (unsigned seed = 1; seed <= 120; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    auto below = [&](std::size_t n) {
      return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    };
    Pc pc;
    std::vector<std::filesystem::path> files;
    const std::size_t sessions = 1 + below(4);
    for (std::size_t s = 0; s < sessions; ++s) {
      std::vector<std::string> ids = pool;
      std::shuffle(ids.begin(), ids.end(), rng);
      ids.resize(1 + below(4));
      if (auto f = pc.apply(ids)) files.push_back(*f);
    }
    for (;;) {
      std::vector<std::pair<std::filesystem::path, std::string>> active;
      for (const auto& f : files) {
        for (const auto& id : active_ids(f)) active.emplace_back(f, id);
      }
      if (active.empty()) break;
      const auto& [file, id] = active[below(active.size())];
      switch (below(3)) {
        case 0:
          pc.e->undo_session(file, {id});
          break;
        case 1:
          pc.e->undo_session(file);
          break;
        default:
          pc.e->undo_tweaks({id});
          break;
      }
    }
    ASSERT_EQ(pc.state(), pc.start);
  }
}

// The four presets applied in a row as four sessions and undone a session at
// a time in random orders (oldest first among them): every trial ends where
// it began, with no key left behind.
TEST(CatalogUndoOrder, TheFourPresetsUndoneInAnyOrder) {
  const std::vector<std::string> presets = {"recommended", "privacy", "gaming", "workstation"};
  std::vector<std::vector<int>> orders = {{0, 1, 2, 3}};
  std::mt19937 rng(2027);
  for (int i = 0; i < 8; ++i) {
    std::vector<int> o = {0, 1, 2, 3};
    std::shuffle(o.begin(), o.end(), rng);
    orders.push_back(o);
  }
  for (const auto& order : orders) {
    SCOPED_TRACE(::testing::Message() << "order " << order[0] << order[1] << order[2] << order[3]);
    Pc pc;
    std::vector<std::filesystem::path> files;
    for (const auto& p : presets) {
      const auto file = pc.apply(preset_ids(p, &pc.e->info));
      ASSERT_TRUE(file) << p;
      files.push_back(*file);
    }
    for (int s : order) pc.e->undo_session(files[static_cast<std::size_t>(s)]);
    ASSERT_EQ(pc.state(), pc.start);
  }
}

}  // namespace
}  // namespace vantrel
