#include "catalog/catalog_build.h"

namespace vantrel::catalog {

namespace {

void add_ai(std::vector<Tweak>& out) {
  add(out, "copilot_off", "ai", R"(Turn off Windows Copilot)",
      R"(Turns off Copilot by policy and hides its taskbar button. (The newer Copilot app can also be removed under Remove Built-in Apps.))",
      {reg(PWU + R"(\WindowsCopilot)", R"(TurnOffWindowsCopilot)", 1),
       reg(PW + R"(\WindowsCopilot)", R"(TurnOffWindowsCopilot)", 1),
       reg(ADV, R"(ShowCopilotButton)", 0)},
      {.os = "11", .reboot = "explorer", .rec = true, .tags = {"privacy"}});

  add(out, "recall_off", "ai", R"(Turn off Recall (screen snapshots))",
      R"(Stops Recall saving snapshots of your screen and removes the option to turn it on (Copilot+ PCs).)",
      {reg(PW + R"(\WindowsAI)", R"(DisableAIDataAnalysis)", 1),
       reg(PWU + R"(\WindowsAI)", R"(DisableAIDataAnalysis)", 1),
       reg(PW + R"(\WindowsAI)", R"(AllowRecallEnablement)", 0)},
      {.os = "11", .reboot = "reboot", .rec = true, .tags = {"privacy"}});

  add(out, "clicktodo_off", "ai", R"(Turn off Click to Do)",
      R"(Turns off the AI 'Click to Do' screen actions on Copilot+ PCs.)",
      {reg(PWU + R"(\WindowsAI)", R"(DisableClickToDo)", 1)}, {.os = "11", .tags = {"privacy"}});

  add(out, "bing_start", "ai", R"(No Bing web results in Start search)",
      R"(Start search only searches your PC and apps. Much faster and private.)",
      {reg(PWU + R"(\Explorer)", R"(DisableSearchBoxSuggestions)", 1),
       reg(R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Search)", R"(BingSearchEnabled)", 0),
       reg(SRCH, R"(DisableWebSearch)", 1), reg(SRCH, R"(ConnectedSearchUseWeb)", 0)},
      {.reboot = "explorer", .rec = true, .tags = {"perf", "privacy"}});

  add(out, "cortana_off", "ai", R"(Turn off Cortana)", R"(Turns off Cortana by policy.)",
      {reg(SRCH, R"(AllowCortana)", 0)}, {.reboot = "reboot", .rec = true, .tags = {"privacy"}});

  add(out, "cloud_search", "ai", R"(Don't search OneDrive/Outlook from Start)",
      R"(Start search won't show results from your Microsoft or work account clouds.)",
      {reg(SRCH, R"(AllowCloudSearch)", 0),
       reg(R"(HKCU\Software\Microsoft\Windows\CurrentVersion\SearchSettings)",
           R"(IsMSACloudSearchEnabled)", 0),
       reg(R"(HKCU\Software\Microsoft\Windows\CurrentVersion\SearchSettings)",
           R"(IsAADCloudSearchEnabled)", 0)},
      {.rec = true, .tags = {"privacy"}});

  add(out, "search_history", "ai", R"(Don't keep search history on this device)",
      R"(Start search won't remember what you searched for.)",
      {reg(R"(HKCU\Software\Microsoft\Windows\CurrentVersion\SearchSettings)",
           R"(IsDeviceSearchHistoryEnabled)", 0)},
      {.tags = {"privacy"}});

  add(out, "search_highlights", "ai", R"(Turn off search highlights)",
      R"(Removes the daily pictures, trending searches and 'today in history' in the search box.)",
      {reg(R"(HKCU\Software\Microsoft\Windows\CurrentVersion\SearchSettings)",
           R"(IsDynamicSearchBoxEnabled)", 0),
       reg(SRCH, R"(EnableDynamicContentInWSB)", 0)},
      {.reboot = "explorer", .rec = true, .tags = {"ads"}});

  add(out, "search_location", "ai", R"(Don't let search use your location)", "",
      {reg(SRCH, R"(AllowSearchToUseLocation)", 0)}, {.rec = true, .tags = {"privacy"}});

  add(out, "search_encrypted", "ai", R"(Don't index encrypted files)",
      R"(Keeps encrypted files' contents out of the search index.)",
      {reg(SRCH, R"(AllowIndexingEncryptedStoresOrItems)", 0)}, {.tags = {"privacy"}});

  add(out, "search_battery", "ai", R"(Don't index when on battery)",
      R"(Search indexing pauses on battery to save power.)",
      {reg(SRCH, R"(PreventIndexOnBattery)", 1)}, {.tags = {"power"}});
}

// The ContentDeliveryManager switches, one tweak per value name, in table
// order. The id is the value name folded to lower case with "-" as "_"; the
// value itself keeps its letter case.
struct Suggestion {
  const char* value_name;
  const char* label;
};
const Suggestion SUGGESTIONS[] = {
    {"SilentInstalledAppsEnabled", "Stop Windows silently installing 'suggested' apps"},
    {"SystemPaneSuggestionsEnabled", "No app suggestions in Start"},
    {"SoftLandingEnabled", "No 'tips and tricks' pop-ups"},
    {"SubscribedContent-338388Enabled", "No suggestions in Start (newer builds)"},
    {"SubscribedContent-338389Enabled", "No tips when using Windows"},
    {"SubscribedContent-338393Enabled", "No suggested content in Settings (1)"},
    {"SubscribedContent-353694Enabled", "No suggested content in Settings (2)"},
    {"SubscribedContent-353696Enabled", "No suggested content in Settings (3)"},
    {"SubscribedContent-310093Enabled", "No 'Windows welcome experience' after updates"},
    {"SubscribedContent-338387Enabled", "No fun facts/tips on the lock screen"},
    {"RotatingLockScreenOverlayEnabled", "No lock screen text overlays"},
    {"PreInstalledAppsEnabled", "Don't reinstall promoted apps"},
    {"PreInstalledAppsEverEnabled", "Don't reinstall promoted apps (ever)"},
    {"OemPreInstalledAppsEnabled", "Don't reinstall PC-maker promoted apps"},
    {"FeatureManagementEnabled", "Turn off promoted-feature management"},
};

std::string suggestion_id(const std::string& value_name) {
  std::string id = "cdm_";
  for (char c : value_name) {
    if (c == '-') {
      id += '_';
    } else {
      id += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
  }
  return id;
}

void add_suggestions(std::vector<Tweak>& out) {
  for (const Suggestion& s : SUGGESTIONS) {
    add(out, suggestion_id(s.value_name), "ads", s.label,
        R"(Turns off one of Windows' built-in advert/suggestion switches (ContentDeliveryManager).)",
        {reg(CDM, s.value_name, 0)}, {.rec = true, .tags = {"ads"}});
  }
}

void add_ads(std::vector<Tweak>& out) {
  add(out, "consumer_features", "ads", R"(Turn off Microsoft consumer features)",
      R"(Stops Windows adding Candy Crush-style promoted apps and links (fully honoured on Enterprise/Education, partly on Pro).)",
      {reg(PW + R"(\CloudContent)", R"(DisableWindowsConsumerFeatures)", 1),
       reg(PW + R"(\CloudContent)", R"(DisableSoftLanding)", 1),
       reg(PW + R"(\CloudContent)", R"(DisableCloudOptimizedContent)", 1),
       reg(PW + R"(\CloudContent)", R"(DisableConsumerAccountStateContent)", 1)},
      {.rec = true, .tags = {"ads"}});

  add(out, "spotlight_off", "ads", R"(Turn off Windows Spotlight features)",
      R"(Removes Spotlight pictures and the 'learn about this picture' desktop icon/ads.)",
      {reg(PWU + R"(\CloudContent)", R"(DisableWindowsSpotlightFeatures)", 1),
       reg(PWU + R"(\CloudContent)", R"(DisableSpotlightCollectionOnDesktop)", 1),
       reg(PWU + R"(\CloudContent)", R"(DisableThirdPartySuggestions)", 1)},
      {.tags = {"ads"}});

  add(out, "scoobe", "ads", R"(No 'Get even more out of Windows' screen)",
      R"(Stops the full-screen nag to set up a Microsoft account, OneDrive, Game Pass etc.)",
      {reg(R"(HKCU\Software\Microsoft\Windows\CurrentVersion\UserProfileEngagement)",
           R"(ScoobeSystemSettingEnabled)", 0)},
      {.rec = true, .tags = {"ads"}});

  add(out, "explorer_ads", "ads", R"(No OneDrive/Microsoft 365 ads in File Explorer)", "",
      {reg(ADV, R"(ShowSyncProviderNotifications)", 0)},
      {.reboot = "explorer", .rec = true, .tags = {"ads"}});

  add(out, "start_reco", "ads", R"(No tips/app promotions in Start's Recommended)",
      R"(Removes 'Show recommendations for tips, shortcuts, new apps, and more' in Windows 11 Start.)",
      {reg(ADV, R"(Start_IrisRecommendations)", 0)},
      {.os = "11", .reboot = "explorer", .rec = true, .tags = {"ads"}});

  add(out, "start_account_notify", "ads", R"(No account notifications in Start)",
      R"(Removes the Microsoft-account 'back up your PC' badges on the Start profile button.)",
      {reg(ADV, R"(Start_AccountNotifications)", 0)},
      {.os = "11", .reboot = "explorer", .rec = true, .tags = {"ads"}});

  add(out, "ink_suggestions", "ads", R"(No app suggestions in Windows Ink Workspace)", "",
      {reg(R"(HKCU\Software\Microsoft\Windows\CurrentVersion\PenWorkspace)",
           R"(PenWorkspaceAppSuggestionsEnabled)", 0)},
      {.tags = {"ads"}});

  add(out, "widgets_off", "ads", R"(Turn off Widgets (news & weather board))",
      R"(Removes Widgets and its taskbar weather button. Saves RAM (the Widgets process is gone).)",
      {reg(R"(HKLM\SOFTWARE\Policies\Microsoft\Dsh)", R"(AllowNewsAndInterests)", 0)},
      {.os = "11", .reboot = "explorer", .rec = true, .tags = {"ads", "perf"}});

  add(out, "news_interests", "ads", R"(Turn off News and Interests on the taskbar)", "",
      {reg(PW + R"(\Windows Feeds)", R"(EnableFeeds)", 0)},
      {.os = "10", .reboot = "explorer", .rec = true, .tags = {"ads", "perf"}});

  add(out, "meet_now", "ads", R"(Hide Meet Now)", "",
      {reg(R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Policies\Explorer)",
           R"(HideSCAMeetNow)", 1)},
      {.os = "10", .reboot = "explorer", .rec = true, .tags = {"ads"}});

  add(out, "people_bar", "ads", R"(Hide People on the taskbar)", "",
      {reg(PWU + R"(\Explorer)", R"(HidePeopleBar)", 1)},
      {.os = "10", .reboot = "explorer", .rec = true, .tags = {"ads"}});

  add(out, "chat_icon", "ads", R"(Hide the Teams Chat icon)", "",
      {reg(PW + R"(\Windows Chat)", R"(ChatIcon)", 3)},
      {.os = "11", .reboot = "explorer", .rec = true, .tags = {"ads"}});

  add(out, "settings_tips", "ads", R"(No tips & suggestions notifications)", "",
      {reg(
          R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Notifications\Settings\Windows.SystemToast.Suggested)",
          R"(Enabled)", 0)},
      {.rec = true, .tags = {"ads"}});

