/*
 * Runs the command line in process against a simulated PC, a clock that stands still and a table
 * of six tweaks, then compares exit codes and printed lines. The fixture's run() sends each
 * argument list through run_cli, checks the header line itself and hands back the rest. The
 * simulated registry is built anew for a run, seeded from preset_values, so a value written by one
 * run is gone in the next. What does carry over within a test is the session files in the
 * temporary data folder, the journal and the clock; the undo tests are built on those files.
 */
#include "entry/cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "engine/test_support.h"
#include "entry/cli_options.h"
#include "entry/program.h"
#include "sysaccess/sim_backend.h"
#include "sysaccess/text_util.h"
#include "testing/temp_dir.h"

namespace vantrel {
namespace {

using test::FakeClock;
using test::set_value;

// The registry tweaks in the table share this key and differ only in value name. run() seeds under
// it too, so the preset {"A", 1} makes tweak a count as already applied.
const std::string KEY = R"(HKCU\Software\VantrelCliTest)";
// Compared in full on every run that returns, so a new program version or another simulated
// Windows build means changing this text as well.
const std::string HEAD = "Brindlecor Vantrel PC 1.1.4 - Windows 11 Professional 24H2 (build 26100)";

// A small list that shows every rule: two safe privacy tweaks (one
// recommended, one needing an Explorer restart), an expert one, a one-way
// one, one for Windows 10 only (the simulated PC runs 11) and one that fails.
class CliRun : public ::testing::Test {
 protected:
  // Gives the session id 20261129_221500 and the log prefix 22:15:00 that the expected lines below
  // spell out.
  CliRun() : clock(2026, 11, 29, 22, 15, 0) {
    std::vector<std::string> ignore;
    // Order matters: --list and --cat print in table order. An entry that names no tier is listed
    // as "safe".
    tweaks = {
        {.id = "a", .cat = "privacy", .name = "Alpha on {product}", .desc = "",
         .actions = {set_value(KEY, "A", 1)}, .rec = true},
        {.id = "b", .cat = "privacy", .name = "Beta", .desc = "",
         .actions = {set_value(KEY, "B", 1)}, .tier = "moderate", .reboot = "explorer"},
        {.id = "x", .cat = "gaming", .name = "Expert", .desc = "",
         .actions = {set_value(KEY, "X", 1)}, .tier = "expert"},
        {.id = "w", .cat = "apps", .name = "One way", .desc = "",
         .actions = {test::scripted("w", journal, {.one_way = true})}},
        {.id = "ten", .cat = "privacy", .name = "Ten only", .desc = "",
         .actions = {set_value(KEY, "T", 1)}, .os = "10"},
        {.id = "bad", .cat = "gaming", .name = "Breaks", .desc = "",
         .actions = {test::scripted("bad", journal, {.apply_throws = true})}},
    };
  }

  struct Result {
    int code = -1;
    std::vector<std::string> lines;  // standard output without the header
    std::string err;
  };

  // An exception from run_cli leaves through here before the header is checked, which the bad
  // profile tests count on. Leaving `admin` out is not the same as passing false: only false asks
  // for a run without administrator rights.
  Result run(const std::vector<std::string>& args, std::optional<bool> admin = std::nullopt) {
    std::ostringstream out, err;
    CliSetup setup;
    setup.tweaks = &tweaks;
    // Fails the test if run_cli ever asks for a backend that is not simulated. A new SimBackend is
    // made at each call, so no registry state is shared between runs.
    setup.backend = [this](bool simulate) -> std::unique_ptr<Backend> {
      EXPECT_TRUE(simulate);
      auto sim = std::make_unique<SimBackend>();
      for (const auto& [name, value] : preset_values) sim->reg_set(KEY, name, value, REG_DWORD_T);
      return sim;
    };
    setup.out = &out;
    setup.err = &err;
    setup.clock = clock.fn();
    setup.admin = admin;
    Result r;
    r.code = run_cli(args, true, setup);
    // The first line is taken off as the header. Blank lines in the middle stay as empty strings,
    // but the final line break adds none, so lines.back() is the last line really printed.
    std::istringstream in(out.str());
    std::string line;
    std::getline(in, line);
    // An empty optional compares unequal to false, so the default run expects the plain header and
    // only an explicit false expects the [NOT ADMIN] mark.
    EXPECT_EQ(line, admin == false ? HEAD + "  [NOT ADMIN]" : HEAD);
    while (std::getline(in, line)) r.lines.push_back(line);
    r.err = err.str();
    return r;
  }

