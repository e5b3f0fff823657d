// The real executable on the simulated PC, each test with its own data
// folder: what a user or a script sees of the command line.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sysaccess/backend.h"
#include "sysaccess/text_util.h"
#include "testing/files.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace vantrel {
namespace {

using test::ProgramRun;

#ifdef _WIN32
constexpr const char* NL = "\r\n";
#else
constexpr const char* NL = "\n";
#endif

const std::string HEAD =
    std::string("Brindlecor Vantrel PC 1.1.4 - Windows 11 Professional 24H2 (build 26100)") + NL;

ProgramRun vantrel_pc(std::vector<std::string> args) {
  args.insert(args.begin(), "--simulate");
  return test::run_program(test::beside_this_program(VANTREL_EXE_NAME), args);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.pop_back();
    out.push_back(line);
    start = end + 1;
  }
  return out;
}

using test::slurp;

TEST(CliProgram, HelpAndOptionErrorsEndWithoutACrashRecord) {
  test::TempDir tmp(/*real_pc_apart=*/true);
  auto help = vantrel_pc({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_TRUE(help.out.starts_with("usage: VantrelPC [-h] [--list]")) << help.out;
  EXPECT_NE(help.out.find("Brindlecor Vantrel PC 1.1.4"), std::string::npos);
  EXPECT_EQ(help.err, "");

  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--preset", "Gaming"}, "VantrelPC: error: argument --preset: invalid choice: 'Gaming'"},
      {{"--s"}, "VantrelPC: error: ambiguous option: --s could match --status, --sessions"},
      {{"--undo"}, "VantrelPC: error: argument --undo: expected one argument"},
      {{"tel_min"}, "VantrelPC: error: unrecognized arguments: tel_min"},
      {{"--selftest"}, "VantrelPC: error: unrecognized arguments: --selftest"},
  };
  for (const auto& c : cases) {
    auto r = vantrel_pc(c.args);
    EXPECT_EQ(r.code, 2) << c.args[0];
    EXPECT_EQ(r.out, "") << c.args[0];
    EXPECT_TRUE(r.err.starts_with("usage: VantrelPC ")) << r.err;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(tmp.data() / "logs" / "VantrelPC_crash.log"));
}

TEST(CliProgram, EachEscapedErrorLeavesOneCrashRecordAndExitsOne) {
  test::TempDir tmp(/*real_pc_apart=*/true);
  const auto bad = tmp.path() / "bad.json";
  // Bytes that are no UTF-8 and an escape sequence, which the JSON library
  // quotes in its message.
  std::ofstream(bad) << "\xFF\x1B[2J not a profile";
  const auto log = tmp.data() / "logs" / "VantrelPC_crash.log";

  auto first = vantrel_pc({"--profile", bad.string()});
  EXPECT_EQ(first.code, 1);
  EXPECT_EQ(first.out, HEAD);
  const std::string record = slurp(log);
  // The JSON error, then the sentence naming the file as the last line, the
  // kinds by their short names; then the empty line.
  const std::string last = "The above error caused:\r\nruntime_error: The file " + bad.string() +
                           " is not a readable Vantrel PC profile.\r\n\r\n";
  EXPECT_TRUE(record.starts_with("parse_error: [json.exception.parse_error.101] ")) << record;
  EXPECT_TRUE(record.ends_with(last)) << record;
  EXPECT_EQ(record.find("\r\n"), record.size() - last.size() - 2) << record;
  EXPECT_EQ(record.find('\x1B'), std::string::npos) << record;
  EXPECT_EQ(record.find("\xFF"), std::string::npos) << record;
  EXPECT_EQ(record.find("nlohmann"), std::string::npos) << record;
  EXPECT_EQ(first.err.find("nlohmann"), std::string::npos) << first.err;
  EXPECT_NE(first.err.find("runtime_error: The file "), std::string::npos) << first.err;

  EXPECT_EQ(vantrel_pc({"--profile", bad.string()}).code, 1);
  EXPECT_EQ(slurp(log), record + record);
}

// The refusals that need no undo session and no particular tweak.
TEST(CliProgram, RefusalsPrintTheirLineAndCode) {
  test::TempDir tmp(/*real_pc_apart=*/true);
  const std::string nothing =
      "Nothing selected. Use --preset, --profile, --ids or --cat. --list shows ids.";
  struct Case {
    std::vector<std::string> args;
    int code;
    std::vector<std::string> lines;  // after the header
  } cases[] = {
      {{"--ids", "no_such_tweak, no_such_tweak"}, 2, {"Unknown ids: no_such_tweak, no_such_tweak"}},
      {{"--apply"}, 2, {nothing}},
      {{"--cat", "no_such_category"}, 2, {nothing}},
      {{"--list", "--cat", "no_such_category"}, 0, {"0 tweaks"}},
      {{"--sessions"}, 0, {}},
      {{"--undo-last"}, 2, {"No such session."}},
      {{"--undo", "20200101_000000"}, 2, {"No such session."}},
  };
  for (const auto& c : cases) {
    auto r = vantrel_pc(c.args);
    const std::string shown = c.args[0];
    EXPECT_EQ(r.code, c.code) << shown;
    auto lines = lines_of(r.out);
    ASSERT_FALSE(lines.empty()) << shown;
    EXPECT_EQ(lines[0] + NL, HEAD) << shown;
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), c.lines) << shown;
    EXPECT_EQ(r.err, "") << shown;
  }
}

