#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <system_error>
#include <vector>

#include "sysaccess/system_info.h"
#include "sysaccess/win_util.h"
#include "updates/installer.h"

namespace vantrel {

namespace {

std::system_error last_error(const std::string& what) {
  return std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE && h != nullptr) CloseHandle(h);
  }
};

}  // namespace

std::FILE* create_new_file(const std::filesystem::path& path) {
  HANDLE h = CreateFileW(path.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    throw std::filesystem::filesystem_error(
        "Can't create the installer file", path,
        std::error_code(static_cast<int>(GetLastError()), std::system_category()));
  }
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    throw std::filesystem::filesystem_error("Can't create the installer file", path,
                                            std::make_error_code(std::errc::io_error));
  }
  std::FILE* f = _fdopen(fd, "wb");
  if (f == nullptr) {
    _close(fd);
    throw std::filesystem::filesystem_error("Can't create the installer file", path,
                                            std::make_error_code(std::errc::io_error));
  }
  return f;
}

void start_verified_installer(const std::string& path, std::int64_t size, const std::string& sha256) {
  const std::wstring wpath = win::widen(path);
  // Readers only, for as long as we hold it: the bytes checked below are the
  // bytes the system starts.
  Handle file;
  file.h = CreateFileW(wpath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file.h == INVALID_HANDLE_VALUE) throw last_error("Can't open the installer " + path);
  Sha256 digest;
  std::vector<unsigned char> buf(DOWNLOAD_CHUNK);
  std::int64_t total = 0;
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file.h, buf.data(), static_cast<DWORD>(buf.size()), &n, nullptr)) {
      throw last_error("Can't read the installer " + path);
    }
    if (n == 0) break;
    digest.update(buf.data(), static_cast<std::size_t>(n));
    total += n;
  }
  if (total != size || sha256 != digest.hex()) {
    throw UpdateError("The installer changed after it was verified - nothing was started.");
  }

  std::wstring cmdline = win::widen(quote_windows_args({path, "/S", "/RELAUNCH"}));
  std::wstring dir = std::filesystem::path(wpath).parent_path().wstring();

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle null_in, null_out;
  null_in.h = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                          nullptr);
  null_out.h = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                           0, nullptr);
  if (null_in.h == INVALID_HANDLE_VALUE || null_out.h == INVALID_HANDLE_VALUE) {
    throw last_error("Can't start the installer");
  }
  // Only the null handles are inherited, nothing else of this program.
  SIZE_T attr_size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &attr_size);
  std::vector<unsigned char> attr_buf(attr_size);
  auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attr_buf.data());
  if (!InitializeProcThreadAttributeList(attrs, 1, 0, &attr_size)) throw last_error("Can't start the installer");
  HANDLE inherited[2] = {null_in.h, null_out.h};
  if (!UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited, nullptr,
                                 nullptr)) {
    DeleteProcThreadAttributeList(attrs);
    throw last_error("Can't start the installer");
  }
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = null_in.h;
  si.StartupInfo.hStdOutput = null_out.h;
  si.StartupInfo.hStdError = null_out.h;
  si.lpAttributeList = attrs;
  PROCESS_INFORMATION pi{};
  BOOL ok = CreateProcessW(wpath.c_str(), cmdline.data(), nullptr, nullptr, TRUE,
                           DETACHED_PROCESS | EXTENDED_STARTUPINFO_PRESENT, nullptr, dir.c_str(),
                           &si.StartupInfo, &pi);
  DWORD err = GetLastError();
  DeleteProcThreadAttributeList(attrs);
  if (!ok) throw std::system_error(static_cast<int>(err), std::system_category(), "Can't start the installer " + path);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

}  // namespace vantrel
