/*
 * Collects the lower-cased display names of installed programs from the Windows registry.
 * _installed_names walks the subkeys of each Uninstall root, reads DisplayName as text whatever
 * its registry type, and stores it in a set, so a name found under two roots appears once. A root
 * or entry that cannot be read is passed over and the walk goes on.
 */
#include <windows.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "advisor/scan.h"
#include "sysaccess/win_util.h"

namespace vantrel {
namespace {

struct Root {
  HKEY hive;
  const wchar_t* path;
};

// WOW6432Node holds the entries of 32-bit programs on 64-bit Windows, and the last root those of
// the current user.
const Root kRoots[] = {
    {HKEY_LOCAL_MACHINE, LR"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall)"},
    {HKEY_LOCAL_MACHINE, LR"(SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall)"},
    {HKEY_CURRENT_USER, LR"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall)"},
};

// Owns one registry handle and closes it on every way out of a scope, including `continue`.
// Copying is off because two owners would close the same handle twice.
class Key {
 public:
  Key() = default;
  ~Key() {
    if (h_) RegCloseKey(h_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  bool open(HKEY parent, const wchar_t* path) {
    // KEY_WOW64_64KEY selects the 64-bit view even in a 32-bit process. Call open once per object,
    // since another call would overwrite the handle held.
    return RegOpenKeyExW(parent, path, 0, KEY_READ | KEY_WOW64_64KEY, &h_) == ERROR_SUCCESS;
  }
  HKEY get() const { return h_; }

 private:
  HKEY h_ = nullptr;
};

std::wstring lower(const std::wstring& s) {
  if (s.empty()) return s;
  std::wstring out(s.size() * 2 + 8, L'\0');
  int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, s.data(),
                        static_cast<int>(s.size()), out.data(), static_cast<int>(out.size()),
                        nullptr, nullptr, 0);
  // If the mapping fails, the text is returned with its case unchanged.
  if (n <= 0) return s;
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// The plain text of a DisplayName value: a text as it is, a number in
// decimal, the strings of a list joined by blanks, other data in hex.
std::optional<std::wstring> display_name(HKEY key) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, L"DisplayName", nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The extra bytes keep the buffer non-empty even for a value of size 0.
  std::vector<BYTE> data(size + 4, 0);
  DWORD got = size;
  if (RegQueryValueExW(key, L"DisplayName", nullptr, &type, data.data(), &got) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  data.resize(got);
  if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
    std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), got / sizeof(wchar_t));
    if (type == REG_MULTI_SZ) {
      while (!text.empty() && text.back() == L'\0') text.pop_back();
      for (auto& c : text) {
        if (c == L'\0') c = L' ';
      }
    } else {
      // A stored string may or may not carry its terminator, so the text ends at the first NUL if
      // there is one.
      auto nul = text.find(L'\0');
      if (nul != std::wstring::npos) text.resize(nul);
    }
    return text;
  }
  if (type == REG_DWORD && got >= 4) {
    DWORD v;
    memcpy(&v, data.data(), 4);
    return std::to_wstring(v);
  }
  if (type == REG_QWORD && got >= 8) {
    ULONGLONG v;
    memcpy(&v, data.data(), 8);
    return std::to_wstring(v);
  }
  static const wchar_t* kHex = L"0123456789abcdef";
  std::wstring hex;
  for (BYTE b : data) {
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  return hex;
}

}  // namespace

std::set<std::string> _installed_names() {
  std::set<std::string> names;
  for (const auto& root : kRoots) {
    Key rk;
    if (!rk.open(root.hive, root.path)) continue;
    DWORD count = 0;
    if (RegQueryInfoKeyW(rk.get(), nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      continue;
    }
    for (DWORD i = 0; i < count; ++i) {
      wchar_t sub[256];
      // Reset on each pass, because the call overwrites it with the length of the name.
      DWORD len = 256;
      if (RegEnumKeyExW(rk.get(), i, sub, &len, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS) {
        continue;
      }
      Key k;
      if (!k.open(rk.get(), sub)) continue;
      auto name = display_name(k.get());
      if (name) names.insert(win::narrow(lower(*name)));
    }
  }
  return names;
}

}  // namespace vantrel