  test::TempDir tmp;
  FakeClock clock;
  std::vector<std::string> journal;
  std::vector<Tweak> tweaks;
  // Read when the backend is built, so set it before run(); it stays in force for the later runs
  // of the same test.
  std::vector<std::pair<std::string, std::uint64_t>> preset_values;
};

// Five of the six tweaks are listed, since "ten" is for Windows 10 only. Listings keep {product}
// as written, while the preview fills it in.
TEST_F(CliRun, ListingAndStatusListingPadTheirColumns) {
  preset_values = {{"A", 1}};
  auto list = run({"--list"});
  EXPECT_EQ(list.code, 0);
  EXPECT_EQ(list.lines, (std::vector<std::string>{
                            "  a                                safe      Privacy & Telemetry          Alpha on {product}",
                            "  b                                moderate  Privacy & Telemetry          Beta",
                            "  x                                expert    Gaming & Graphics            Expert",
                            "  w                                safe      Remove Built-in Apps         One way",
                            "  bad                              safe      Gaming & Graphics            Breaks",
                            "5 tweaks",
                        }));
  // Only A is preset, so a reads "Applied" and b "Not applied". The state column is padded to the
  // longer of the two words.
  auto status = run({"--status", "--cat", "privacy"});
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(status.lines, (std::vector<std::string>{
                              "  Applied     a                                safe      Privacy & Telemetry          Alpha on {product}",
                              "  Not applied b                                moderate  Privacy & Telemetry          Beta",
                              "2 tweaks",
                          }));
  // A category that matches nothing is an empty listing here, whereas the same category in a
  // selection ends with exit code 2.
  auto none = run({"--list", "--cat", "nowhere"});
  EXPECT_EQ(none.lines, std::vector<std::string>{"0 tweaks"});
}

// Ids are trimmed, blanks dropped and repeats removed, first place kept: " b , ,a,b" selects b,
// then a. Unknown ids are reported with their repeats, "zz, zz", but "ten" is known and merely
// does not fit this Windows, so it ends as nothing selected. --ids adds to a preset yet replaces
// --cat: "--cat privacy --ids x" previews Expert alone.
TEST_F(CliRun, SelectionTable) {
  const std::string nothing =
      "Nothing selected. Use --preset, --profile, --ids or --cat. --list shows ids.";
  struct Case {
    std::vector<std::string> args;
    std::optional<bool> admin;
    int code;
    // Filled for the refusals with codes 3 and 4 too, because the preview is printed before those
    // checks. The expert check comes ahead of the one-way check: "w,x" with --apply is first
    // refused for x, and for w only once --allow-expert is given.
    std::vector<std::string> heads;  // preview head lines, in order
    std::string last;                // the last line
  } cases[] = {
      {{"--ids", " b , ,a,b"}, {}, 0, {"[WILL APPLY] Beta", "[WILL APPLY] Alpha on Windows 11"},
       "DRY RUN - nothing changed. 2 tweaks. Add --apply to make the changes."},
      {{"--ids", "zz,a,zz"}, {}, 2, {}, "Unknown ids: zz, zz"},
      {{"--ids", "ten"}, {}, 2, {}, nothing},
      {{"--cat", "nowhere"}, {}, 2, {}, nothing},
      {{"--ids", ""}, {}, 2, {}, nothing},
      {{"--cat", "privacy"}, {}, 0, {"[WILL APPLY] Alpha on Windows 11", "[WILL APPLY] Beta"},
       "DRY RUN - nothing changed. 2 tweaks. Add --apply to make the changes."},
      {{"--cat", "privacy", "--ids", "x"}, {}, 0, {"[WILL APPLY] Expert"},
       "DRY RUN - nothing changed. 1 tweaks. Add --apply to make the changes."},
      {{"--preset", "recommended", "--ids", "x,a"}, {}, 0,
       {"[WILL APPLY] Alpha on Windows 11", "[WILL APPLY] Expert"},
       "DRY RUN - nothing changed. 2 tweaks. Add --apply to make the changes."},
      {{"--ids", "x,w"}, false, 0, {"[WILL APPLY] Expert", "[WILL APPLY] One way"},
       "DRY RUN - nothing changed. 2 tweaks. Add --apply to make the changes."},
      {{"--ids", "w,x", "--apply"}, {}, 3, {"[WILL APPLY] One way", "[WILL APPLY] Expert"},
       "Expert tweaks selected (x). Add --allow-expert."},
      {{"--ids", "w,x", "--apply", "--allow-expert"}, {}, 3,
       {"[WILL APPLY] One way", "[WILL APPLY] Expert"},
       "One-way items selected (w). Add --allow-oneway."},
      {{"--ids", "a", "--apply"}, false, 4, {"[WILL APPLY] Alpha on Windows 11"},
       "Run as Administrator."},
      {{"--ids", "a", "--apply", "--list"}, {}, 0, {}, "5 tweaks"},
  };
  for (const auto& c : cases) {
    std::string shown;
    // The brackets make blanks and empty arguments visible in a failure message, as in [--ids] [].
    for (const auto& a : c.args) shown += "[" + a + "] ";
    auto r = run(c.args, c.admin);
    EXPECT_EQ(r.code, c.code) << shown;
    std::vector<std::string> heads;
    for (const auto& l : r.lines) {
      // Cuts the bracketed detail off a preview heading. Without "  (" in the line, find gives
      // npos and the whole line is kept.
      if (l.starts_with("[")) heads.push_back(l.substr(0, l.find("  (")));
    }
    EXPECT_EQ(heads, c.heads) << shown;
    // Must be an ASSERT, since back() on an empty vector is undefined.
    ASSERT_FALSE(r.lines.empty()) << shown;
    EXPECT_EQ(r.lines.back(), c.last) << shown;
    // The journal grows over all rows and is tested for emptiness first, so that back() is valid.
    // The one-way action must not have run in a preview or a refused apply.
    EXPECT_TRUE(journal.empty() || journal.back() != "w.apply") << shown;
  }
}

TEST_F(CliRun, ApplyReportsCountsTheUndoLogAndTheRestartNeed) {
  auto r = run({"--ids", "a,b", "--apply", "--no-restore-point"});
  EXPECT_EQ(r.code, 0);
  const std::vector<std::string> tail(r.lines.end() - 6, r.lines.end());
  // The file name follows from the clock: 2026-11-29 22:15:00 becomes session_20261129_221500.
  const std::string file = (tmp.data() / "undo" / "session_20261129_221500.json").string();
  EXPECT_EQ(tail, (std::vector<std::string>{
                      "22:15:00  OK    Alpha on {product}",
                      "22:15:00  OK    Beta",
                      "",
                      "Done: 2 applied, 0 already set, 0 failed.",
                      "Undo log: " + file,
                      "Some changes need: explorer",
                  }));

  // The first run's registry is gone, so A has to be seeded for a to count as already set. With
  // nothing applied there is no undo log to name, hence "None".
  preset_values = {{"A", 1}};
  auto again = run({"--ids", "a", "--apply"});
  EXPECT_EQ(again.code, 0);
  const std::vector<std::string> tail2(again.lines.end() - 3, again.lines.end());
  EXPECT_EQ(tail2, (std::vector<std::string>{
                       "", "Done: 0 applied, 1 already set, 0 failed.", "Undo log: None"}));

  // A is still preset. The throwing tweak comes first and a is counted after it, so one failure
  // does not stop the run; it only turns the exit code to 1.
  auto failing = run({"--ids", "bad,a", "--apply"});
  EXPECT_EQ(failing.code, 1);
  EXPECT_EQ(failing.lines[failing.lines.size() - 2], "Done: 0 applied, 1 already set, 1 failed.");
}

TEST_F(CliRun, SessionsAndUndo) {
  EXPECT_TRUE(run({"--sessions"}).lines.empty());
  auto none = run({"--undo-last"});
  EXPECT_EQ(none.code, 2);
  EXPECT_EQ(none.lines, std::vector<std::string>{"No such session."});

  ASSERT_EQ(run({"--ids", "a,b", "--apply"}).code, 0);
  // A minute later the next apply gets an id of its own, 20261129_221600, and is the newest
  // session.
  clock.set(2026, 11, 29, 22, 16, 0);
  ASSERT_EQ(run({"--ids", "x", "--apply", "--allow-expert"}).code, 0);

  // --sessions wins over --undo-last: both sessions are still fully "not undone" here, and the
  // newest comes first.
  auto list = run({"--sessions", "--undo-last"});
  EXPECT_EQ(list.code, 0);
  EXPECT_EQ(list.lines, (std::vector<std::string>{"  20261129_221600  1 tweaks, 1 not undone",
                                                  "  20261129_221500  2 tweaks, 2 not undone"}));

  auto unknown = run({"--undo", "20200101_000000"});
  EXPECT_EQ(unknown.code, 2);
  EXPECT_EQ(unknown.lines, std::vector<std::string>{"No such session."});

  // The newest session wins over an --undo id.
  auto last = run({"--undo-last", "--undo", "20261129_221500"});
  EXPECT_EQ(last.code, 0);
  EXPECT_EQ(last.lines.back(), "Undid 1 tweaks. A restart may be needed.");
  // Undoing a session twice is no error. That it finds 0 left also proves the run before took this
  // session and not the one named by --undo.
  auto again = run({"--undo", "20261129_221600"});
  EXPECT_EQ(again.code, 0);
  EXPECT_EQ(again.lines.back(), "Undid 0 tweaks. A restart may be needed.");

  // The list is trimmed like --ids. b is found in the older session, and the unknown zz gets a
  // line of its own without changing the exit code.
  auto by_id = run({"--undo-ids", " b ,,zz"});
  EXPECT_EQ(by_id.code, 0);
  ASSERT_EQ(by_id.lines.size(), 2u);
  EXPECT_TRUE(by_id.lines[0].ends_with("UNDO  Beta")) << by_id.lines[0];
  EXPECT_TRUE(by_id.lines[1].ends_with("zz (no undo record - it was not applied by Vantrel PC)"))
      << by_id.lines[1];
  // A list of blanks only is accepted and prints nothing.
  EXPECT_EQ(run({"--undo-ids", " , "}).lines, std::vector<std::string>{});

  // The older session held a and b and only b was undone, which leaves 1 of 2.
  EXPECT_EQ(run({"--sessions"}).lines,
            (std::vector<std::string>{"  20261129_221600  1 tweaks, 0 not undone",
                                      "  20261129_221500  2 tweaks, 1 not undone"}));
}

// A flag that apply never writes (a hand-edited file): undo still acts on
// such an item, so the listing must not call it undone.
TEST_F(CliRun, TheListingCountsAsNotUndoneWhatUndoWouldRevert) {
  std::filesystem::create_directories(tmp.data() / "undo");
  // Only a literal true counts as undone: 1 and "yes" do not, so 3 items less 1 leaves 2. The
  // backups are empty, so undoing them has nothing to restore but still counts.
  test::write_file(tmp.data() / "undo" / "session_20261129_221500.json",
                   R"({"session": "20261129_221500", "items": [
                        {"id": "b", "reverted": 1, "backups": []},
                        {"id": "a", "reverted": "yes", "backups": []},
                        {"id": "b", "reverted": true, "backups": []}]})");
  EXPECT_EQ(run({"--sessions"}).lines,
            std::vector<std::string>{"  20261129_221500  3 tweaks, 2 not undone"});
  EXPECT_EQ(run({"--undo-last"}).lines.back(), "Undid 2 tweaks. A restart may be needed.");
  EXPECT_EQ(run({"--sessions"}).lines,
            std::vector<std::string>{"  20261129_221500  3 tweaks, 0 not undone"});
}

