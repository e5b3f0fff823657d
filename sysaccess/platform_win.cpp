#include <windows.h>
// After windows.h:
#include <aclapi.h>
#include <sddl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "sysaccess/platform.h"
#include "sysaccess/system_info.h"
#include "sysaccess/win_security.h"
#include "sysaccess/win_util.h"

namespace vantrel::platform {

namespace fs = std::filesystem;

std::uint32_t os_build_number() {
  // GetVersionEx lies to executables without a compatibility manifest;
  // RtlGetVersion reports the true build whatever the manifest says.
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll) {
    auto fn = reinterpret_cast<RtlGetVersionFn>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    OSVERSIONINFOW vi{};
    vi.dwOSVersionInfoSize = sizeof(vi);
    if (fn && fn(&vi) == 0) return vi.dwBuildNumber;
  }
  return 0;
}

std::uint64_t total_physical_memory() {
  MEMORYSTATUSEX ms{};
  ms.dwLength = sizeof(ms);
  GlobalMemoryStatusEx(&ms);  // a failed call leaves 0, which is the answer then
  return ms.ullTotalPhys;
}

bool is_admin() {
  HMODULE shell = LoadLibraryW(L"shell32.dll");
  if (!shell) return false;
  using Fn = BOOL(WINAPI*)();
  auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(shell, "IsUserAnAdmin")));
  bool admin = fn && fn() != 0;
  FreeLibrary(shell);
  return admin;
}

std::vector<std::string> own_arguments() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  if (!argv) return args;
  for (int i = 1; i < argc; ++i) args.push_back(win::narrow(argv[i]));
  LocalFree(argv);
  return args;
}

std::wstring own_exe_path() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) {
      buf.resize(n);
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

std::string relaunch_parameters() { return quote_windows_args(own_arguments()); }

bool relaunch_as_admin() {
  std::wstring exe = own_exe_path();
  if (exe.empty()) return false;
  std::wstring params = win::widen(relaunch_parameters());
  HINSTANCE h =
      ShellExecuteW(nullptr, L"runas", exe.c_str(), params.c_str(), nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(h) > 32;
}

fs::path data_base_folder() {
  auto v = win::env(L"ProgramData");
  if (!v) {
    throw std::runtime_error(
        "The environment variable ProgramData is not set; the data folder cannot be found.");
  }
  return fs::path(*v);
}

namespace {

struct LocalDeleter {
  void operator()(void* p) const { LocalFree(p); }
};

std::string sid_text(PSID sid) {
  LPWSTR s = nullptr;
  if (!sid || !ConvertSidToStringSidW(sid, &s)) return "";
  std::string out = win::narrow(s);
  LocalFree(s);
  return out;
}

std::string own_user_sid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return "";
  DWORD len = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &len);
  std::vector<unsigned char> buf(len ? len : 1);
  std::string out;
  if (GetTokenInformation(token, TokenUser, buf.data(), len, &len)) {
    out = sid_text(reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid);
  }
  CloseHandle(token);
  return out;
}

// SYSTEM and Administrators may change everything below; users may read and
// list. Protected, so nothing of ProgramData's "users may create files" is
// inherited.
constexpr wchar_t kSddl[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

std::unique_ptr<void, LocalDeleter> make_descriptor() {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kSddl, SDDL_REVISION_1, &sd, nullptr)) {
    throw win::win_error(GetLastError(), "Cannot build the data folder's permissions");
  }
  return std::unique_ptr<void, LocalDeleter>(sd);
}

// Creates `dir` with the protected permissions, or checks the owner of an
// existing one and, with `reset`, puts those permissions on it.
void secure_one(const fs::path& dir, bool reset) {
  auto sd = make_descriptor();
  SECURITY_ATTRIBUTES sa{sizeof(sa), sd.get(), FALSE};
  if (CreateDirectoryW(dir.c_str(), &sa)) return;
  DWORD err = GetLastError();
  if (err != ERROR_ALREADY_EXISTS) {
    throw win::win_error(err, "Cannot create the data folder " + win::narrow(dir.wstring()));
  }
  DWORD attrs = GetFileAttributesW(dir.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_DIRECTORY) ||
      (attrs & FILE_ATTRIBUTE_REPARSE_POINT)) {
    // A link could point the program's writes anywhere.
    throw std::runtime_error("The data folder " + win::narrow(dir.wstring()) +
                             " is not a plain folder; remove it and start again.");
  }
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR cur = nullptr;
  err = GetNamedSecurityInfoW(dir.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                              nullptr, nullptr, nullptr, &cur);
  if (err != ERROR_SUCCESS) {
    throw win::win_error(err,
                         "Cannot read the owner of the data folder " + win::narrow(dir.wstring()));
  }
  std::unique_ptr<void, LocalDeleter> cur_guard(cur);
  std::string owner_sid = sid_text(owner);
  if (!trusted_data_owner(owner_sid, own_user_sid())) {
    throw std::runtime_error(data_owner_refusal(win::narrow(dir.wstring()), owner_sid));
  }
  if (!reset) return;
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  GetSecurityDescriptorDacl(sd.get(), &present, &dacl, &defaulted);
  std::wstring name = dir.wstring();
  err = SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, dacl, nullptr);
  if (err != ERROR_SUCCESS) {
    throw win::win_error(err, "Cannot protect the data folder " + win::narrow(dir.wstring()));
  }
}

}  // namespace

void secure_data_folder(const fs::path& dir) {
  // The company folder's owner too: whoever owns it could swap the program's
  // folder underneath. Its permissions are left as they are when it exists
  // (other programs of the maker may live there; ProgramData's inherited
  // ones let users add folders but not remove ours).
  fs::path base = dir.parent_path().parent_path();
  fs::create_directories(base);
  secure_one(dir.parent_path(), false);
  secure_one(dir, true);
}

}  // namespace vantrel::platform
