/*
 * Tests how the engine applies tweaks, records them for undo and lists the recorded sessions. A
 * Fixture builds an Engine over a fault-injecting wrapper around an in-memory registry, with a
 * temporary data folder and a fixed clock, so file names and contents are predictable. A run
 * claims its session file first, then makes the restore point on a real PC, then takes each tweak
 * through check, backup, apply, save and log line, and ends with a "done" step and an invalidate.
 * Scripted actions write their calls to a journal or raise on demand, while sinks and progress
 * callbacks serve both to observe a run and to break it at a chosen moment.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>

#include "engine/engine.h"
#include "engine/test_support.h"
#include "sysaccess/json_reader.h"
#include "sysaccess/sim_backend.h"
#include "testing/fault_backend.h"
#include "testing/sim_state.h"
#include "testing/temp_dir.h"
#include "tweakactions/registry_actions.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vantrel {
namespace {

using test::FakeClock;
using test::Script;
using test::scripted;
using test::set_value;
using vantrel::test::FaultBackend;

#ifdef _WIN32
// The line ending the session file has on this platform, needed where file contents are compared
// byte by byte.
const std::string NL = "\r\n";
#else
const std::string NL = "\n";
#endif

constexpr const char* K = R"(HKCU\Software\VantrelTest)";

// Lists whatever is in the undo folder, temporary files included, so a test can also prove that
// nothing was left behind. Sorting is needed because directory iteration has no fixed order. The
// iterator throws if the folder does not exist.
std::vector<std::filesystem::path> undo_files(const vantrel::test::TempDir& tmp) {
  std::vector<std::filesystem::path> out;
  for (const auto& e : std::filesystem::directory_iterator(tmp.data() / "undo")) {
    out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

Json read_json(const std::filesystem::path& p) { return Json::parse(test::slurp(p)); }

// Everything one test needs around an Engine. tmp is declared first, so the temporary data folder
// is in place before an engine is made and goes away last. The sink captures this, so a Fixture
// must not be copied or moved.
struct Fixture {
  vantrel::test::TempDir tmp;
  // Stands still unless a test sets a step, so a session started now is named
  // session_20260309_101112.
  FakeClock clock{2026, 3, 9, 10, 11, 12};
  // This and mem are borrowed from the engine that make() returned last. They dangle once that
  // engine is destroyed, and a second make() redirects them.
  FaultBackend* fb = nullptr;
  test::MemBackend* mem = nullptr;
  std::vector<std::string> lines;
  // Drops the ten-character prefix that the engine puts before a message, so tests compare the
  // message alone. substr throws if a line is shorter than that.
  Sink sink = [this](const std::string& l) { lines.push_back(l.substr(10)); };

  // Stacks Engine over FaultBackend over MemBackend. Each raw pointer is taken before its owner is
  // moved from; moving a unique_ptr hands over ownership but leaves the object at the same
  // address. Calls through mem go around the wrapper, so they neither count as backend calls nor
  // trip a planned fault.
  std::unique_ptr<Engine> make(std::vector<Tweak> list, bool sim = true) {
    auto inner = std::make_unique<test::MemBackend>(sim);
    mem = inner.get();
    auto wrapper = std::make_unique<FaultBackend>(std::move(inner));
    fb = wrapper.get();
    return std::make_unique<Engine>(std::move(list), std::move(wrapper), clock.fn());
  }
};

TEST(Apply, RecordsEachTweakAsItGoesAndReportsTheRun) {
  Fixture f;
  // Starts at a number the script cannot store in this run, so a script that never ran is not
  // mistaken for a file with no items.
  std::size_t items_seen_during_second = 99;
  Script peek;
  // Runs inside the second tweak's apply and reads the file from disk. Finding one item there
  // proves that the first tweak was saved before the second began, not at the end of the run.
  peek.on_apply = [&](Record&) {
    auto files = undo_files(f.tmp);
    items_seen_during_second = files.size() == 1 ? read_json(files[0])["items"].size() : 0;
  };
  std::vector<std::string> j;
  auto e = f.make({
      {.id = "one",
       .cat = "c",
       .name = "One",
       .desc = "",
       .actions = {set_value(K, "A", 1)},
       .tier = "safe",
       .os = "both",
       .reboot = "explorer"},
      {.id = "two", .cat = "c", .name = "Two", .desc = "", .actions = {scripted("p", j, peek)}},
      {.id = "three",
       .cat = "c",
       .name = "Three",
       .desc = "",
       .actions = {set_value(K, "C", 3)},
       .tier = "safe",
       .os = "both",
       .reboot = "logoff"},
  });
  std::vector<std::tuple<std::size_t, std::size_t, std::string>> steps;
  auto r = e->apply(test::pick(*e, {"one", "two", "three"}), f.sink, true,
                    [&](std::size_t i, std::size_t n, const std::string& label) {
                      steps.emplace_back(i, n, label);
                    });
  EXPECT_EQ(items_seen_during_second, 1u);
  EXPECT_EQ(r.ok, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_TRUE(r.failed.empty());
  // The run reports the strongest restart any successful tweak asks for: explorer, none and logoff
  // together give logoff.
  EXPECT_EQ(r.reboot, "logoff");
  auto want_file = f.tmp.data() / "undo" / "session_20260309_101112.json";
  ASSERT_TRUE(r.session_file);
  EXPECT_EQ(path_from_utf8(*r.session_file), want_file);
  EXPECT_EQ(undo_files(f.tmp), std::vector<std::filesystem::path>{want_file});
  Json s = read_json(want_file);
  ASSERT_EQ(s["items"].size(), 3u);
  // Value A did not exist before, and the backup records that as a null old value. Undo then knows
  // to remove the value instead of writing one back.
  EXPECT_EQ(s["items"][0]["backups"][0], (Json{{"old", nullptr}, {"type", 4}}));
  EXPECT_EQ(f.lines, (std::vector<std::string>{"OK    One", "OK    Two", "OK    Three"}));
  using Step = std::tuple<std::size_t, std::size_t, std::string>;
  // Three tweaks give four calls: one before each tweak with its index, then a closing one whose
  // index equals the total.
  EXPECT_EQ(steps,
            (std::vector<Step>{{0, 3, "One"}, {1, 3, "Two"}, {2, 3, "Three"}, {3, 3, "done"}}));
  EXPECT_EQ(f.fb->count("invalidate"), 1);
  // Simulated PC: no restore point.
  EXPECT_TRUE(f.fb->scripts.empty());
}

// The real PC's session file, byte for byte.
TEST(Apply, SessionFileBytes) {
  Fixture f;
  test::set_env("COMPUTERNAME", "PC-1");
  test::set_env("USERNAME", "zoe");
  std::vector<std::string> j;
  Script s;
  // An action may add fields of its own to its backup record while it applies, and they are saved
  // with the item. The values chosen cover empty containers, a number too large for a signed
  // 32-bit integer, and text that needs escaping.
  s.on_apply = [](Record& bk) {
    bk["created"] = "{guid}";
    bk["nested"] =
        Json{{"list", Json::array()}, {"obj", Json::object()}, {"n", 4294967295u},
             {"flag", true},          {"none", nullptr},       {"texts", {"a\"b", "c\\d"}}};
  };
  auto e = f.make({{.id = "t",
                    .cat = "c",
                    .name = "Caf\xC3\xA9 \xE2\x98\x95 \xF0\x9F\x98\x80",
                    .desc = "",
                    .actions = {scripted("x", j, s)}}},
                  /*sim=*/false);
  auto r = e->apply(test::pick(*e, {"t"}), {}, /*restore_point=*/false);
  // Keys keep the order in which they were added, and each level is indented by one space. Empty
  // lists and objects stay on one line.
  const std::vector<std::string> want = {
      "{",
      R"( "session": "20260309_101112",)",
      R"( "app": "Brindlecor Vantrel PC",)",
      R"( "version": "1.1.4",)",
      R"( "machine": "PC-1",)",
      R"( "user": "zoe",)",
      R"( "items": [)",
      R"(  {)",
      R"(   "id": "t",)",
      R"(   "name": "Caf\u00e9 \u2615 \ud83d\ude00",)",
      R"(   "reverted": false,)",
      R"(   "backups": [)",
      R"(    {)",
      R"(     "label": "x",)",
      R"(     "created": "{guid}",)",
      R"(     "nested": {)",
      R"(      "list": [],)",
      R"(      "obj": {},)",
      R"(      "n": 4294967295,)",
      R"(      "flag": true,)",
      R"(      "none": null,)",
      R"(      "texts": [)",
      R"(       "a\"b",)",
      R"(       "c\\d")",
      R"(      ])",
      R"(     })",
      R"(    })",
      R"(   ])",
      R"(  })",
      R"( ])",
      "}",
  };
  std::string text;
  // Line ends go between lines only, so the file stops at the closing brace.
  for (std::size_t i = 0; i < want.size(); ++i) text += want[i] + (i + 1 < want.size() ? NL : "");
  ASSERT_TRUE(r.session_file);
  EXPECT_EQ(test::slurp(path_from_utf8(*r.session_file)), text);
  EXPECT_EQ(undo_files(f.tmp).size(), 1u);  // no ".tmp" left behind
}

