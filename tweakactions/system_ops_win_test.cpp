// Directory junctions exist only on Windows: the clean-up must never walk
// into one.

#include <cstdint>
#include <fstream>

#include <gtest/gtest.h>

#include "testing/junction.h"
#include "testing/temp_dir.h"
#include "tweakactions/jobs.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

std::uint32_t g_err = 0;

// A junction that really leads to `target` (which holds keep.txt).
bool make_junction(const fs::path& link, const fs::path& target) {
  return test::make_junction(link, target, &g_err) && fs::exists(link / "keep.txt");
}

TEST(WinWipe, JunctionsAreNeverEntered) {
  test::TempDir tmp;
  const fs::path target = tmp.path() / "target";
  fs::create_directories(target);
  std::ofstream(target / "keep.txt") << "precious";
  const fs::path dir = tmp.path() / "temp";
  fs::create_directories(dir / "sub");
  if (!make_junction(dir / "top_junction", target) ||
      !make_junction(dir / "sub" / "nested_junction", target)) {
    GTEST_SKIP() << "directory junctions cannot be made here (error " << g_err << ")";
  }
  const auto [freed, failed] = _wipe_path(dir, default_system_ops());
  EXPECT_EQ(failed, 1u);  // the top-level junction is refused
  EXPECT_EQ(freed, 0u);
  EXPECT_TRUE(fs::exists(dir / "top_junction"));
  EXPECT_FALSE(fs::exists(dir / "sub"));  // the nested junction went as a link
  EXPECT_TRUE(fs::exists(target / "keep.txt"));
}

TEST(WinResolve, JunctionsAndLongFormsNameTheirTarget) {
  test::TempDir tmp;
  const fs::path target = tmp.path() / "target";
  fs::create_directories(target);
  std::ofstream(target / "keep.txt") << "precious";
  SystemOps& ops = default_system_ops();
  const auto real = ops.resolve(target);
  ASSERT_TRUE(real.has_value());
  EXPECT_EQ(real->wstring().rfind(L"\\\\?\\", 0), std::wstring::npos);
  EXPECT_TRUE(fs::equivalent(*real, target));
  auto names_target = [&](const std::optional<fs::path>& p) { return p && *p == *real; };
  EXPECT_TRUE(names_target(ops.resolve(L"\\\\?\\" + fs::absolute(target).wstring())));
  EXPECT_FALSE(ops.resolve(tmp.path() / "missing").has_value());
  EXPECT_FALSE(ops.is_link(target));
  EXPECT_FALSE(ops.is_link(tmp.path() / "missing"));
  if (!make_junction(tmp.path() / "junction", target)) {
    GTEST_SKIP() << "directory junctions cannot be made here (error " << g_err << ")";
  }
  EXPECT_TRUE(ops.is_link(tmp.path() / "junction"));
  EXPECT_TRUE(names_target(ops.resolve(tmp.path() / "junction")));
  EXPECT_EQ(_refusal(tmp.path() / "junction", ops).value_or(""), "a linked folder");
  EXPECT_TRUE(fs::exists(target / "keep.txt"));
}

}  // namespace
}  // namespace vantrel
