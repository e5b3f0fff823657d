/*
 * Appends the privacy rows and then one row per Store app permission to the tweak catalogue. The
 * privacy rows are written out by hand, mostly as registry values with two service switches among
 * them. The permission rows are generated from a table, since they differ only in a capability
 * name, a label and a tier. Both helpers only add to the vector they are given, and the order of
 * the calls and of the rows is the order in which entries are added.
 */
#include "catalog/catalog_build.h"

namespace vantrel::catalog {

namespace {

// Many rows write a setting and a matching policy, which are separate places that Windows reads.
// Watch the sense of each name: values called Enable or Allow are switched off with 0, while those
// called Disable, Prevent or Restrict need 1 for the same result. Options left out take their
// defaults, and the given ones must keep the order tier, reboot, rec, tags, note.
void add_privacy(std::vector<Tweak>& out) {
  // The same value name is written in two places, the policy key and the system's own Policies
  // key. 0 is the lowest level, but Home and Pro treat it as Required, so the description names
  // both outcomes.
  add(out, "tel_min", "privacy", R"(Diagnostic data to the minimum)",
      R"(Sets Windows diagnostic data to the lowest level the edition allows (Off on Enterprise/Education, Required on Home/Pro).)",
      {reg(PW + R"(\DataCollection)", R"(AllowTelemetry)", 0),
       reg(R"(HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Policies\DataCollection)",
           R"(AllowTelemetry)", 0)},
      {.rec = true, .tags = {"privacy"}});

  // 4 is the start type Disabled. A service that is already running is dealt with by the restart
  // the row asks for.
  add(out, "tel_svc", "privacy", R"(Turn off the telemetry service (DiagTrack))",
      R"(Stops 'Connected User Experiences and Telemetry', the service that uploads diagnostic data.)",
      {service(R"(DiagTrack)", 4)}, {.reboot = "reboot", .rec = true, .tags = {"privacy"}});

  add(out, "tel_wap", "privacy", R"(Turn off WAP push message routing (dmwappushservice))",
      R"(Service used to route device-management and telemetry messages. Not needed on home or shop PCs.)",
      {service(R"(dmwappushservice)", 4)}, {.reboot = "reboot", .rec = true, .tags = {"privacy"}});

  add(out, "tel_optin_notify", "privacy", R"(Hide the 'change diagnostic data' nag)",
      R"(Stops Windows asking you to raise the diagnostic data level.)",
      {reg(PW + R"(\DataCollection)", R"(DisableTelemetryOptInChangeNotification)", 1),
       reg(PW + R"(\DataCollection)", R"(DisableOneSettingsDownloads)", 1)},
      {.tags = {"privacy"}});

  add(out, "tel_device_name", "privacy", R"(Don't send the PC name with diagnostic data)",
      R"(Stops the computer name being included in diagnostic uploads.)",
      {reg(PW + R"(\DataCollection)", R"(AllowDeviceNameInTelemetry)", 0)},
      {.rec = true, .tags = {"privacy"}});

  // The first action is the current user's own switch, the second a machine-wide policy that
  // covers the other accounts as well. Their senses are opposite, so one is 0 and the other 1.
  add(out, "ad_id", "privacy", R"(Turn off the advertising ID)",
      R"(Stops apps from getting an ID that tracks you across apps for ads.)",
      {reg(R"(HKCU\Software\Microsoft\Windows\CurrentVersion\AdvertisingInfo)", R"(Enabled)", 0),
       reg(PW + R"(\AdvertisingInfo)", R"(DisabledByGroupPolicy)", 1)},
      {.rec = true, .tags = {"privacy"}});

  // Again a switch set to 0 beside a policy set to 1. Both values have nearly the same long name
  // and differ in how they begin and end, so they are easy to swap by mistake.
  add(out, "tailored", "privacy", R"(Turn off tailored experiences)",
      R"(Stops Microsoft using your diagnostic data to show personal tips, ads and recommendations.)",
      {reg(R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Privacy)",
           R"(TailoredExperiencesWithDiagnosticDataEnabled)", 0),
       reg(PWU + R"(\CloudContent)", R"(DisableTailoredExperiencesWithDiagnosticData)", 1)},
      {.rec = true, .tags = {"privacy"}});