// The simulated PC's session says so, after its items: a copy that reaches
// the real PC's folder is still known for what it is.
TEST(Apply, SimulatedSessionSaysSoAtItsEnd) {
  Fixture f;
  auto e = f.make(
      {{.id = "one", .cat = "c", .name = "One", .desc = "", .actions = {set_value(K, "A", 1)}}});
  auto r = e->apply(test::pick(*e, {"one"}));
  ASSERT_TRUE(r.session_file);
  const std::string text = test::slurp(path_from_utf8(*r.session_file));
  EXPECT_TRUE(text.ends_with(std::string("  }") + NL + " ]," + NL + R"( "simulated": true)" + NL +
                             "}"))
      << text;
}

// Where a tweak of three actions breaks, and which reverts must follow.
TEST(Apply, RollbackRevertsExactlyTheActionsWhoseBackupReturned) {
  struct Case {
    std::string name;
    int broken;          // 0-based action that fails
    bool in_backup;      // its backup raises (else its apply)
    int failing_revert;  // -1: none; else that action's revert raises too
    std::vector<std::string> journal;
  };
  // An action is reverted once its backup has returned, even if its apply then failed, because a
  // failed apply may have changed something. So "apply of 2nd" reverts a1 and then a0, while
  // "backup of 2nd" reverts a0 alone. Reverts run in reverse order, and in the last case the
  // revert of a1 raises but a0 is still reverted.
  const std::vector<Case> cases = {
      {"apply of 2nd",
       1,
       false,
       -1,
       {"a0.backup", "a0.apply", "a1.backup", "a1.apply", "a1.revert(a1)", "a0.revert(a0)"}},
      {"backup of 2nd", 1, true, -1, {"a0.backup", "a0.apply", "a1.backup", "a0.revert(a0)"}},
      {"backup of 1st", 0, true, -1, {"a0.backup"}},
      {"apply of 3rd, 2nd revert raises",
       2,
       false,
       1,
       {"a0.backup", "a0.apply", "a1.backup", "a1.apply", "a2.backup", "a2.apply", "a2.revert(a2)",
        "a1.revert(a1)", "a0.revert(a0)"}},
  };
  for (const auto& c : cases) {
    Fixture f;
    std::vector<std::string> j;
    Tweak t{.id = "t", .cat = "c", .name = "Three steps", .desc = "", .actions = {}};
    for (int i = 0; i < 3; ++i) {
      Script s;
      s.backup_throws = c.in_backup && i == c.broken;
      s.apply_throws = !c.in_backup && i == c.broken;
      s.message = "step " + std::to_string(i) + " refused";
      if (i == c.failing_revert) s.revert_error = "revert refused";
      t.actions.push_back(scripted("a" + std::to_string(i), j, s));
    }
    // The second tweak has a journal of its own, so j holds only the calls of the tweak that
    // breaks.
    std::vector<std::string> j2;
    auto e = f.make({t,
                     {.id = "next",
                      .cat = "c",
                      .name = "Next",
                      .desc = "",
                      .actions = {scripted("n", j2, {.answer = Check::NotApplied})}}});
    auto r = e->apply(test::pick(*e, {"t", "next"}), f.sink);
    // Status checks are taken out before comparing, so the test does not depend on how many the
    // engine makes.
    std::erase(j, "a0.check");
    std::erase(j, "a1.check");
    std::erase(j, "a2.check");
    EXPECT_EQ(j, c.journal) << c.name;
    std::string msg = "step " + std::to_string(c.broken) + " refused";
    using Failed = std::vector<std::pair<std::string, std::string>>;
    // The reported reason is the first failure. An error raised by a revert does not replace it,
    // as the last case shows.
    EXPECT_EQ(r.failed, (Failed{{"t", msg}})) << c.name;
    EXPECT_EQ(r.ok, std::vector<std::string>{"next"}) << c.name;
    EXPECT_EQ(f.lines, (std::vector<std::string>{"FAIL  Three steps: " + msg + " (rolled back)",
                                                 "OK    Next"}))
        << c.name;
    // The failed tweak leaves no item behind, and the tweak after it still runs and is recorded.
    Json s = read_json(path_from_utf8(*r.session_file));
    ASSERT_EQ(s["items"].size(), 1u) << c.name;
    EXPECT_EQ(s["items"][0]["id"], "next") << c.name;
  }
}

