#include <gtest/gtest.h>

#include "catalog/catalog.h"
#include "catalog/catalog_build.h"
#include "catalog/catalog_test_support.h"

namespace vantrel {
namespace {

using namespace catalog_test;

using V = std::vector<std::string>;
using Tally = std::map<std::string, int>;

std::vector<const Tweak*> segment() {
  // wu_off is of category "expert" too but stands with the update tweaks.
  std::vector<const Tweak*> out;
  for (const Tweak* t : pick({"boot", "logon", "edge", "security", "expert"}).tweaks) {
    if (t->id != "wu_off") out.push_back(t);
  }
  return out;
}

TEST(BootSecurityExpert, Figures) {
  const auto ts = segment();
  EXPECT_EQ(
      totals(ts, Fields::All),
      (Tally{
          {"tweaks", 58},       {"cat:boot", 10},    {"cat:logon", 6},      {"cat:edge", 17},
          {"cat:security", 16}, {"cat:expert", 9},   {"tier:safe", 36},     {"tier:moderate", 12},
          {"tier:expert", 10},  {"rec", 28},         {"reboot:reboot", 10}, {"reboot:none", 48},
          {"os:both", 58},      {"warn", 10},        {"note", 1},           {"empty_desc", 12},
          {"actions", 69},      {"kind:reg", 57},    {"reg:DWORD", 56},     {"reg:SZ", 1},
          {"kind:cmd", 7},      {"kind:service", 3}, {"kind:feature", 2},
      }));
  EXPECT_TRUE(catalog_test::contiguous(ts));

  // The figures of each category.
  auto cat = [&](const char* c) {
    std::vector<const Tweak*> in;
    for (const Tweak* t : ts) {
      if (t->cat == c) in.push_back(t);
    }
    Tally m = totals(in, Fields::All);
    Tally kept;  // the columns of the per-category table
    for (const auto& [k, n] : m) {
      if (k.starts_with("tier:") || k == "rec" || k == "reboot:reboot" ||
          (k.starts_with("kind:"))) {
        kept[k] = n;
      }
    }
    kept["tweaks"] = m["tweaks"];
    return kept;
  };
  EXPECT_EQ(cat("boot"), (Tally{{"tweaks", 10},
                                {"tier:safe", 7},
                                {"tier:moderate", 2},
                                {"tier:expert", 1},
                                {"rec", 1},
                                {"kind:reg", 7},
                                {"kind:cmd", 3}}));
  EXPECT_EQ(
      cat("logon"),
      (Tally{{"tweaks", 6}, {"tier:safe", 4}, {"tier:moderate", 2}, {"rec", 2}, {"kind:reg", 6}}));
  EXPECT_EQ(cat("edge"), (Tally{{"tweaks", 17},
                                {"tier:safe", 16},
                                {"tier:moderate", 1},
                                {"rec", 16},
                                {"kind:reg", 16},
                                {"kind:service", 2}}));
  EXPECT_EQ(cat("security"), (Tally{{"tweaks", 16},
                                    {"tier:safe", 9},
                                    {"tier:moderate", 7},
                                    {"rec", 9},
                                    {"reboot:reboot", 5},
                                    {"kind:reg", 12},
                                    {"kind:cmd", 2},
                                    {"kind:feature", 2},
                                    {"kind:service", 1}}));
  EXPECT_EQ(cat("expert"), (Tally{{"tweaks", 9},
                                  {"tier:expert", 9},
                                  {"reboot:reboot", 5},
                                  {"kind:reg", 16},
                                  {"kind:cmd", 2}}));

  V empty_desc;
  catalog_test::expect_undoable_with_plain_commands(ts);
  for (const Tweak* t : ts) {
    if (t->desc.empty()) empty_desc.push_back(t->id);
  }
  EXPECT_EQ(empty_desc,
            (V{"bsod_params", "no_restart_apps", "no_first_logon_anim", "lock_camera_off",
               "pwd_reveal_off", "ctrl_alt_del", "wdigest_off", "no_lm_hash", "restrict_anon",
               "firewall_on", "remote_reg_off", "x_firewall_off"}));
}

TEST(BootSecurityExpert, ExactlyTheExpertTweaksCarryAWarning) {
  V expert, warned;
  for (const Tweak* t : segment()) {
    if (t->tier == "expert") expert.push_back(t->id);
    if (!t->warn.empty()) warned.push_back(t->id);
  }
  const V want = {"recovery_off",     "x_uac_quiet",       "x_uac_off",         "x_defender_rt_off",
                  "x_maps_off",       "x_smartscreen_off", "x_mitigations_off", "x_vbs_off",
                  "x_hypervisor_off", "x_firewall_off"};
  EXPECT_EQ(expert, want);
  EXPECT_EQ(warned, want);
  Rig rig(V{"recovery_off", "x_firewall_off", "pua_on"});
  EXPECT_EQ(rig.tweak("recovery_off").warn,
            "If Windows can't boot, it won't try to repair itself.");
  EXPECT_EQ(rig.tweak("x_firewall_off").warn, "Every listening program is open to the network.");
  EXPECT_EQ(rig.tweak("pua_on").note, "Only applies when Defender is the active antivirus.");
  EXPECT_TRUE(rig.tweak("pua_on").warn.empty());
}

TEST(BootSecurityExpert, IdsAtTheBoundariesAndAroundTheEdgeFamily) {
  const auto ts = segment();
  const auto all = ids_of(ts);
  ASSERT_EQ(all.size(), 58u);
  const std::pair<std::size_t, const char*> at[] = {
      {0, "fast_startup_off"}, {9, "recovery_off"},     {10, "no_lock_screen"},
      {15, "hide_last_user"},  {32, "edge_update_svc"}, {33, "smb1_off"},
      {48, "remote_reg_off"},  {49, "x_uac_quiet"},     {57, "x_firewall_off"},
  };
  for (const auto& [i, id] : at) EXPECT_EQ(all[i], id) << i;
  EXPECT_EQ(catalog_test::ids_from(ts, "hide_last_user", 2),
            (V{"hide_last_user", "edge_startupboostenabled"}));
  EXPECT_EQ(catalog_test::ids_from(ts, "edge_promotionaltabsenabled", 3),
            (V{"edge_promotionaltabsenabled", "edge_update_svc", "smb1_off"}));
  std::set<std::string> unique(all.begin(), all.end());
  EXPECT_EQ(unique.size(), all.size());
  for (const Tweak& t : TWEAKS()) {
    if (std::find(ts.begin(), ts.end(), &t) == ts.end()) {
      EXPECT_EQ(unique.count(t.id), 0u) << t.id << " repeats an id of another group";
    }
  }
}

TEST(BootSecurityExpert, EdgePolicyFamily) {
  const struct {
    const char* id;
    const char* policy;
    std::uint64_t value;
    const char* label;
  } rows[] = {
      {"edge_startupboostenabled", "StartupBoostEnabled", 0, "Don't preload Edge at sign-in"},
      {"edge_backgroundmodeenabled", "BackgroundModeEnabled", 0,
       "Don't keep Edge running after closing it"},
      {"edge_hubssidebarenabled", "HubsSidebarEnabled", 0,
       "Turn off the Edge sidebar (and its Copilot button)"},
      {"edge_edgeshoppingassistantenabled", "EdgeShoppingAssistantEnabled", 0,
       "Turn off Edge shopping coupons/price pop-ups"},
      {"edge_personalizationreportingenabled", "PersonalizationReportingEnabled", 0,
       "Don't use browsing to personalise ads/news"},
      {"edge_diagnosticdata", "DiagnosticData", 0, "Edge diagnostic data off"},
      {"edge_hidefirstrunexperience", "HideFirstRunExperience", 1,
       "Skip Edge's first-run setup pages"},
      {"edge_showrecommendationsenabled", "ShowRecommendationsEnabled", 0,
       "No Edge feature recommendations"},
      {"edge_spotlightexperiencesandrecommendationsenabled",
       "SpotlightExperiencesAndRecommendationsEnabled", 0, "No Edge spotlight promotions"},
      {"edge_userfeedbackallowed", "UserFeedbackAllowed", 0, "No Edge feedback prompts"},
      {"edge_newtabpagecontentenabled", "NewTabPageContentEnabled", 0,
       "New tab: no Microsoft news feed"},
      {"edge_newtabpagehidedefaulttopsites", "NewTabPageHideDefaultTopSites", 1,
       "New tab: no sponsored top sites"},
      {"edge_defaultbrowsersettingenabled", "DefaultBrowserSettingEnabled", 0,
       "Stop Edge asking to be the default browser"},
      {"edge_edgecollectionsenabled", "EdgeCollectionsEnabled", 0, "Turn off Edge Collections"},
      {"edge_showmicrosoftrewards", "ShowMicrosoftRewards", 0, "Hide Microsoft Rewards in Edge"},
      {"edge_promotionaltabsenabled", "PromotionalTabsEnabled", 0, "No Edge promotional tabs"},
  };
  V want_ids;
  for (const auto& r : rows) want_ids.push_back(r.id);
  EXPECT_EQ(catalog_test::ids_from(segment(), "edge_startupboostenabled", 16), want_ids);
  Rig rig(want_ids);
  for (const auto& r : rows) {
    const Tweak& t = rig.tweak(r.id);
    EXPECT_EQ(t.cat, "edge");
    EXPECT_EQ(t.name, r.label);
    EXPECT_EQ(t.desc, "Edge policy " + std::string(r.policy) + "=" + std::to_string(r.value) +
                          ". Applies to the Edge that ships with Windows.");
    EXPECT_EQ(t.tier, "safe");
    EXPECT_TRUE(t.rec);
    EXPECT_EQ(t.tags, std::set<std::string>{"edge"});
    EXPECT_EQ(t.reboot, "none");
    EXPECT_EQ(t.os, "both");
    EXPECT_TRUE(t.warn.empty() && t.note.empty() && !t.oneshot);
    ASSERT_EQ(t.actions.size(), 1u);
  }
  EXPECT_EQ(rig.tweak("edge_hidefirstrunexperience").desc,
            "Edge policy HideFirstRunExperience=1. Applies to the Edge that ships with Windows.");
  auto res = rig.apply();
  EXPECT_EQ(res.ok, want_ids);
  for (const auto& r : rows) {
    auto v = rig.sim->reg_get(catalog::EDGE, r.policy);
    ASSERT_TRUE(v) << r.id;
    EXPECT_EQ(v->data, RegData(r.value)) << r.id;
    EXPECT_EQ(v->type, REG_DWORD_T) << r.id;
  }
}

TEST(BootSecurityExpert, ValuesAsStored) {
  const std::string lsa = R"(HKLM\SYSTEM\CurrentControlSet\Control\Lsa)";
  const std::vector<StoredValue> cases = {
      {"x_smartscreen_off",
       catalog::PW + R"(\System)",
       "EnableSmartScreen",
       {std::uint64_t{0}, REG_DWORD_T}},
      {"x_smartscreen_off",
       R"(HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer)",
       "SmartScreenEnabled",
       {std::string("Off"), REG_SZ_T}},
      {"x_smartscreen_off", catalog::EDGE, "SmartScreenEnabled", {std::uint64_t{0}, REG_DWORD_T}},
      {"autorun_off",
       R"(HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Policies\Explorer)",
       "NoDriveTypeAutoRun",
       {std::uint64_t{0xFF}, REG_DWORD_T}},
      {"x_defender_rt_off",
       catalog::DEF + R"(\Real-Time Protection)",
       "DisableRealtimeMonitoring",
       {std::uint64_t{1}, REG_DWORD_T}},
      {"x_defender_rt_off",
       catalog::DEF + R"(\Real-Time Protection)",
       "DisableBehaviorMonitoring",
       {std::uint64_t{1}, REG_DWORD_T}},
      {"x_defender_rt_off",
       catalog::DEF + R"(\Real-Time Protection)",
       "DisableOnAccessProtection",
       {std::uint64_t{1}, REG_DWORD_T}},
      {"x_defender_rt_off",
       catalog::DEF + R"(\Real-Time Protection)",
       "DisableScanOnRealtimeEnable",
       {std::uint64_t{1}, REG_DWORD_T}},
      {"x_vbs_off",
       R"(HKLM\SYSTEM\CurrentControlSet\Control\DeviceGuard)",
       "EnableVirtualizationBasedSecurity",
       {std::uint64_t{0}, REG_DWORD_T}},
      {"x_vbs_off",
       R"(HKLM\SYSTEM\CurrentControlSet\Control\DeviceGuard\Scenarios\HypervisorEnforcedCodeIntegrity)",
       "Enabled",
       {std::uint64_t{0}, REG_DWORD_T}},
      {"x_vbs_off", lsa, "LsaCfgFlags", {std::uint64_t{0}, REG_DWORD_T}},
      {"ntlmv2", lsa, "LmCompatibilityLevel", {std::uint64_t{5}, REG_DWORD_T}},
      {"small_dump",
       R"(HKLM\SYSTEM\CurrentControlSet\Control\CrashControl)",
       "CrashDumpEnabled",
       {std::uint64_t{3}, REG_DWORD_T}},
  };
  const V apply_ids = distinct_ids(cases);
  Rig rig(apply_ids);
  auto r = rig.apply();
  EXPECT_EQ(r.ok, apply_ids);
  expect_stored(*rig.sim, cases);
  for (const auto& id : apply_ids) EXPECT_EQ(rig.status(id), STATUS_APPLIED) << id;
}

// uac_always and x_uac_quiet write the same two values with other data; the
// later one wins and the earlier one reads "Not applied".
TEST(BootSecurityExpert, UacTweaksShareTheirValues) {
  Rig rig(V{"uac_always", "x_uac_quiet"});
  auto get = [&](const char* name) {
    auto v = rig.sim->reg_get(catalog::SYSPOL, name);
    return v ? v->data : RegData{};
  };
  rig.apply({"uac_always"});
  EXPECT_EQ(get("ConsentPromptBehaviorAdmin"), RegData(std::uint64_t{2}));
  EXPECT_EQ(get("PromptOnSecureDesktop"), RegData(std::uint64_t{1}));
  rig.apply({"x_uac_quiet"});
  EXPECT_EQ(get("ConsentPromptBehaviorAdmin"), RegData(std::uint64_t{0}));
  EXPECT_EQ(get("PromptOnSecureDesktop"), RegData(std::uint64_t{0}));
  EXPECT_EQ(rig.status("x_uac_quiet"), STATUS_APPLIED);
  EXPECT_EQ(rig.status("uac_always"), STATUS_NOT_APPLIED);
}

// Command tweaks cannot be checked: never skipped; "{current}" reaches
// bcdedit as written; undo runs the undo text.
TEST(BootSecurityExpert, CommandTweaksRunTheirTextsAndAreNeverSkipped) {
  const struct {
    const char* id;
    const char* apply;
    const char* undo;
  } cases[] = {
      {"boot_timeout", R"(bcdedit /timeout 3)", R"(bcdedit /timeout 30)"},
      {"boot_legacy_menu", R"(bcdedit /set {current} bootmenupolicy legacy)",
       R"(bcdedit /set {current} bootmenupolicy standard)"},
      {"recovery_off", R"(bcdedit /set {current} recoveryenabled no)",
       R"(bcdedit /set {current} recoveryenabled yes)"},
      {"dep_always", R"(bcdedit /set {current} nx AlwaysOn)", R"(bcdedit /set {current} nx OptIn)"},
      {"firewall_on", R"(netsh advfirewall set allprofiles state on)",
       R"(netsh advfirewall set allprofiles state on)"},
      {"x_hypervisor_off", R"(bcdedit /set hypervisorlaunchtype off)",
       R"(bcdedit /set hypervisorlaunchtype auto)"},
      {"x_firewall_off", R"(netsh advfirewall set allprofiles state off)",
       R"(netsh advfirewall set allprofiles state on)"},
  };
  for (const auto& c : cases) catalog_test::expect_command_tweak(c.id, c.apply, c.undo);
}

TEST(BootSecurityExpert, ServicesAndFeaturesOnASeededPc) {
  Rig rig(V{"edge_update_svc", "remote_reg_off", "smb1_off", "ps2_off"});
  for (const char* id : {"edge_update_svc", "remote_reg_off", "smb1_off", "ps2_off"}) {
    EXPECT_EQ(rig.status(id), STATUS_NOT_APPLIED) << id;
  }
  const std::string before = rig.state();
  auto r = rig.apply();
  EXPECT_EQ(r.ok.size(), 4u);
  const std::string svc = R"(HKLM\SYSTEM\CurrentControlSet\Services\)";
  EXPECT_EQ(rig.sim->reg_get(svc + "edgeupdate", "Start")->data, RegData(std::uint64_t{3}));
  EXPECT_EQ(rig.sim->reg_get(svc + "edgeupdatem", "Start")->data, RegData(std::uint64_t{3}));
  EXPECT_EQ(rig.sim->reg_get(svc + "RemoteRegistry", "Start")->data, RegData(std::uint64_t{4}));
  EXPECT_EQ(rig.sim->feats.at("SMB1Protocol"), "Disabled");
  EXPECT_EQ(rig.sim->feats.at("MicrosoftWindowsPowerShellV2Root"), "Disabled");
  for (const char* id : {"edge_update_svc", "remote_reg_off", "smb1_off", "ps2_off"}) {
    EXPECT_EQ(rig.status(id), STATUS_APPLIED) << id;
  }
  EXPECT_EQ(rig.undo(r), 4);
  EXPECT_EQ(rig.state(), before);
}

TEST(BootSecurityExpert, EveryTweakAppliesAndUndoesExactly) {
  catalog_test::expect_round_trips(segment());
}

}  // namespace
}  // namespace vantrel
