#include "catalog/catalog.h"

#include <gtest/gtest.h>

#include <set>

#include "catalog/catalog_build.h"

namespace vantrel {
namespace {

using catalog::add;
using catalog::Opts;
using catalog::reg;

TEST(Categories, DisplayOrderAndNames) {
  ASSERT_EQ(CATEGORIES.size(), 27u);
  EXPECT_EQ(CATEGORIES.front().first, "privacy");
  EXPECT_EQ(CATEGORIES.back().first, "maint");
  EXPECT_EQ(CAT_NAMES.size(), 27u);
  EXPECT_EQ(CAT_NAMES.at("expert"), "Expert: Lower Security");
  EXPECT_EQ(CAT_NAMES.at("maint"), "Clean-up & Repair (one-time)");
  ASSERT_EQ(PRESETS.size(), 4u);
  EXPECT_EQ(PRESETS[0], (std::pair<std::string, std::string>{"recommended", "Recommended (safe)"}));
  EXPECT_EQ(PRESETS[3], (std::pair<std::string, std::string>{"workstation", "Shop / workstation"}));
}

TEST(Add, FillsEveryFieldAndKeepsTheActionList) {
  std::vector<Tweak> t;
  auto a = reg(R"(HKCU\Software\X)", "V", 1);
  add(t, "x_one", "privacy", "Name", "Desc", {a},
      {.tier = "expert", .os = "11", .reboot = "logoff", .rec = true, .tags = {"privacy", "ads"},
       .warn = "W", .oneshot = true, .note = "N"});
  add(t, "x_two", "ads", "N2", "", {a});
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].actions[0], a);
  EXPECT_EQ(t[0].tier, "expert");
  EXPECT_EQ(t[0].os, "11");
  EXPECT_EQ(t[0].reboot, "logoff");
  EXPECT_TRUE(t[0].rec);
  EXPECT_EQ(t[0].tags, (std::set<std::string>{"ads", "privacy"}));
  EXPECT_EQ(t[0].warn, "W");
  EXPECT_TRUE(t[0].oneshot);
  EXPECT_EQ(t[0].note, "N");
  EXPECT_EQ(t[1].tier, "safe");
  EXPECT_EQ(t[1].os, "both");
  EXPECT_EQ(t[1].reboot, "none");
  EXPECT_FALSE(t[1].rec);
  EXPECT_TRUE(t[1].warn.empty());
}

TEST(Add, AnUnknownHiveStopsTheBuild) {
  EXPECT_THROW(reg(R"(HKXX\Software\X)", "V", 1), std::exception);
}

// A pool that touches every preset rule once.
std::vector<Tweak> pool() {
  std::vector<Tweak> t;
  auto a = reg(R"(HKCU\Software\X)", "V", 1);
  auto row = [&](const char* id, const char* cat, Opts o) { add(t, id, cat, id, "", {a}, o); };
  row("rec_safe", "perf", {.rec = true, .tags = {"perf"}});
  row("rec_mod", "perf", {.tier = "moderate", .rec = true, .tags = {"perf"}});
  row("rec_w10", "perf", {.os = "10", .rec = true, .tags = {"perf"}});
  row("priv_safe", "explorer", {.tags = {"privacy"}});
  row("ads_safe", "taskbar", {.tags = {"ads"}});
  row("task_safe", "tasks", {.tags = {"tasks"}});
  row("ai_mod", "ai", {.tier = "moderate", .tags = {"privacy"}});
  row("priv_once", "maint", {.tags = {"privacy"}, .oneshot = true});
  row("game_mod", "gaming", {.tier = "moderate", .tags = {"gaming"}});
  row("game_exp", "gaming", {.tier = "expert", .tags = {"gaming"}, .warn = "w"});
  row("game_app", "apps", {.tags = {"gaming"}});
  row("game_svc", "services", {.tags = {"gaming"}});
  row("gamebar_off", "gaming", {.tags = {"gaming"}});
  row("fso_off", "gaming", {.tags = {"gaming"}});
  row("fth_off", "perf", {.tier = "moderate", .tags = {"perf"}});
  row("plan_high", "power", {.tier = "moderate", .os = "11", .tags = {"power", "gaming"}});
  return t;
}

TEST(PresetIds, RulesOverASyntheticPool) {
  const auto t = pool();
  MachineFacts w10;
  w10.win11 = false;
  MachineFacts w11;
  w11.win11 = true;
  using V = std::vector<std::string>;
  struct Case {
    const char* name;
    const MachineFacts* info;
    V want;
  } cases[] = {
      {"recommended", nullptr, {"rec_safe", "rec_w10"}},
      {"recommended", &w11, {"rec_safe"}},
      {"privacy", nullptr, {"priv_safe", "ads_safe", "task_safe"}},
      {"gaming", nullptr, {"game_mod"}},
      {"workstation", nullptr, {"rec_safe", "rec_w10", "plan_high", "fth_off"}},
      {"workstation", &w10, {"rec_safe", "rec_w10", "fth_off"}},
      {"Gaming", nullptr, {}},
      {"", nullptr, {}},
      {"nonsense", &w11, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(preset_ids(t, c.name, c.info), c.want) << c.name;
  }
}

}  // namespace
}  // namespace vantrel