// The backend refuses the Nth write or read: the PC ends as it was.
TEST(Apply, BackendFaultRestoresThePc) {
  struct Case {
    std::string kind;
    int n;
  };
  // Three values mean three reads for the status checks, so read number 6 comes when the tweak is
  // already under way. The write cases fail with one or two values already changed.
  for (const auto& c : std::vector<Case>{{"reg_set", 2}, {"reg_set", 3}, {"reg_get", 4 + 2}}) {
    Fixture f;
    auto e = f.make({{.id = "t",
                      .cat = "c",
                      .name = "T",
                      .desc = "",
                      .actions = {set_value(K, "A", 1), set_value(K, "B", 2), set_value(K, "C", 3)},
                      .tier = "safe",
                      .os = "both",
                      .reboot = "reboot"}});
    // The starting state covers three kinds of restore: A is absent and must be removed again,
    // while B and C hold another type, so the type has to come back along with the data.
    f.mem->reg_set(K, "B", std::uint64_t{7}, REG_QWORD_T);
    f.mem->reg_set(K, "C", std::string("text"), REG_SZ_T);
    auto before = f.mem->values;
    // Status checks read each value once before the backups do.
    f.fb->fail_nth(c.kind, c.n, "Access denied writing it");
    auto r = e->apply(test::pick(*e, {"t"}));
    EXPECT_EQ(f.mem->values, before) << c.kind << c.n;
    ASSERT_EQ(r.failed.size(), 1u);
    EXPECT_EQ(r.failed[0].second, "Access denied writing it");
    // The tweak asks for a reboot, but a tweak that was rolled back adds nothing to the restart
    // the run reports.
    EXPECT_EQ(r.reboot, "none");
    EXPECT_FALSE(r.session_file);
    EXPECT_TRUE(undo_files(f.tmp).empty());
  }
}

// A PC whose key exports come out in a form its import would refuse.
class UnreadableExports : public SimBackend {
 public:
  void export_key(const std::string&, const std::filesystem::path& file) override {
    std::ofstream(file, std::ios::binary) << "\x01 no snapshot";
  }
};

// A key whose export would not come back is not deleted: the tweak fails
// with the reason, what it had changed goes back, and no session is written.
TEST(Apply, KeyWhoseExportWouldNotComeBackFailsTheTweak) {
  vantrel::test::TempDir tmp;
  auto owned = std::make_unique<UnreadableExports>();
  SimBackend& sim = *owned;
  const std::string gone = std::string(K) + R"(\Gone)";
  sim.reg_set(gone, "V", std::string("x"), REG_SZ_T);
  const std::string before = test::pc_state(sim);
  // Built by hand because Fixture::make() always uses a MemBackend. The sim reference stays valid
  // after the move, since the engine then owns the same object, but only for as long as e lives.
  Engine e({{.id = "t",
             .cat = "c",
             .name = "T",
             .desc = "",
             .actions = {std::make_shared<Reg>(K, "A", 1), std::make_shared<RegDelKey>(gone)},
             .tier = "safe",
             .os = "both",
             .reboot = "none"}},
           std::move(owned));
  const auto r = e.apply(test::pick(e, {"t"}));
  ASSERT_EQ(r.failed.size(), 1u);
  // rfind with position 0 matches only at the start, so this is a prefix test. The rest of the
  // message, which describes the fault in the snapshot, is left open.
  EXPECT_EQ(r.failed[0].second.rfind(gone + " was not deleted, since undo could not put its "
                                            "export back: The key snapshot ",
                                     0),
            0u)
      << r.failed[0].second;
  EXPECT_TRUE(r.ok.empty());
  EXPECT_EQ(test::pc_state(sim), before);
  EXPECT_FALSE(r.session_file);
}

TEST(Apply, FailureAfterTheItemWasRecordedWithdrawsIt) {
  Fixture f;
  auto e = f.make({
      {.id = "one", .cat = "c", .name = "One", .desc = "", .actions = {set_value(K, "A", 1)}},
      {.id = "two",
       .cat = "c",
       .name = "Two",
       .desc = "",
       .actions = {set_value(K, "B", 2)},
       .tier = "safe",
       .os = "both",
       .reboot = "reboot"},
      {.id = "three", .cat = "c", .name = "Three", .desc = "", .actions = {set_value(K, "C", 3)}},
  });
  std::vector<std::string> seen;
  // The OK line is logged after the tweak has been applied and saved, so raising there hits the
  // moment when an item already exists and must be taken out again. The throw comes before
  // push_back, which is why that OK line is missing from seen.
  Sink sink = [&](const std::string& l) {
    if (l.ends_with("OK    Two")) throw std::runtime_error("console gone");
    seen.push_back(l.substr(10));
  };
  auto r = e->apply(test::pick(*e, {"one", "two", "three"}), sink);
  EXPECT_EQ(r.ok, (std::vector<std::string>{"one", "three"}));
  using Failed = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(r.failed, (Failed{{"two", "console gone"}}));
  EXPECT_EQ(r.reboot, "none");
  // Withdrawing an item also reverts its actions. A file without the item but with the value still
  // set would leave a change that undo does not know of.
  EXPECT_FALSE(f.mem->reg_get(K, "B"));
  EXPECT_EQ(seen, (std::vector<std::string>{"OK    One", "FAIL  Two: console gone (rolled back)",
                                            "OK    Three"}));
  Json s = read_json(path_from_utf8(*r.session_file));
  ASSERT_EQ(s["items"].size(), 2u);
  EXPECT_EQ(s["items"][0]["id"], "one");
  EXPECT_EQ(s["items"][1]["id"], "three");
}

TEST(Apply, OnlyTweakWithdrawnLeavesNoSessionFile) {
  Fixture f;
  auto e = f.make(
      {{.id = "one", .cat = "c", .name = "One", .desc = "", .actions = {set_value(K, "A", 1)}}});
  int fails = 0;
  Sink sink = [&](const std::string& l) {
    if (l.ends_with("OK    One")) throw std::runtime_error("console gone");
    ++fails;
  };
  auto r = e->apply(test::pick(*e, {"one"}), sink);
  // The sink raises on the OK line and counts the others, so the one line counted is the report of
  // the failure.
  EXPECT_EQ(fails, 1);
  EXPECT_TRUE(r.ok.empty());
  EXPECT_FALSE(r.session_file);
  EXPECT_TRUE(undo_files(f.tmp).empty());
  EXPECT_FALSE(f.mem->reg_get(K, "A"));
}