  add(out, "store_open_with", "ads", R"(No 'Look for an app in the Store' when opening files)", "",
      {reg(PW + R"(\Explorer)", R"(NoUseStoreOpenWith)", 1)}, {.rec = true, .tags = {"ads"}});
}

void add_update(std::vector<Tweak>& out) {
  add(out, "wu_no_auto_reboot", "update", R"(Never restart automatically while you're signed in)",
      R"(Updates still install, but Windows waits for you to restart.)",
      {reg(WU + R"(\AU)", R"(NoAutoRebootWithLoggedOnUsers)", 1)},
      {.rec = true, .tags = {"update"}});

  add(out, "wu_notify", "update", R"(Ask before downloading updates)",
      R"(Windows tells you updates are ready instead of downloading them on its own.)",
      {reg(WU + R"(\AU)", R"(NoAutoUpdate)", 0), reg(WU + R"(\AU)", R"(AUOptions)", 2)},
      {.tier = "moderate", .tags = {"update"}});

  add(out, "wu_no_drivers", "update", R"(Don't get drivers from Windows Update)",
      R"(Stops Windows replacing your GPU/chipset drivers with older ones. You install drivers yourself.)",
      {reg(WU, R"(ExcludeWUDriversInQualityUpdate)", 1)},
      {.tier = "moderate", .tags = {"update", "gaming"}});

  add(out, "wu_do_peer", "update",
      R"(Turn off update sharing with other PCs (Delivery Optimization))",
      R"(Your PC stops uploading updates to other PCs on the internet. Downloads come from Microsoft only.)",
      {reg(PW + R"(\DeliveryOptimization)", R"(DODownloadMode)", 0)},
      {.rec = true, .tags = {"update", "network"}});

  add(out, "wu_defer_feature", "update", R"(Delay feature updates 365 days)",
      R"(Big yearly upgrades wait a year. Security updates keep coming. (Pro and up.))",
      {reg(WU, R"(DeferFeatureUpdates)", 1), reg(WU, R"(DeferFeatureUpdatesPeriodInDays)", 365)},
      {.tier = "moderate", .tags = {"update"}});

  add(out, "wu_defer_quality", "update", R"(Delay monthly updates 7 days)",
      R"(Monthly updates wait a week so broken ones get pulled first. (Pro and up.))",
      {reg(WU, R"(DeferQualityUpdates)", 1), reg(WU, R"(DeferQualityUpdatesPeriodInDays)", 7)},
      {.tier = "moderate", .tags = {"update"}});

  add(out, "wu_lock_version", "update", R"(Stay on this Windows version)",
      R"(Locks the PC to the version it has now ({product} {display_version}). Security updates continue until that version's end of support.)",
      {reg(WU, R"(TargetReleaseVersion)", 1), reg(WU, R"(ProductVersion)", R"({product})", "SZ"),
       reg(WU, R"(TargetReleaseVersionInfo)", R"({display_version})", "SZ")},
      {.tier = "moderate", .tags = {"update"}});

  add(out, "wu_not_asap", "update", R"(Don't get optional updates as soon as they're out)",
      R"(Turns off 'Get the latest updates as soon as they're available'.)",
      {reg(R"(HKLM\SOFTWARE\Microsoft\WindowsUpdate\UX\Settings)",
           R"(IsContinuousInnovationOptedIn)", 0)},
      {.os = "11", .rec = true, .tags = {"update"}});

  add(out, "wu_mrt", "update", R"(Don't install the Malicious Software Removal Tool monthly)", "",
      {reg(R"(HKLM\SOFTWARE\Policies\Microsoft\MRT)", R"(DontOfferThroughWUAU)", 1)},
      {.tier = "moderate", .tags = {"update"}});

  add(out, "store_auto", "update", R"(Turn off automatic Store app updates)",
      R"(Store apps only update when you open the Store.)",
      {reg(R"(HKLM\SOFTWARE\Policies\Microsoft\WindowsStore)", R"(AutoDownload)", 2)},
      {.tier = "moderate", .tags = {"update"}});

  add(out, "reserved_storage", "update", R"(Turn off Reserved Storage (frees ~7 GB))",
      R"(Gives back the space Windows holds for updates. Big updates may need free space you supply.)",
      {cmd(R"(DISM /Online /Set-ReservedStorageState /State:Disabled /Quiet)",
           R"(DISM /Online /Set-ReservedStorageState /State:Enabled /Quiet)")},
      {.tier = "moderate", .tags = {"storage"}});
}

// Of category "expert", but it stands with the update tweaks whose values it overrides.
void add_update_off(std::vector<Tweak>& out) {
  add(out, "wu_off", "expert", R"(Turn off Windows Update completely)",
      R"(No updates at all, including security fixes. Only for offline or locked-down machines.)",
      {reg(WU + R"(\AU)", R"(NoAutoUpdate)", 1), service(R"(wuauserv)", 4),
       service(R"(UsoSvc)", 4)},
      {.tier = "expert",
       .reboot = "reboot",
       .tags = {"update"},
       .warn =
           R"(Your PC will stop getting security fixes. Windows Update Medic may switch parts of it back on.)"});
}

}  // namespace

void add_ai_ads_update(std::vector<Tweak>& out) {
  add_ai(out);
  add_suggestions(out);
  add_ads(out);
  add_update(out);
  add_update_off(out);
}

}  // namespace vantrel::catalog
