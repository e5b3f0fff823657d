#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "sysaccess/system_info.h"
#include "sysaccess/win_util.h"
#include "testing/run_program.h"

namespace vantrel::testing {
namespace {

HANDLE open_inheritable(const std::wstring& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string slurp_and_remove(const std::filesystem::path& p) {
  std::string text;
  {
    std::ifstream in(p, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::error_code ec;
  std::filesystem::remove(p, ec);
  return text;
}

}  // namespace

ProgramRun run_program(const std::filesystem::path& exe, const std::vector<std::string>& args,
                       double timeout_seconds) {
  ProgramRun r;
  static int serial = 0;
  const auto base = std::filesystem::temp_directory_path() /
                    ("vantrel_run_" + std::to_string(GetCurrentProcessId()) + "_" +
                     std::to_string(++serial));
  const std::filesystem::path out_file = base.wstring() + L".out", err_file = base.wstring() + L".err";
  HANDLE in = open_inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE out = open_inheritable(out_file.wstring(), GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE err = open_inheritable(err_file.wstring(), GENERIC_WRITE, CREATE_ALWAYS);
  std::vector<std::string> words = {exe.string()};
  words.insert(words.end(), args.begin(), args.end());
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
  } else {
    if (WaitForSingleObject(pi.hProcess, static_cast<DWORD>(timeout_seconds * 1000)) !=
        WAIT_OBJECT_0) {
      TerminateProcess(pi.hProcess, 1);
      WaitForSingleObject(pi.hProcess, 10000);
      ADD_FAILURE() << exe << " did not end in time";
    } else {
      DWORD code = 0;
      GetExitCodeProcess(pi.hProcess, &code);
      r.code = code;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  r.out = slurp_and_remove(out_file);
  r.err = slurp_and_remove(err_file);
  return r;
}

std::filesystem::path beside_this_program(const std::string& name) {
  std::wstring buf(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
  buf.resize(n);
  return std::filesystem::path(buf).parent_path() / name;
}

}  // namespace vantrel::testing
