/*
 * Starts the program with inheritable file handles as its standard streams and waits on its
 * process handle. The parent's stream handles are closed right after the start, so that once the
 * child is gone nothing here keeps the capture files open and the caller can delete them.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "sysaccess/system_info.h"
#include "sysaccess/win_util.h"
#include "testing/run_program.h"
#include "testing/run_program_platform.h"

namespace vantrel::test {
namespace {

HANDLE open_inheritable(const std::wstring& path, DWORD access, DWORD disposition) {
  // The TRUE marks the handle inheritable; CreateProcessW must also be told to inherit, or the
  // child gets none of them.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

namespace run_program_platform {

std::uint64_t this_process_id() { return GetCurrentProcessId(); }

std::int64_t run_captured(const std::filesystem::path& exe, const std::vector<std::string>& words,
                          const std::filesystem::path& out_file,
                          const std::filesystem::path& err_file, double timeout_seconds) {
  HANDLE in = open_inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE out = open_inheritable(out_file.wstring(), GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE err = open_inheritable(err_file.wstring(), GENERIC_WRITE, CREATE_ALWAYS);
  // CreateProcessW takes one command line, not a list, and may write into it, so it needs a
  // mutable buffer.
  std::wstring cmd = win::widen(quote_windows_args(words));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  const BOOL started = CreateProcessW(exe.wstring().c_str(), cmd.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  if (!started) {
    ADD_FAILURE() << "cannot start " << exe << ": " << GetLastError();
    return -1;
  }
  std::int64_t code = -1;
  // The wait is in milliseconds: the default 150 seconds become 150000.
  if (WaitForSingleObject(pi.hProcess, static_cast<DWORD>(timeout_seconds * 1000)) !=
      WAIT_OBJECT_0) {
    TerminateProcess(pi.hProcess, 1);
    // TerminateProcess returns before the process is gone; this wait gives it up to 10 seconds to
    // end and release its capture files.
    WaitForSingleObject(pi.hProcess, 10000);
    ADD_FAILURE() << exe << " did not end in time";
  } else {
    DWORD exit_code = 0;
    GetExitCodeProcess(pi.hProcess, &exit_code);
    // Widening the unsigned DWORD keeps all codes at zero or above: 0xFFFFFFFF becomes 4294967295,
    // distinct from the -1 for a failed run.
    code = exit_code;
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code;
}

}  // namespace run_program_platform

std::filesystem::path beside_this_program(const std::string& name) {
  // Room for the longest extended path; n, the length without terminator, then cuts the buffer to
  // size.
  std::wstring buf(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
  buf.resize(n);
  return std::filesystem::path(buf).parent_path() / name;
}

}  // namespace vantrel::test
