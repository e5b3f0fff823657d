// Services, scheduled tasks, store apps, optional features, other settings and
// the one-time clean-up and repair jobs: the end of the catalog.

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "catalog/catalog_build.h"

namespace vantrel::catalog {
namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string replace_all(std::string s, char from, char to) {
  for (char& c : s) {
    if (c == from) c = to;
  }
  return s;
}

struct ServiceRow {
  const char* service;
  std::int64_t start;  // 4 Disabled, 3 Manual
  const char* label;
  const char* desc;  // empty: made from the label
  const char* tier;
};

// Service ids keep every character but the letter case, dots included.
void add_service_family(std::vector<Tweak>& out) {
  static const ServiceRow rows[] = {
      {R"(MapsBroker)", 4, R"(Downloaded Maps Manager)", R"(Only used by the Maps app's offline maps.)", "safe"},
      {R"(RetailDemo)", 4, R"(Retail Demo)", R"(Store display mode. Never needed.)", "safe"},
      {R"(Fax)", 4, R"(Fax)", R"(Only for sending faxes from the PC.)", "safe"},
      {R"(WMPNetworkSvc)", 4, R"(Media Player network sharing)", R"(Shares Media Player libraries over the network.)", "safe"},
      {R"(TrkWks)", 4, R"(Distributed Link Tracking Client)", R"(Tracks moved files on NTFS across network PCs. Not needed at home.)", "safe"},
      {R"(diagnosticshub.standardcollector.service)", 4, R"(Diagnostics Hub collector)", R"(Used by Visual Studio profiling.)", "safe"},
      {R"(AJRouter)", 4, R"(AllJoyn Router)", R"(Old smart-device protocol.)", "safe"},
      {R"(SEMgrSvc)", 4, R"(Payments and NFC)", R"(Tap-to-pay on NFC laptops.)", "safe"},
      {R"(WalletService)", 4, R"(Wallet Service)", R"()", "safe"},
      {R"(wisvc)", 4, R"(Windows Insider Service)", R"(Only for Insider preview builds.)", "safe"},
      {R"(icssvc)", 4, R"(Mobile Hotspot)", R"(Stops sharing this PC's connection as a hotspot.)", "safe"},
      {R"(WpcMonSvc)", 4, R"(Parental Controls)", R"(Microsoft Family time limits stop working.)", "safe"},
      {R"(PhoneSvc)", 4, R"(Phone Service)", R"(Phone Link calling stops.)", "moderate"},
      {R"(lfsvc)", 4, R"(Geolocation)", R"(Location stops for all apps.)", "moderate"},
      {R"(WerSvc)", 4, R"(Windows Error Reporting)", R"(No crash reports at all, including local ones.)", "moderate"},
      {R"(WSearch)", 4, R"(Windows Search indexing)", R"(Start/Explorer/Outlook search gets slower (no index).)", "moderate"},
      {R"(Spooler)", 4, R"(Print Spooler)", R"(Printing and PDF printing stop. Closes PrintNightmare-type holes.)", "moderate"},
      {R"(bthserv)", 4, R"(Bluetooth Support)", R"(All Bluetooth devices stop working.)", "moderate"},
      {R"(SharedAccess)", 4, R"(Internet Connection Sharing)", R"(Hotspot and some VM networking stop.)", "moderate"},
      {R"(WbioSrvc)", 4, R"(Windows Biometric)", R"(Windows Hello face/fingerprint sign-in stops.)", "moderate"},
      {R"(DPS)", 4, R"(Diagnostic Policy Service)", R"(Troubleshooters and some problem detection stop.)", "moderate"},
      {R"(WdiServiceHost)", 4, R"(Diagnostic Service Host)", R"()", "moderate"},
      {R"(WdiSystemHost)", 4, R"(Diagnostic System Host)", R"()", "moderate"},
      {R"(PcaSvc)", 4, R"(Program Compatibility Assistant)", R"(No 'this program may not have installed correctly' help.)", "moderate"},
      {R"(SSDPSRV)", 4, R"(SSDP Discovery (UPnP))", R"(Media casting and finding UPnP devices stop.)", "moderate"},
      {R"(upnphost)", 4, R"(UPnP Device Host)", R"()", "moderate"},
      {R"(lmhosts)", 4, R"(TCP/IP NetBIOS Helper)", R"(Old NetBIOS name lookups stop.)", "moderate"},
      {R"(SensorService)", 4, R"(Sensor Service)", R"(Auto-rotate and auto-brightness stop on laptops/tablets.)", "moderate"},
      {R"(SensrSvc)", 4, R"(Sensor Monitoring)", R"()", "moderate"},
      {R"(SensorDataService)", 4, R"(Sensor Data)", R"()", "moderate"},
      {R"(CscService)", 4, R"(Offline Files)", R"(Offline copies of network folders stop.)", "moderate"},
      {R"(stisvc)", 4, R"(Windows Image Acquisition)", R"(Scanners and camera import stop.)", "moderate"},
      {R"(TermService)", 4, R"(Remote Desktop (host))", R"(Nobody can Remote Desktop into this PC.)", "moderate"},
      {R"(iphlpsvc)", 4, R"(IP Helper)", R"(IPv6 tunnelling stops; some VPNs and Xbox networking may fail.)", "moderate"},
      {R"(XblAuthManager)", 3, R"(Xbox Live Auth Manager (manual))", R"(Starts only when an Xbox game needs it.)", "safe"},
      {R"(XblGameSave)", 4, R"(Xbox Live Game Save)", R"(Xbox cloud saves in PC Game Pass games stop.)", "moderate"},
      {R"(XboxNetApiSvc)", 4, R"(Xbox Live Networking)", R"(Xbox multiplayer networking stops.)", "moderate"},
      {R"(XboxGipSvc)", 4, R"(Xbox Accessory Management)", R"(Xbox controller firmware/accessory app stops.)", "moderate"},
      {R"(NvTelemetryContainer)", 4, R"(NVIDIA Telemetry (older drivers))", R"()", "safe"},
      {R"(gupdate)", 3, R"(Google Update (manual))", R"(Chrome updates when opened.)", "safe"},
      {R"(gupdatem)", 3, R"(Google Update Machine (manual))", R"()", "safe"},
  };
  for (const ServiceRow& r : rows) {
    const std::string label = r.label;
    const bool disable = r.start == 4;
    std::string desc = r.desc;
    if (desc.empty()) {
      desc = "Sets the " + label + " service to " + (disable ? "Disabled" : "Manual") + ".";
    }
    add(out, "svc_" + lower(r.service), "services", (disable ? "Disable" : "Manual") + (": " + label),
        desc, {service(r.service, r.start)},
        {.tier = r.tier, .reboot = "reboot", .tags = {"services"}});
  }
}

struct TaskRow {
  const char* path;
  const char* desc;
  const char* tier;
};

void add_task_family(std::vector<Tweak>& out) {
  static const TaskRow rows[] = {
      {R"(\Microsoft\Windows\Application Experience\Microsoft Compatibility Appraiser)",
       R"(Scans your programs and uploads compatibility telemetry. Known for CPU spikes.)", "safe"},
      {R"(\Microsoft\Windows\Application Experience\ProgramDataUpdater)",
       R"(Collects program telemetry.)", "safe"},
      {R"(\Microsoft\Windows\Application Experience\PcaPatchDbTask)",
       R"(Updates the compatibility database.)", "safe"},
      {R"(\Microsoft\Windows\Customer Experience Improvement Program\Consolidator)",
       R"(CEIP data upload.)", "safe"},
      {R"(\Microsoft\Windows\Customer Experience Improvement Program\UsbCeip)",
       R"(USB usage telemetry.)", "safe"},
      {R"(\Microsoft\Windows\Customer Experience Improvement Program\KernelCeipTask)",
       R"(Kernel CEIP data.)", "safe"},
      {R"(\Microsoft\Windows\Autochk\Proxy)",
       R"(Sends disk-check telemetry.)", "safe"},
      {R"(\Microsoft\Windows\DiskDiagnostic\Microsoft-Windows-DiskDiagnosticDataCollector)",
       R"(Disk diagnostic telemetry.)", "safe"},
      {R"(\Microsoft\Windows\Feedback\Siuf\DmClient)",
       R"(Feedback data upload.)", "safe"},
      {R"(\Microsoft\Windows\Feedback\Siuf\DmClientOnScenarioDownload)",
       R"(Feedback data upload.)", "safe"},
      {R"(\Microsoft\Windows\Windows Error Reporting\QueueReporting)",
       R"(Uploads queued crash reports.)", "safe"},
      {R"(\Microsoft\Windows\Maps\MapsUpdateTask)",
       R"(Offline map updates.)", "safe"},
      {R"(\Microsoft\Windows\Maps\MapsToastTask)",
       R"(Map notifications.)", "safe"},
      {R"(\Microsoft\Windows\CloudExperienceHost\CreateObjectTask)",
       R"(Cloud experience setup objects.)", "safe"},
      {R"(\Microsoft\Windows\NetTrace\GatherNetworkInfo)",
       R"(Collects network info for diagnostics.)", "safe"},
      {R"(\Microsoft\Windows\PI\Sqm-Tasks)",
       R"(Software quality metrics.)", "safe"},
      {R"(\Microsoft\Windows\Power Efficiency Diagnostics\AnalyzeSystem)",
       R"(Power diagnostics scan.)", "safe"},
      {R"(\Microsoft\Windows\Device Information\Device)",
       R"(Collects device info for Microsoft.)", "moderate"},
      {R"(\Microsoft\Windows\Device Information\Device User)",
       R"(Collects device info for Microsoft.)", "moderate"},
      {R"(\Microsoft\XblGameSave\XblGameSaveTask)",
       R"(Xbox cloud save sync.)", "moderate"},
  };
  for (const TaskRow& r : rows) {
    const std::string path = r.path;
    const std::string short_name = path.substr(path.rfind('\\') + 1);
    const std::string tier = r.tier;
    add(out, "task_" + replace_all(replace_all(lower(short_name), ' ', '_'), '-', '_'), "tasks",
        "Disable task: " + short_name, std::string(r.desc) + "  (" + path + ")",
        {task_disable(path)}, {.tier = tier, .rec = tier == "safe", .tags = {"tasks", "privacy"}});
  }
}

struct AppRow {
  const char* pattern;  // "*" at both ends: every package whose name holds the text
  const char* label;
  const char* tier;
};

void add_app_family(std::vector<Tweak>& out) {
  static const AppRow rows[] = {
      {R"(Microsoft.BingNews)", R"(News)", "safe"},
      {R"(Microsoft.BingWeather)", R"(Weather)", "safe"},
      {R"(Microsoft.BingSearch)", R"(Bing Search)", "safe"},
      {R"(Microsoft.GetHelp)", R"(Get Help)", "safe"},
      {R"(Microsoft.Getstarted)", R"(Tips)", "safe"},
      {R"(Microsoft.MicrosoftSolitaireCollection)", R"(Solitaire Collection)", "safe"},
      {R"(Microsoft.MicrosoftOfficeHub)", R"(Microsoft 365 (Office hub))", "safe"},
      {R"(Microsoft.People)", R"(People)", "safe"},
      {R"(Microsoft.PowerAutomateDesktop)", R"(Power Automate)", "safe"},
      {R"(Microsoft.Todos)", R"(Microsoft To Do)", "safe"},
      {R"(Microsoft.WindowsFeedbackHub)", R"(Feedback Hub)", "safe"},
      {R"(Microsoft.WindowsMaps)", R"(Maps)", "safe"},
      {R"(Microsoft.ZuneVideo)", R"(Movies & TV)", "safe"},
      {R"(Microsoft.ZuneMusic)", R"(Media Player / Groove)", "moderate"},
      {R"(Microsoft.YourPhone)", R"(Phone Link)", "moderate"},
      {R"(Microsoft.WindowsAlarms)", R"(Clock / Alarms)", "moderate"},
      {R"(Microsoft.WindowsSoundRecorder)", R"(Sound Recorder)", "moderate"},
      {R"(Microsoft.MicrosoftStickyNotes)", R"(Sticky Notes)", "moderate"},
      {R"(Microsoft.Windows.DevHome)", R"(Dev Home)", "safe"},
      {R"(Clipchamp.Clipchamp)", R"(Clipchamp)", "safe"},
      {R"(MicrosoftTeams)", R"(Teams (personal, old))", "safe"},
      {R"(MSTeams)", R"(Teams (new))", "moderate"},
      {R"(Microsoft.OutlookForWindows)", R"(New Outlook)", "moderate"},
      {R"(Microsoft.549981C3F5F10)", R"(Cortana app)", "safe"},
      {R"(Microsoft.SkypeApp)", R"(Skype)", "safe"},
      {R"(Microsoft.Microsoft3DViewer)", R"(3D Viewer)", "safe"},
      {R"(Microsoft.MixedReality.Portal)", R"(Mixed Reality Portal)", "safe"},
      {R"(Microsoft.Print3D)", R"(Print 3D)", "safe"},
      {R"(Microsoft.MSPaint)", R"(Paint 3D)", "safe"},
      {R"(Microsoft.Wallet)", R"(Wallet)", "safe"},
      {R"(Microsoft.Messaging)", R"(Messaging)", "safe"},
      {R"(Microsoft.OneConnect)", R"(Mobile Plans)", "safe"},
      {R"(Microsoft.XboxApp)", R"(Xbox Console Companion (old))", "safe"},
      {R"(Microsoft.GamingApp)", R"(Xbox app)", "moderate"},
      {R"(Microsoft.XboxGamingOverlay)", R"(Xbox Game Bar)", "moderate"},
      {R"(Microsoft.XboxSpeechToTextOverlay)", R"(Xbox speech-to-text overlay)", "safe"},
      {R"(Microsoft.Xbox.TCUI)", R"(Xbox TCUI (game sign-in UI))", "moderate"},
      {R"(Microsoft.XboxIdentityProvider)", R"(Xbox Identity Provider)", "moderate"},
      {R"(Microsoft.Copilot)", R"(Copilot app)", "safe"},
      {R"(Microsoft.Windows.Ai.Copilot.Provider)", R"(Copilot provider)", "safe"},
      {R"(MicrosoftCorporationII.QuickAssist)", R"(Quick Assist)", "moderate"},
      {R"(MicrosoftCorporationII.MicrosoftFamily)", R"(Microsoft Family)", "safe"},
      {R"(Microsoft.Windows.Photos)", R"(Photos)", "moderate"},
      {R"(Microsoft.WindowsCamera)", R"(Camera)", "moderate"},
      {R"(Microsoft.ScreenSketch)", R"(Snipping Tool)", "moderate"},
      {R"(Microsoft.WindowsCalculator)", R"(Calculator)", "moderate"},
      {R"(Microsoft.MicrosoftJournal)", R"(Journal)", "safe"},
      {R"(*CandyCrush*)", R"(Candy Crush games)", "safe"},
      {R"(*Disney*)", R"(Disney+)", "safe"},
      {R"(*Spotify*)", R"(Spotify)", "safe"},
      {R"(*Netflix*)", R"(Netflix)", "safe"},
      {R"(*TikTok*)", R"(TikTok)", "safe"},
      {R"(*Instagram*)", R"(Instagram)", "safe"},
      {R"(*Facebook*)", R"(Facebook)", "safe"},
      {R"(*Twitter*)", R"(Twitter/X)", "safe"},
      {R"(*LinkedIn*)", R"(LinkedIn)", "safe"},
      {R"(AmazonVideo.PrimeVideo)", R"(Prime Video)", "safe"},
      {R"(*BubbleWitch*)", R"(Bubble Witch)", "safe"},
      {R"(*MarchofEmpires*)", R"(March of Empires)", "safe"},
      {R"(*HiddenCity*)", R"(Hidden City)", "safe"},
  };
  for (const AppRow& r : rows) {
    std::string stem = r.pattern;
    if (!stem.empty() && stem.front() == '*') stem.erase(0, 1);
    if (!stem.empty() && stem.back() == '*') stem.pop_back();
    const std::string label = r.label;
    add(out, "app_" + replace_all(lower(stem), '.', '_'), "apps", "Remove " + label,
        "Uninstalls " + label +
            " for this user and stops it installing for new users. To get it back, install it "
            "from the Microsoft Store.",
        {appx(r.pattern)}, {.tier = r.tier, .tags = {"apps"}});
  }
}

struct FeatureRow {
  const char* feature;
  bool on;
  const char* label;
  const char* desc;  // empty: the label
  const char* tier;
  const char* reboot;
};

void add_feature_family(std::vector<Tweak>& out) {
  static const FeatureRow rows[] = {
      {R"(NetFx3)", true, R"(Turn on .NET Framework 3.5)", R"(Needed by older programs and many shop/diagnostic tools. Downloads from Windows Update.)", "safe", "reboot"},
      {R"(Microsoft-Windows-Subsystem-Linux)", true, R"(Turn on WSL (Linux subsystem))", R"()", "safe", "reboot"},
      {R"(VirtualMachinePlatform)", true, R"(Turn on Virtual Machine Platform)", R"(Needed for WSL2 and Android apps.)", "moderate", "reboot"},
      {R"(Microsoft-Hyper-V-All)", true, R"(Turn on Hyper-V)", R"(Pro and up. Other VM software may run slower.)", "moderate", "reboot"},
      {R"(Containers-DisposableClientVM)", true, R"(Turn on Windows Sandbox)", R"(Pro and up.)", "safe", "reboot"},
      {R"(TelnetClient)", true, R"(Turn on Telnet Client)", R"(Handy for testing ports and old switches/PLCs.)", "safe", "none"},
      {R"(TFTP)", true, R"(Turn on TFTP Client)", R"(For flashing routers/switches.)", "safe", "none"},
      {R"(WorkFolders-Client)", false, R"(Turn off Work Folders)", R"()", "safe", "reboot"},
      {R"(Printing-XPSServices-Features)", false, R"(Turn off XPS printing)", R"(Removes Microsoft XPS Document Writer.)", "safe", "reboot"},
      {R"(FaxServicesClientPackage)", false, R"(Turn off Windows Fax and Scan)", R"()", "moderate", "reboot"},
      {R"(WindowsMediaPlayer)", false, R"(Turn off legacy Windows Media Player)", R"()", "moderate", "reboot"},
      {R"(Internet-Explorer-Optional-amd64)", false, R"(Turn off Internet Explorer 11)", R"()", "safe", "reboot"},
  };
  for (const FeatureRow& r : rows) {
    const std::string desc = *r.desc ? r.desc : r.label;
    add(out, "feat_" + replace_all(lower(r.feature), '-', '_'), "features", r.label, desc,
        {r.on ? feature_on(r.feature) : feature_off(r.feature)},
        {.tier = r.tier, .reboot = r.reboot, .tags = {"features"}});
  }
}

struct MaintRow {
  const char* id;
  const char* name;
  const char* desc;  // empty: the name
  ActionPtr action;
  const char* tier;
  const char* reboot;
};

// Nothing here can be undone: the commands have no undo and the jobs are
// one-way by kind. The long repair commands get their long time-out from the
// command action itself.
void add_maint_family(std::vector<Tweak>& out) {
  const MaintRow rows[] = {
      {"m_temp", R"(Clear temp files)",
       R"(Deletes your temp folder and Windows\Temp. Files in use are skipped.)",
       job("clear_temp", "clear temp"), "safe", "none"},
      {"m_wu_cache", R"(Clear Windows Update download cache)",
       R"(Fixes stuck updates and frees space.)", job("clear_wu_cache", "clear update cache"),
       "safe", "none"},
      {"m_thumbs", R"(Clear thumbnail cache)", R"(Fixes wrong/blank thumbnails.)",
       job("clear_thumbs", "clear thumbnails"), "safe", "none"},
      {"m_do_cache", R"(Clear Delivery Optimization cache)", R"()",
       ps(R"(Delete-DeliveryOptimizationCache -Force)", ONE_WAY), "safe", "none"},
      {"m_dism_cleanup", R"(Clean up old update files (DISM))",
       R"(Removes superseded update files. Takes 5-15 minutes.)",
       cmd(R"(DISM /Online /Cleanup-Image /StartComponentCleanup)", ONE_WAY), "safe", "none"},
      {"m_dism_resetbase", R"(Deep update cleanup (ResetBase))",
       R"(Frees more space, but installed updates can no longer be uninstalled.)",
       cmd(R"(DISM /Online /Cleanup-Image /StartComponentCleanup /ResetBase)", ONE_WAY),
       "moderate", "none"},
      {"m_dism_restore", R"(Repair Windows image (DISM RestoreHealth))",
       R"(Downloads good copies of damaged Windows files. 10-30 minutes.)",
       cmd(R"(DISM /Online /Cleanup-Image /RestoreHealth)", ONE_WAY), "safe", "none"},
      {"m_sfc", R"(Repair system files (SFC))", R"(Run after DISM RestoreHealth. 5-15 minutes.)",
       cmd(R"(sfc /scannow)", ONE_WAY, {0, 1}), "safe", "reboot"},
      {"m_chkdsk", R"(Check drive C: for errors (online scan))",
       R"(Reads the file system without needing a restart.)",
       cmd(R"(chkdsk %SystemDrive% /scan)", ONE_WAY, {0, 1, 2, 3}), "safe", "none"},
      {"m_retrim", R"(Re-TRIM SSDs now)", R"(Tells the SSD which blocks are free.)",
       cmd(R"(defrag /C /L /U)", ONE_WAY, {0, 1}), "safe", "none"},
      {"m_flush_dns", R"(Flush DNS cache)", R"()", cmd(R"(ipconfig /flushdns)", ONE_WAY), "safe",
       "none"},
      {"m_winsock", R"(Reset Winsock)", R"(Fixes broken networking from bad VPN/proxy software.)",
       cmd(R"(netsh winsock reset)", ONE_WAY), "moderate", "reboot"},
      {"m_ip_reset", R"(Reset TCP/IP stack)",
       R"(Resets IP settings. Static IPs must be entered again.)",
       cmd(R"(netsh int ip reset)", ONE_WAY), "moderate", "reboot"},
      {"m_icon_cache", R"(Rebuild icon cache)", R"()", cmd(R"(ie4uinit.exe -show)", ONE_WAY),
       "safe", "none"},
      {"m_event_logs", R"(Clear all event logs)",
       R"(Loses past error history used for troubleshooting.)",
       job("clear_event_logs", "clear event logs"), "moderate", "none"},
      {"m_explorer", R"(Restart File Explorer)",
       R"(Applies Explorer/taskbar tweaks without signing out.)",
       job("restart_explorer", "restart explorer"), "safe", "none"},
  };
  for (const MaintRow& r : rows) {
    const std::string desc = *r.desc ? r.desc : r.name;
    add(out, r.id, "maint", r.name, desc, {r.action},
        {.tier = r.tier, .reboot = r.reboot, .tags = {"maint"}, .oneshot = true});
  }
}

}  // namespace

