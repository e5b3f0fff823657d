#include "entry/program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ios>
#include <sstream>
#include <stdexcept>

#include "entry/cli_options.h"
#include "sysaccess/backend.h"
#include "testing/files.h"
#include "testing/temp_dir.h"

namespace vantrel {
namespace {

// Which face `main` chose for an argument list, and with what.
std::string chosen(const std::vector<std::string>& args) {
  std::string got;
  Faces f;
  f.selftest = [&](const std::string& report) {
    got = "selftest " + report;
    return 7;
  };
  f.cli = [&](const std::vector<std::string>& argv, bool simulate) {
    got = std::string("cli") + (simulate ? " sim" : "");
    for (const auto& a : argv) got += " " + a;
    return 8;
  };
  f.window = [&](bool simulate) {
    got = std::string("window") + (simulate ? " sim" : "");
    return 9;
  };
  const int code = main(args, f);
  return got + " -> " + std::to_string(code);
}

TEST(Main, ModeChoiceTable) {
  struct Case {
    std::vector<std::string> args;
    std::string want;
  } cases[] = {
      {{}, "window -> 9"},
      {{"--simulate"}, "window sim -> 9"},
      {{"--simulate", "--simulate"}, "window sim -> 9"},
      {{"--selftest"}, "selftest selftest.txt -> 7"},
      {{"--selftest", "out.txt", "--list", "x"}, "selftest out.txt -> 7"},
      {{"--selftest", "--simulate"}, "selftest --simulate -> 7"},
      {{"--simulate", "--selftest"}, "cli sim --selftest -> 8"},
      {{"--list", "--simulate", "--cat", "--simulate", "privacy"}, "cli sim --list --cat privacy -> 8"},
      {{"--SIMULATE"}, "cli --SIMULATE -> 8"},
      {{"--SELFTEST"}, "cli --SELFTEST -> 8"},
      {{"--list", "--selftest"}, "cli --list --selftest -> 8"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    EXPECT_EQ(chosen(c.args), c.want) << shown;
  }
}

using test::slurp;

TEST(CrashHandler, EachEscapedErrorAppendsOneRecord) {
  test::TempDir tmp;
  const auto log = tmp.data() / "logs" / CRASH_LOG;
  std::ostringstream err;
  EXPECT_EQ(
      run_guarded([]() -> int { throw std::runtime_error("first\nsecond line"); }, err, false),
      1);
  // The message is one line of the record, whatever it holds.
  EXPECT_EQ(slurp(log), "runtime_error: first second line\r\n\r\n");
  EXPECT_EQ(err.str(), "runtime_error: first second line\n");

  EXPECT_EQ(run_guarded([]() -> int { throw std::out_of_range("again"); }, err, false), 1);
  EXPECT_EQ(slurp(log), "runtime_error: first second line\r\n\r\nout_of_range: again\r\n\r\n");
}

// A simulated run's record lies with its other files: on Windows never in
// the real PC's folder, which its crash must not touch.
TEST(CrashHandler, TheRecordGoesToTheFolderOfTheRunsPc) {
  test::TempDir tmp(/*real_pc_apart=*/true);
  struct Case {
    std::vector<std::string> args;
    bool simulated;
  } cases[] = {
      {{"--simulate", "--list"}, true},
      {{"--list", "--simulate"}, true},
      {{"--simulate"}, true},
      {{"--list"}, false},
      {{}, false},
      {{"--selftest", "--simulate"}, false},
      {{"--SIMULATE"}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(simulated_run(c.args), c.simulated) << c.args.size();

  std::ostringstream err;
  EXPECT_EQ(run_guarded([]() -> int { throw std::runtime_error("boom"); }, err, true), 1);
  EXPECT_EQ(slurp(tmp.data() / "logs" / CRASH_LOG), "runtime_error: boom\r\n\r\n");
  EXPECT_EQ(std::filesystem::exists(tmp.real_data() / "logs" / CRASH_LOG), !IS_WIN);
}

#ifndef _WIN32
// Off Windows the crash log lies in the shared temporary folder: a link in
// its place, to a file of the user's, gets no record (the report is still
// shown), and the file it points at stays as it was.
TEST(CrashHandler, ALinkInPlaceOfTheCrashLogGetsNoRecord) {
  test::TempDir tmp;
  std::filesystem::create_directories(tmp.data() / "logs");
  const auto victim = tmp.path() / "bashrc";
  test::write_file(victim, "mine\n");
  std::filesystem::create_symlink(victim, tmp.data() / "logs" / CRASH_LOG);
  std::ostringstream err;
  EXPECT_EQ(run_guarded([]() -> int { throw std::runtime_error("boom"); }, err, true), 1);
  EXPECT_EQ(err.str(), "runtime_error: boom\n");
  EXPECT_EQ(slurp(victim), "mine\n");
  EXPECT_FALSE(append_crash_record("again", false));
  EXPECT_EQ(slurp(victim), "mine\n");
  std::filesystem::remove(tmp.data() / "logs" / CRASH_LOG);
  EXPECT_TRUE(append_crash_record("again", false));
  EXPECT_EQ(slurp(tmp.data() / "logs" / CRASH_LOG), "again\r\n\r\n");
}
#endif

TEST(CrashHandler, ProgramExitsAndNormalEndsLeaveNoRecord) {
  test::TempDir tmp;
  std::ostringstream err;
  EXPECT_EQ(run_guarded([] { return 5; }, err, false), 5);
  EXPECT_EQ(run_guarded([]() -> int { throw ProgramExit{0}; }, err, false), 0);
  EXPECT_EQ(run_guarded([]() -> int { throw ProgramExit{2}; }, err, false), 2);
  EXPECT_FALSE(std::filesystem::exists(tmp.data() / "logs" / CRASH_LOG));
  EXPECT_EQ(err.str(), "");
}

TEST(CrashHandler, ReportShowsTheChainAndNonStandardErrors) {
  std::exception_ptr chained;
  try {
    try {
      throw std::invalid_argument("inner");
    } catch (...) {
      std::throw_with_nested(std::runtime_error("outer"));
    }
  } catch (...) {
    chained = std::current_exception();
  }
  const std::string report = error_report(chained);
  EXPECT_EQ(report, "invalid_argument: inner\nThe above error caused:\nruntime_error: outer\n");
  EXPECT_EQ(error_report(std::make_exception_ptr(42)), "int: (no message)\n");
}

// The last line names the kind as a reader knows it, not by the library's
// internal type; a message that quotes a file's bytes stays one line of
// UTF-8.
TEST(CrashHandler, KindsByShortNameAndMessagesOneLineEach) {
  std::exception_ptr json_error;
  try {
    const Json never = Json::parse("\xFF");
    ADD_FAILURE() << never.dump();
  } catch (...) {
    json_error = std::current_exception();
  }
  const std::string json = error_report(json_error);
  EXPECT_TRUE(json.starts_with("parse_error: [json.exception.parse_error.101] ")) << json;
  EXPECT_TRUE(json.ends_with("last read: '\xEF\xBF\xBD'\n")) << json;

  // Each report is one line that begins so.
  struct Case {
    std::exception_ptr error;
    std::string head;
  } cases[] = {
      {std::make_exception_ptr(std::runtime_error("a\r\nruntime_error: forged\x1B[2J")),
       "runtime_error: a  runtime_error: forged [2J\n"},
      {std::make_exception_ptr(BackendError("no\u2028way")), "BackendError: no way\n"},
      {std::make_exception_ptr(std::filesystem::filesystem_error(
           "Cannot", std::filesystem::path("x"), std::make_error_code(std::errc::io_error))),
       "filesystem_error: "},
      {std::make_exception_ptr(std::ios_base::failure("stream")), "failure: "},
  };
  for (const auto& c : cases) {
    const std::string got = error_report(c.error);
    EXPECT_TRUE(got.starts_with(c.head)) << got;
    EXPECT_EQ(got.find('\n'), got.size() - 1) << got;
  }
}

#ifndef _WIN32
TEST(CrashHandler, UnwritableLogsFolderGivesNoRecordButTheReport) {
  test::TempDir tmp;
  std::filesystem::create_directories(tmp.data());
  // A file where the "logs" folder belongs: it cannot be made.
  std::ofstream(tmp.data() / "logs") << "x";
  std::ostringstream err;
  EXPECT_EQ(run_guarded([]() -> int { throw std::runtime_error("boom"); }, err, false), 1);
  EXPECT_EQ(err.str(), "runtime_error: boom\n");
}
#endif

}  // namespace
}  // namespace vantrel
