#include "sysaccess/win_util.h"

#include <windows.h>

namespace vantrel::win {

std::optional<std::wstring> env(const wchar_t* name) {
  std::wstring buf(256, L'\0');
  for (;;) {
    DWORD n = GetEnvironmentVariableW(name, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return std::nullopt;
    if (n < buf.size()) {
      buf.resize(n);
      return buf;
    }
    buf.resize(n);
  }
}

std::wstring system_folder() {
  wchar_t buf[MAX_PATH];
  UINT n = GetSystemDirectoryW(buf, MAX_PATH);
  if (n > 0 && n < MAX_PATH) return std::wstring(buf, n);
  return env(L"SystemRoot").value_or(L"C:\\Windows") + L"\\System32";
}

std::wstring widen(std::string_view s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string narrow(std::wstring_view w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr,
                              nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                      nullptr);
  return s;
}

std::string ansi_to_utf8(std::string_view bytes) { return code_page_to_utf8(bytes, GetACP()); }

std::string code_page_to_utf8(std::string_view bytes, std::uint32_t acp) {
  if (bytes.empty()) return {};
  auto convert = [acp](std::string_view in, DWORD flags, std::wstring& out) {
    int n = MultiByteToWideChar(acp, flags, in.data(), static_cast<int>(in.size()), nullptr, 0);
    if (n <= 0) return false;
    std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(n));
    MultiByteToWideChar(acp, flags, in.data(), static_cast<int>(in.size()), out.data() + at, n);
    return true;
  };
  std::wstring w;
  if (convert(bytes, MB_ERR_INVALID_CHARS, w)) return narrow(w);
  if (acp == CP_UTF8) {
    // The system itself puts U+FFFD in place of broken sequences here.
    w.clear();
    convert(bytes, 0, w);
    return narrow(w);
  }
  // Character by character, so that only what cannot be decoded becomes
  // U+FFFD (without the check the system would put its default character).
  // A lead byte whose trail does not fit is the only byte replaced: the next
  // one may be a line end or the start of a character of its own.
  w.clear();
  for (std::size_t i = 0; i < bytes.size();) {
    bool lead = IsDBCSLeadByteEx(acp, static_cast<BYTE>(bytes[i])) && i + 1 < bytes.size();
    if (lead && convert(bytes.substr(i, 2), MB_ERR_INVALID_CHARS, w)) {
      i += 2;
      continue;
    }
    if (lead || !convert(bytes.substr(i, 1), MB_ERR_INVALID_CHARS, w)) w += L'\xFFFD';
    ++i;
  }
  return narrow(w);
}

std::string error_text(std::uint32_t code) {
  wchar_t* buf = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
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