// A newest session that is JSON but no session undo can read ends as an
// unreadable one does: exit 2 with its one line, nothing undone (the older
// session not taken in its place), no crash. The file's name is printed
// clean: off Windows a name may hold a line feed, which must not forge a
// line of its own.
TEST_F(CliRun, UndoLastRefusesANewestSessionOfTheWrongShape) {
  ASSERT_EQ(run({"--ids", "a", "--apply"}).code, 0);
  const auto undo = tmp.data() / "undo";
  const auto older = undo / "session_20261129_221500.json";
  // Undo marks items in the session file, so an unchanged text shows that the older session was
  // left alone.
  const std::string older_text = test::slurp(older);
  struct Case {
    std::string why, text;
    // A date far in the future makes the bad file the newest session.
    std::string name = "session_20991231_235959.json";
    // Takes its default from `name`, which must therefore stay declared before it. Only the line
    // feed row sets it apart: there the break is shown as a space.
    std::string shown = name;
  } cases[] = {
      {"no items", R"({"session": "20991231_235959"})"},
      {"items not a list", R"({"session": "20991231_235959", "items": {"id": "a"}})"},
      {"an item that is no record", R"({"items": ["a"]})"},
      {"an item without a tweak id", R"({"items": [{"reverted": false, "backups": []}]})"},
      {"an item without backups", R"({"items": [{"id": "a"}]})"},
      {"a backup that is no record", R"({"items": [{"id": "a", "backups": [1]}]})"},
      {"not JSON", "{not json"},
#ifndef _WIN32
      {"a line feed in the name", "{not json", "session_20991231_235959\n22:15:00  UNDO  a.json",
       "session_20991231_235959 22:15:00  UNDO  a.json"},
#endif
  };
  for (const auto& c : cases) {
    const auto file = undo / c.name;
    test::write_file(file, c.text);
    auto r = run({"--undo-last"});
    EXPECT_EQ(r.code, 2) << c.why;
    EXPECT_EQ(r.lines, std::vector<std::string>{"The newest undo session " +
                                                path_to_utf8(undo / c.shown) +
                                                " cannot be read. Nothing was undone."})
        << c.why;
    EXPECT_EQ(test::slurp(older), older_text) << c.why;
    // Removed so that it can't remain the newest session for the next row or for the good undo
    // after the loop.
    std::filesystem::remove(file);
  }
  // Without the bad file the good session is the newest again.
  EXPECT_EQ(run({"--undo-last"}).lines.back(), "Undid 1 tweaks. A restart may be needed.");
}

