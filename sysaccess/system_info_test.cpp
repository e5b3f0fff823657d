#include "sysaccess/system_info.h"

#include <gtest/gtest.h>

#include "sysaccess/sim_backend.h"
#include "testing/temp_dir.h"

namespace vantrel {
namespace {

TEST(SystemInfo, SimulatedRecord) {
  SimBackend b;
  auto f = system_info(b);
  EXPECT_EQ(f.to_json().dump(),
            R"({"build":26100,"ubr":0,"win11":true,"product":"Windows 11",)"
            R"("edition":"Professional","display_version":"24H2","ram_kb":33554432,)"
            R"("admin":true,"home":false})");
}

TEST(DataDir, UnderTempAndRecreatesSubfolders) {
  testing::TempDir tmp;
  auto d = data_dir();
  EXPECT_EQ(d, tmp.data());
  std::filesystem::remove_all(d / "logs");
  EXPECT_EQ(data_dir(), d);
  for (const char* sub : {"undo", "backups", "logs"}) EXPECT_TRUE(std::filesystem::is_directory(d / sub));
}

TEST(QuoteWindowsArgs, Cases) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"a", "b"}, "a b"},
      {{""}, R"("")"},
      {{"a b"}, R"("a b")"},
      {{R"(C:\dir with blank\)"}, R"("C:\dir with blank\\")"},
      {{R"(no\blank\)"}, R"(no\blank\)"},
      {{R"(say "hi")"}, R"("say \"hi\"")"},
      {{R"(a\"b)"}, R"(a\\\"b)"},
      {{"tab\there"}, "\"tab\there\""},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_windows_args(c.args), c.line);
}

}  // namespace
}  // namespace vantrel
