// The Win32 file-system and process operations of the one-time jobs.
// std::filesystem cannot tell a directory junction from a folder here, and a
// tree removal that walks into a junction deletes its target's files, so
// every reparse point is examined through the Win32 attributes instead.

#include <windows.h>

#include <system_error>

#include "sysaccess/backend.h"
#include "tweakactions/system_ops.h"

namespace vantrel {

namespace fs = std::filesystem;

namespace {

std::wstring wide(const std::string& s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

std::string narrow(const std::wstring& s) {
  if (s.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

[[noreturn]] void fail(const char* what, const fs::path& p, DWORD err = GetLastError()) {
  throw fs::filesystem_error(what, p,
                             std::error_code(static_cast<int>(err), std::system_category()));
}

bool absent(DWORD err) {
  return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND || err == ERROR_INVALID_NAME ||
         err == ERROR_BAD_NETPATH || err == ERROR_INVALID_DRIVE || err == ERROR_NOT_READY;
}

struct Found {
  std::wstring name;
  DWORD attrs = 0;
  DWORD tag = 0;  // reparse tag when attrs has FILE_ATTRIBUTE_REPARSE_POINT
  std::uint64_t size = 0;
};

// The direct entries of `dir`; false when it cannot be listed.
bool find_all(const fs::path& dir, std::vector<Found>& out, DWORD& err) {
  WIN32_FIND_DATAW fd;
  const std::wstring pattern = (dir / L"*").wstring();
  HANDLE h =
      FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) {
    err = GetLastError();
    return err == ERROR_FILE_NOT_FOUND;  // nothing at all, not even "."
  }
  do {
    const std::wstring name = fd.cFileName;
    if (name == L"." || name == L"..") continue;
    Found f;
    f.name = name;
    f.attrs = fd.dwFileAttributes;
    f.tag = (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? fd.dwReserved0 : 0;
    f.size = (static_cast<std::uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
    out.push_back(std::move(f));
  } while (FindNextFileW(h, &fd));
  err = GetLastError();
  FindClose(h);
  return err == ERROR_NO_MORE_FILES;
}

DWORD attributes(const fs::path& p) {
  const DWORD a = GetFileAttributesW(p.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) fail("cannot examine", p);
  return a;
}

DWORD reparse_tag(const fs::path& p) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileExW(p.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) fail("cannot examine", p);
  FindClose(h);
  return (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? fd.dwReserved0 : 0;
}

// Opens the final target (links followed) for reading attributes only.
HANDLE open_target(const fs::path& p) {
  return CreateFileW(p.c_str(), FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

void remove_link_or_file(const fs::path& p, DWORD attrs) {
  const BOOL ok =
      (attrs & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(p.c_str()) : DeleteFileW(p.c_str());
  if (!ok) fail("cannot remove", p);
}

void remove_tree_below(const fs::path& dir) {
  std::vector<Found> entries;
  DWORD err = 0;
  if (!find_all(dir, entries, err)) fail("cannot list", dir, err);
  for (const auto& e : entries) {
    const fs::path p = dir / e.name;
    const bool is_dir = (e.attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool is_reparse = (e.attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (is_dir && !is_reparse) {
      remove_tree_below(p);
      if (!RemoveDirectoryW(p.c_str())) fail("cannot remove", p);
    } else {
      remove_link_or_file(p, e.attrs);  // a link or junction goes as itself
    }
  }
}

// "\\?\C:\x" as "C:\x" and "\\?\UNC\srv\share" as "\\srv\share", the forms that
// the environment's paths are written in.
std::wstring plain_form(const std::wstring& p) {
  if (p.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + p.substr(8);
  if (p.rfind(L"\\\\?\\", 0) == 0) return p.substr(4);
  return p;
}

// The Windows folder, or empty when it cannot be read.
std::string windows_folder() {
  std::wstring dir(MAX_PATH, L'\0');
  const UINT n = GetWindowsDirectoryW(dir.data(), static_cast<UINT>(dir.size()));
  if (n == 0 || n >= dir.size()) return {};
  dir.resize(n);
  return narrow(dir);
}

class WinSystemOps : public SystemOps {
 public:
  std::optional<std::string> env(const std::string& name) override {
    const std::wstring w = wide(name);
    DWORD n = GetEnvironmentVariableW(w.c_str(), nullptr, 0);
    if (n == 0) return std::nullopt;
    std::wstring buf(n, L'\0');
    n = GetEnvironmentVariableW(w.c_str(), buf.data(), n);
    buf.resize(n);
    return narrow(buf);
  }

  bool exists(const fs::path& p) override {
    if (GetFileAttributesW(p.c_str()) == INVALID_FILE_ATTRIBUTES) {
      const DWORD err = GetLastError();
      if (absent(err)) return false;
      fail("cannot examine", p, err);
    }
    HANDLE h = open_target(p);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD err = GetLastError();
      if (absent(err)) return false;  // a link whose target is gone
      return true;                    // there, but in use or locked
    }
    CloseHandle(h);
    return true;
  }

  std::vector<fs::path> list(const fs::path& dir) override {
    if (!(attributes(dir) & FILE_ATTRIBUTE_DIRECTORY)) {
      fail("not a folder", dir, ERROR_DIRECTORY);
    }
    std::vector<Found> entries;
    DWORD err = 0;
    if (!find_all(dir, entries, err)) fail("cannot list", dir, err);
    std::vector<fs::path> out;
    for (const auto& e : entries) out.push_back(dir / e.name);
    return out;
  }

  bool is_plain_folder(const fs::path& p) override {
    const DWORD a = attributes(p);
    if (!(a & FILE_ATTRIBUTE_DIRECTORY)) return false;
    if (!(a & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
    // A symbolic link to a folder is deleted as a link; a junction is taken
    // as a folder, which remove_tree then refuses.
    return reparse_tag(p) != IO_REPARSE_TAG_SYMLINK;
  }

  std::uint64_t file_size(const fs::path& p) override {
    HANDLE h = open_target(p);
    if (h == INVALID_HANDLE_VALUE) fail("cannot size", p);
    LARGE_INTEGER size;
    const BOOL ok = GetFileSizeEx(h, &size);
    const DWORD err = GetLastError();
    CloseHandle(h);
    if (!ok) fail("cannot size", p, err);
    return static_cast<std::uint64_t>(size.QuadPart);
  }

  std::uint64_t tree_size(const fs::path& dir) override {
    std::vector<Found> entries;
    DWORD err = 0;
    if (!find_all(dir, entries, err)) return 0;
    std::uint64_t total = 0;
    for (const auto& e : entries) {
      const bool is_dir = (e.attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
      const bool is_reparse = (e.attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      if (is_dir) {
        if (!is_reparse) total += tree_size(dir / e.name);
      } else {
        total += is_reparse ? file_size(dir / e.name) : e.size;
      }
    }
    return total;
  }

  void remove_entry(const fs::path& p) override { remove_link_or_file(p, attributes(p)); }

  void remove_tree(const fs::path& dir) override {
    const DWORD a = attributes(dir);
    if (a & FILE_ATTRIBUTE_REPARSE_POINT) {
      fail("refusing to remove a linked folder", dir, ERROR_ACCESS_DENIED);
    }
    if (!(a & FILE_ATTRIBUTE_DIRECTORY)) fail("not a folder", dir, ERROR_DIRECTORY);
    remove_tree_below(dir);
    if (!RemoveDirectoryW(dir.c_str())) fail("cannot remove", dir);
  }

  std::optional<fs::path> resolve(const fs::path& p) override {
    HANDLE h = open_target(p);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::wstring buf(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n >= buf.size()) {
      buf.assign(n + 1, L'\0');
      n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()),
                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    CloseHandle(h);
    if (n == 0 || n >= buf.size()) return std::nullopt;
    buf.resize(n);
    return fs::path(plain_form(buf));
  }

  bool is_link(const fs::path& p) override {
    const DWORD a = GetFileAttributesW(p.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  }

  void start_detached(const std::string& command_line) override {
    // CreateProcessW would search the current folder first for a bare program
    // name, which an elevated process must never do.
    const std::string windir = windows_folder();
    if (windir.empty()) {
      throw BackendError("could not start " + command_line + ": the Windows folder is unknown");
    }
    const std::wstring app = wide(_program_file(command_line, windir));
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
    if (nul == INVALID_HANDLE_VALUE) {
      throw BackendError("could not start " + command_line + ": cannot open the null device");
    }
    // Hand the child the null device and nothing else of ours.
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> buf(size);
    auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buf.data());
    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof(si);
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = si.StartupInfo.hStdOutput = si.StartupInfo.hStdError = nul;
    DWORD flags = CREATE_NO_WINDOW;
    if (InitializeProcThreadAttributeList(attrs, 1, 0, &size) &&
        UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &nul, sizeof(nul),
                                  nullptr, nullptr)) {
      si.lpAttributeList = attrs;
      flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
    std::wstring cmd = wide(command_line);
    PROCESS_INFORMATION pi{};
    // In the system folder, not the caller's current one, which the child
    // would otherwise search first for what it starts in turn.
    const std::wstring folder = wide(windir + "\\System32");
    const BOOL ok = CreateProcessW(app.empty() ? nullptr : app.c_str(), cmd.data(), nullptr,
                                   nullptr, TRUE, flags, nullptr, folder.c_str(), &si.StartupInfo,
                                   &pi);
    const DWORD err = GetLastError();
    if (si.lpAttributeList) DeleteProcThreadAttributeList(attrs);
    CloseHandle(nul);
    if (!ok) {
      throw BackendError("could not start " + command_line + ": " +
                         std::system_category().message(static_cast<int>(err)));
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
};

}  // namespace

SystemOps& default_system_ops() {
  static WinSystemOps ops;
  return ops;
}

}  // namespace vantrel