TEST_F(CliRun, ProfileIdsComeAfterThePresetAndABadProfilePassesUp) {
  const auto file = tmp.path() / "p.json";
  test::write_file(file, R"({"app": "x", "tweaks": ["b", "a"]})");
  // The profile gives b, a and --ids adds a, x. The second a is dropped, leaving b, a, x.
  auto r = run({"--profile", file.string(), "--ids", "a,x"});
  std::vector<std::string> heads;
  for (const auto& l : r.lines) {
    if (l.starts_with("[")) heads.push_back(l.substr(0, l.find("  (")));
  }
  EXPECT_EQ(heads, (std::vector<std::string>{"[WILL APPLY] Beta", "[WILL APPLY] Alpha on Windows 11",
                                             "[WILL APPLY] Expert"}));
  test::write_file(file, "not json");
  EXPECT_ANY_THROW(run({"--profile", file.string()}));
}

// Ids, session ids and error texts from files come out as one printable
// line each: an escape sequence, a line break or broken UTF-8 in a profile
// or a session file can neither clear the console nor forge a line.
TEST_F(CliRun, TextFromFilesIsPrintedOneLineEach) {
  const auto profile = tmp.path() / "p.json";
  test::write_file(profile, R"({"tweaks": ["a", "\u001b[2J\u001b[H", "b\r\nOK    Forged",
                               "x\u2028y\u0085z\u202e", "caf\u00e9"]})");
  // Each control or line-separating character becomes one space, so "\r\n" leaves two. The letter
  // é is printable and stays, as its two UTF-8 bytes. a is a known id and is not named.
  auto unknown = run({"--profile", profile.string()});
  EXPECT_EQ(unknown.code, 2);
  EXPECT_EQ(unknown.lines,
            std::vector<std::string>{"Unknown ids:  [2J [H, b  OK    Forged, x y z , caf\xC3\xA9"});

  test::write_file(tmp.data() / "undo" / "session_20261129_221500.json",
                   R"({"session": "2026\u001b[2J\r\n  forged  9 tweaks", "items": [
                        {"id": "zz\r\n22:15:00  UNDO  Beta", "backups": []}]})");
  // The id shown is the one inside the file, not the one in its name, so it has to be cleaned as
  // well.
  EXPECT_EQ(run({"--sessions"}).lines,
            std::vector<std::string>{"  2026 [2J    forged  9 tweaks  1 tweaks, 1 not undone"});
  EXPECT_EQ(run({"--undo-last"}).lines,
            (std::vector<std::string>{"22:15:00  skip  unknown tweak zz  22:15:00  UNDO  Beta",
                                      "Undid 0 tweaks. A restart may be needed."}));

  // A profile that is no JSON: a sentence naming the file, and a crash
  // report of one printable line per error, the kinds by their short names.
  const std::string shown = path_to_utf8(profile);
  // 0xFF can't occur in UTF-8, and the escape byte after it must not reach the report either.
  test::write_file(profile, "\xFF\x1B[2J");
  try {
    run({"--profile", shown});
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error&) {
    // error_report needs the exception still being handled, hence the try block instead of a throw
    // macro.
    const std::string report = error_report(std::current_exception());
    // Equal only if valid_utf8 found nothing to replace.
    EXPECT_EQ(valid_utf8(report), report);
    EXPECT_EQ(report.find('\x1B'), std::string::npos) << report;
    EXPECT_TRUE(report.starts_with("parse_error: [json.exception.parse_error.101] ")) << report;
    EXPECT_TRUE(report.ends_with("\nThe above error caused:\nruntime_error: The file " + shown +
                                 " is not a readable Vantrel PC profile.\n"))
        << report;
    // One line break each for the parse error, the "caused" line and the runtime error; a fourth
    // would mean a message brought its own.
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 3) << report;
  }
}

