// The self-check of the built program, run as the package build runs it.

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

TEST(SelftestProgram, ASoundBuildReportsEveryComponentAndTheCatalog) {
  test::TempDir tmp;
  const auto report = tmp.path() / "report.txt";
  auto run = test::run_program(test::beside_this_program(VANTREL_EXE_NAME),
                               {"--selftest", report.string()});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  std::ifstream in(report, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "every line ends with CR LF";
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  ASSERT_EQ(lines.size(), 16u) << text;
  EXPECT_EQ(lines[0], "ok    QtWidgets");
  EXPECT_EQ(lines[1], "ok    QtGui");
  EXPECT_EQ(lines[6], "ok    gui");
  for (std::size_t i = 0; i < 15; ++i) EXPECT_TRUE(lines[i].starts_with("ok    ")) << lines[i];
  EXPECT_EQ(lines[14], "ok    463 tweaks in the catalog");
  EXPECT_EQ(lines[15], "RESULT: OK");
}

}  // namespace
}  // namespace vantrel
