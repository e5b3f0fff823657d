#include <gtest/gtest.h>

#include "catalog/catalog.h"
#include "catalog/catalog_test_support.h"

namespace vantrel {
namespace {

using namespace catalog_test;
using Totals = std::map<std::string, int>;
using Ids = std::vector<std::string>;

catalog_test::Picked segment() { return pick({"privacy", "permissions"}); }

TEST(PrivacyPermissions, OpenTheCatalogInRowOrder) {
  const auto s = segment();
  const Ids want = {
      "tel_min", "tel_svc", "tel_wap", "tel_optin_notify", "tel_device_name", "ad_id", "tailored",
      "activity", "feedback", "inking", "speech_online", "app_launch_track", "lang_list",
      "appcompat_tel", "ceip", "wer_off", "handwriting_share", "clip_cloud", "findmydevice",
      "setting_sync", "mrt_report", "ps_telemetry", "dotnet_telemetry", "wmp_tracking",
      "def_samples", "cdp_off", "ncsi_probe", "kms_validation", "location_off", "bg_apps",
      // the app-permission family, in table order
      "perm_webcam", "perm_microphone", "perm_contacts", "perm_appointments", "perm_phoneCall",
      "perm_phoneCallHistory", "perm_email", "perm_userDataTasks", "perm_chat", "perm_radios",
      "perm_userNotificationListener", "perm_appDiagnostics", "perm_documentsLibrary",
      "perm_picturesLibrary", "perm_videosLibrary", "perm_broadFileSystemAccess",
      "perm_userAccountInformation", "perm_bluetoothSync", "perm_cellularData", "perm_gazeInput",
      "perm_graphicsCaptureProgrammatic", "perm_location", "perm_activity"};
  EXPECT_EQ(catalog_test::ids_of(s.tweaks), want);
  ASSERT_EQ(s.places.size(), want.size());
  for (std::size_t i = 0; i < s.places.size(); ++i) EXPECT_EQ(s.places[i], i) << want[i];
  for (const char* lower : {"perm_phonecall", "perm_broadfilesystemaccess"}) {
    EXPECT_EQ(catalog_test::find(s.tweaks, lower), nullptr) << lower;
  }
}

TEST(PrivacyPermissions, Totals) {
  struct Case {
    std::set<std::string> cats;
    Totals want;
  } cases[] = {
      {{"privacy", "permissions"},
       {{"tweaks", 53},
        {"tier:safe", 38},
        {"tier:moderate", 15},
        {"rec", 16},
        {"reboot:reboot", 3},
        {"reboot:logoff", 2},
        {"note", 1},
        {"actions", 72},
        {"kind:reg", 70},
        {"kind:service", 2},
        {"reg:DWORD", 44},
        {"reg:SZ", 26},
        {"hive:HKLM", 32},
        {"hive:HKCU", 38}}},
      {{"privacy"},
       {{"tweaks", 30},
        {"tier:safe", 22},
        {"tier:moderate", 8},
        {"rec", 16},
        {"reboot:reboot", 3},
        {"reboot:logoff", 2},
        {"note", 1},
        {"actions", 49},
        {"kind:reg", 47},
        {"kind:service", 2},
        {"reg:DWORD", 44},
        {"reg:SZ", 3},
        {"hive:HKLM", 32},
        {"hive:HKCU", 15}}},
      {{"permissions"},
       {{"tweaks", 23},
        {"tier:safe", 16},
        {"tier:moderate", 7},
        {"actions", 23},
        {"kind:reg", 23},
        {"reg:SZ", 23},
        {"hive:HKCU", 23}}},
  };
  for (const auto& c : cases) {
    const auto s = pick(c.cats);
    EXPECT_EQ(totals(s.tweaks), c.want) << *c.cats.begin();
  }
  const auto s = segment();
  EXPECT_EQ(catalog_test::tag_totals(s.tweaks), (Totals{{"privacy", 53}, {"perf", 1}}));
  EXPECT_EQ(catalog_test::find(s.tweaks, "bg_apps")->tags,
            (std::set<std::string>{"perf", "privacy"}));
  EXPECT_EQ(catalog_test::find(s.tweaks, "def_samples")->note,
            "If Tamper Protection is on, Windows may ignore Defender policies.");
}

TEST(PrivacyPermissions, PermissionFamilyFollowsItsRule) {
  const auto s = pick({"permissions"});
  const Tweak* cam = catalog_test::find(s.tweaks, "perm_webcam");
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->name, "Block Store apps from camera");
  EXPECT_EQ(cam->desc,
            "Store (UWP) apps can no longer use camera. Desktop programs are not affected. You can "
            "still allow single apps in Settings > Privacy.");
  EXPECT_EQ(cam->tier, "moderate");
  EXPECT_EQ(cam->tags, std::set<std::string>{"privacy"});
  EXPECT_EQ(
      described(s.tweaks, "perm_phoneCall"),
      R"(Registry: HKCU\Software\Microsoft\Windows\CurrentVersion\CapabilityAccessManager\ConsentStore\phoneCall\Value = Deny (SZ))");
  EXPECT_EQ(catalog_test::find(s.tweaks, "perm_userAccountInformation")->name,
            "Block Store apps from your account info (name, picture)");
  for (const Tweak* t : s.tweaks) {
    EXPECT_FALSE(t->rec || t->oneshot || t->reboot != "none" || t->os != "both" ||
                 !t->warn.empty() || !t->note.empty())
        << t->id;
  }
}

TEST(PrivacyPermissions, ValuesThatAreEasyToGetWrong) {
  const auto s = segment();
  struct Case {
    const char* id;
    std::size_t action;
    const char* line;
  } cases[] = {
      {"perm_location", 0,
       R"(Registry: HKCU\Software\Microsoft\Windows\CurrentVersion\CapabilityAccessManager\ConsentStore\location\Value = Deny (SZ))"},
      {"location_off", 1,
       R"(Registry: HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\CapabilityAccessManager\ConsentStore\location\Value = Deny (SZ))"},
      {"setting_sync", 0,
       R"(Registry: HKLM\SOFTWARE\Policies\Microsoft\Windows\SettingSync\DisableSettingSync = 2 (DWORD))"},
      {"setting_sync", 1,
       R"(Registry: HKLM\SOFTWARE\Policies\Microsoft\Windows\SettingSync\DisableSettingSyncUserOverride = 1 (DWORD))"},
      {"bg_apps", 0,
       R"(Registry: HKCU\Software\Microsoft\Windows\CurrentVersion\BackgroundAccessApplications\GlobalUserDisabled = 1 (DWORD))"},
      {"bg_apps", 1,
       R"(Registry: HKLM\SOFTWARE\Policies\Microsoft\Windows\AppPrivacy\LetAppsRunInBackground = 2 (DWORD))"},
      {"def_samples", 0,
       R"(Registry: HKLM\SOFTWARE\Policies\Microsoft\Windows Defender\Spynet\SubmitSamplesConsent = 2 (DWORD))"},
      {"ps_telemetry", 0,
       R"(Registry: HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment\POWERSHELL_TELEMETRY_OPTOUT = 1 (SZ))"},
      {"dotnet_telemetry", 0,
       R"(Registry: HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment\DOTNET_CLI_TELEMETRY_OPTOUT = 1 (SZ))"},
      {"tel_svc", 0, "Service: DiagTrack -> Disabled"},
      {"tel_wap", 0, "Service: dmwappushservice -> Disabled"},
      {"app_launch_track", 0,
       R"(Registry: HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Advanced\Start_TrackProgs = 0 (DWORD))"},
      {"kms_validation", 0,
       R"(Registry: HKLM\SOFTWARE\Policies\Microsoft\Windows NT\CurrentVersion\Software Protection Platform\NoGenTicket = 1 (DWORD))"},
  };
  for (const auto& c : cases) EXPECT_EQ(described(s.tweaks, c.id, c.action), c.line) << c.id;
  for (const char* id : {"ps_telemetry", "dotnet_telemetry"}) {
    EXPECT_EQ(catalog_test::find(s.tweaks, id)->reboot, "logoff") << id;
  }
  for (const char* id : {"tel_svc", "tel_wap", "ncsi_probe"}) {
    EXPECT_EQ(catalog_test::find(s.tweaks, id)->reboot, "reboot") << id;
  }
  EXPECT_NE(catalog_test::find(s.tweaks, "activity")->cat,
            catalog_test::find(s.tweaks, "perm_activity")->cat);
}

TEST(PrivacyPermissions, PresetsTakeTheirShareOfTheRows) {
  const auto s = segment();
  std::set<std::string> mine;
  for (const Tweak* t : s.tweaks) mine.insert(t->id);
  auto count_in = [&](const char* preset) {
    int n = 0;
    for (const auto& id : preset_ids(preset)) n += static_cast<int>(mine.count(id));
    return n;
  };
  EXPECT_EQ(count_in("recommended"), 16);
  EXPECT_EQ(count_in("privacy"), 38);
  EXPECT_EQ(count_in("gaming"), 0);
}

TEST(PrivacyPermissions, EveryTweakAppliesAndUndoesToTheSamePc) {
  catalog_test::round_trip(segment().tweaks, catalog_test::Pc::Empty);
}

TEST(PrivacyPermissions, EveryTweakUndoesToTheOldValuesOfALivedInPc) {
  catalog_test::round_trip(segment().tweaks, catalog_test::Pc::LivedIn);
}

}  // namespace
}  // namespace vantrel