  // Three steps of one feature: keeping the feed, publishing activities into it, and uploading
  // them. All three are closed, so nothing is recorded locally either.
  add(out, "activity", "privacy", R"(Turn off Activity History / Timeline)",
      R"(Stops Windows recording and uploading what apps, files and sites you open.)",
      {reg(PW + R"(\System)", R"(EnableActivityFeed)", 0),
       reg(PW + R"(\System)", R"(PublishUserActivities)", 0),
       reg(PW + R"(\System)", R"(UploadUserActivities)", 0)},
      {.rec = true, .tags = {"privacy"}});

  // The first two values belong together: zero requests in a period of zero length means that the
  // user is never asked. The policy then covers the notifications for the whole machine.
  add(out, "feedback", "privacy", R"(Never ask for feedback)",
      R"(Stops the 'How likely are you to recommend Windows' and feedback pop-ups.)",
      {reg(R"(HKCU\Software\Microsoft\Siuf\Rules)", R"(NumberOfSIUFInPeriod)", 0),
       reg(R"(HKCU\Software\Microsoft\Siuf\Rules)", R"(PeriodInNanoSeconds)", 0),
       reg(PW + R"(\DataCollection)", R"(DoNotShowFeedbackNotifications)", 1)},
      {.rec = true, .tags = {"privacy"}});

  // Five values in four keys, since typing, handwriting, contacts and consent are stored apart.
  // The two Restrict values are 1 because they forbid collection, and the other three are 0
  // because they permit it.
  add(out, "inking", "privacy", R"(Turn off inking & typing personalisation)",
      R"(Stops Windows collecting what you type and handwrite to build a personal dictionary.)",
      {reg(R"(HKCU\Software\Microsoft\InputPersonalization)", R"(RestrictImplicitInkCollection)",
           1),
       reg(R"(HKCU\Software\Microsoft\InputPersonalization)", R"(RestrictImplicitTextCollection)",
           1),
       reg(R"(HKCU\Software\Microsoft\InputPersonalization\TrainedDataStore)", R"(HarvestContacts)",
           0),
       reg(R"(HKCU\Software\Microsoft\Personalization\Settings)", R"(AcceptedPrivacyPolicy)", 0),
       reg(R"(HKCU\Software\Microsoft\Input\TIPC)", R"(Enabled)", 0)},
      {.rec = true, .tags = {"privacy"}});

  // Moderate, since a feature people use stops working: voice typing needs the online service. The
  // value records the user's consent, so 0 withdraws it.
  add(out, "speech_online", "privacy", R"(Turn off online speech recognition)",
      R"(Stops voice input being sent to Microsoft's cloud. Voice typing (Win+H) stops working.)",
      {reg(R"(HKCU\Software\Microsoft\Speech_OneCore\Settings\OnlineSpeechPrivacy)",
           R"(HasAccepted)", 0)},
      {.tier = "moderate", .tags = {"privacy"}});

  // Start builds its list of most used apps from this same record, so the list goes empty as a
  // side effect.
  add(out, "app_launch_track", "privacy", R"(Don't track which apps you launch)",
      R"(Stops Windows recording app launches (also empties 'Most used' in Start).)",
      {reg(ADV, R"(Start_TrackProgs)", 0)}, {.tags = {"privacy"}});

  // An opt-out flag, so 1 is the private setting. It is stored per user, with the language profile
  // it belongs to.
  add(out, "lang_list", "privacy", R"(Don't let websites read your language list)",
      R"(Stops sites using your installed languages to fingerprint you.)",
      {reg(R"(HKCU\Control Panel\International\User Profile)", R"(HttpAcceptLanguageOptOut)", 1)},
      {.rec = true, .tags = {"privacy"}});

