#include "engine/engine_platform.h"

// After our own headers: <windows.h> defines macros named like some of our
// constants.
#include <windows.h>

#include <cstdlib>
#include <system_error>

#include "sysaccess/win_backend.h"
#include "sysaccess/win_util.h"

namespace vantrel::engine_platform {

bool create_new_file(const std::filesystem::path& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD err = GetLastError();
    if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS) return false;
    throw std::filesystem::filesystem_error(
        "cannot create", path, std::error_code(static_cast<int>(err), std::system_category()));
  }
  CloseHandle(h);
  return true;
}

std::optional<std::string> env_utf8(const char* name) {
  // The process's own wide environment: the C runtime's copy of a program
  // with a narrow main is made from the ANSI one, in which a user or machine
  // name outside the ANSI code page is already lost.
  std::wstring wname(name, name + std::char_traits<char>::length(name));
  auto v = win::env(wname.c_str());
  if (!v) return std::nullopt;
  return win::narrow(*v);
}

std::unique_ptr<Backend> default_backend() { return std::make_unique<WinBackend>(); }

}  // namespace vantrel::engine_platform