TEST(Apply, SessionSaveThatFailsRollsTheTweakBack) {
  Fixture f;
  std::vector<std::string> j;
  Script block;  // a folder where the temporary file must go
  // Runs after the first action has changed A and before the item is saved. With a folder under
  // the temporary name the file cannot be opened for writing, so the save fails and A must be
  // reverted.
  block.on_apply = [&](Record&) {
    std::filesystem::create_directory(f.tmp.data() / "undo" / "session_20260309_101112.json.tmp");
  };
  auto e = f.make({{.id = "one",
                    .cat = "c",
                    .name = "One",
                    .desc = "",
                    .actions = {set_value(K, "A", 1), scripted("b", j, block)}}});
  auto r = e->apply(test::pick(*e, {"one"}), f.sink);
  ASSERT_EQ(r.failed.size(), 1u);
  EXPECT_TRUE(r.ok.empty());
  EXPECT_FALSE(f.mem->reg_get(K, "A"));
  EXPECT_FALSE(r.session_file);
  EXPECT_FALSE(std::filesystem::exists(f.tmp.data() / "undo" / "session_20260309_101112.json"));
}

TEST(Apply, SessionIdTakesACounterWhileTheNameIsTaken) {
  Fixture f;
  std::vector<std::string> j;
  auto e = f.make({{.id = "t", .cat = "c", .name = "T", .desc = "", .actions = {scripted("a", j)}}},
                  /*sim=*/false);
  auto undo = f.tmp.data() / "undo";
  // With the clock moving one second per read, the first try 101112 is taken, the second try
  // 101113_2 is taken as well, and the third try 101114_3 is free. The counter goes up with each
  // try and the time is read anew.
  test::write_file(undo / "session_20260309_101112.json", "{}");
  test::write_file(undo / "session_20260309_101113_2.json", "{}");
  f.clock.step = 1;  // every read of the clock is a second later
  std::string described;
  // Stands in for the system's restore point call. Event type 100 marks the beginning of a system
  // change and is the call whose description is checked. Copying the UTF-16 text one unit at a
  // time works because the description is plain ASCII.
  e->restore_call = [&](const RPInfo& info, SMStatus&) {
    if (info.dwEventType == 100) {
      std::u16string d(info.szDescription);
      described.assign(d.begin(), d.end());
    }
    return true;
  };
  auto r = e->apply(test::pick(*e, {"t"}), f.sink);
  EXPECT_EQ(described, "Vantrel PC 20260309_101114_3");
  EXPECT_EQ(path_from_utf8(*r.session_file), undo / "session_20260309_101114_3.json");
  EXPECT_EQ(read_json(undo / "session_20260309_101114_3.json")["session"], "20260309_101114_3");
  EXPECT_EQ(f.lines.front(), "Restore point: Restore point created.");
}

// Another run starting in the same second claims names the same exclusive
// way; it must find this run's name taken before the restore point is named.
TEST(Apply, SessionNameIsClaimedBeforeTheRestorePointNamesIt) {
  // Runs once with a tweak that succeeds and once with one that fails, because the claimed file
  // must be kept in the first case and removed in the second.
  for (bool applies : {true, false}) {
    Fixture f;
    auto undo = f.tmp.data() / "undo";
    std::vector<std::string> j;
    Script s;
    s.apply_throws = !applies;
    auto e =
        f.make({{.id = "t", .cat = "c", .name = "T", .desc = "", .actions = {scripted("a", j, s)}}},
               /*sim=*/false);
    const auto planted = undo / "session_20260309_101112.json";
    test::write_file(planted, "{}");
    std::string described;
    bool claimed_first = false;
    e->restore_call = [&](const RPInfo& info, SMStatus&) {
      if (info.dwEventType == 100) {
        std::u16string d(info.szDescription);
        described.assign(d.begin(), d.end());
        // Rebuilds the file name from the restore point's description: the text after "Vantrel PC
        // " is the session id. The name must already exist at this point; otherwise the test takes
        // it, as a second run would.
        auto name =
            undo / ("session_" + described.substr(std::string("Vantrel PC ").size()) + ".json");
        claimed_first = std::filesystem::exists(name);
        if (!claimed_first) test::write_file(name, "the other run");
      }
      return true;
    };
    auto r = e->apply(test::pick(*e, {"t"}), f.sink);
    // The clock stands still here, so the second try differs from the planted name only by its
    // counter.
    EXPECT_EQ(described, "Vantrel PC 20260309_101112_2") << applies;
    EXPECT_TRUE(claimed_first) << applies;
    EXPECT_EQ(test::slurp(planted), "{}");
    if (applies) {
      ASSERT_TRUE(r.session_file);
      EXPECT_EQ(path_from_utf8(*r.session_file), undo / "session_20260309_101112_2.json");
      EXPECT_EQ(read_json(undo / "session_20260309_101112_2.json")["session"], "20260309_101112_2");
      EXPECT_EQ(undo_files(f.tmp).size(), 2u);
    } else {
      // With nothing recorded the claim is removed, and the planted file of the other session is
      // left as it was.
      EXPECT_FALSE(r.session_file);
      EXPECT_EQ(undo_files(f.tmp), std::vector<std::filesystem::path>{planted});
    }
  }
}

