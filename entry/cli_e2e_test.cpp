// The real executable on the simulated PC, each test with its own data
// folder: what a user or a script sees of the command line.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace vantrel {
namespace {

using testing::ProgramRun;

#ifdef _WIN32
constexpr const char* NL = "\r\n";
#else
constexpr const char* NL = "\n";
#endif

const std::string HEAD =
    std::string("Brindlecor Vantrel PC 1.1.4 - Windows 11 Professional 24H2 (build 26100)") + NL;

ProgramRun vantrel_pc(std::vector<std::string> args) {
  args.insert(args.begin(), "--simulate");
  return testing::run_program(VANTREL_EXE, args);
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

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(CliProgram, HelpAndOptionErrorsEndWithoutACrashRecord) {
  testing::TempDir tmp;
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
  testing::TempDir tmp;
  const auto bad = tmp.path() / "bad.json";
  std::ofstream(bad) << "not a profile";
  const auto log = tmp.data() / "logs" / "VantrelPC_crash.log";

  auto first = vantrel_pc({"--profile", bad.string()});
  EXPECT_EQ(first.code, 1);
  EXPECT_EQ(first.out, HEAD);
  const std::string record = slurp(log);
  ASSERT_TRUE(record.ends_with("\r\n\r\n")) << record;
  EXPECT_NE(record.find("parse_error"), std::string::npos) << record;
  EXPECT_EQ(record.find("\r\n"), record.size() - 4) << "one line, then the empty one";
  EXPECT_NE(first.err.find("parse_error"), std::string::npos) << first.err;

  EXPECT_EQ(vantrel_pc({"--profile", bad.string()}).code, 1);
  EXPECT_EQ(slurp(log), record + record);
}

// The refusals that need no undo session and no particular tweak.
TEST(CliProgram, RefusalsPrintTheirLineAndCode) {
  testing::TempDir tmp;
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

}  // namespace
}  // namespace vantrel