#ifndef _WIN32
// The undo log's path holds the temporary folder's name from the
// environment, which off Windows may hold a line break: the path is printed
// on its one line, never as a line of its own.
TEST_F(CliRun, TheUndoLogPathIsPrintedOnOneLine) {
  const auto base = tmp.path() / "tmp\n22:15:00  OK    Forged";
  std::filesystem::create_directories(base);
  test::set_env("TMPDIR", base.string());
  auto r = run({"--ids", "a", "--apply"});
  EXPECT_EQ(r.code, 0);
  ASSERT_GE(r.lines.size(), 2u);
  // A break left in the path would push this line further up than second to last.
  EXPECT_EQ(r.lines.end()[-2], "Done: 1 applied, 0 already set, 0 failed.");
  EXPECT_EQ(r.lines.back(),
            "Undo log: " + tmp.path().string() +
                "/tmp 22:15:00  OK    Forged/Brindlecor/VantrelPC/undo/session_20261129_221500.json");
  // Only the printed path is changed; the folder on disk keeps the line feed in its name.
  EXPECT_TRUE(std::filesystem::exists(base / "Brindlecor" / "VantrelPC" / "undo" /
                                      "session_20261129_221500.json"));
}
#endif

// Calls run_cli directly, since run() would insist on a header. No backend or clock is set because
// parsing ends the run first, by throwing ProgramExit with the exit code.
TEST_F(CliRun, OptionErrorsEndBeforeTheHeader) {
  std::ostringstream out, err;
  CliSetup setup;
  setup.tweaks = &tweaks;
  setup.out = &out;
  setup.err = &err;
  try {
    run_cli({"--preset", "Gaming"}, true, setup);
    FAIL() << "no exit";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 2);
  }
  EXPECT_EQ(out.str(), "");
  EXPECT_NE(err.str().find("VantrelPC: error: argument --preset: invalid choice: 'Gaming'"),
            std::string::npos);
}

}  // namespace
}  // namespace vantrel