  // The senses are mixed within one key: AITEnable is turned off with 0, while the two Disable
  // values are turned on with 1.
  add(out, "appcompat_tel", "privacy", R"(Turn off application telemetry & inventory)",
      R"(Stops the Application Compatibility engine collecting and sending a list of your programs.)",
      {reg(PW + R"(\AppCompat)", R"(AITEnable)", 0),
       reg(PW + R"(\AppCompat)", R"(DisableInventory)", 1),
       reg(PW + R"(\AppCompat)", R"(DisableUAR)", 1)},
      {.rec = true, .tags = {"privacy"}});

  add(out, "ceip", "privacy", R"(Turn off the Customer Experience Improvement Program)",
      R"(Old Microsoft usage-data program that is still in Windows.)",
      {reg(R"(HKLM\SOFTWARE\Policies\Microsoft\SQMClient\Windows)", R"(CEIPEnable)", 0)},
      {.rec = true, .tags = {"privacy"}});

  // Written to the reporting service's own key and to its policy key under the same name,
  // Disabled. Only sending is affected, so crashes can still be looked into on the PC.
  add(out, "wer_off", "privacy", R"(Turn off Windows Error Reporting uploads)",
      R"(Crash reports are no longer sent to Microsoft. Local crash logs still exist.)",
      {reg(R"(HKLM\SOFTWARE\Microsoft\Windows\Windows Error Reporting)", R"(Disabled)", 1),
       reg(PW + R"(\Windows Error Reporting)", R"(Disabled)", 1)},
      {.tags = {"privacy"}});

  add(out, "handwriting_share", "privacy", R"(Don't share handwriting data)",
      R"(Stops handwriting samples and handwriting error reports being sent.)",
      {reg(PW + R"(\TabletPC)", R"(PreventHandwritingDataSharing)", 1),
       reg(PW + R"(\HandwritingErrorReports)", R"(PreventHandwritingErrorReports)", 1)},
      {.rec = true, .tags = {"privacy"}});

  // Lives in the same System policy key as the activity and cdp_off rows, but under its own value
  // name. The rows can therefore be applied and undone independently.
  add(out, "clip_cloud", "privacy", R"(Don't sync clipboard to the cloud)",
      R"(Clipboard history stays on this PC instead of syncing across devices.)",
      {reg(PW + R"(\System)", R"(AllowCrossDeviceClipboard)", 0)}, {.tags = {"privacy"}});

  // Moderate because the user gives up a way to trace a stolen PC, which matters only once it is
  // too late to turn it back on.
  add(out, "findmydevice", "privacy", R"(Turn off Find My Device)",
      R"(Stops the PC reporting its location to your Microsoft account. You can't locate it if stolen.)",
      {reg(R"(HKLM\SOFTWARE\Policies\Microsoft\FindMyDevice)", R"(AllowFindMyDevice)", 0)},
      {.tier = "moderate", .tags = {"privacy"}});

  // DisableSettingSync takes 2 to turn syncing off, not 1. The second value stops users from
  // switching it on again, so the row needs both to hold.
  add(out, "setting_sync", "privacy", R"(Turn off settings sync)",
      R"(Stops your theme, passwords and preferences syncing to your Microsoft account.)",
      {reg(PW + R"(\SettingSync)", R"(DisableSettingSync)", 2),
       reg(PW + R"(\SettingSync)", R"(DisableSettingSyncUserOverride)", 1)},
      {.tier = "moderate", .tags = {"privacy"}});

  add(out, "mrt_report", "privacy", R"(Don't report Malicious Software Removal Tool results)",
      R"(MSRT still runs but stops sending its findings to Microsoft.)",
      {reg(R"(HKLM\SOFTWARE\Policies\Microsoft\MRT)", R"(DontReportInfectionInformation)", 1)},
      {.rec = true, .tags = {"privacy"}});

