/*
 * Builds the reparse data of a mount point by hand and attaches it to a folder through
 * DeviceIoControl. The target goes in twice, once as the path the system follows and once as the
 * path shown to people, both packed behind one fixed header.
 */
#include "testing/junction.h"

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace vantrel::test {
namespace {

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

}  // namespace

bool make_junction(const std::filesystem::path& link, const std::filesystem::path& target,
                   std::uint32_t* error) {
  std::filesystem::create_directory(link);
  // Backup semantics let CreateFileW open a folder at all; the reparse flag opens the link itself,
  // not what it leads to.
  HANDLE h = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    if (error) *error = GetLastError();
    return false;
  }
  const std::wstring print = std::filesystem::absolute(target).wstring();
  const std::wstring sub = L"\\??\\" + print;
  const std::size_t names_bytes = (sub.size() + 1 + print.size() + 1) * sizeof(WCHAR);
  // The vector starts zeroed, which supplies `reserved` and the terminator after each name.
  std::vector<unsigned char> buf(offsetof(MountPointData, names) + names_bytes);
  auto* d = reinterpret_cast<MountPointData*>(buf.data());
  d->tag = IO_REPARSE_TAG_MOUNT_POINT;
  // Counts what follows `reserved`: four 2-byte fields (8) plus both names with terminators. For
  // the target C:\t, print has 4 characters and sub 8, so names_bytes is (9 + 5) * 2 = 28 and this
  // is 36.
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
  // Read before CloseHandle, which may change the last error.
  if (!ok && error) *error = GetLastError();
  CloseHandle(h);
  return ok;
}

}  // namespace vantrel::test