// A run that ends on an error before anything is recorded leaves no file,
// whichever step the error comes from.
TEST(Apply, RunEndingOnAnErrorBeforeAnyItemLeavesNoFile) {
  // One way for a run to break. The defaults break nothing, so each case names only what it
  // changes.
  struct Case {
    std::string name;
    bool sim = true;
    std::vector<std::string> sink_raises_on{};  // line endings
    int progress_raises_at = -1;                // index
    bool block_first_save = false;
    bool restore_point_read_fails = false;
  };
  // Each case ends in an exception that leaves apply(), unlike a tweak's own failure, which is
  // reported in the result. In the first, the OK line raises and the tweak is withdrawn, then the
  // FAIL line about it raises too, and that second error ends the run.
  const std::vector<Case> cases = {
      {.name = "withdrawn, then its FAIL line raises",
       .sink_raises_on = {"OK    One", "FAIL  One: console gone (rolled back)"}},
      {.name = "first save fails, then its FAIL line raises",
       .sink_raises_on = {"(rolled back)"},
       .block_first_save = true},
      {.name = "withdrawn, then progress raises",
       .sink_raises_on = {"OK    One"},
       .progress_raises_at = 1},
      {.name = "progress raises before the first tweak", .progress_raises_at = 0},
      {.name = "restore point line raises", .sim = false, .sink_raises_on = {"point created."}},
      {.name = "restore point cannot read its value",
       .sim = false,
       .restore_point_read_fails = true},
  };
  for (const auto& c : cases) {
    Fixture f;
    auto undo = f.tmp.data() / "undo";
    std::vector<std::string> j;
    Script block;
    if (c.block_first_save) {
      block.on_apply = [&](Record&) {
        std::filesystem::create_directory(undo / "session_20260309_101112.json.tmp");
      };
    }
    auto e = f.make(
        {{.id = "one",
          .cat = "c",
          .name = "One",
          .desc = "",
          .actions = {set_value(K, "A", 1), scripted("b", j, block)}},
         {.id = "two", .cat = "c", .name = "Two", .desc = "", .actions = {set_value(K, "B", 2)}}},
        c.sim);
    e->restore_call = [](const RPInfo&, SMStatus&) { return true; };
    // On a real PC the restore point step reads a registry value before any tweak does, so failing
    // the first read breaks that step.
    if (c.restore_point_read_fails) f.fb->fail_nth("reg_get", 1, "cannot read");
    Sink sink = [&](const std::string& l) {
      for (const auto& end : c.sink_raises_on) {
        if (l.ends_with(end)) throw std::runtime_error("console gone");
      }
    };
    Progress progress = [&](std::size_t i, std::size_t, const std::string&) {
      if (static_cast<int>(i) == c.progress_raises_at) throw std::runtime_error("window gone");
    };
    EXPECT_ANY_THROW(e->apply(test::pick(*e, {"one", "two"}), sink, true, progress)) << c.name;
    // Only .json files are looked for, because the case that blocks the save leaves its own
    // .json.tmp folder in place.
    for (const auto& file : undo_files(f.tmp)) {
      EXPECT_FALSE(file.extension() == ".json") << c.name << ": " << file;
    }
    EXPECT_FALSE(f.mem->reg_get(K, "A")) << c.name;
    // The invalidate comes at the end of a run, so a run that ends in an exception does not reach
    // it.
    EXPECT_EQ(f.fb->count("invalidate"), 0) << c.name;
  }
}

// Two tweaks recorded, then an error outside the third tweak's own step (or,
// all three recorded, from the final progress call): the error ends the run
// with no final save and no invalidate, and the file stays as last written.
TEST(Apply, ErrorOutsideATweakKeepsTheFileAsLastWritten) {
  enum Where { kProgress, kSkipLine, kFailLine, kDone };
  for (Where where : {kProgress, kSkipLine, kFailLine, kDone}) {
    Fixture f;
    std::vector<std::string> j;
    Script third;
    // Steers the third tweak towards the line that is to raise: already applied gives the skip
    // line, a failing apply gives the FAIL line. In the other two cases it is an ordinary tweak
    // that can succeed.
    third.answer = where == kSkipLine ? Check::Applied : Check::NotApplied;
    third.apply_throws = where == kFailLine;
    auto e = f.make({
        {.id = "one", .cat = "c", .name = "One", .desc = "", .actions = {set_value(K, "A", 1)}},
        {.id = "two", .cat = "c", .name = "Two", .desc = "", .actions = {set_value(K, "B", 2)}},
        {.id = "three",
         .cat = "c",
         .name = "Three",
         .desc = "",
         .actions = {scripted("x", j, third)}},
    });
    // Stamps the file before raising: a later save would drop the stamp.
    auto stamp_and_raise = [&] {
      auto files = undo_files(f.tmp);
      ASSERT_EQ(files.size(), 1u);
      Json s = read_json(files[0]);
      s["stamp"] = true;
      test::write_file(files[0], s.dump());
      throw std::runtime_error("gone");
    };
    std::vector<std::string> labels;
    Sink sink = [&](const std::string& l) {
      if ((where == kSkipLine && l.ends_with("skip  Three (already applied)")) ||
          (where == kFailLine && l.ends_with("(rolled back)"))) {
        stamp_and_raise();
      }
    };
    Progress progress = [&](std::size_t, std::size_t, const std::string& label) {
      labels.push_back(label);
      if ((where == kProgress && label == "Three") || (where == kDone && label == "done")) {
        stamp_and_raise();
      }
    };
    EXPECT_THROW(e->apply(test::pick(*e, {"one", "two", "three"}), sink, true, progress),
                 std::runtime_error)
        << where;
    auto files = undo_files(f.tmp);
    ASSERT_EQ(files.size(), 1u) << where;
    Json s = read_json(files[0]);
    EXPECT_TRUE(s.contains("stamp")) << where;
    // Only the "done" call comes after the third tweak was recorded, so that case has three items
    // and the others two.
    ASSERT_EQ(s["items"].size(), where == kDone ? 3u : 2u) << where;
    EXPECT_EQ(s["items"][1]["id"], "two") << where;
    EXPECT_EQ(std::count(labels.begin(), labels.end(), "done"), where == kDone ? 1 : 0) << where;
    EXPECT_EQ(f.fb->count("invalidate"), 0) << where;
    EXPECT_TRUE(f.mem->reg_get(K, "B")) << where;  // stays applied
  }
}

// Right after a withdrawal the file holds the items left; with none left it
// is back to the claim without items, and a later success still takes the
// same name.
TEST(Apply, WithdrawalShowsOnDiskAtOnce) {
  for (bool first_applies : {true, false}) {
    Fixture f;
    std::optional<std::string> seen;
    Script peek;
    // Reads the file while the third tweak applies, which is after the second was withdrawn and
    // before anything else is saved. What it sees is the result of the withdrawal itself.
    peek.on_apply = [&](Record&) {
      auto files = undo_files(f.tmp);
      if (files.size() == 1) seen = test::slurp(files[0]);
    };
    std::vector<std::string> j;
    auto e = f.make({
        {.id = "one", .cat = "c", .name = "One", .desc = "", .actions = {set_value(K, "A", 1)}},
        {.id = "two", .cat = "c", .name = "Two", .desc = "", .actions = {set_value(K, "B", 2)}},
        {.id = "three",
         .cat = "c",
         .name = "Three",
         .desc = "",
         .actions = {scripted("p", j, peek)}},
    });
    Sink sink = [&](const std::string& l) {
      if (l.ends_with("OK    Two")) throw std::runtime_error("console gone");
    };
    std::vector<std::string> ids = {"two", "three"};
    // Without "one" the withdrawn tweak was the only item, so the file must be back to an empty
    // item list yet still exist under its name.
    if (first_applies) ids.insert(ids.begin(), "one");
    auto r = e->apply(test::pick(*e, ids), sink);
    ASSERT_TRUE(seen) << first_applies;
    if (first_applies) {
      Json s = Json::parse(*seen);
      ASSERT_EQ(s["items"].size(), 1u);
      EXPECT_EQ(s["items"][0]["id"], "one");
    } else {
      Json s = Json::parse(*seen);
      EXPECT_EQ(s["session"], "20260309_101112");
      EXPECT_EQ(s["items"], Json::array());
    }
    ASSERT_TRUE(r.session_file);
    EXPECT_EQ(path_from_utf8(*r.session_file),
              f.tmp.data() / "undo" / "session_20260309_101112.json");
    Json s = read_json(path_from_utf8(*r.session_file));
    EXPECT_EQ(s["items"].size(), first_applies ? 2u : 1u);
    EXPECT_EQ(s["items"].back()["id"], "three");
  }
}

