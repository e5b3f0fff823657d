/*
 * Implements the platform functions on Win32: system facts, the elevation check and relaunch, and
 * the table of folder operations behind secure_data_folder. is_admin is both a public answer and
 * the table's elevated entry, and relaunch_as_admin joins the program's path with its requoted
 * arguments. The single string kProtectedSddl is used to create, to protect and to verify a
 * folder, so these three steps agree on what a protected folder looks like.
 */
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
#include "sysaccess/self_path.h"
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
    // The size has to be filled in before the call, since the function uses it to tell which
    // structure it was given.
    vi.dwOSVersionInfoSize = sizeof(vi);
    // RtlGetVersion returns an NTSTATUS, where 0 is success, the reverse of a BOOL. A missing
    // export or a failed call falls through to 0.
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

// Looks the function up at run time; a missing library or export counts as not elevated.
bool is_admin() {
  HMODULE shell = LoadLibraryW(L"shell32.dll");
  if (!shell) return false;
  using Fn = BOOL(WINAPI*)();
  auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(shell, "IsUserAnAdmin")));
  // Must run before FreeLibrary, because fn points into the loaded library.
  bool admin = fn && fn() != 0;
  FreeLibrary(shell);
  return admin;
}

std::vector<std::string> own_arguments() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  if (!argv) return args;
  // Starts at 1 because argv[0] is the program, which ShellExecuteW receives separately.
  for (int i = 1; i < argc; ++i) args.push_back(win::narrow(argv[i]));
  // The pointer array and its strings are one block, so a single LocalFree releases both.
  LocalFree(argv);
  return args;
}

std::wstring own_exe_path() {
  try {
    return executable_path().wstring();
  } catch (const std::exception&) {
    // An empty path stands for failure here; relaunch_as_admin turns it into false instead of
    // letting the exception out.
    return {};
  }
}

std::string relaunch_parameters() { return quote_windows_args(own_arguments()); }

bool relaunch_as_admin() {
  std::wstring exe = own_exe_path();
  if (exe.empty()) return false;
  std::wstring params = win::widen(relaunch_parameters());
  HINSTANCE h =
      ShellExecuteW(nullptr, L"runas", exe.c_str(), params.c_str(), nullptr, SW_SHOWNORMAL);
  // ShellExecuteW reports success as a value above 32 and errors as smaller ones, for example 5
  // for access denied. True means only that the elevated copy was started; this process keeps
  // running.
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

// Security descriptors handed out by the calls below are released with LocalFree, not delete.
struct LocalDeleter {
  void operator()(void* p) const { LocalFree(p); }
};

// Gives the SID in its S-1-... form, or an empty string when there is none or it cannot be
// converted.
std::string sid_text(PSID sid) {
  LPWSTR s = nullptr;
  if (!sid || !ConvertSidToStringSidW(sid, &s)) return "";
  std::string out = win::narrow(s);
  LocalFree(s);
  return out;
}

// SYSTEM and Administrators may change everything below; users may read and
// list. Protected, so nothing of ProgramData's "users may create files" is
// inherited.
constexpr wchar_t kProtectedSddl[] =
    L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
// Owned by Administrators, permissions inherited from the parent.
constexpr wchar_t kOwnerOnlySddl[] = L"O:BA";

// The result owns the descriptor. Owner and DACL pointers read from it point inside it, so keep it
// alive for as long as they are used.
std::unique_ptr<void, LocalDeleter> make_descriptor(const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, nullptr)) {
    throw win::win_error(GetLastError(), "Cannot build the data folder's permissions");
  }
  return std::unique_ptr<void, LocalDeleter>(sd);
}

std::string name_of(const fs::path& dir) { return win::narrow(dir.wstring()); }

// Wine's ntdll exports this extra name and the Windows one does not.
bool under_wine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Equal means two allow entries with the same flags, mask and SID; a deny entry never matches, not
// even an identical one. The type check comes first because the casts below hold only for the
// allow layout.
bool same_ace(const void* a, const void* b) {
  const auto* ha = static_cast<const ACE_HEADER*>(a);
  const auto* hb = static_cast<const ACE_HEADER*>(b);
  if (ha->AceType != ACCESS_ALLOWED_ACE_TYPE || hb->AceType != ACCESS_ALLOWED_ACE_TYPE) {
    return false;
  }
  const auto* xa = static_cast<const ACCESS_ALLOWED_ACE*>(a);
  const auto* xb = static_cast<const ACCESS_ALLOWED_ACE*>(b);
  // SidStart is just the first DWORD of a SID of variable length stored in place, so its address
  // is what EqualSid needs.
  return ha->AceFlags == hb->AceFlags && xa->Mask == xb->Mask &&
         EqualSid(const_cast<DWORD*>(&xa->SidStart), const_cast<DWORD*>(&xb->SidStart));
}

}  // namespace

