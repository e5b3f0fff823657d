#include "sysaccess/win_util.h"

#include <windows.h>

namespace vantrel::win {

std::wstring widen(std::string_view s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string narrow(std::wstring_view w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                      nullptr);
  return s;
}

std::string ansi_to_utf8(std::string_view bytes) {
  if (bytes.empty()) return {};
  // Without MB_ERR_INVALID_CHARS the system maps undecodable bytes to the
  // code page's default character, which for UTF-8-like code pages is U+FFFD.
  int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), w.data(), n);
  return narrow(w);
}

std::string error_text(std::uint32_t code) {
  wchar_t* buf = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::wstring msg = n && buf ? std::wstring(buf, n) : L"";
  if (buf) LocalFree(buf);
  while (!msg.empty() && (msg.back() == L' ' || msg.back() == L'\r' || msg.back() == L'\n' ||
                          msg.back() == L'.' || msg.back() == L'\t')) {
    msg.pop_back();
  }
  std::string out = "[WinError " + std::to_string(code) + "]";
  if (!msg.empty()) out += " " + narrow(msg);
  return out;
}

namespace {
class Category : public std::error_category {
 public:
  const char* name() const noexcept override { return "win32"; }
  std::string message(int code) const override {
    return error_text(static_cast<std::uint32_t>(code));
  }
};
}  // namespace

const std::error_category& win_category() {
  static const Category c;
  return c;
}

std::system_error win_error(std::uint32_t code, const std::string& what) {
  return std::system_error(static_cast<int>(code), win_category(), what);
}

}  // namespace vantrel::win
