#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/catalog_build.h"
#include "sysaccess/sim_backend.h"

namespace vantrel {
namespace {

const std::vector<std::string> SEGMENT_CATS = {"services", "tasks", "apps",
                                               "features", "misc", "maint"};

std::vector<Tweak> segment() {
  std::vector<Tweak> out;
  catalog::add_services_apps_maint(out);
  return out;
}

const Tweak& by_id(const std::vector<Tweak>& list, const std::string& id) {
  for (const Tweak& t : list) {
    if (t.id == id) return t;
  }
  throw std::out_of_range(id);
}

template <class T>
const T& only_action(const Tweak& t) {
  EXPECT_EQ(t.actions.size(), 1u) << t.id;
  const auto* a = dynamic_cast<const T*>(t.actions.at(0).get());
  if (a == nullptr) throw std::logic_error(t.id + ": unexpected action kind");
  return *a;
}

TEST(ServicesAppsMaint, IdsInOrder) {
  const std::vector<std::string> want = {
      "svc_mapsbroker", "svc_retaildemo", "svc_fax", "svc_wmpnetworksvc", "svc_trkwks",
      "svc_diagnosticshub.standardcollector.service", "svc_ajrouter", "svc_semgrsvc",
      "svc_walletservice", "svc_wisvc", "svc_icssvc", "svc_wpcmonsvc", "svc_phonesvc", "svc_lfsvc",
      "svc_wersvc", "svc_wsearch", "svc_spooler", "svc_bthserv", "svc_sharedaccess",
      "svc_wbiosrvc", "svc_dps", "svc_wdiservicehost", "svc_wdisystemhost", "svc_pcasvc",
      "svc_ssdpsrv", "svc_upnphost", "svc_lmhosts", "svc_sensorservice", "svc_sensrsvc",
      "svc_sensordataservice", "svc_cscservice", "svc_stisvc", "svc_termservice", "svc_iphlpsvc",
      "svc_xblauthmanager", "svc_xblgamesave", "svc_xboxnetapisvc", "svc_xboxgipsvc",
      "svc_nvtelemetrycontainer", "svc_gupdate", "svc_gupdatem", "svc_hyperv_guest",
      "task_microsoft_compatibility_appraiser", "task_programdataupdater", "task_pcapatchdbtask",
      "task_consolidator", "task_usbceip", "task_kernelceiptask", "task_proxy",
      "task_microsoft_windows_diskdiagnosticdatacollector", "task_dmclient",
      "task_dmclientonscenariodownload", "task_queuereporting", "task_mapsupdatetask",
      "task_mapstoasttask", "task_createobjecttask", "task_gathernetworkinfo", "task_sqm_tasks",
      "task_analyzesystem", "task_device", "task_device_user", "task_xblgamesavetask",
      "app_microsoft_bingnews", "app_microsoft_bingweather", "app_microsoft_bingsearch",
      "app_microsoft_gethelp", "app_microsoft_getstarted",
      "app_microsoft_microsoftsolitairecollection", "app_microsoft_microsoftofficehub",
      "app_microsoft_people", "app_microsoft_powerautomatedesktop", "app_microsoft_todos",
      "app_microsoft_windowsfeedbackhub", "app_microsoft_windowsmaps", "app_microsoft_zunevideo",
      "app_microsoft_zunemusic", "app_microsoft_yourphone", "app_microsoft_windowsalarms",
      "app_microsoft_windowssoundrecorder", "app_microsoft_microsoftstickynotes",
      "app_microsoft_windows_devhome", "app_clipchamp_clipchamp", "app_microsoftteams",
      "app_msteams", "app_microsoft_outlookforwindows", "app_microsoft_549981c3f5f10",
      "app_microsoft_skypeapp", "app_microsoft_microsoft3dviewer",
      "app_microsoft_mixedreality_portal", "app_microsoft_print3d", "app_microsoft_mspaint",
      "app_microsoft_wallet", "app_microsoft_messaging", "app_microsoft_oneconnect",
      "app_microsoft_xboxapp", "app_microsoft_gamingapp", "app_microsoft_xboxgamingoverlay",
      "app_microsoft_xboxspeechtotextoverlay", "app_microsoft_xbox_tcui",
      "app_microsoft_xboxidentityprovider", "app_microsoft_copilot",
      "app_microsoft_windows_ai_copilot_provider", "app_microsoftcorporationii_quickassist",
      "app_microsoftcorporationii_microsoftfamily", "app_microsoft_windows_photos",
      "app_microsoft_windowscamera", "app_microsoft_screensketch",
      "app_microsoft_windowscalculator", "app_microsoft_microsoftjournal", "app_candycrush",
      "app_disney", "app_spotify", "app_netflix", "app_tiktok", "app_instagram", "app_facebook",
      "app_twitter", "app_linkedin", "app_amazonvideo_primevideo", "app_bubblewitch",
      "app_marchofempires", "app_hiddencity", "onedrive_remove", "onedrive_policy", "feat_netfx3",
      "feat_microsoft_windows_subsystem_linux", "feat_virtualmachineplatform",
      "feat_microsoft_hyper_v_all", "feat_containers_disposableclientvm", "feat_telnetclient",
      "feat_tftp", "feat_workfolders_client", "feat_printing_xpsservices_features",
      "feat_faxservicesclientpackage", "feat_windowsmediaplayer",
      "feat_internet_explorer_optional_amd64", "clipboard_history", "dev_mode", "utc_clock",
      "printer_no_auto_default", "m_temp", "m_wu_cache", "m_thumbs", "m_do_cache",
      "m_dism_cleanup", "m_dism_resetbase", "m_dism_restore", "m_sfc", "m_chkdsk", "m_retrim",
      "m_flush_dns", "m_winsock", "m_ip_reset", "m_icon_cache", "m_event_logs", "m_explorer",
  };
  std::vector<std::string> got;
  for (const Tweak& t : segment()) got.push_back(t.id);
  EXPECT_EQ(got, want);
  EXPECT_EQ(std::set<std::string>(got.begin(), got.end()).size(), 156u);
}

// The same rows stand in the whole catalog, at its end, and are all that its
// six categories hold.
TEST(ServicesAppsMaint, EndsTheCatalog) {
  const auto seg = segment();
  std::vector<std::string> in_cats;
  for (const Tweak& t : TWEAKS()) {
    for (const auto& c : SEGMENT_CATS) {
      if (t.cat == c) in_cats.push_back(t.id);
    }
  }
  std::vector<std::string> want;
  for (const Tweak& t : seg) want.push_back(t.id);
  EXPECT_EQ(in_cats, want);
  ASSERT_GE(TWEAKS().size(), seg.size());
  const auto tail = TWEAKS().size() - seg.size();
  for (std::size_t i = 0; i < seg.size(); ++i) EXPECT_EQ(TWEAKS()[tail + i].id, seg[i].id);
  EXPECT_EQ(TWEAKS().back().id, "m_explorer");
}

TEST(ServicesAppsMaint, SegmentFigures) {
  const auto seg = segment();
  std::map<std::string, int> tier, reboot, kinds;
  int rec = 0, oneshot = 0, oneway = 0, empty_desc_rows = 0;
  for (const Tweak& t : seg) {
    ++tier[t.tier];
    ++reboot[t.reboot];
    rec += t.rec;
    oneshot += t.oneshot;
    oneway += !t.reversible();
    EXPECT_EQ(t.os, "both") << t.id;
    EXPECT_TRUE(t.warn.empty()) << t.id;
    EXPECT_TRUE(t.note.empty()) << t.id;
    EXPECT_EQ(t.oneshot, t.cat == "maint") << t.id;
    if (t.rec) {
      EXPECT_EQ(t.tier, "safe") << t.id;
    }
    if (t.desc.empty()) ++empty_desc_rows;
    for (const auto& a : t.actions) ++kinds[std::string(a->kind())];
  }
  EXPECT_EQ(seg.size(), 156u);
  EXPECT_EQ(tier, (std::map<std::string, int>{{"safe", 100}, {"moderate", 56}}));
  EXPECT_EQ(reboot, (std::map<std::string, int>{{"none", 100}, {"reboot", 56}}));
  EXPECT_EQ(rec, 18);
  EXPECT_EQ(oneshot, 16);
  EXPECT_EQ(oneway, 76);
  EXPECT_EQ(empty_desc_rows, 2);
  EXPECT_EQ(kinds, (std::map<std::string, int>{{"appx", 60},
                                               {"service", 49},
                                               {"task", 20},
                                               {"feature", 12},
                                               {"cmd", 11},
                                               {"reg", 5},
                                               {"job", 5},
                                               {"ps", 1}}));
  EXPECT_TRUE(by_id(seg, "onedrive_remove").reversible());
  EXPECT_TRUE(by_id(seg, "clipboard_history").desc.empty());
  EXPECT_TRUE(by_id(seg, "printer_no_auto_default").desc.empty());
}

TEST(ServicesAppsMaint, FiguresByCategory) {
  struct Want {
    int tweaks, safe, moderate, rec, reboot, oneshot;
    std::map<std::string, int> kinds;
    std::set<std::string> tags;
  };
  const std::map<std::string, Want> want = {
      {"services", {42, 17, 25, 0, 41, 0, {{"service", 49}}, {"services"}}},
      {"tasks", {20, 17, 3, 17, 0, 0, {{"task", 20}}, {"tasks", "privacy"}}},
      {"apps", {62, 44, 18, 0, 1, 0, {{"appx", 60}, {"cmd", 1}, {"reg", 1}}, {"apps"}}},
      {"features", {12, 8, 4, 0, 10, 0, {{"feature", 12}}, {"features"}}},
      {"misc", {4, 2, 2, 1, 1, 0, {{"reg", 4}}, {"misc"}}},
      {"maint", {16, 12, 4, 0, 3, 16, {{"cmd", 10}, {"job", 5}, {"ps", 1}}, {"maint"}}},
  };
  std::map<std::string, Want> got;
  for (const Tweak& t : segment()) {
    Want& w = got[t.cat];
    ++w.tweaks;
    w.safe += t.tier == "safe";
    w.moderate += t.tier == "moderate";
    w.rec += t.rec;
    w.reboot += t.reboot == "reboot";
    w.oneshot += t.oneshot;
    for (const auto& a : t.actions) ++w.kinds[std::string(a->kind())];
    EXPECT_EQ(t.tags, want.at(t.cat).tags) << t.id;
  }
  ASSERT_EQ(got.size(), want.size());
  for (const auto& [cat, w] : want) {
    const Want& g = got[cat];
    EXPECT_EQ(g.tweaks, w.tweaks) << cat;
    EXPECT_EQ(g.safe, w.safe) << cat;
    EXPECT_EQ(g.moderate, w.moderate) << cat;
    EXPECT_EQ(g.rec, w.rec) << cat;
    EXPECT_EQ(g.reboot, w.reboot) << cat;
    EXPECT_EQ(g.oneshot, w.oneshot) << cat;
    EXPECT_EQ(g.kinds, w.kinds) << cat;
  }
}

// What the family rules make of a row, where a rule does more than copy.
TEST(ServicesAppsMaint, FamilyRulesFillNamesAndDescriptions) {
  const auto seg = segment();
  struct Case {
    const char* id;
    const char* name;
    const char* desc;
  } cases[] = {
      {"svc_mapsbroker", "Disable: Downloaded Maps Manager",
       "Only used by the Maps app's offline maps."},
      {"svc_walletservice", "Disable: Wallet Service", "Sets the Wallet Service service to Disabled."},
      {"svc_gupdatem", "Manual: Google Update Machine (manual)",
       "Sets the Google Update Machine (manual) service to Manual."},
      {"svc_diagnosticshub.standardcollector.service", "Disable: Diagnostics Hub collector",
       "Used by Visual Studio profiling."},
      {"task_programdataupdater", "Disable task: ProgramDataUpdater",
       R"(Collects program telemetry.  (\Microsoft\Windows\Application Experience\ProgramDataUpdater))"},
      {"task_device_user", "Disable task: Device User",
       R"(Collects device info for Microsoft.  (\Microsoft\Windows\Device Information\Device User))"},
      {"task_sqm_tasks", "Disable task: Sqm-Tasks",
       R"(Software quality metrics.  (\Microsoft\Windows\PI\Sqm-Tasks))"},
      {"app_candycrush", "Remove Candy Crush games",
       "Uninstalls Candy Crush games for this user and stops it installing for new users. To get "
       "it back, install it from the Microsoft Store."},
      {"app_microsoft_xbox_tcui", "Remove Xbox TCUI (game sign-in UI)",
       "Uninstalls Xbox TCUI (game sign-in UI) for this user and stops it installing for new "
       "users. To get it back, install it from the Microsoft Store."},
      {"feat_microsoft_windows_subsystem_linux", "Turn on WSL (Linux subsystem)",
       "Turn on WSL (Linux subsystem)"},
      {"feat_netfx3", "Turn on .NET Framework 3.5",
       "Needed by older programs and many shop/diagnostic tools. Downloads from Windows Update."},
      {"m_do_cache", "Clear Delivery Optimization cache", "Clear Delivery Optimization cache"},
      {"m_temp", "Clear temp files",
       R"(Deletes your temp folder and Windows\Temp. Files in use are skipped.)"},
  };
  for (const auto& c : cases) {
    const Tweak& t = by_id(seg, c.id);
    EXPECT_EQ(t.name, c.name) << c.id;
    EXPECT_EQ(t.desc, c.desc) << c.id;
  }
  EXPECT_EQ(only_action<Appx>(by_id(seg, "app_candycrush")).pattern, "*CandyCrush*");
  EXPECT_EQ(only_action<Service>(by_id(seg, "svc_xblauthmanager")).start, 3);
  EXPECT_EQ(only_action<Service>(by_id(seg, "svc_diagnosticshub.standardcollector.service")).name,
            "diagnosticshub.standardcollector.service");
  EXPECT_EQ(only_action<Task>(by_id(seg, "task_microsoft_windows_diskdiagnosticdatacollector")).path,
            R"(\Microsoft\Windows\DiskDiagnostic\Microsoft-Windows-DiskDiagnosticDataCollector)");
  EXPECT_FALSE(only_action<Task>(by_id(seg, "task_proxy")).enable);
  EXPECT_TRUE(only_action<Feature>(by_id(seg, "feat_tftp")).enable);
  EXPECT_FALSE(only_action<Feature>(by_id(seg, "feat_internet_explorer_optional_amd64")).enable);
  EXPECT_EQ(only_action<Feature>(by_id(seg, "feat_internet_explorer_optional_amd64")).name,
            "Internet-Explorer-Optional-amd64");
  int manual = 0;
  for (const Tweak& t : seg) {
    if (t.cat == "services" && t.id != "svc_hyperv_guest") {
      manual += only_action<Service>(t).start == 3;
    }
  }
  EXPECT_EQ(manual, 3);
}

TEST(ServicesAppsMaint, StraightRowsAsWritten) {
  const auto seg = segment();
  const Tweak& guest = by_id(seg, "svc_hyperv_guest");
  std::vector<std::string> names;
  for (const auto& a : guest.actions) {
    const auto& s = dynamic_cast<const Service&>(*a);
    EXPECT_EQ(s.start, 3);
    names.push_back(s.name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"vmickvpexchange", "vmicguestinterface",
                                             "vmicshutdown", "vmicheartbeat", "vmicvmsession",
                                             "vmicrdv", "vmictimesync", "vmicvss"}));
  EXPECT_EQ(guest.reboot, "none");

