#include <windows.h>

#include <stdexcept>
#include <string>

#include "sysaccess/self_path.h"

namespace vantrel {

std::filesystem::path executable_path() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) throw std::runtime_error("Can't find the program's own file.");
    if (n < buf.size()) {
      buf.resize(n);
      break;
    }
    buf.resize(buf.size() * 2);
  }
  std::filesystem::path p(buf);
  std::error_code ec;
  auto real = std::filesystem::canonical(p, ec);
  return ec ? p : real;
}

}  // namespace vantrel
