#include "tweakactions/service_actions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tweakactions/action_test_support.h"

namespace vantrel {
namespace {

using test::registry_state;
using test::reread;
using test::ScriptedBackend;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const MachineFacts kCtx = simulated_facts();
constexpr const char* kTask = R"(\Microsoft\Windows\Application Experience\ProgramDataUpdater)";

SimSeed seed() {
  SimSeed s;
  s.services = {{"DiagTrack", 2}, {"Spooler", 3}, {"Zero", 0}};
  s.tasks = {kTask};
  return s;
}

TEST(Service, DisableStopsAndUndoRestartsAutomatic) {
  SimBackend b(seed());
  const Json before = registry_state(b);
  Service s("DiagTrack", 4);
  EXPECT_EQ(s.check(b, kCtx), Check::NotApplied);
  Record bk = s.backup(b, kCtx);
  EXPECT_EQ(bk.dump(), R"({"start":2})");
  s.apply(b, kCtx, bk);
  EXPECT_EQ(s.check(b, kCtx), Check::Applied);
  EXPECT_EQ(b.reg_get(s.path, "Start"), (RegValue{std::uint64_t{4}, REG_DWORD_T}));
  EXPECT_THAT(b.commands, ElementsAre("sc.exe stop DiagTrack"));
  EXPECT_EQ(reread(bk), bk);
  s.revert(b, kCtx, reread(bk));
  EXPECT_EQ(registry_state(b), before);
  EXPECT_THAT(b.commands, ElementsAre("sc.exe stop DiagTrack", "sc.exe start DiagTrack"));
}

TEST(Service, OnlyDisableStopsAndOnlyAutomaticStarts) {
  struct Case {
    const char* name;
    std::int64_t start;
    std::vector<std::string> commands;  // apply, then revert
  } cases[] = {
      {"Spooler", 4, {"sc.exe stop Spooler"}},  // saved 3: written back only
      {"DiagTrack", 3, {"sc.exe start DiagTrack"}},
      {"Zero", 2, {}},  // saved 0 is a value: written back, nothing started
  };
  for (const auto& c : cases) {
    SimBackend b(seed());
    const Json before = registry_state(b);
    Service s(c.name, c.start);
    Record bk = s.backup(b, kCtx);
    s.apply(b, kCtx, bk);
    EXPECT_EQ(reread(bk), bk);
    s.revert(b, kCtx, reread(bk));
    EXPECT_EQ(registry_state(b), before) << c.name;
    EXPECT_EQ(b.commands, c.commands) << c.name;
  }
}

TEST(Service, MissingServiceIsNotHereAndUntouched) {
  SimBackend b(seed());
  const Json before = registry_state(b);
  Service s("NoSuchSvc", 4);
  EXPECT_EQ(s.check(b, kCtx), Check::NotHere);
  Record bk = s.backup(b, kCtx);
  EXPECT_EQ(bk.dump(), R"({"start":null})");
  s.apply(b, kCtx, bk);
  EXPECT_EQ(reread(bk), bk);
  s.revert(b, kCtx, reread(bk));
  EXPECT_EQ(registry_state(b), before);
  EXPECT_THAT(b.commands, IsEmpty());
  // A "Start" holding the number as text is not the number.
  b.reg_set(R"(HKLM\SYSTEM\CurrentControlSet\Services\TextSvc)", "Start", std::string("4"),
            REG_SZ_T);
  EXPECT_EQ(Service("TextSvc", 4).check(b, kCtx), Check::NotApplied);
}

// A service uninstalled between apply and undo: writing "Start" back would
// make its key again, holding nothing else.
TEST(Service, UndoAfterTheServiceWasRemovedWritesNothing) {
  SimBackend b(seed());
  Service s("DiagTrack", 4);
  Record bk = s.backup(b, kCtx);
  s.apply(b, kCtx, bk);
  b.key_delete_tree(s.path);
  const Json before = registry_state(b);
  b.commands.clear();
  try {
    s.revert(b, kCtx, reread(bk));
    ADD_FAILURE() << "no warning";
  } catch (const BackendError& e) {
    EXPECT_STREQ(e.what(),
                 "Not undone: the service DiagTrack is no longer installed "
                 "(HKLM\\SYSTEM\\CurrentControlSet\\Services\\DiagTrack is gone); nothing "
                 "was written.");
  }
  EXPECT_FALSE(b.key_exists(s.path));
  EXPECT_EQ(registry_state(b), before);
  EXPECT_THAT(b.commands, IsEmpty());
}

TEST(Service, StartThatIsNoNumberIsNeverOverwritten) {
  // Undo could write back only a DWORD, so apply refuses before it writes.
  const std::string path = R"(HKLM\SYSTEM\CurrentControlSet\Services\Odd)";
  const RegValue kept[] = {{std::string("2"), REG_SZ_T},
                           {std::uint64_t{0x100000000ull}, REG_QWORD_T},
                           {Bytes{2, 0, 0, 0}, REG_BINARY_T}};
  for (const auto& v : kept) {
    SimBackend b(seed());
    b.reg_set(path, "Start", v.data, v.type);
    const Json before = registry_state(b);
    Service s("Odd", 4);
    Record bk = s.backup(b, kCtx);
    EXPECT_THROW(s.apply(b, kCtx, bk), BackendError) << bk.dump();
    EXPECT_EQ(registry_state(b), before) << bk.dump();
    EXPECT_THAT(b.commands, IsEmpty());
  }
}

TEST(Service, PlantedStartIsRefused) {
  SimBackend b(seed());
  const Json before = registry_state(b);
  // The last three are records of other kinds, or hold members of one.
  for (const char* rec : {R"([2])", R"({"start":"2"})", R"({"start":-1})",
                          R"({"start":4294967296})", R"({"start":{"hex":"02"}})",
                          R"({"enabled":true})", R"({"start":2,"enabled":false})",
                          R"({"scheme":"scheme_current","ac":2,"dc":2})"}) {
    EXPECT_THROW(Service("DiagTrack", 4).revert(b, kCtx, Record::parse(rec)), BackendError) << rec;
  }
  EXPECT_EQ(registry_state(b), before);
  EXPECT_THAT(b.commands, IsEmpty());
}

TEST(Task, DisableAndUndoThroughSchtasks) {
  SimBackend b(seed());
  Task t(kTask);
  EXPECT_EQ(t.check(b, kCtx), Check::NotApplied);
  Record bk = t.backup(b, kCtx);
  EXPECT_EQ(bk.dump(), R"({"enabled":true})");
  t.apply(b, kCtx, bk);
  EXPECT_EQ(b.tasks.at(kTask), false);
  EXPECT_EQ(t.check(b, kCtx), Check::Applied);
  EXPECT_EQ(reread(bk), bk);
  t.revert(b, kCtx, reread(bk));
  EXPECT_EQ(b.tasks.at(kTask), true);
  EXPECT_EQ(b.commands[2], std::string("schtasks /Change /TN \"") + kTask + "\" /Disable");
  EXPECT_EQ(b.commands.back(), std::string("schtasks /Change /TN \"") + kTask + "\" /Enable");

  // A task this PC lacks (the path's letter case counts on the simulated PC).
  Task missing(R"(\MICROSOFT\Windows\Application Experience\ProgramDataUpdater)");
  EXPECT_EQ(missing.check(b, kCtx), Check::NotHere);
  Record none = missing.backup(b, kCtx);
  EXPECT_EQ(none.dump(), R"({"enabled":null})");
  const auto count = b.commands.size();
  missing.apply(b, kCtx, none);
  EXPECT_EQ(reread(none), none);
  missing.revert(b, kCtx, reread(none));
  EXPECT_EQ(b.commands.size(), count);
}

TEST(Task, QueryOutputTable) {
  struct Case {
    CmdResult answer;
    std::optional<bool> state;
  } cases[] = {
      {{0, "<Task><Settings><Other/></Settings></Task>"}, true},
      {{0, "<Task><Settings>\r\n <Enabled>FALSE</Enabled></Settings></Task>"}, false},
      {{0, "<Task><Enabled>false</Enabled><Settings></Settings></Task>"}, true},
      {{0, "<TASK><SETTINGS><ENABLED>True</ENABLED></SETTINGS></TASK>"}, true},
      {{0, "<Settings><Enabled>maybe</Enabled><Enabled>false</Enabled>"}, false},
      {{0, "<Settings><Enabled>falsely</Enabled>"}, true},
      {{0, "<Settings></Settings><Actions><Enabled>false</Enabled></Actions>"}, false},
      // Real tasks give long XML, usually with no enabled element at all.
      {{0, "<Task><Settings>" + std::string(100000, 'x') + "</Settings></Task>"}, true},
      {{0, "<Settings>\n" + std::string(100000, ' ') + "<Enabled>false</Enabled>"}, false},
      {{1, "timed out", true}, std::nullopt},
      {{1, "ERROR: The system cannot find the file specified."}, std::nullopt},
  };
  for (const auto& c : cases) {
    ScriptedBackend b;
    b.answer = [&](const std::string&) { return c.answer; };
    EXPECT_EQ(Task(kTask)._state(b), c.state) << c.answer.out;
  }
  ScriptedBackend b;
  b.answer = [](const std::string&) {
    return CmdResult{-1, "could not start schtasks: not found", false, true};
  };
  EXPECT_THROW(Task(kTask).check(b, kCtx), BackendError);
}

TEST(Task, FailedChangeRaisesItsOutput) {
  const struct {
    std::string out, message;
  } cases[] = {{"  ERROR: Access is denied.\r\n", "ERROR: Access is denied."},
               {" \n", "schtasks failed"}};
  for (const auto& c : cases) {
    ScriptedBackend b(seed());
    b.answer = [&](const std::string& cmd) -> std::optional<CmdResult> {
      if (cmd.find("/Change") != std::string::npos) return CmdResult{1, c.out};
      return std::nullopt;
    };
    Task t(kTask);
    Record bk = t.backup(b, kCtx);
    try {
      t.apply(b, kCtx, bk);
      ADD_FAILURE();
    } catch (const BackendError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    t.revert(b, kCtx, bk);  // never raises for the command's result
  }
}

TEST(Task, PlantedStateIsRefused) {
  SimBackend b(seed());
  const auto tasks = b.tasks;
  for (const char* rec : {R"({"enabled":"yes & del x"})", R"({"start":4})",
                          R"({"enabled":true,"start":2})", R"({"previous":"scheme_current"})",
                          R"([true])"}) {
    try {
      Task(kTask).revert(b, kCtx, Record::parse(rec));
      ADD_FAILURE() << rec;
    } catch (const BackendError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Not undone: ", 0), 0u) << e.what();
    }
  }
  EXPECT_THAT(b.commands, IsEmpty());
  EXPECT_EQ(b.tasks, tasks);
}

}  // namespace
}  // namespace vantrel
