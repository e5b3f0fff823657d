// Directory junctions exist only on Windows: the clean-up must never walk
// into one.

#include <windows.h>
#include <winioctl.h>

#include <fstream>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"
#include "tweakactions/jobs.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// The mount-point form of the reparse data (not in the SDK's user headers).
struct MountPointData {
  DWORD tag;
  WORD data_length;
  WORD reserved;
  WORD sub_offset;
  WORD sub_length;
  WORD print_offset;
  WORD print_length;
  WCHAR names[1];
};

DWORD g_err = 0;

bool make_junction(const fs::path& link, const fs::path& target) {
  fs::create_directory(link);
  HANDLE h = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const std::wstring print = fs::absolute(target).wstring();
  const std::wstring sub = L"\\??\\" + print;
  const std::size_t names_bytes = (sub.size() + 1 + print.size() + 1) * sizeof(WCHAR);
  std::vector<unsigned char> buf(offsetof(MountPointData, names) + names_bytes);
  auto* d = reinterpret_cast<MountPointData*>(buf.data());
  d->tag = IO_REPARSE_TAG_MOUNT_POINT;
  d->data_length = static_cast<WORD>(8 + names_bytes);
  d->sub_offset = 0;
  d->sub_length = static_cast<WORD>(sub.size() * sizeof(WCHAR));
  d->print_offset = static_cast<WORD>((sub.size() + 1) * sizeof(WCHAR));
  d->print_length = static_cast<WORD>(print.size() * sizeof(WCHAR));
  std::copy(sub.begin(), sub.end(), d->names);
  std::copy(print.begin(), print.end(), d->names + sub.size() + 1);
  DWORD ret = 0;
  const BOOL ok = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, buf.data(),
                                  static_cast<DWORD>(buf.size()), nullptr, 0, &ret, nullptr);
  g_err = ok ? 0 : GetLastError();
  CloseHandle(h);
  return ok && fs::exists(link / "keep.txt");
}

TEST(WinWipe, JunctionsAreNeverEntered) {
  testing::TempDir tmp;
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
  testing::TempDir tmp;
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
