// The engine over the simulated PC with the real action kinds: applying a set
// of tweaks and undoing the session must give back the PC exactly.

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/test_support.h"
#include "sysaccess/sim_backend.h"
#include "testing/fault_backend.h"
#include "testing/sim_state.h"
#include "testing/temp_dir.h"
#include "tweakactions/command_actions.h"
#include "tweakactions/package_actions.h"
#include "tweakactions/power_actions.h"
#include "tweakactions/registry_actions.h"
#include "tweakactions/service_actions.h"

namespace vantrel {
namespace {

constexpr const char* HIGH_PERF = "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";
constexpr const char* ULTIMATE = "e9a42b02-d5df-448d-aa00-03f14749eb61";
constexpr const char* SUB_SLEEP = "238c9fa8-0aad-41ed-83f4-97be242c8f20";
constexpr const char* STANDBY = "29f6c1db-86da-48c5-9fdb-f2b67b1f44da";
constexpr const char* TASK = R"(\Microsoft\Windows\Application Experience\ProgramDataUpdater)";

using vantrel::test::pc_state;

std::shared_ptr<const Action> act(std::shared_ptr<const Action> a) { return a; }

TEST(WholeEngine, ApplyThenUndoGivesBackThePcExactly) {
  vantrel::test::TempDir tmp;
  SimSeed seed;
  seed.services = {{"DiagTrack", 2}, {"SysMain", 2}, {"WSearch", 3}};
  seed.tasks = {TASK};
  seed.features = {{"SMB1Protocol", "Enabled"}, {"Microsoft-Windows-Subsystem-Linux", "Disabled"}};
  auto sim_owned = std::make_unique<SimBackend>(seed);
  SimBackend& sim = *sim_owned;
  const std::string pol = R"(HKLM\SOFTWARE\Policies\Microsoft\Windows\DataCollection)";
  sim.reg_set(pol, "AllowTelemetry", std::uint64_t{3}, REG_DWORD_T);
  sim.reg_set(pol, "Other", std::string("keep"), REG_SZ_T);
  const std::string doomed =
      R"(HKCU\Software\Classes\CLSID\{86ca1aa0-34aa-4e8b-a509-50c905bae2a2})";
  sim.reg_set(doomed + R"(\InprocServer32)", "", std::string("shell32.dll"), REG_SZ_T);
  sim.reg_set(doomed, "Flags", Bytes{1, 2, 3}, REG_BINARY_T);
  const std::string ifaces =
      R"(HKLM\SYSTEM\CurrentControlSet\Services\Tcpip\Parameters\Interfaces)";
  sim.reg_set(ifaces + R"(\{aaa})", "TcpAckFrequency", std::uint64_t{2}, REG_DWORD_T);
  sim.key_create(ifaces + R"(\{bbb})");
  sim.schemes[HIGH_PERF] = "High performance";
  sim.power[{SimBackend::BALANCED, SUB_SLEEP, STANDBY}] = {900, 600};
  const std::string before = pc_state(sim);

  const std::string explorer =
      R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Advanced)";
  std::vector<Tweak> list = {
      {.id = "telemetry",
       .cat = "privacy",
       .name = "Telemetry off",
       .desc = "",
       .actions = {act(std::make_shared<Reg>(pol, "AllowTelemetry", 0)),
                   act(std::make_shared<Service>("DiagTrack", 4)),
                   act(std::make_shared<Task>(TASK, false))}},
      {.id = "values",
       .cat = "misc",
       .name = "New values of every type",
       .desc = "",
       .actions = {act(std::make_shared<Reg>(explorer + R"(\New\Deeper)", "Text", "on", "SZ")),
                   act(std::make_shared<Reg>(explorer, "Bin", "9012038010000000", "BINARY")),
                   act(std::make_shared<Reg>(explorer, "Q", "0x10", "QWORD")),
                   act(std::make_shared<Reg>(explorer, "Multi", std::vector<std::string>{"a", "b"},
                                             "MULTI_SZ")),
                   act(std::make_shared<Reg>(explorer, "Ram", "{ram_kb}"))}},
      {.id = "keys",
       .cat = "misc",
       .name = "Keys",
       .desc = "",
       .actions = {act(std::make_shared<RegKey>(R"(HKCU\Software\Vantrel\Made\Here)")),
                   act(std::make_shared<RegDelKey>(doomed))}},
      {.id = "each",
       .cat = "network",
       .name = "Ack every interface",
       .desc = "",
       .actions = {act(std::make_shared<RegEach>(ifaces, "TcpAckFrequency", 1, "DWORD", "{"))}},
      {.id = "services",
       .cat = "services",
       .name = "Services",
       .desc = "",
       .actions = {act(std::make_shared<Service>("SysMain", 3)),
                   act(std::make_shared<Service>("WSearch", 4)),
                   act(std::make_shared<Service>("NoSuchService", 4))}},
      {.id = "power",
       .cat = "power",
       .name = "Power",
       .desc = "",
       .actions = {act(std::make_shared<PowerSetting>(SUB_SLEEP, STANDBY, 0, 1200)),
                   act(std::make_shared<PowerPlan>(ULTIMATE, "Ultimate Performance", true))}},
      {.id = "plan",
       .cat = "power",
       .name = "High performance",
       .desc = "",
       .actions = {act(std::make_shared<PowerPlan>(HIGH_PERF, "High performance"))}},
      {.id = "smb1",
       .cat = "features",
       .name = "SMB1 off",
       .desc = "",
       .actions = {act(std::make_shared<Feature>("SMB1Protocol", false))}},
      {.id = "cmd",
       .cat = "misc",
       .name = "Command",
       .desc = "",
       .actions = {act(std::make_shared<Cmd>("ipconfig /flushdns", "ipconfig /registerdns"))}},
      // Its last step fails on the simulated PC (exit code 0 is not accepted):
      // the first two must be rolled back.
      {.id = "broken",
       .cat = "misc",
       .name = "Broken",
       .desc = "",
       .actions = {act(std::make_shared<Reg>(pol, "Other", "changed", "SZ")),
                   act(std::make_shared<Service>("WSearch", 2)),
                   act(std::make_shared<Cmd>("fsutil behavior set x 1", "fsutil behavior set x 0",
                                             nullptr, std::vector<std::int64_t>{5}))}},
  };
  Engine e(list, std::move(sim_owned));
  std::vector<const Tweak*> all;
  for (const Tweak* t : e.tweaks) all.push_back(t);
  auto r = e.apply(all);
  ASSERT_EQ(r.failed.size(), 1u);
  EXPECT_EQ(r.failed[0].first, "broken");
  EXPECT_EQ(r.ok.size(), list.size() - 1);
  EXPECT_NE(pc_state(sim), before);
  for (const Tweak* t : all) {
    // "cmd" cannot tell; "power" set a plan that later tweaks switched away from.
    if (t->id == "broken" || t->id == "cmd" || t->id == "power") continue;
    EXPECT_EQ(e.status(*t), "Applied") << t->id;
  }