  // Machine-wide environment variables are stored as values under this key, and they are text,
  // hence SZ for a 1. Programs receive their environment when they start, so those already running
  // do not see the change; signing in again makes sure new ones do.
  add(out, "ps_telemetry", "privacy", R"(Opt out of PowerShell 7 telemetry)",
      R"(Sets POWERSHELL_TELEMETRY_OPTOUT=1 for all users.)",
      {reg(R"(HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment)",
           R"(POWERSHELL_TELEMETRY_OPTOUT)", R"(1)", "SZ")},
      {.reboot = "logoff", .rec = true, .tags = {"privacy"}});

  // Same key and same mechanism as ps_telemetry, with another variable name, so the two do not
  // disturb each other.
  add(out, "dotnet_telemetry", "privacy", R"(Opt out of .NET SDK telemetry)",
      R"(Sets DOTNET_CLI_TELEMETRY_OPTOUT=1 for all users.)",
      {reg(R"(HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment)",
           R"(DOTNET_CLI_TELEMETRY_OPTOUT)", R"(1)", "SZ")},
      {.reboot = "logoff", .rec = true, .tags = {"privacy"}});

  add(out, "wmp_tracking", "privacy", R"(Turn off Windows Media Player usage tracking)",
      R"(Stops legacy Media Player recording what you play.)",
      {reg(R"(HKCU\Software\Microsoft\MediaPlayer\Preferences)", R"(UsageTracking)", 0)},
      {.tags = {"privacy"}});

  // 2 is the choice never to send; other numbers mean asking first or sending some or all samples.
  // The note is there because the write can succeed and still have no effect while Tamper
  // Protection guards the settings.
  add(out, "def_samples", "privacy", R"(Defender: never send file samples)",
      R"(Defender stops uploading suspicious files to Microsoft. Detection of brand-new threats is slightly slower.)",
      {reg(DEF + R"(\Spynet)", R"(SubmitSamplesConsent)", 2)},
      {.tier = "moderate",
       .tags = {"privacy"},
       .note = R"(If Tamper Protection is on, Windows may ignore Defender policies.)"});

  // Moderate because linking a phone relies on the same platform and may stop with it.
  add(out, "cdp_off", "privacy", R"(Turn off Shared Experiences / Nearby Sharing)",
      R"(Stops 'continue on other devices' and Nearby Share. Phone Link may stop working.)",
      {reg(PW + R"(\System)", R"(EnableCdp)", 0)}, {.tier = "moderate", .tags = {"privacy"}});

  // The probe is how Windows decides whether to show the PC as online. With it off, programs that
  // ask Windows for the connection state can get the wrong answer although the network works.
  add(out, "ncsi_probe", "privacy", R"(Stop the 'internet check' to Microsoft)",
      R"(Windows stops contacting Microsoft's connection-test server. Some apps may wrongly think you're offline.)",
      {reg(PW + R"(\NetworkConnectivityStatusIndicator)", R"(NoActiveProbe)", 1)},
      {.tier = "moderate", .reboot = "reboot", .tags = {"privacy"}});

  add(out, "kms_validation", "privacy", R"(Turn off online license telemetry)",
      R"(Stops the Software Protection Platform sending KMS client activation data.)",
      {reg(
          R"(HKLM\SOFTWARE\Policies\Microsoft\Windows NT\CurrentVersion\Software Protection Platform)",
          R"(NoGenTicket)", 1)},
      {.tags = {"privacy"}});

  // Two different mechanisms with two types: a policy number that disables location, and the
  // machine's consent entry, which holds the word Deny as text. The table below has a separate
  // location row for the user's own consent.
  add(out, "location_off", "privacy", R"(Turn off location for the whole PC)",
      R"(No app or Windows feature can get your location. Weather, maps and time-zone auto-set lose it.)",
      {reg(PW + R"(\LocationAndSensors)", R"(DisableLocation)", 1),
       reg(R"(HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\CapabilityAccessManager\ConsentStore\location)",
           R"(Value)", R"(Deny)", "SZ")},
      {.tier = "moderate", .tags = {"privacy"}});