void add_services_apps_maint(std::vector<Tweak>& out) {
  add_service_family(out);
  // Unlike the family, needs no restart.
  add(out, "svc_hyperv_guest", "services", R"(Manual: Hyper-V guest services (physical PCs))",
      R"(These only do anything inside a virtual machine.)",
      {service("vmickvpexchange", 3), service("vmicguestinterface", 3),
       service("vmicshutdown", 3), service("vmicheartbeat", 3), service("vmicvmsession", 3),
       service("vmicrdv", 3), service("vmictimesync", 3), service("vmicvss", 3)},
      {.tags = {"services"}});

  add_task_family(out);

  add_app_family(out);
  add(out, "onedrive_remove", "apps", R"(Uninstall OneDrive)",
      R"(Removes the OneDrive app. Files already in your OneDrive folder stay on the PC but stop syncing.)",
      {cmd(R"(if exist "%SystemRoot%\System32\OneDriveSetup.exe" ("%SystemRoot%\System32\OneDriveSetup.exe" /uninstall) else (winget uninstall --id Microsoft.OneDrive -e --silent --accept-source-agreements))",
           R"(winget install --id Microsoft.OneDrive -e --silent --accept-source-agreements --accept-package-agreements)",
           {0, 1})},
      {.tier = "moderate", .tags = {"apps"}});
  add(out, "onedrive_policy", "apps", R"(Block OneDrive from syncing (policy))",
      R"(OneDrive can't run or sync, even if installed.)",
      {reg(R"(HKLM\SOFTWARE\Policies\Microsoft\Windows\OneDrive)", "DisableFileSyncNGSC", 1)},
      {.tier = "moderate", .reboot = "reboot", .tags = {"apps"}});

  add_feature_family(out);

  add(out, "clipboard_history", "misc", R"(Turn on clipboard history (Win+V))", R"()",
      {reg(R"(HKCU\Software\Microsoft\Clipboard)", "EnableClipboardHistory", 1)},
      {.tags = {"misc"}});
  add(out, "dev_mode", "misc", R"(Turn on Developer Mode)",
      R"(Lets you install unsigned app packages and use symlinks without admin.)",
      {reg(R"(HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\AppModelUnlock)",
           "AllowDevelopmentWithoutDevLicense", 1)},
      {.tier = "moderate", .tags = {"misc"}});
  add(out, "utc_clock", "misc", R"(Hardware clock in UTC (dual-boot with Linux))",
      R"(Fixes the clock being wrong after booting Linux. Only use on dual-boot PCs.)",
      {reg(R"(HKLM\SYSTEM\CurrentControlSet\Control\TimeZoneInformation)", "RealTimeIsUniversal",
           1, "QWORD")},
      {.tier = "moderate", .reboot = "reboot", .tags = {"misc"}});
  add(out, "printer_no_auto_default", "misc", R"(Don't let Windows change your default printer)",
      R"()",
      {reg(R"(HKCU\Software\Microsoft\Windows NT\CurrentVersion\Windows)",
           "LegacyDefaultPrinterMode", 1)},
      {.rec = true, .tags = {"misc"}});

  add_maint_family(out);
}

}  // namespace vantrel::catalog