FolderCalls FolderCalls::system() {
  FolderCalls c;
  c.elevated = [] { return is_admin(); };
  c.keeps_security = [] { return !under_wine(); };
  c.kind = [](const fs::path& dir) {
    DWORD attrs = GetFileAttributesW(dir.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
      DWORD err = GetLastError();
      // The second code covers a path whose parent does not exist either. Other errors, such as
      // denied access, throw rather than pass for a missing folder.
      if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return FolderKind::missing;
      throw win::win_error(err, "Cannot look at the data folder " + name_of(dir));
    }
    // Junctions and directory links carry the directory attribute too, so the reparse test is what
    // keeps them from counting as plain folders.
    if (!(attrs & FILE_ATTRIBUTE_DIRECTORY) || (attrs & FILE_ATTRIBUTE_REPARSE_POINT)) {
      return FolderKind::other;
    }
    return FolderKind::folder;
  };
  c.owner = [](const fs::path& dir) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    DWORD err = GetNamedSecurityInfoW(dir.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                                      &owner, nullptr, nullptr, nullptr, &sd);
    if (err != ERROR_SUCCESS) {
      throw win::win_error(err, "Cannot read the owner of the data folder " + name_of(dir));
    }
    // owner points into sd, so the descriptor must outlive the conversion to text.
    std::unique_ptr<void, LocalDeleter> guard(sd);
    return sid_text(owner);
  };
  // True only if inheritance is blocked and the entries equal those of kProtectedSddl one by one.
  // With its three entries, a folder that has a fourth fails on the count, and one with a changed
  // mask fails in same_ace.
  c.protected_dacl = [](const fs::path& dir) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    DWORD err = GetNamedSecurityInfoW(dir.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                      nullptr, nullptr, &dacl, nullptr, &sd);
    if (err != ERROR_SUCCESS) {
      throw win::win_error(err, "Cannot read the permissions of the data folder " + name_of(dir));
    }
    std::unique_ptr<void, LocalDeleter> guard(sd);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    // A null DACL grants everyone full access, so it is answered with false before anything reads
    // its entries.
    if (!dacl || !GetSecurityDescriptorControl(sd, &control, &revision) ||
        !(control & SE_DACL_PROTECTED)) {
      return false;
    }
    auto wanted_sd = make_descriptor(kProtectedSddl);
    BOOL present = FALSE, defaulted = FALSE;
    PACL wanted = nullptr;
    GetSecurityDescriptorDacl(wanted_sd.get(), &present, &wanted, &defaulted);
    if (!wanted || dacl->AceCount != wanted->AceCount) return false;
    // Order counts too: what the system writes back keeps ours.
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
      void* a = nullptr;
      void* b = nullptr;
      if (!GetAce(dacl, i, &a) || !GetAce(wanted, i, &b) || !same_ace(a, b)) return false;
    }
    return true;
  };
  c.create = [](const fs::path& dir, bool protect) {
    auto sd = make_descriptor(protect ? kProtectedSddl : kOwnerOnlySddl);
    // The permissions are given at creation, so the folder never exists with looser ones in
    // between.
    SECURITY_ATTRIBUTES sa{sizeof(sa), sd.get(), FALSE};
    if (CreateDirectoryW(dir.c_str(), &sa)) return true;
    DWORD err = GetLastError();
    // Nothing was changed in this case; the existing folder keeps its owner and permissions.
    if (err == ERROR_ALREADY_EXISTS) return false;
    throw win::win_error(err, "Cannot create the data folder " + name_of(dir));
  };
  c.protect = [](const fs::path& dir) {
    auto sd = make_descriptor(kProtectedSddl);
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    PSID owner = nullptr;
    // dacl and owner borrow from sd, which stays in scope until the set call is done.
    GetSecurityDescriptorDacl(sd.get(), &present, &dacl, &defaulted);
    GetSecurityDescriptorOwner(sd.get(), &owner, &defaulted);
    // A writable copy, since SetNamedSecurityInfoW takes a non-const name.
    std::wstring name = dir.wstring();
    // The owner as well: an owner may always change the permissions again.
    DWORD err = SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                          PROTECTED_DACL_SECURITY_INFORMATION,
                                      owner, nullptr, dacl, nullptr);
    if (err != ERROR_SUCCESS) {
      throw win::win_error(err, "Cannot protect the data folder " + name_of(dir));
    }
  };
  return c;
}

// Calls the overload with two parameters, which applies the rules through this table.
void secure_data_folder(const fs::path& dir) { secure_data_folder(dir, FolderCalls::system()); }

// Both of Windows' data folders keep others out by their permissions: the
// real one is the administrators', the simulated one lies in the user's own
// temporary folder.
void secure_own_data_folder(const fs::path&) {}

}  // namespace vantrel::platform