// A process that dies between the claim and its first item leaves a session
// that reads as one with nothing to undo, never a file that reads as broken.
TEST(Apply, ClaimIsAnItemlessSessionFromTheStart) {
  Fixture f;
  std::optional<std::string> claim;
  auto e = f.make(
      {{.id = "one", .cat = "c", .name = "One", .desc = "", .actions = {set_value(K, "A", 1)}}});
  // Progress call 0 comes before the first tweak, so the file read here is the bare claim.
  Progress progress = [&](std::size_t i, std::size_t, const std::string&) {
    auto files = undo_files(f.tmp);
    if (i == 0 && files.size() == 1) claim = test::slurp(files[0]);
  };
  e->apply(test::pick(*e, {"one"}), f.sink, true, progress);
  ASSERT_TRUE(claim);
  Json s = Json::parse(*claim);
  EXPECT_EQ(s["session"], "20260309_101112");
  EXPECT_EQ(s["items"], Json::array());
  const auto path = f.tmp.data() / "undo" / "session_20260309_101112.json";
  // Puts the claim back over the finished file, as if the process had died right after claiming.
  // Undo must then find nothing to do, answer 0 and leave A as it is.
  test::write_file(path, *claim);
  EXPECT_EQ(e->undo_session(path, {}, f.sink), 0);
  EXPECT_TRUE(f.mem->reg_get(K, "A"));

  // A claim that was never written, from an older run, is just as empty.
  test::write_file(path, "");
  EXPECT_EQ(e->undo_session(path, {}, f.sink), 0);
  EXPECT_TRUE(f.mem->reg_get(K, "A"));
}

// Points the program's data folder base at a plain file, so the data folder
// cannot be had, as on a PC where no elevated run has made it yet.
class NoDataFolder {
 public:
  explicit NoDataFolder(const std::filesystem::path& file) {
    test::write_file(file, "x");
#ifdef _WIN32
    set(file.string());
#else
    setenv("TMPDIR", file.c_str(), 1);
#endif
  }
  ~NoDataFolder() {
#ifdef _WIN32
    set(old_);
#endif
  }  // TempDir puts TMPDIR back off Windows

 private:
#ifdef _WIN32
  // Sets the name in the C runtime's copy, which getenv reads, and in the process environment,
  // which the Windows calls read.
  void set(const std::string& v) {
    _putenv_s("ProgramData", v.c_str());
    SetEnvironmentVariableA("ProgramData", v.c_str());
  }
  // A default member initialiser runs before the constructor's body, so the old value is saved
  // before it is overwritten.
  std::string old_ = std::getenv("ProgramData") ? std::getenv("ProgramData") : "";
#endif
};

TEST(Engine, WithoutTheDataFolderReadsWorkAndWritesRefuse) {
  Fixture f;
  NoDataFolder none(f.tmp.path() / "blocked");
  // Checks the premise first: if the data folder could still be found, the refusals below would
  // prove nothing.
  ASSERT_ANY_THROW(data_dir(false));
  // The real PC's: the simulated one's in the user's temporary folder needs
  // no elevated run to exist.
  auto e = f.make(
      {{.id = "one", .cat = "c", .name = "One", .desc = "", .actions = {set_value(K, "A", 1)}}},
      /*sim=*/false);
  // With no folder there is no log file, but a message still reaches the sink.
  EXPECT_TRUE(e->log_file.empty());
  std::vector<std::string> seen;
  e->log("hello", [&](const std::string& l) { seen.push_back(l); });
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(e->status(*e->by_id.at("one")), STATUS_NOT_APPLIED);
  EXPECT_EQ(e->preview(test::pick(*e, {"one"})).size(), 2u);
  EXPECT_TRUE(e->sessions().empty());

  // Accepts a BackendError with a message and nothing else. A call that returns is recorded as a
  // failure, and any other exception escapes and fails the test.
  auto refuses = [&](const std::function<void()>& call) {
    try {
      call();
      ADD_FAILURE() << "not refused";
    } catch (const BackendError& err) {
      EXPECT_FALSE(std::string(err.what()).empty());
    }
  };
  refuses([&] { e->apply(test::pick(*e, {"one"}), f.sink); });
  refuses([&] { e->undo_tweaks({"one"}, f.sink); });
  refuses([&] { e->undo_session(f.tmp.path() / "session_x.json", {}, f.sink); });
  // Refusing means refusing up front: the tweak must not be applied when no undo record can be
  // written for it.
  EXPECT_FALSE(f.mem->reg_get(K, "A"));
  EXPECT_EQ(f.fb->count("invalidate"), 0);
}

#ifdef _WIN32
// The names as the system holds them, in UTF-16: the C runtime's copy of the
// environment would have them in the ANSI code page, or stale.
TEST(Apply, UserAndMachineNamesOutsideTheAnsiCodePage) {
  struct Saved {
    const wchar_t* name;
    std::wstring value;
    bool set = false;
  } saved[] = {{L"USERNAME", L"", false}, {L"COMPUTERNAME", L"", false}};
  // The call returns 0 for a missing variable and the needed size when the buffer is too small, so
  // only a result between 1 and 511 is a complete value.
  for (auto& v : saved) {
    wchar_t buf[512];
    DWORD n = GetEnvironmentVariableW(v.name, buf, 512);
    v.set = n > 0 && n < 512;
    if (v.set) v.value.assign(buf, n);
  }
  SetEnvironmentVariableW(L"USERNAME", L"\u0141ukasz \u7528\u6237");
  SetEnvironmentVariableW(L"COMPUTERNAME", L"PC-\u03A9");
  Fixture f;
  auto e = f.make(
      {{.id = "one", .cat = "c", .name = "One", .desc = "", .actions = {set_value(K, "A", 1)}}});
  auto r = e->apply(test::pick(*e, {"one"}), f.sink);
  // Restores the names before the first assertion that can end the test, so a failure does not
  // leave them changed for later tests. A null value deletes a variable that was not set before.
  for (const auto& v : saved) SetEnvironmentVariableW(v.name, v.set ? v.value.c_str() : nullptr);
  ASSERT_TRUE(r.session_file);
  Json s = read_json(path_from_utf8(*r.session_file));
  // The file holds UTF-8 whatever the system's code page is: U+0141 becomes C5 81, and U+03A9 in
  // the machine name becomes CE A9.
  EXPECT_EQ(s["user"], "\xC5\x81ukasz \xE7\x94\xA8\xE6\x88\xB7");
  EXPECT_EQ(s["machine"], "PC-\xCE\xA9");
}
#endif

