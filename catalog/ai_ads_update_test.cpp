#include <gtest/gtest.h>

#include "catalog/catalog.h"
#include "catalog/catalog_test_support.h"

namespace vantrel {
namespace {

using namespace catalog_test;
using Totals = std::map<std::string, int>;
using Ids = std::vector<std::string>;

const char* const AU = R"(HKLM\SOFTWARE\Policies\Microsoft\Windows\WindowsUpdate\AU)";

catalog_test::Picked segment() { return pick({"ai", "ads", "update"}, {"wu_off"}); }

TEST(AiAdsUpdate, StandRightAfterThePermissionsInRowOrder) {
  const auto s = segment();
  const Ids want = {"copilot_off", "recall_off", "clicktodo_off", "bing_start", "cortana_off",
                    "cloud_search", "search_history", "search_highlights", "search_location",
                    "search_encrypted", "search_battery",
                    // the suggestion-switch family, in table order
                    "cdm_silentinstalledappsenabled", "cdm_systempanesuggestionsenabled",
                    "cdm_softlandingenabled", "cdm_subscribedcontent_338388enabled",
                    "cdm_subscribedcontent_338389enabled", "cdm_subscribedcontent_338393enabled",
                    "cdm_subscribedcontent_353694enabled", "cdm_subscribedcontent_353696enabled",
                    "cdm_subscribedcontent_310093enabled", "cdm_subscribedcontent_338387enabled",
                    "cdm_rotatinglockscreenoverlayenabled", "cdm_preinstalledappsenabled",
                    "cdm_preinstalledappseverenabled", "cdm_oempreinstalledappsenabled",
                    "cdm_featuremanagementenabled",
                    // single "ads" rows after the family
                    "consumer_features", "spotlight_off", "scoobe", "explorer_ads", "start_reco",
                    "start_account_notify", "ink_suggestions", "widgets_off", "news_interests",
                    "meet_now", "people_bar", "chat_icon", "settings_tips", "store_open_with",
                    // update, then the one expert row that stands with them
                    "wu_no_auto_reboot", "wu_notify", "wu_no_drivers", "wu_do_peer",
                    "wu_defer_feature", "wu_defer_quality", "wu_lock_version", "wu_not_asap",
                    "wu_mrt", "store_auto", "reserved_storage", "wu_off"};
  EXPECT_EQ(catalog_test::ids_of(s.tweaks), want);
  ASSERT_EQ(s.places.size(), want.size());
  const auto& all = TWEAKS();
  ASSERT_GT(s.places.front(), 0u);
  EXPECT_EQ(all[s.places.front() - 1].id, "perm_activity");
  for (std::size_t i = 1; i < s.places.size(); ++i) {
    EXPECT_EQ(s.places[i], s.places[0] + i) << want[i];
  }
  ASSERT_LT(s.places.back() + 1, all.size());
  EXPECT_EQ(all[s.places.back() + 1].id, "menu_delay");
  EXPECT_EQ(find(s.tweaks, "wu_off")->cat, "expert");
}

TEST(AiAdsUpdate, Totals) {
  EXPECT_EQ(catalog_test::without(totals(segment().tweaks), {"hive:"}),
            (Totals{{"tweaks", 52},
                    {"tier:safe", 43},
                    {"tier:moderate", 8},
                    {"tier:expert", 1},
                    {"rec", 37},
                    {"reboot:explorer", 11},
                    {"reboot:reboot", 3},
                    {"os:11", 8},
                    {"os:10", 3},
                    {"warn", 1},
                    {"empty_desc", 10},
                    {"actions", 74},
                    {"kind:reg", 71},
                    {"kind:service", 2},
                    {"kind:cmd", 1},
                    {"cmd:undo", 1},
                    {"reg:DWORD", 69},
                    {"reg:SZ", 2}}));
  // Per category, the rows' own fields.
  const std::vector<std::string> of_actions = {"actions", "kind:", "reg:", "hive:", "cmd:"};
  struct Case {
    std::set<std::string> cats;
    std::set<std::string> ids;
    Totals want;
  } cases[] = {
      {{"ai"},
       {},
       {{"tweaks", 11},
        {"tier:safe", 11},
        {"rec", 7},
        {"reboot:explorer", 3},
        {"reboot:reboot", 2},
        {"os:11", 3},
        {"empty_desc", 1}}},
      {{"ads"},
       {},
       {{"tweaks", 29},
        {"tier:safe", 29},
        {"rec", 27},
        {"reboot:explorer", 8},
        {"os:11", 4},
        {"os:10", 3},
        {"empty_desc", 8}}},
      {{"update"},
       {},
       {{"tweaks", 11},
        {"tier:safe", 3},
        {"tier:moderate", 8},
        {"rec", 3},
        {"os:11", 1},
        {"empty_desc", 1}}},
      {{}, {"wu_off"}, {{"tweaks", 1}, {"tier:expert", 1}, {"reboot:reboot", 1}, {"warn", 1}}},
  };
  for (const auto& c : cases) {
    const auto s = pick(c.cats, c.ids);
    EXPECT_EQ(catalog_test::without(totals(s.tweaks), of_actions), c.want)
        << (c.cats.empty() ? "wu_off" : *c.cats.begin());
  }
  const auto s = segment();
  std::set<std::string> tags;
  for (const auto& [tag, n] : catalog_test::tag_totals(s.tweaks)) tags.insert(tag);
  EXPECT_EQ(tags, (std::set<std::string>{"privacy", "ads", "perf", "power", "update", "gaming",
                                         "network", "storage"}));
  struct TagCase {
    const char* id;
    std::set<std::string> tags;
  } tag_cases[] = {
      {"search_highlights", {"ads"}},        {"search_battery", {"power"}},
      {"bing_start", {"perf", "privacy"}},   {"wu_no_drivers", {"update", "gaming"}},
      {"wu_do_peer", {"update", "network"}}, {"reserved_storage", {"storage"}},
      {"widgets_off", {"ads", "perf"}},      {"news_interests", {"ads", "perf"}},
  };
  for (const auto& c : tag_cases) EXPECT_EQ(find(s.tweaks, c.id)->tags, c.tags) << c.id;
}

TEST(AiAdsUpdate, SuggestionFamilyFollowsItsRule) {
  const auto s = pick({"ads"});
  std::set<std::string> ids;
  for (std::size_t i = 0; i < 15; ++i) {
    const Tweak& t = *s.tweaks[i];
    ids.insert(t.id);
    EXPECT_EQ(t.desc,
              "Turns off one of Windows' built-in advert/suggestion switches "
              "(ContentDeliveryManager).")
        << t.id;
    EXPECT_TRUE(t.rec && t.tier == "safe" && t.reboot == "none" && t.os == "both") << t.id;
    EXPECT_EQ(t.tags, std::set<std::string>{"ads"}) << t.id;
    ASSERT_EQ(t.actions.size(), 1u) << t.id;
  }
  EXPECT_EQ(ids.size(), 15u);
  EXPECT_EQ(
      described(s.tweaks, "cdm_subscribedcontent_338388enabled"),
      R"(Registry: HKCU\Software\Microsoft\Windows\CurrentVersion\ContentDeliveryManager\SubscribedContent-338388Enabled = 0 (DWORD))");
  EXPECT_EQ(find(s.tweaks, "cdm_silentinstalledappsenabled")->name,
            "Stop Windows silently installing 'suggested' apps");
  EXPECT_EQ(s.tweaks[15]->id, "consumer_features");
}

TEST(AiAdsUpdate, TextsEndWhereTheirQuotesEnd) {
  const auto s = segment();
  EXPECT_EQ(find(s.tweaks, "copilot_off")->desc,
            "Turns off Copilot by policy and hides its taskbar button. (The newer Copilot app can "
            "also be removed under Remove Built-in Apps.)");
  EXPECT_EQ(find(s.tweaks, "cortana_off")->desc, "Turns off Cortana by policy.");
  EXPECT_EQ(find(s.tweaks, "wu_lock_version")->desc,
            "Locks the PC to the version it has now ({product} {display_version}). Security "
            "updates continue until that version's end of support.");
  EXPECT_EQ(find(s.tweaks, "wu_off")->warn,
            "Your PC will stop getting security fixes. Windows Update Medic may switch parts of "
            "it back on.");
  EXPECT_EQ(find(s.tweaks, "explorer_ads")->desc, "");
}

TEST(AiAdsUpdate, ValuesThatAreEasyToGetWrong) {
  const auto s = segment();
  struct Case {
    const char* id;
    std::size_t action;
    std::string line;
  } cases[] = {
      {"wu_notify", 0, std::string("Registry: ") + AU + R"(\NoAutoUpdate = 0 (DWORD))"},
      {"wu_notify", 1, std::string("Registry: ") + AU + R"(\AUOptions = 2 (DWORD))"},
      {"wu_off", 0, std::string("Registry: ") + AU + R"(\NoAutoUpdate = 1 (DWORD))"},
      {"wu_off", 1, "Service: wuauserv -> Disabled"},
      {"wu_off", 2, "Service: UsoSvc -> Disabled"},
      {"wu_defer_feature", 1,
       R"(Registry: HKLM\SOFTWARE\Policies\Microsoft\Windows\WindowsUpdate\DeferFeatureUpdatesPeriodInDays = 365 (DWORD))"},
      {"wu_lock_version", 1,
       R"(Registry: HKLM\SOFTWARE\Policies\Microsoft\Windows\WindowsUpdate\ProductVersion = {product} (SZ))"},
      {"chat_icon", 0,
       R"(Registry: HKLM\SOFTWARE\Policies\Microsoft\Windows\Windows Chat\ChatIcon = 3 (DWORD))"},
      {"store_auto", 0,
       R"(Registry: HKLM\SOFTWARE\Policies\Microsoft\WindowsStore\AutoDownload = 2 (DWORD))"},
      {"settings_tips", 0,
       R"(Registry: HKCU\Software\Microsoft\Windows\CurrentVersion\Notifications\Settings\Windows.SystemToast.Suggested\Enabled = 0 (DWORD))"},
      {"reserved_storage", 0,
       "Command: DISM /Online /Set-ReservedStorageState /State:Disabled /Quiet   | undo: DISM "
       "/Online /Set-ReservedStorageState /State:Enabled /Quiet"},
  };
  for (const auto& c : cases) EXPECT_EQ(described(s.tweaks, c.id, c.action), c.line) << c.id;
}

TEST(AiAdsUpdate, FitTheirWindowsGeneration) {
  const auto [only11, only10] = catalog_test::not_fitting(segment().tweaks);
  EXPECT_EQ(only11, (Ids{"copilot_off", "recall_off", "clicktodo_off", "start_reco",
                         "start_account_notify", "widgets_off", "chat_icon", "wu_not_asap"}));
  EXPECT_EQ(only10, (Ids{"news_interests", "meet_now", "people_bar"}));
}

// The machine facts a PC of this kind reports.
MachineFacts win11_24h2() {
  MachineFacts f = simulated_facts();
  f.win11 = true;
  f.product = "Windows 11";
  f.display_version = "24H2";
  return f;
}

TEST(AiAdsUpdate, LockVersionWritesTheFactsAsText) {
  test::TempDir dir;
  const Tweak& t = *find(segment().tweaks, "wu_lock_version");
  Engine e({t}, std::make_unique<SimBackend>());
  e.ctx = win11_24h2();
  ApplyResult r = e.apply({e.tweaks[0]}, {}, false);
  ASSERT_EQ(r.ok, Ids{"wu_lock_version"});
  const std::string wu = R"(HKLM\SOFTWARE\Policies\Microsoft\Windows\WindowsUpdate)";
  auto product = e.b->reg_get(wu, "ProductVersion");
  auto version = e.b->reg_get(wu, "TargetReleaseVersionInfo");
  auto target = e.b->reg_get(wu, "TargetReleaseVersion");
  ASSERT_TRUE(product && version && target);
  EXPECT_EQ(*product, (RegValue{std::string("Windows 11"), REG_SZ_T}));
  EXPECT_EQ(*version, (RegValue{std::string("24H2"), REG_SZ_T}));
  EXPECT_EQ(*target, (RegValue{std::uint64_t{1}, REG_DWORD_T}));
  EXPECT_EQ(e.status(*e.tweaks[0]), STATUS_APPLIED);
  // Another PC's facts want other texts.
  e.ctx.display_version = "23H2";
  EXPECT_EQ(e.status(*e.tweaks[0]), STATUS_NOT_APPLIED);
}

TEST(AiAdsUpdate, OpposingUpdateRowsSeeEachOther) {
  test::TempDir dir;
  const auto s = segment();
  Engine e({*find(s.tweaks, "wu_notify"), *find(s.tweaks, "wu_off")},
           catalog_test::seeded_pc(s.tweaks, catalog_test::Pc::Empty));
  const Tweak* notify = e.by_id.at("wu_notify");
  const Tweak* off = e.by_id.at("wu_off");
  ASSERT_EQ(e.apply({notify}, {}, false).ok, Ids{"wu_notify"});
  ASSERT_EQ(e.apply({off}, {}, false).ok, Ids{"wu_off"});
  EXPECT_EQ(e.status(*off), STATUS_APPLIED);
  EXPECT_EQ(e.status(*notify), STATUS_NOT_APPLIED);
}

// Two sessions write into one tree of keys that the first created: session 1
// applies wu_no_drivers (creating WindowsUpdate), session 2 wu_no_auto_reboot
// and wu_notify (creating WindowsUpdate\AU). Whatever the order of the
// undos, no value stays, no key stays and no undo warns: an undo of session 1
// while session 2's values still stand in WindowsUpdate hands its creation to
// session 2, whose last undo removes the whole tree.
TEST(AiAdsUpdate, UpdateSessionsUndoneInAnyOrder) {
  const std::string wu = R"(HKLM\SOFTWARE\Policies\Microsoft\Windows\WindowsUpdate)";
  struct Step {
    int session;  // 1 or 2
    Ids ids;      // empty: every tweak of the session still active
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"wu_no_auto_reboot alone, the rest of session 2, then session 1",
       {{2, {"wu_no_auto_reboot"}}, {2, {}}, {1, {}}}},
      {"session 2, then session 1", {{2, {}}, {1, {}}}},
      {"wu_notify alone, wu_no_auto_reboot alone, then session 1",
       {{2, {"wu_notify"}}, {2, {"wu_no_auto_reboot"}}, {1, {}}}},
      {"session 1 first", {{1, {}}, {2, {}}}},
      {"wu_notify alone, session 1, then the rest of session 2",
       {{2, {"wu_notify"}}, {1, {}}, {2, {}}}},
      {"wu_no_auto_reboot alone, session 1, then the rest of session 2",
       {{2, {"wu_no_auto_reboot"}}, {1, {}}, {2, {}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(Ids{"wu_no_auto_reboot", "wu_notify", "wu_no_drivers"});
    rig.sim->key_create(R"(HKLM\SOFTWARE\Policies\Microsoft\Windows)");
    ASSERT_FALSE(rig.sim->key_exists(wu));
    const std::string before = rig.state();
    const ApplyResult first = rig.apply({"wu_no_drivers"});
    const ApplyResult second = rig.apply({"wu_no_auto_reboot", "wu_notify"});
    ASSERT_EQ(first.ok, Ids{"wu_no_drivers"});
    ASSERT_EQ(second.ok, (Ids{"wu_no_auto_reboot", "wu_notify"}));
    ASSERT_TRUE(first.session_file && second.session_file);
    ASSERT_TRUE(rig.sim->key_exists(wu + R"(\AU)"));
    for (const Step& step : c.steps) {
      const std::string& file = *(step.session == 1 ? first : second).session_file;
      const int undone =
          rig.engine->undo_session(path_from_utf8(file), step.ids, [](const std::string& line) {
            EXPECT_EQ(line.find("(warnings: "), std::string::npos) << line;
          });
      EXPECT_GT(undone, 0);
    }
    EXPECT_FALSE(rig.sim->key_exists(wu));
    EXPECT_EQ(rig.state(), before);
  }
}

TEST(AiAdsUpdate, EveryTweakAppliesAndUndoesToTheSamePc) {
  catalog_test::round_trip(segment().tweaks, catalog_test::Pc::Empty);
}

TEST(AiAdsUpdate, EveryTweakUndoesToTheOldValuesOfALivedInPc) {
  catalog_test::round_trip(segment().tweaks, catalog_test::Pc::LivedIn);
}

}  // namespace
}  // namespace vantrel