std::vector<std::string> after_head(const ProgramRun& r) {
  auto lines = lines_of(r.out);
  EXPECT_FALSE(lines.empty());
  if (lines.empty()) return lines;
  EXPECT_EQ(lines[0] + NL, HEAD);
  return std::vector<std::string>(lines.begin() + 1, lines.end());
}

TEST(CliProgram, ListingsOfTheCatalog) {
  test::TempDir tmp(/*real_pc_apart=*/true);
  auto list = after_head(vantrel_pc({"--list"}));
  ASSERT_GT(list.size(), 2u);
  EXPECT_EQ(list.front(),
            "  tel_min                          safe      Privacy & Telemetry          "
            "Diagnostic data to the minimum");
  EXPECT_EQ(list.back(), std::to_string(list.size() - 1) + " tweaks");

  auto status = vantrel_pc({"--status", "--cat", "privacy"});
  EXPECT_EQ(status.code, 0);
  auto lines = after_head(status);
  ASSERT_GT(lines.size(), 1u);
  EXPECT_TRUE(lines.front().starts_with("  Not applied tel_min    ")) << lines.front();
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    EXPECT_NE(lines[i].find("Privacy & Telemetry"), std::string::npos) << lines[i];
  }
  EXPECT_EQ(lines.back(), std::to_string(lines.size() - 1) + " tweaks");
}

TEST(CliProgram, DryRunOfAPresetChangesNothing) {
  test::TempDir tmp(/*real_pc_apart=*/true);
  auto r = vantrel_pc({"--preset", "recommended"});
  EXPECT_EQ(r.code, 0);
  auto lines = after_head(r);
  std::size_t heads = 0;
  for (const auto& l : lines) heads += l.starts_with("[WILL APPLY] ") || l.starts_with("[SKIP ");
  ASSERT_GT(heads, 0u);
  EXPECT_EQ(lines.front(), "[WILL APPLY] Diagnostic data to the minimum  (safe, reboot: none)");
  EXPECT_EQ(lines[lines.size() - 2], "");
  EXPECT_EQ(lines.back(), "DRY RUN - nothing changed. " + std::to_string(heads) +
                              " tweaks. Add --apply to make the changes.");
  EXPECT_TRUE(std::filesystem::is_empty(tmp.data() / "undo"));
}

TEST(CliProgram, GatesRefuseAnApplyWithoutItsSwitches) {
  test::TempDir tmp(/*real_pc_apart=*/true);
  const std::vector<std::string> pick = {"--apply", "--ids", "x_uac_off,app_microsoft_bingnews"};
  auto with = [&](std::vector<std::string> more) {
    more.insert(more.begin(), pick.begin(), pick.end());
    return vantrel_pc(more);
  };
  auto expert = with({});
  EXPECT_EQ(expert.code, 3);
  EXPECT_EQ(after_head(expert).back(), "Expert tweaks selected (x_uac_off). Add --allow-expert.");
  auto oneway = with({"--allow-expert"});
  EXPECT_EQ(oneway.code, 3);
  EXPECT_EQ(after_head(oneway).back(),
            "One-way items selected (app_microsoft_bingnews). Add --allow-oneway.");
  EXPECT_TRUE(std::filesystem::is_empty(tmp.data() / "undo"));
  auto both = with({"--allow-expert", "--allow-oneway", "--no-restore-point"});
  EXPECT_EQ(both.code, 0) << both.out;
  EXPECT_NE(both.out.find("Done: 2 applied, 0 already set, 0 failed."), std::string::npos)
      << both.out;
}

