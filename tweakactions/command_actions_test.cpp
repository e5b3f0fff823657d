/*
 * Checks command and PowerShell actions against a simulated backend: which answers count as
 * success, what the error text says, which time-out reaches the backend and what undo runs. A
 * scripted backend supplies exit codes and output and keeps the time-outs, while its command list
 * shows the text that was sent after placeholders were filled.
 */
#include "tweakactions/command_actions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tweakactions/action_test_support.h"

namespace vantrel {
namespace {

using test::reread;
using test::ScriptedBackend;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const MachineFacts kCtx = simulated_facts();

// The message apply raises for one answer, or "" for success.
std::string outcome(const Cmd& c, const CmdResult& answer) {
  ScriptedBackend b;
  b.answer = [&](const std::string&) { return answer; };
  Record bk = c.backup(b, kCtx);
  try {
    c.apply(b, kCtx, bk);
    return "";
  } catch (const BackendError& e) {
    // Only BackendError is turned into text; another exception leaves the helper and fails the
    // test.
    return e.what();
  }
}

TEST(Cmd, AcceptedCodesAndTimeOuts) {
  // Named objects, since the cases below hold references to them; through `const Cmd&` the virtual
  // apply still picks the PowerShell form for `ps`.
  const Cmd sfc(R"(sfc /scannow)", std::nullopt, nullptr, {0, 1}, MAINTENANCE_TIMEOUT);
  const Cmd chk(R"(chkdsk %SystemDrive% /scan)", std::nullopt, nullptr, {0, 1, 2, 3});
  const Cmd plain(R"(ipconfig /flushdns)");
  const PS ps(R"(Set-Thing -Value 1)");
  // 400 characters against the limit of 300: with two blanks in front, the expected 300 x's also
  // prove that trimming comes before cutting.
  const std::string long_out(400, 'x');
  struct Case {
    const Cmd& action;
    CmdResult answer;
    std::string message;
  } cases[] = {
      {sfc, {1, ""}, ""},
      {sfc, {2, " broken \n"}, "'sfc /scannow' failed (2): broken"},
      // A time-out reports exit code 1, which sfc accepts: still a failure.
      {sfc, {1, "timed out", true}, "'sfc /scannow' timed out after 14400 seconds"},
      {chk, {3, ""}, ""},
      {chk, {4, ""}, "'chkdsk %SystemDrive% /scan' failed (4): "},
      {plain, {1, "nope"}, "'ipconfig /flushdns' failed (1): nope"},
      {plain,
       {-1, "could not start cmd: gone", false, true},
       "'ipconfig /flushdns' failed (-1): could not start cmd: gone"},
      {plain,
       {5, "  " + long_out + "  "},
       "'ipconfig /flushdns' failed (5): " + long_out.substr(0, 300)},
      {plain, {1, "timed out", true}, "'ipconfig /flushdns' timed out after 600 seconds"},
      {ps, {1, " no \n"}, "PowerShell failed (1): no"},
      {ps, {1, "timed out", true}, "PowerShell timed out after 600 seconds"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(c.action, c.answer), c.message)
        << c.action.describe() << " " << c.answer.code;
  }
}

TEST(Cmd, PassesItsTimeOutAndFillsPlaceholders) {
  ScriptedBackend b;
  const Cmd dism(R"(DISM /Online /Cleanup-Image /RestoreHealth)", std::nullopt, nullptr, {0},
                 MAINTENANCE_TIMEOUT);
  Record bk = dism.backup(b, kCtx);
  // These kinds inherit the base backup, so the record is an empty object.
  EXPECT_EQ(bk.dump(), "{}");
  dism.apply(b, kCtx, bk);
  // The expected commands below keep {build} and {current} as written, while {product} in the undo
  // command becomes Windows 11.
  const Cmd filled(R"(echo {build} {current})", R"(echo undo {product})");
  filled.apply(b, kCtx, bk);
  filled.revert(b, kCtx, reread(bk));
  const Cmd braces(R"(bcdedit /set {current} bootmenupolicy legacy)");
  braces.apply(b, kCtx, bk);
  // Four runs, three of apply and one of revert; the filled action was given no time-out, so its
  // undo gets the default as well.
  EXPECT_THAT(b.timeouts,
              ElementsAre(MAINTENANCE_TIMEOUT, DEFAULT_TIMEOUT, DEFAULT_TIMEOUT, DEFAULT_TIMEOUT));
  EXPECT_THAT(b.commands,
              ElementsAre("DISM /Online /Cleanup-Image /RestoreHealth", "echo {build} {current}",
                          "echo undo Windows 11", "bcdedit /set {current} bootmenupolicy legacy"));
  // A malformed template fails before anything runs.
  const PS nested(R"(if (1) { $a = @{ b = 1 } })");
  EXPECT_THROW(nested.apply(b, kCtx, bk), std::invalid_argument);
  EXPECT_EQ(b.commands.size(), 4u);
}

TEST(Cmd, MaintenanceCommandsGetTheLongTimeOut) {
  // The near misses show that the whole name must match: sfcx and compacter stay at the default,
  // and so does sfc as an argument of echo.
  const std::pair<const char*, double> cases[] = {
      {R"(sfc /scannow)", MAINTENANCE_TIMEOUT},
      {R"(DISM /Online /Cleanup-Image /StartComponentCleanup)", MAINTENANCE_TIMEOUT},
      {R"(Dism.exe /Online /Cleanup-Image /RestoreHealth)", MAINTENANCE_TIMEOUT},
      {R"(compact.EXE /CompactOS:always)", MAINTENANCE_TIMEOUT},
      {R"(  chkdsk %SystemDrive% /scan)", MAINTENANCE_TIMEOUT},
      {R"(%SystemRoot%\System32\sfc.exe /scannow)", MAINTENANCE_TIMEOUT},
      {R"("C:\Windows\System32\chkdsk.exe" C: /scan)", MAINTENANCE_TIMEOUT},
      {R"(ipconfig /flushdns)", DEFAULT_TIMEOUT},
      {R"(sfcx /scannow)", DEFAULT_TIMEOUT},
      {R"(echo sfc)", DEFAULT_TIMEOUT},
      {R"(compacter)", DEFAULT_TIMEOUT},
      {"", DEFAULT_TIMEOUT},
  };
  for (const auto& [text, want] : cases) {
    ScriptedBackend b;
    const Cmd cmd(text, "undo");
    EXPECT_EQ(cmd.timeout, want) << text;
    Record bk = cmd.backup(b, kCtx);
    cmd.apply(b, kCtx, bk);
    cmd.revert(b, kCtx, bk);
    // One entry from apply and one from revert: the undo command runs under the time-out chosen
    // from apply_cmd, though `undo` alone would get the default.
    EXPECT_THAT(b.timeouts, ElementsAre(want, want)) << text;
  }
  // A time-out given by the catalog holds.
  EXPECT_EQ(Cmd(R"(sfc /scannow)", std::nullopt, nullptr, {0}, 60).timeout, 60);
}

TEST(Cmd, UndoAndCheckFunction) {
  SimBackend b;
  const Cmd oneway(R"(ipconfig /flushdns)");
  EXPECT_FALSE(oneway.reversible());
  EXPECT_EQ(oneway.check(b, kCtx), Check::Unknown);
  // Without an undo command revert returns before it reaches the backend.
  oneway.revert(b, kCtx, Record::object());
  EXPECT_THAT(b.commands, IsEmpty());

  // NotHere can come only from this function, since an action without one answers Unknown.
  const PS undoable(R"(Enable-Thing)", R"(Disable-Thing)", [](Backend& be, const MachineFacts& f) {
    return be.sim() && f.win11 ? Check::NotHere : Check::Unknown;
  });
  EXPECT_TRUE(undoable.reversible());
  EXPECT_EQ(undoable.check(b, kCtx), Check::NotHere);
  Record bk = undoable.backup(b, kCtx);
  undoable.apply(b, kCtx, bk);
  undoable.revert(b, kCtx, reread(bk));
  EXPECT_THAT(b.commands, ElementsAre("PS> Enable-Thing", "PS> Disable-Thing"));
  // A failed undo command goes unreported.
  ScriptedBackend failing;
  failing.answer = [](const std::string&) { return CmdResult{1, "no"}; };
  // There is no expectation here: a throw from revert would fail the test.
  undoable.revert(failing, kCtx, bk);
}

}  // namespace
}  // namespace vantrel