  // A per-user switch and a policy. In the policy 2 means force deny, while 1 would force the
  // opposite. The perf tag lets the row be found as a speed tweak too, though its category stays
  // privacy.
  add(out, "bg_apps", "privacy", R"(Stop Store apps running in the background)",
      R"(Store apps can't run when closed. Saves RAM/CPU/battery; app notifications may arrive late.)",
      {reg(R"(HKCU\Software\Microsoft\Windows\CurrentVersion\BackgroundAccessApplications)",
           R"(GlobalUserDisabled)", 1),
       reg(PW + R"(\AppPrivacy)", R"(LetAppsRunInBackground)", 2)},
      {.tier = "moderate", .tags = {"perf", "privacy"}});
}

// One tweak per capability, in table order. The id keeps the capability's
// letter case, since it is also the ConsentStore subkey name.
struct Permission {
  // Must match the Windows capability name exactly. A misspelt name would still produce a row, but
  // one whose Deny sits in a subkey that no app permission refers to.
  const char* capability;
  // Placed in the middle of two sentences, so it has no full stop and starts in lower case unless
  // it is a name.
  const char* label;
  // Copied unchanged into the row's options, so it has to be one of the tier names used in the
  // catalogue. Blocks on things that apps often need, such as the camera or the user's folders,
  // are marked moderate.
  const char* tier;
};
// A new line here is all it takes to offer another permission. Each capability may appear once
// only, since a repeat would give two rows with the same id writing the same value. Changing a
// capability name changes the id as well.
const Permission PERMISSIONS[] = {
    {"webcam", "camera", "moderate"},
    {"microphone", "microphone", "moderate"},
    {"contacts", "contacts", "safe"},
    {"appointments", "calendar", "safe"},
    {"phoneCall", "phone calls", "safe"},
    {"phoneCallHistory", "call history", "safe"},
    {"email", "email", "safe"},
    {"userDataTasks", "tasks", "safe"},
    {"chat", "messaging (SMS)", "safe"},
    {"radios", "radios (Bluetooth/Wi-Fi on-off)", "safe"},
    {"userNotificationListener", "your notifications", "safe"},
    {"appDiagnostics", "diagnostic info about other apps", "safe"},
    {"documentsLibrary", "Documents folder", "moderate"},
    {"picturesLibrary", "Pictures folder", "moderate"},
    {"videosLibrary", "Videos folder", "moderate"},
    {"broadFileSystemAccess", "the whole file system", "moderate"},
    {"userAccountInformation", "your account info (name, picture)", "safe"},
    {"bluetoothSync", "unpaired devices", "safe"},
    {"cellularData", "cellular data", "safe"},
    {"gazeInput", "eye tracker", "safe"},
    {"graphicsCaptureProgrammatic", "screenshots of other apps", "safe"},
    {"location", "location (per user)", "moderate"},
    {"activity", "motion activity", "safe"},
};

// Every generated row has one action and the same undoable effect: the capability's Value becomes
// the text Deny. For webcam the id is perm_webcam, the title is Block Store apps from camera, and
// the key ends in \webcam. None of them is marked as recommended, since which permissions to block
// depends on the apps in use.
void add_permissions(std::vector<Tweak>& out) {
  for (const Permission& p : PERMISSIONS) {
    // Made a std::string so that it can be joined with the literals below; C++ cannot add two
    // plain character pointers.
    const std::string label = p.label;
    // The same reason applies to the std::string around perm_: without it, a literal and a pointer
    // would meet at the plus sign and the line would not compile.
    add(out, std::string("perm_") + p.capability, "permissions", "Block Store apps from " + label,
        "Store (UWP) apps can no longer use " + label +
            R"(. Desktop programs are not affected. You can still allow single apps in Settings > Privacy.)",
        {reg(CS + R"(\)" + p.capability, R"(Value)", R"(Deny)", "SZ")},
        {.tier = p.tier, .tags = {"privacy"}});
  }
}

}  // namespace

// Privacy rows come first, so the permission rows follow them as one block in the catalogue.
void add_privacy_permissions(std::vector<Tweak>& out) {
  add_privacy(out);
  add_permissions(out);
}

}  // namespace vantrel::catalog
