#include "engine/engine_platform.h"

// After our own headers: <windows.h> defines macros named like some of our
// constants.
#include <windows.h>

#include <cstdlib>
#include <system_error>

#include "sysaccess/win_backend.h"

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
  // getenv gives the ANSI code page's bytes; a user or machine name outside it
  // would not be UTF-8 and could not be written to a session file.
  std::wstring wname(name, name + std::char_traits<char>::length(name));
  const wchar_t* v = _wgetenv(wname.c_str());
  if (!v) return std::nullopt;
  int wlen = static_cast<int>(std::wcslen(v));
  if (wlen == 0) return std::string();
  int len = WideCharToMultiByte(CP_UTF8, 0, v, wlen, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(len), '\0');
  WideCharToMultiByte(CP_UTF8, 0, v, wlen, out.data(), len, nullptr, nullptr);
  return out;
}

std::unique_ptr<Backend> default_backend() { return std::make_unique<WinBackend>(); }

}  // namespace vantrel::engine_platform