TEST(CliProgram, ApplyThenSessionsAndUndo) {
  test::TempDir tmp(/*real_pc_apart=*/true);
  auto apply = vantrel_pc({"--apply", "--ids", "tel_min,game_dvr_off,mouse_accel_off"});
  EXPECT_EQ(apply.code, 0);
  auto lines = after_head(apply);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[lines.size() - 3], "Done: 3 applied, 0 already set, 0 failed.");
  EXPECT_TRUE(lines[lines.size() - 2].starts_with("Undo log: ")) << lines[lines.size() - 2];
  EXPECT_TRUE(std::filesystem::exists(lines[lines.size() - 2].substr(10)));
  EXPECT_EQ(lines.back(), "Some changes need: logoff");

  auto sessions = after_head(vantrel_pc({"--sessions"}));
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_TRUE(sessions[0].ends_with("  3 tweaks, 3 not undone")) << sessions[0];
  const std::string id = sessions[0].substr(2, sessions[0].find("  ", 2) - 2);

  auto by_id = vantrel_pc({"--undo-ids", "game_dvr_off"});
  EXPECT_EQ(by_id.code, 0);
  auto by_id_lines = after_head(by_id);
  ASSERT_EQ(by_id_lines.size(), 1u);
  EXPECT_TRUE(by_id_lines[0].find("UNDO  Turn off background game recording") != std::string::npos)
      << by_id_lines[0];
  EXPECT_TRUE(after_head(vantrel_pc({"--sessions"}))[0].ends_with("  3 tweaks, 2 not undone"));

  auto unknown = vantrel_pc({"--undo", id + "9"});
  EXPECT_EQ(unknown.code, 2);
  EXPECT_EQ(after_head(unknown), std::vector<std::string>{"No such session."});

  auto last = vantrel_pc({"--undo-last"});
  EXPECT_EQ(last.code, 0);
  EXPECT_EQ(after_head(last).back(), "Undid 2 tweaks. A restart may be needed.");
  auto again = vantrel_pc({"--undo-last"});
  EXPECT_EQ(again.code, 0);
  EXPECT_EQ(after_head(again), std::vector<std::string>{"Undid 0 tweaks. A restart may be needed."});
  EXPECT_EQ(after_head(vantrel_pc({"--sessions"})),
            std::vector<std::string>{"  " + id + "  3 tweaks, 0 not undone"});
}

// The simulated PC starts afresh in every run, so the run that undoes finds
// the power settings as they were before the apply: undo still puts back
// what the session recorded, and says nothing against it.
TEST(CliProgram, APresetWithPowerTweaksUndoesInALaterRunWithoutWarnings) {
  test::TempDir tmp(/*real_pc_apart=*/true);
  auto apply = vantrel_pc({"--preset", "gaming", "--apply"});
  EXPECT_EQ(apply.code, 0) << apply.out;
  const std::vector<std::string> power = {"Use the Ultimate Performance power plan",
                                          "Turn off USB selective suspend",
                                          "Turn off PCI Express link power saving",
                                          "Turn off CPU core parking (plugged in)"};
  auto has_line = [](const std::vector<std::string>& lines, const std::string& tail) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.ends_with(tail); });
  };
  const auto applied = after_head(apply);
  for (const auto& name : power) EXPECT_TRUE(has_line(applied, "OK    " + name)) << name;

  auto undo = vantrel_pc({"--undo-last"});
  EXPECT_EQ(undo.code, 0) << undo.out;
  const auto undone = after_head(undo);
  for (const auto& name : power) EXPECT_TRUE(has_line(undone, "UNDO  " + name)) << undo.out;
  for (const auto& line : undone) EXPECT_EQ(line.find("(warnings: "), std::string::npos) << line;
}

