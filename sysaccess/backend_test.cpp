#include "sysaccess/backend.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(SplitPath, Cases) {
  struct Case {
    const char* path;
    const char* hive;
    const char* sub;
  } cases[] = {
      {R"(hklm\Software\X)", "HKLM", R"(Software\X)"},
      {"HKCU", "HKCU", ""},
      {R"(HKCU\)", "HKCU", ""},
      {R"(Hku\S-1-5-19\A\B)", "HKU", R"(S-1-5-19\A\B)"},
      {R"(hkcr\*\shell)", "HKCR", R"(*\shell)"},
  };
  for (const auto& c : cases) {
    auto s = split_path(c.path);
    EXPECT_EQ(s.hive, c.hive) << c.path;
    EXPECT_EQ(s.sub, c.sub) << c.path;
  }
}

TEST(SplitPath, UnknownHiveKeepsPathInMessage) {
  for (const char* bad : {R"(HKEY_LOCAL_MACHINE\Software)", "", R"(HKLMX\a)"}) {
    try {
      split_path(bad);
      FAIL() << bad;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Unknown hive in ") + bad);
    }
  }
}

}  // namespace
}  // namespace vantrel