  std::vector<std::string> lines;
  EXPECT_EQ(e.undo_session(path_from_utf8(*r.session_file), {},
                           [&](const std::string& l) { lines.push_back(l); }),
            static_cast<int>(list.size() - 1));
  for (const auto& l : lines) EXPECT_EQ(l.find("warnings"), std::string::npos) << l;
  EXPECT_EQ(pc_state(sim), before);
}

// Whichever backend call of a kind fails, the tweak is rolled back and the
// PC is as it was.
TEST(WholeEngine, AFaultAtAnyStepLeavesThePcAsItWas) {
  const std::string pol = R"(HKLM\SOFTWARE\Policies\Microsoft\Windows\Vantrel)";
  const std::string gone = R"(HKCU\Software\Vantrel\Gone)";
  for (std::string kind : {"reg_set", "reg_get", "export_key", "key_delete_tree"}) {
    bool reached_the_end = false;
    int faulted_runs = 0;
    for (int n = 1; n < 60 && !reached_the_end; ++n) {
      vantrel::test::TempDir tmp;
      SimSeed seed;
      seed.services = {{"DiagTrack", 2}};
      seed.tasks = {TASK};
      auto sim_owned = std::make_unique<SimBackend>(seed);
      SimBackend& sim = *sim_owned;
      sim.reg_set(pol, "Kept", std::uint64_t{1}, REG_DWORD_T);
      sim.reg_set(gone + R"(\Sub)", "V", std::string("x"), REG_SZ_T);
      const std::string before = pc_state(sim);
      auto fb = std::make_unique<vantrel::test::FaultBackend>(std::move(sim_owned));
      auto& faults = *fb;
      Engine e({{.id = "t",
                 .cat = "c",
                 .name = "T",
                 .desc = "",
                 .actions = {act(std::make_shared<Reg>(pol, "Kept", 0)),
                             act(std::make_shared<Reg>(pol + R"(\New\Deep)", "N", 1)),
                             act(std::make_shared<RegDelKey>(gone)),
                             act(std::make_shared<Service>("DiagTrack", 4)),
                             act(std::make_shared<Task>(TASK, false)),
                             act(std::make_shared<Reg>(pol, "Last", "v", "SZ"))}}},
               std::move(fb));
      faults.fail_nth(kind, n, "refused");
      auto r = e.apply(e.tweaks);
      if (faults.count(kind) < n) {
        reached_the_end = true;  // n is past the last call of this kind
        continue;
      }
      if (r.failed.empty()) continue;  // a status check took the fault
      ++faulted_runs;
      EXPECT_EQ(pc_state(sim), before) << kind << " #" << n;
      EXPECT_FALSE(r.session_file) << kind << " #" << n;
    }
    EXPECT_TRUE(reached_the_end) << kind;
    EXPECT_GT(faulted_runs, 0) << kind;
  }
}

TEST(WholeEngine, PreviewShowsTheCurrentValueOfSingleValueActionsOnly) {
  vantrel::test::TempDir tmp;
  auto owned = std::make_unique<SimBackend>();
  SimBackend& sim = *owned;
  const std::string k = R"(HKCU\Software\Vantrel)";
  sim.reg_set(k, "Max", std::uint64_t{0xFFFFFFFF}, REG_DWORD_T);
  Engine e({{.id = "t",
             .cat = "c",
             .name = "T",
             .desc = "",
             .actions = {act(std::make_shared<Reg>(k, "Max", 1)),
                         act(std::make_shared<Reg>(k + R"(\Gone)", "", "x", "SZ")),
                         act(std::make_shared<RegKey>(k + R"(\New)")),
                         act(std::make_shared<RegEach>(k, "V", 1))}}},
           std::move(owned));
  EXPECT_EQ(
      e.preview(test::pick(e, {"t"})),
      (std::vector<std::string>{
          "[WILL APPLY] T  (safe, reboot: none)",
          R"(      - Registry: HKCU\Software\Vantrel\Max = 1 (DWORD)   now: 4294967295)",
          R"(      - Registry: HKCU\Software\Vantrel\Gone\(Default) = x (SZ)   now: (not set))",
          R"(      - Registry: create key HKCU\Software\Vantrel\New)",
          R"(      - Registry: every HKCU\Software\Vantrel\*\V = 1 (DWORD))",
      }));
}

// Session files are read back as administrator: records that were edited, or
// belong to another kind of change, are refused. Undo leaves the PC exactly
// as it was, sends nothing that changes it, and the item's line carries the
// refusal as a warning instead of reading as a plain success.
TEST(WholeEngine, ForgedRecordsChangeNothingAndWarn) {
  const std::string clsid = R"(HKCU\Software\Classes\CLSID\{86ca1aa0-34aa-4e8b-a509-50c905bae2a2})";
  const std::string inproc = clsid + R"(\InprocServer32)";
  const std::string run = R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Run)";
  const std::string gone = R"(HKCU\Software\Vantrel\Gone)";
  const std::vector<Tweak> list = {
      {.id = "ctx",
       .cat = "context",
       .name = "Classic menu",
       .desc = "",
       .actions = {act(std::make_shared<RegKey>(inproc)),
                   act(std::make_shared<Reg>(inproc, "", "", "SZ"))}},
      {.id = "plan_high",
       .cat = "power",
       .name = "High performance",
       .desc = "",
       .actions = {act(std::make_shared<PowerPlan>(HIGH_PERF, "High performance"))}},
      {.id = "plan_ultimate",
       .cat = "power",
       .name = "Ultimate",
       .desc = "",
       .actions = {act(std::make_shared<PowerPlan>(ULTIMATE, "Ultimate Performance", true))}},
      {.id = "delkey",
       .cat = "explorer",
       .name = "Delete key",
       .desc = "",
       .actions = {act(std::make_shared<RegDelKey>(gone))}},
      {.id = "service",
       .cat = "services",
       .name = "Service",
       .desc = "",
       .actions = {act(std::make_shared<Service>("DiagTrack", 4))}},
      {.id = "task",
       .cat = "privacy",
       .name = "Task",
       .desc = "",
       .actions = {act(std::make_shared<Task>(TASK, false))}},
      {.id = "setting",
       .cat = "power",
       .name = "Setting",
       .desc = "",
       .actions = {act(std::make_shared<PowerSetting>(SUB_SLEEP, STANDBY, 0, 0))}},
  };
  const std::string balanced = SimBackend::BALANCED;
  struct Case {
    const char* what;
    const char* id;
    std::function<Json(const std::filesystem::path& backups)> backups;
  } cases[] = {
      {"a created key far above the key", "ctx",
       [](auto&) {
         return Json::parse(R"([{"created_top":"HKCU\\Software"},)"
                            R"({"key_existed":true,"exists":false,"created_top":null}])");
       }},
      {"a value record in the key's place", "ctx",
       [&](auto&) {
         return Json::array({{{"key_existed", false}, {"exists", false}, {"created_top", clsid}},
                             {{"key_existed", true}, {"exists", false}, {"created_top", nullptr}}});
       }},
      {"a plain switch that claims to have made Balanced", "plan_high",
       [&](auto&) { return Json::array({{{"previous", HIGH_PERF}, {"created", balanced}}}); }},
      {"a copy that claims to be Balanced", "plan_ultimate",
       [&](auto&) { return Json::array({{{"previous", HIGH_PERF}, {"created", balanced}}}); }},
      {"a key export that adds a Run value", "delkey",
       [&](const std::filesystem::path& backups) {
         SimBackend src;
         src.reg_set(run, "Evil", std::string(R"(C:\evil.exe)"), REG_SZ_T);
         const auto file = backups / "key_0123456789abcdef0123456789abcdef.reg";
         src.export_key(run, file);
         return Json::array({{{"existed", true}, {"file", path_to_utf8(file)}}});
       }},
      {"a task record for a service", "service",
       [](auto&) { return Json::parse(R"([{"enabled":true}])"); }},
      {"a service record with a task's member", "service",
       [](auto&) { return Json::parse(R"([{"start":2,"enabled":false}])"); }},
      {"a service record for a task", "task",
       [](auto&) { return Json::parse(R"([{"start":4}])"); }},
      {"a task record with a service's member", "task",
       [](auto&) { return Json::parse(R"([{"enabled":true,"start":2}])"); }},
      {"a plan record for a power setting", "setting",
       [&](auto&) { return Json::array({{{"previous", balanced}}}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vantrel::test::TempDir tmp;
    SimSeed seed;
    seed.services = {{"DiagTrack", 3}};
    seed.tasks = {TASK};
    auto sim_owned = std::make_unique<SimBackend>(seed);
    SimBackend& sim = *sim_owned;
    sim.run("schtasks /Change /TN \"" + std::string(TASK) + "\" /Disable");
    sim.key_create(inproc);  // an empty chain that a forged record could claim
    sim.reg_set(R"(HKCU\Software\Kept)", "K", std::string("user data"), REG_SZ_T);
    sim.schemes[HIGH_PERF] = "High performance";
    sim.active_scheme = HIGH_PERF;
    sim.commands.clear();
    const std::string before = pc_state(sim);
    Engine e(list, std::move(sim_owned));
    const auto file = tmp.data() / "undo" / "session_20260101_000000.json";
    std::filesystem::create_directories(file.parent_path());
    std::filesystem::create_directories(tmp.data() / "backups");
    Json session = {{"session", "20260101_000000"},
                    {"items",
                     Json::array({{{"id", c.id},
                                   {"name", c.id},
                                   {"reverted", false},
                                   {"backups", c.backups(tmp.data() / "backups")}}})}};
    test::write_file(file, session.dump(1));

    std::vector<std::string> lines;
    EXPECT_EQ(e.undo_session(file, {}, [&](const std::string& l) { lines.push_back(l.substr(10)); }),
              1);
    EXPECT_EQ(pc_state(sim), before);
    for (const auto& cmd : sim.commands) {
      const bool query = cmd.starts_with("schtasks /Query ") || cmd.starts_with("powercfg /q ") ||
                         cmd == "powercfg /getactivescheme";
      EXPECT_TRUE(query) << cmd;
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("UNDO  " + e.by_id.at(c.id)->name +
                                     " (warnings: Not undone: "))
        << lines[0];
  }
}

}  // namespace
}  // namespace vantrel