// Files made or edited by hand in the data folder, and as profiles: read in
// time that grows with their size, and a tweak that a session lists over and
// over is undone once.
TEST(CliProgram, HandMadeFilesWithManyKeysOrItems) {
  test::TempDir tmp(/*real_pc_apart=*/true);
  ASSERT_EQ(vantrel_pc({"--apply", "--ids", "tel_min"}).code, 0);
  std::filesystem::path session;
  for (const auto& entry : std::filesystem::directory_iterator(tmp.data() / "undo")) {
    session = entry.path();
  }
  const std::string made = slurp(session);
  ASSERT_EQ(made.front(), '{');
  // 200,000 keys of no meaning beside the file's own: about 2.6 MB.
  std::string filler;
  for (int i = 0; i < 200000; ++i) filler += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ",";
  auto timed = [](const std::vector<std::string>& args, ProgramRun& run) {
    const auto start = std::chrono::steady_clock::now();
    run = vantrel_pc(args);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  ProgramRun run;

  std::ofstream(session, std::ios::binary) << "{" + filler + made.substr(1);
  EXPECT_LT(timed({"--sessions"}, run), 10.0);
  auto listed = after_head(run);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_TRUE(listed[0].ends_with("  1 tweaks, 1 not undone")) << listed[0];

  const auto profile = tmp.path() / "many_keys.json";
  std::ofstream(profile, std::ios::binary) << "{" + filler + R"("tweaks": ["tel_min"]})";
  EXPECT_LT(timed({"--profile", path_to_utf8(profile)}, run), 10.0);
  EXPECT_EQ(run.code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("DRY RUN - nothing changed. 1 tweaks."), std::string::npos) << run.out;

  Json s = Json::parse(made);
  const Json item = s["items"][0];
  for (int i = 0; i < 30000; ++i) s["items"].push_back(item);
  std::ofstream(session, std::ios::binary) << s.dump(1);
  EXPECT_LT(timed({"--undo-last"}, run), 10.0);
  EXPECT_EQ(run.code, 0) << run.out << run.err;
  EXPECT_EQ(lines_of(run.out).back(), "Undid 1 tweaks. A restart may be needed.");
  listed = after_head(vantrel_pc({"--sessions"}));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_TRUE(listed[0].ends_with("  30001 tweaks, 0 not undone")) << listed[0];
}

// Session files made by hand in the data folder, as anyone who can write
// there could leave them: the newest one unreadable, then one whose records
// claim far more than their tweaks can have made.
TEST(CliProgram, UndoLastStopsAtAnUnreadableNewestSessionAndRefusesForgedRecords) {
  test::TempDir tmp(/*real_pc_apart=*/true);
  const auto undo = tmp.data() / "undo";
  std::filesystem::create_directories(undo);
  const auto older = undo / "session_20260101_000000.json";
  std::ofstream(older, std::ios::binary)
      << R"({"session":"20260101_000000","items":[)"
         R"({"id":"ctx_classic","name":"x","reverted":false,"backups":[)"
         R"({"created_top":"HKCU\\Software"},)"
         R"({"key_existed":true,"exists":false,"created_top":null}]},)"
         R"({"id":"plan_high","name":"x","reverted":false,"backups":[)"
         R"({"previous":"8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c",)"
         R"("created":"381b4222-f694-41f0-9685-ff5bb260df2e"}]},)"
         // Undone first: puts a value back under HKCU\Software, so the tree
         // that the forged record names holds something of the user's.
         R"({"id":"compact_view","name":"x","reverted":false,"backups":[)"
         R"({"key_existed":true,"exists":true,"created_top":null,"value":1,"type":4}]}]})";
  const auto newest = undo / "session_20260102_000000.json";
  std::ofstream(newest, std::ios::binary) << R"({"session":"20260102_000000","items":[)";
  const std::string older_text = slurp(older);

  auto stopped = vantrel_pc({"--undo-last"});
  EXPECT_EQ(stopped.code, 2);
  auto lines = after_head(stopped);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("The newest undo session ")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with("session_20260102_000000.json cannot be read. Nothing was undone."))
      << lines[0];
  EXPECT_EQ(slurp(older), older_text);

  std::filesystem::remove(newest);
  auto refused = vantrel_pc({"--undo-last"});
  EXPECT_EQ(refused.code, 0);
  lines = after_head(refused);
  ASSERT_EQ(lines.size(), 4u) << refused.out;
  // Each engine line begins with its time.
  EXPECT_TRUE(lines[0].ends_with("  UNDO  Compact view (less space between items)")) << lines[0];
  lines.erase(lines.begin());
  EXPECT_NE(lines[0].find("  UNDO  Use the High Performance power plan (warnings: Not undone: "),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find("  UNDO  Classic full right-click menu (no 'Show more options') "
                          "(warnings: Not undone: the key HKCU\\Software holds"),
            std::string::npos)
      << lines[1];
  EXPECT_EQ(lines[2], "Undid 3 tweaks. A restart may be needed.");
}

}  // namespace
}  // namespace vantrel