#ifndef _WIN32
// Off Windows the environment holds bytes: names that are no UTF-8 must not
// make the session file unwritable.
TEST(Apply, UserAndMachineNamesThatAreNoUtf8) {
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  } saved[] = {{"USERNAME", std::nullopt}, {"COMPUTERNAME", std::nullopt}};
  // The text is copied into a string at once, because the pointer from getenv may no longer be
  // valid after setenv. An empty optional means the variable was not set and has to be removed
  // again.
  for (auto& v : saved) {
    if (const char* p = std::getenv(v.name)) v.value = p;
  }
  setenv("USERNAME", "J\xFCrgen", 1);
  setenv("COMPUTERNAME", "PC-\xC3\xA9\xFF", 1);
  Fixture f;
  auto e = f.make(
      {{.id = "one", .cat = "c", .name = "One", .desc = "", .actions = {set_value(K, "A", 1)}}});
  auto r = e->apply(test::pick(*e, {"one"}), f.sink);
  for (const auto& v : saved) {
    if (v.value) {
      setenv(v.name, v.value->c_str(), 1);
    } else {
      unsetenv(v.name);
    }
  }
  EXPECT_EQ(r.ok, std::vector<std::string>{"one"});
  ASSERT_TRUE(r.session_file);
  Json s = read_json(path_from_utf8(*r.session_file));
  // A byte that cannot be decoded becomes U+FFFD, which is EF BF BD in UTF-8. Valid sequences
  // stay, so in the machine name C3 A9 is kept and only the FF after it is replaced.
  EXPECT_EQ(s["user"], "J\xEF\xBF\xBDrgen");
  EXPECT_EQ(s["machine"], "PC-\xC3\xA9\xEF\xBF\xBD");
}
#endif

TEST(Apply, RestorePointLinesOnARealPc) {
  struct Case {
    std::string name;
    bool restore_point = true;
    bool refuse = false;
    bool value_existed = false;
    bool put_back_fails = false;
    std::vector<std::string> lines;
  };
  const std::string PUT_BACK =
      "WARNING restore point: could not put back SystemRestorePointCreationFrequency: "
      "Access denied";
  // In each case the tweak itself succeeds: trouble with the restore point is logged as a warning
  // and does not stop the run. Failing to put the frequency value back adds a second line after
  // the success line, since the restore point was made.
  const std::vector<Case> cases = {
      {.name = "created", .lines = {"Restore point: Restore point created.", "OK    One"}},
      {.name = "refused",
       .refuse = true,
       .lines = {"WARNING restore point: Windows refused the restore point (code 5).",
                 "OK    One"}},
      {.name = "put back fails, value was absent",
       .put_back_fails = true,
       .lines = {"Restore point: Restore point created.", PUT_BACK, "OK    One"}},
      {.name = "put back fails, value was there",
       .value_existed = true,
       .put_back_fails = true,
       .lines = {"Restore point: Restore point created.", PUT_BACK, "OK    One"}},
      {.name = "not asked for", .restore_point = false, .lines = {"OK    One"}},
  };
  for (const auto& c : cases) {
    Fixture f;
    auto e = f.make(
        {{.id = "one", .cat = "c", .name = "One", .desc = "", .actions = {set_value(K, "A", 1)}}},
        /*sim=*/false);
    ASSERT_FALSE(f.fb->sim());
    if (c.value_existed) {
      f.mem->reg_set(SR_FREQ_KEY, SR_FREQ_VALUE, std::uint64_t{1440}, REG_DWORD_T);
    }
    if (c.put_back_fails) {
      // Held at 0 is the first write; putting back is the second, or a removal.
      if (c.value_existed) {
        // Seeding went through mem, around the wrapper, so it does not count and the engine's own
        // first write is number 1.
        f.fb->fail_nth("reg_set", 2, "Access denied");
      } else {
        f.fb->fail_nth("reg_del_value", 1, "Access denied");
      }
    }
    int calls = 0;
    // The status is 5 in every case, but the code reaches a message only when the call also
    // returns false.
    e->restore_call = [&](const RPInfo&, SMStatus& st) {
      ++calls;
      st.nStatus = 5;
      return !c.refuse;
    };
    auto r = e->apply(test::pick(*e, {"one"}), f.sink, c.restore_point);
    EXPECT_EQ(f.lines, c.lines) << c.name;
    EXPECT_EQ(r.ok, std::vector<std::string>{"one"}) << c.name;
    EXPECT_TRUE(f.mem->reg_get(K, "A")) << c.name;
    // A restore point takes two calls, one to begin and one to end the change. When the first is
    // refused there is nothing to end, so the count stays at 1.
    EXPECT_EQ(calls, !c.restore_point ? 0 : c.refuse ? 1 : 2) << c.name;
    if (!c.restore_point) {
      EXPECT_EQ(f.fb->count("reg_set"), 1);  // the tweak's own write only
      EXPECT_FALSE(f.mem->reg_get(SR_FREQ_KEY, SR_FREQ_VALUE));
    }
  }
}

TEST(Apply, EmptyListAndAllSkipped) {
  {
    Fixture f;
    auto e = f.make({}, /*sim=*/false);
    int rp_calls = 0;
    // The comma expression counts the call and then returns true, so Windows appears to accept it.
    e->restore_call = [&](const RPInfo&, SMStatus&) { return ++rp_calls, true; };
    std::vector<std::tuple<std::size_t, std::size_t, std::string>> steps;
    auto r = e->apply({}, f.sink, true, [&](std::size_t i, std::size_t n, const std::string& l) {
      steps.emplace_back(i, n, l);
    });
    EXPECT_EQ(steps.size(), 1u);
    // An empty list still ends with the closing progress call, with index and total both 0, and
    // still invalidates.
    EXPECT_EQ(steps[0], std::make_tuple(std::size_t{0}, std::size_t{0}, std::string("done")));
    EXPECT_FALSE(r.session_file);
    EXPECT_EQ(f.fb->count("invalidate"), 1);
    EXPECT_EQ(rp_calls, 2);  // begin and end of the change
    EXPECT_TRUE(undo_files(f.tmp).empty());
  }
  {
    Fixture f;
    std::vector<std::string> j;
    auto e = f.make({
        {.id = "a",
         .cat = "c",
         .name = "A",
         .desc = "",
         .actions = {scripted("a", j, {.answer = Check::Applied})},
         .tier = "safe",
         .os = "both",
         .reboot = "reboot"},
        {.id = "b",
         .cat = "c",
         .name = "B",
         .desc = "",
         .actions = {scripted("b", j, {.answer = Check::Applied})}},
    });
    auto r = e->apply(test::pick(*e, {"a", "b"}), f.sink, /*restore_point=*/false);
    EXPECT_EQ(r.skipped, (std::vector<std::string>{"a", "b"}));
    // Tweaks found already applied do not count towards the restart, although the first one asks
    // for a reboot.
    EXPECT_EQ(r.reboot, "none");
    EXPECT_FALSE(r.session_file);
    EXPECT_EQ(f.lines,
              (std::vector<std::string>{"skip  A (already applied)", "skip  B (already applied)"}));
    EXPECT_TRUE(undo_files(f.tmp).empty());
  }
}

