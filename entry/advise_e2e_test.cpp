#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "sysaccess/version.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace vantrel {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

std::filesystem::path exe() { return test::beside_this_program(VANTREL_EXE_NAME); }

TEST(AdviseEndToEnd, SimulatedPcGetsTheFixedAnswer) {
  test::TempDir tmp(/*real_pc_apart=*/true);
  auto run = test::run_program(exe(), {"--simulate", "--advise", "--apply", "--ids", "x"});
  EXPECT_EQ(run.code, 0) << run.err;
  auto lines = lines_of(run.out);
  ASSERT_GE(lines.size(), 14u) << run.out;
  EXPECT_EQ(lines[0].rfind(std::string(APP_NAME) + " " + APP_VERSION + " - Windows 11 ", 0), 0u);
  EXPECT_EQ(lines[1].rfind("  Demo Simulated desktop (desktop) \xE2\x80\x93 Windows 11 ", 0), 0u);
  EXPECT_EQ(lines[2], "  CPU: AMD Ryzen 7 5800X 8-Core Processor (8 cores / 16 threads)");
  EXPECT_EQ(lines[9], "  Software found: pc games, meetings, development");
  EXPECT_EQ(lines[10], "");
  EXPECT_EQ(lines[11].rfind("Desktop with plenty of RAM, an SSD and a gaming GPU.", 0), 0u);
  std::size_t i = 12;
  for (; i < lines.size() && lines[i].rfind("  ", 0) == 0; ++i) {
    EXPECT_GT(lines[i].size(), 2u + 28 + 1 + 9 + 1) << lines[i];
  }
  ASSERT_LT(i, lines.size());
  EXPECT_EQ(lines[i].rfind("Ignored (not real tweaks / already applied): ", 0), 0u) << lines[i];
  EXPECT_NE(lines[i].find("made_up_tweak"), std::string::npos);
  EXPECT_EQ(lines.at(i + 1), "");
  EXPECT_EQ(lines.at(i + 2).rfind("Apply with:  --ids ", 0), 0u);
  EXPECT_EQ(lines.back(), lines.at(i + 2));
  EXPECT_EQ(lines.back().substr(lines.back().size() - 8), " --apply");
  // Only the advice ran: no preview, no apply.
  EXPECT_EQ(run.out.find("WILL APPLY"), std::string::npos);
  EXPECT_EQ(run.out.find("Done: "), std::string::npos);
  // The CA bundle ships beside the executable.
  EXPECT_TRUE(std::filesystem::exists(exe().parent_path() /
                                      "cacert.pem"));
}

}  // namespace
}  // namespace vantrel
