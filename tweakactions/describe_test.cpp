/*
 * Pins the preview line, kind name and reversibility of the action kinds, then the fallbacks of
 * the base class. A table pairs ready-made actions with the expected text, and one loop reads them
 * through a base pointer, so the virtual overrides are what gets compared. The table needs no
 * backend or machine facts; the base class test makes them because the calls it checks take them
 * as arguments.
 */
#include <memory>

#include <gtest/gtest.h>

#include "sysaccess/sim_backend.h"
#include "tweakactions/command_actions.h"
#include "tweakactions/jobs.h"
#include "tweakactions/package_actions.h"
#include "tweakactions/power_actions.h"
#include "tweakactions/registry_actions.h"
#include "tweakactions/service_actions.h"

namespace vantrel {
namespace {

// The lines show fields as given: {ram_kb} and {current} stay unfilled, because describe gets no
// machine facts. An empty value name reads (Default) for Reg but stays empty for RegEach, bytes 0a
// ff print as 0aff, and the list a, b prints as ['a', 'b']. Start types 2, 3 and 4 have names,
// while 1 prints as the number. A power setting lists just the sides that were given, so one with
// neither ends after the colon.
TEST(Describe, OneLinePerKind) {
  struct Case {
    // Holds differing kinds in one array without slicing them to Action, which would lose the
    // overrides.
    std::shared_ptr<Action> action;
    const char* kind;
    // False in the table for commands and scripts without an undo command, for Appx and for Py.
    bool reversible;
    // Written out in full, spacing included: three blanks stand before the bar in command lines,
    // and an empty string value leaves two blanks before (SZ).
    const char* line;
  } cases[] = {
      {std::make_shared<Action>(), "action", true, "action"},
      {std::make_shared<Reg>(R"(HKLM\SOFTWARE\Microsoft\Windows\Dwm)", "OverlayTestMode", 5), "reg",
       true, R"(Registry: HKLM\SOFTWARE\Microsoft\Windows\Dwm\OverlayTestMode = 5 (DWORD))"},
      {std::make_shared<Reg>(
           R"(HKCU\Software\Classes\CLSID\{86ca1aa0-34aa-4e8b-a509-50c905bae2a2}\InprocServer32)",
           "", "", "SZ"),
       "reg", true,
       R"(Registry: HKCU\Software\Classes\CLSID\{86ca1aa0-34aa-4e8b-a509-50c905bae2a2}\InprocServer32\(Default) =  (SZ))"},
      {std::make_shared<Reg>(R"(HKCU\Software\X)", "Mem", "{ram_kb}", "QWORD"), "reg", true,
       R"(Registry: HKCU\Software\X\Mem = {ram_kb} (QWORD))"},
      {std::make_shared<Reg>(R"(HKCU\Software\X)", "Neg", -1), "reg", true,
       R"(Registry: HKCU\Software\X\Neg = -1 (DWORD))"},
      {std::make_shared<Reg>(R"(HKCU\Software\X)", "L", std::vector<std::string>{"a", "b"},
                             "MULTI_SZ"),
       "reg", true, R"(Registry: HKCU\Software\X\L = ['a', 'b'] (MULTI_SZ))"},
      {std::make_shared<Reg>(R"(HKCU\Software\X)", "B", Bytes{0x0a, 0xff}, "BINARY"), "reg", true,
       R"(Registry: HKCU\Software\X\B = 0aff (BINARY))"},
      {std::make_shared<RegKey>(R"(HKCU\Software\New)"), "regkey", true,
       R"(Registry: create key HKCU\Software\New)"},
      {std::make_shared<RegDelKey>(R"(HKCR\Directory\Background\shellex\ContextMenuHandlers\x)"),
       "regdelkey", true,
       R"(Registry: delete key HKCR\Directory\Background\shellex\ContextMenuHandlers\x (exported first))"},
      {std::make_shared<RegEach>(
           R"(HKLM\SYSTEM\CurrentControlSet\Services\NetBT\Parameters\Interfaces)",
           "NetbiosOptions", 2, "DWORD", "Tcpip_"),
       "regeach", true,
       R"(Registry: every HKLM\SYSTEM\CurrentControlSet\Services\NetBT\Parameters\Interfaces\Tcpip_*\NetbiosOptions = 2 (DWORD))"},
      {std::make_shared<RegEach>(R"(HKLM\X)", "", 1), "regeach", true,
       R"(Registry: every HKLM\X\*\ = 1 (DWORD))"},
      {std::make_shared<Service>("DiagTrack", 4), "service", true,
       "Service: DiagTrack -> Disabled"},
      {std::make_shared<Service>("X", 2), "service", true, "Service: X -> Automatic"},
      {std::make_shared<Service>("X", 3), "service", true, "Service: X -> Manual"},
      {std::make_shared<Service>("X", 1), "service", true, "Service: X -> 1"},
      {std::make_shared<Task>(
           R"(\Microsoft\Windows\Customer Experience Improvement Program\Consolidator)"),
       "task", true,
       R"(Scheduled task: disable \Microsoft\Windows\Customer Experience Improvement Program\Consolidator)"},
      {std::make_shared<Task>(R"(\A)", true), "task", true, R"(Scheduled task: enable \A)"},
      {std::make_shared<Cmd>(R"(bcdedit /set {current} bootmenupolicy legacy)",
                             R"(bcdedit /set {current} bootmenupolicy standard)"),
       "cmd", true,
       R"(Command: bcdedit /set {current} bootmenupolicy legacy   | undo: bcdedit /set {current} bootmenupolicy standard)"},
      {std::make_shared<Cmd>(R"(sfc /scannow)", std::nullopt, nullptr,
                             std::vector<std::int64_t>{0, 1}, MAINTENANCE_TIMEOUT),
       "cmd", false, R"(Command: sfc /scannow   | one-way)"},
      {std::make_shared<PS>(R"(Disable-MMAgent -MemoryCompression)",
                            R"(Enable-MMAgent -MemoryCompression)"),
       "ps", true,
       R"(PowerShell: Disable-MMAgent -MemoryCompression   | undo: Enable-MMAgent -MemoryCompression)"},
      {std::make_shared<PS>(R"(Clear-Thing)"), "ps", false,
       R"(PowerShell: Clear-Thing   | one-way)"},
      {std::make_shared<PowerSetting>("sub", "set", 0, 5), "power", true,
       "Power setting sub/set: plugged in=0, battery=5"},
      {std::make_shared<PowerSetting>("sub", "set", std::nullopt, 0), "power", true,
       "Power setting sub/set: battery=0"},
      {std::make_shared<PowerSetting>("sub", "set"), "power", true, "Power setting sub/set: "},
      {std::make_shared<PowerPlan>("8C5E7FDA-E8BF-4A96-9A85-A6E23A8C635C", "High performance"),
       "powerplan", true, "Power plan: switch to High performance"},
      {std::make_shared<PowerPlan>("e9a42b02-d5df-448d-aa00-03f14749eb61", "Ultimate Performance",
                                   true),
       "powerplan", true, "Power plan: switch to Ultimate Performance (created from hidden plan)"},
      {std::make_shared<Appx>("*CandyCrush*"), "appx", false,
       "Remove app package *CandyCrush* (reinstall from Microsoft Store to undo)"},
      {std::make_shared<Feature>("SMB1Protocol", false), "feature", true,
       "Windows feature SMB1Protocol: turn off"},
      {std::make_shared<Feature>("Microsoft-Hyper-V-All", true), "feature", true,
       "Windows feature Microsoft-Hyper-V-All: turn on"},
      {std::make_shared<Py>("clear_temp", "clear temp"), "job", false, "One-time job: clear temp"},
  };
  for (const auto& c : cases) {
    // A mismatch here prints both lines, while the two checks below add the line themselves to
    // name the failing case.
    EXPECT_EQ(c.action->describe(), c.line);
    // kind() is a string_view, so this compares the characters and not the pointers.
    EXPECT_EQ(c.action->kind(), c.kind) << c.line;
    EXPECT_EQ(c.action->reversible(), c.reversible) << c.line;
  }
}

TEST(Describe, BaseActionProtocol) {
  Action a;
  SimBackend b;
  const MachineFacts ctx = simulated_facts();
  // The base class answers without touching the backend, so a kind with no check of its own
  // reports Unknown.
  EXPECT_EQ(a.check(b, ctx), Check::Unknown);
  Record one = a.backup(b, ctx);
  Record two = a.backup(b, ctx);
  // Changing the first record must leave the second empty; a shared object would show x in both.
  one["x"] = 1;
  EXPECT_EQ(two, Record::object());
  // apply has no quiet fallback: a kind that does not override it throws instead of passing for
  // done.
  EXPECT_THROW(a.apply(b, ctx, one), std::logic_error);
}

}  // namespace
}  // namespace vantrel