TEST(Apply, OneTimeJobIsNeverSkippedAndItsResultJoinsTheOkLine) {
  Fixture f;
  std::vector<std::string> j;
  Script with, without;
  // Both jobs would answer that they are already applied. An ordinary tweak would then be skipped,
  // so seeing them run proves that the answer is not used for one-time jobs.
  with.answer = without.answer = Check::Applied;
  // A "result" field in the backup record is added to the OK line after a dash, and it is saved in
  // the session as well. Without the field the line is just the name.
  with.on_apply = [](Record& bk) { bk["result"] = "freed 3 MB"; };
  auto e = f.make({
      {.id = "job",
       .cat = "m",
       .name = "Job",
       .desc = "",
       .actions = {scripted("x", j, with)},
       .oneshot = true},
      {.id = "quiet",
       .cat = "m",
       .name = "Quiet",
       .desc = "",
       .actions = {scripted("y", j, without)},
       .oneshot = true},
  });
  auto r = e->apply(test::pick(*e, {"job", "quiet"}), f.sink);
  EXPECT_EQ(r.ok, (std::vector<std::string>{"job", "quiet"}));
  EXPECT_EQ(f.lines, (std::vector<std::string>{"OK    Job - freed 3 MB", "OK    Quiet"}));
  EXPECT_EQ(std::count(j.begin(), j.end(), "x.check"), 0);
  Json s = read_json(path_from_utf8(*r.session_file));
  EXPECT_EQ(s["items"][0]["backups"][0]["result"], "freed 3 MB");
  EXPECT_FALSE(s["items"][1]["backups"][0].contains("result"));
}

TEST(Sessions, NewestFirstLeavingOutBadAndForeignFiles) {
  vantrel::test::TempDir tmp;
  Engine e({}, std::make_unique<test::MemBackend>());
  auto undo = tmp.data() / "undo";
  // The last two names must be left out, one for its extension and one for its missing prefix. The
  // prefix and extension are matched without regard to case, so the upper-case name counts.
  for (const char* name :
       {"session_20260101_000000.json", "session_20260102_000000.json",
        "session_20260102_000000_9.json", "session_20260102_000000_10.json",
        "SESSION_20260103_000000.JSON", "session_20260104_000000.json.tmp", "notes.json"}) {
    // Each file stores its own name as its session id, so the listing can be compared with the
    // names directly.
    test::write_file(undo / name, Json{{"session", name}}.dump());
  }
  // Three ways for a well-named file to be unusable: text that is not JSON, JSON that is not an
  // object, and a byte that is not valid UTF-8. Each is left out without disturbing the rest.
  test::write_file(undo / "session_bad.json", "{not json");
  test::write_file(undo / "session_list.json", "[1, 2]");
  test::write_file(undo / "session_latin1.json", "{\"name\": \"caf\xe9\"}");
  std::vector<std::string> got;
  for (const Json& s : e.sessions()) {
    got.push_back(s["session"]);
    EXPECT_EQ(path_from_utf8(s["_file"].get<std::string>()),
              undo / s["session"].get<std::string>());
  }
  // The order follows the names as text, letter case aside, with the last first. Within one second
  // _9 therefore stands ahead of _10, and both ahead of the name with no counter.
  EXPECT_EQ(got, (std::vector<std::string>{
                     "SESSION_20260103_000000.JSON", "session_20260102_000000_9.json",
                     "session_20260102_000000_10.json", "session_20260102_000000.json",
                     "session_20260101_000000.json"}));
}

// A listing walks the folder one file at a time and keeps no document of it:
// each file is read when its turn comes, and one whose document would grow
// far too large in memory (16 MiB of empty lists are millions of values) is
// left out like any unreadable file.
TEST(Sessions, ListingsReadOneFileAtATimeAndKeepNoDocument) {
  vantrel::test::TempDir tmp;
  Engine e({}, std::make_unique<test::MemBackend>());
  auto undo = tmp.data() / "undo";
  for (const char* id : {"1", "2", "3"}) {
    Json s = {{"session", id},
              {"items", Json::array({{{"id", "a"},
                                      {"name", "A"},
                                      {"reverted", false},
                                      {"backups", Json::array({{{"path", "x"}}})}}})}};
    test::write_file(undo / ("session_2026010" + std::string(id) + "_000000.json"), s.dump());
  }
  std::string huge = R"({"session": "huge", "items": [)";
  while (huge.size() + 5 < JSON_MAX_BYTES) huge += "[],";
  huge += "[]]}";
  // The file is within the byte limit, so it is not turned away for its length but for the size
  // its document would have in memory.
  ASSERT_LE(huge.size(), JSON_MAX_BYTES);
  test::write_file(undo / "session_20260109_000000.json", huge);

  std::vector<std::string> ids;
  for (const SessionFile& s : e.read_sessions()) {
    ids.push_back(s.id().value_or("?"));
    EXPECT_EQ(s.items().size(), 1u);
    // A listed session keeps its id and items, but the parsed document is gone, which keeps a long
    // listing small.
    EXPECT_TRUE(s.record().is_null());
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"3", "2", "1"}));
  // A listing passes over the unreadable file, but asking for the newest session must not quietly
  // answer with an older one. The huge file has the latest name, so the call throws.
  EXPECT_THROW(e.newest_session(), UnreadableNewestSession);

  // A file gone by the time its turn comes is not seen, and the walk stops
  // when told.
  ids.clear();
  // The callback removes session 2 while session 3 is being visited. Its name was due next, but
  // the file is opened only at its turn, so the walk goes straight on to session 1.
  e.each_session([&](SessionFile& s) {
    ids.push_back(s.id().value_or("?"));
    std::filesystem::remove(undo / "session_20260102_000000.json");
    return true;
  });
  EXPECT_EQ(ids, (std::vector<std::string>{"3", "1"}));
  ids.clear();
  e.each_session([&](SessionFile& s) {
    ids.push_back(s.id().value_or("?"));
    // Returning false ends the walk, so only the first session is seen.
    return false;
  });
  EXPECT_EQ(ids, std::vector<std::string>{"3"});
}

}  // namespace
}  // namespace vantrel