  const auto& od = only_action<Cmd>(by_id(seg, "onedrive_remove"));
  EXPECT_EQ(od.apply_cmd,
            R"(if exist "%SystemRoot%\System32\OneDriveSetup.exe" ("%SystemRoot%\System32\OneDriveSetup.exe" /uninstall) else (winget uninstall --id Microsoft.OneDrive -e --silent --accept-source-agreements))");
  EXPECT_EQ(od.revert_cmd,
            R"(winget install --id Microsoft.OneDrive -e --silent --accept-source-agreements --accept-package-agreements)");

  struct RegCase {
    const char* id;
    const char* path;
    const char* name;
    const char* rtype;
  } regs[] = {
      {"onedrive_policy", R"(HKLM\SOFTWARE\Policies\Microsoft\Windows\OneDrive)",
       "DisableFileSyncNGSC", "DWORD"},
      {"clipboard_history", R"(HKCU\Software\Microsoft\Clipboard)", "EnableClipboardHistory",
       "DWORD"},
      {"dev_mode", R"(HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\AppModelUnlock)",
       "AllowDevelopmentWithoutDevLicense", "DWORD"},
      {"utc_clock", R"(HKLM\SYSTEM\CurrentControlSet\Control\TimeZoneInformation)",
       "RealTimeIsUniversal", "QWORD"},
      {"printer_no_auto_default", R"(HKCU\Software\Microsoft\Windows NT\CurrentVersion\Windows)",
       "LegacyDefaultPrinterMode", "DWORD"},
  };
  SimBackend sim;
  const MachineFacts ctx = simulated_facts();
  for (const auto& c : regs) {
    const auto& r = only_action<Reg>(by_id(seg, c.id));
    EXPECT_EQ(r.path, c.path) << c.id;
    EXPECT_EQ(r.name, c.name) << c.id;
    EXPECT_EQ(r.rtype, c.rtype) << c.id;
    Record bk = r.backup(sim, ctx);
    r.apply(sim, ctx, bk);
    const auto v = sim.reg_get(c.path, c.name);
    ASSERT_TRUE(v) << c.id;
    EXPECT_EQ(v->data, RegData(std::uint64_t{1})) << c.id;
    EXPECT_EQ(v->type, std::string(c.rtype) == "QWORD" ? 11u : 4u) << c.id;
  }
}

// A simulated PC whose commands end with a chosen exit code, and which keeps
// the time-out that each command and script was given.
class ScriptedPc : public SimBackend {
 public:
  std::int64_t code = 0;
  std::vector<double> timeouts;
  CmdResult run(const Command& c, double timeout) override {
    timeouts.push_back(timeout);
    SimBackend::run(c, timeout);
    return {code, "", false, false};
  }
  CmdResult ps(const std::string& script, double timeout) override {
    timeouts.push_back(timeout);
    SimBackend::ps(script, timeout);
    return {code, "", false, false};
  }
};

TEST(ServicesAppsMaint, CommandsSucceedOnTheirCodesOnly) {
  const auto seg = segment();
  const std::map<std::string, std::set<std::int64_t>> ok = {
      {"onedrive_remove", {0, 1}}, {"m_sfc", {0, 1}}, {"m_retrim", {0, 1}},
      {"m_chkdsk", {0, 1, 2, 3}}};
  const MachineFacts ctx = simulated_facts();
  int commands = 0;
  for (const Tweak& t : seg) {
    const auto* c = dynamic_cast<const Cmd*>(t.actions.front().get());
    if (c == nullptr) continue;
    ++commands;
    const auto it = ok.find(t.id);
    const std::set<std::int64_t> want = it == ok.end() ? std::set<std::int64_t>{0} : it->second;
    for (std::int64_t code : {0, 1, 2, 3, 4, -1}) {
      ScriptedPc pc;
      pc.code = code;
      Record bk = c->backup(pc, ctx);
      if (want.count(code)) {
        EXPECT_NO_THROW(c->apply(pc, ctx, bk)) << t.id << " " << code;
      } else {
        EXPECT_THROW(c->apply(pc, ctx, bk), BackendError) << t.id << " " << code;
      }
    }
  }
  EXPECT_EQ(commands, 12);  // 11 commands and one script
}

TEST(ServicesAppsMaint, RepairCommandsRunWithTheLongTimeOut) {
  const auto seg = segment();
  const std::set<std::string> long_ones = {"m_dism_cleanup", "m_dism_resetbase", "m_dism_restore",
                                           "m_sfc", "m_chkdsk"};
  const MachineFacts ctx = simulated_facts();
  for (const Tweak& t : seg) {
    const auto* c = dynamic_cast<const Cmd*>(t.actions.front().get());
    if (c == nullptr) continue;
    ScriptedPc pc;
    Record bk = c->backup(pc, ctx);
    c->apply(pc, ctx, bk);
    ASSERT_EQ(pc.timeouts.size(), 1u) << t.id;
    EXPECT_EQ(pc.timeouts[0], long_ones.count(t.id) ? MAINTENANCE_TIMEOUT : DEFAULT_TIMEOUT)
        << t.id;
  }
}

TEST(ServicesAppsMaint, StatusOnABareSimulatedPc) {
  const auto seg = segment();
  SimBackend sim;
  const MachineFacts ctx = simulated_facts();
  for (const Tweak& t : seg) {
    if (t.cat == "maint") {
      EXPECT_EQ(t.status(sim, ctx), STATUS_ACTION) << t.id;
    }
    if (t.cat == "services" || t.cat == "tasks") {
      EXPECT_EQ(t.status(sim, ctx), STATUS_NA) << t.id;
    }
    if (t.cat == "apps" && t.id.rfind("app_", 0) == 0) {
      EXPECT_EQ(t.status(sim, ctx), STATUS_APPLIED) << t.id;  // nothing installed to remove
    }
  }
  std::vector<std::string> jobs;
  for (const Tweak& t : seg) {
    if (const auto* p = dynamic_cast<const Py*>(t.actions.front().get())) {
      EXPECT_TRUE(std::any_of(JOBS.begin(), JOBS.end(),
                              [&](const auto& j) { return j.first == p->func_name; }))
          << t.id;
      jobs.push_back(p->func_name);
    }
  }
  EXPECT_EQ(jobs, (std::vector<std::string>{"clear_temp", "clear_wu_cache", "clear_thumbs",
                                            "clear_event_logs", "restart_explorer"}));
}

}  // namespace
}  // namespace vantrel
