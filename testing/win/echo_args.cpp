// A child program for the Windows backend's tests. Modes:
//   echo ARGS...     prints each argument as [arg] on a line of its own
//   streams          writes two lines to stdout, then two to stderr (CR LF / CR)
//   bytes            writes "caf\xE9" and CR LF (an ANSI-encoded e-acute)
//   big N            writes N bytes to stderr and N to stdout, alternating
//   exit N           ends with exit code N (as unsigned 32-bit)
//   stdin            reads standard input to its end, prints the byte count
//   handle H         prints "open" when the handle value H is valid here
//   sleep FILE       writes its process id to FILE, then sleeps 60 s
//   breakaway FILE   starts "sleep FILE" asking to leave its job (inside the
//                    job when that is refused), then sleeps 60 s
//   params ARGS...   prints the parameter text an elevated relaunch would get
//   background FILE  starts "sleep FILE" holding its output streams, prints
//                    "started" once the sleeper runs and ends with exit code 7
//   where            prints its current folder and, on a second line, the
//                    value of NoDefaultCurrentDirectoryInExePath
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "sysaccess/platform.h"

int main(int argc, char** argv) {
  // Bytes as written: the test decides what a line end is.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  if (argc < 2) return 2;
  std::string mode = argv[1];
  if (mode == "echo") {
    for (int i = 2; i < argc; ++i) std::printf("[%s]\n", argv[i]);
    return 0;
  }
  if (mode == "streams") {
    std::fputs("out1\r\nout2\r\n", stdout);
    std::fflush(stdout);
    std::fputs("err1\rerr2\n", stderr);
    return 0;
  }
  if (mode == "bytes") {
    std::fputs("caf\xE9\r\n", stdout);
    return 0;
  }
  if (mode == "big" && argc > 2) {
    long n = std::atol(argv[2]);
    std::string chunk(1000, 'x');
    for (long done = 0; done < n; done += 1000) {
      std::fwrite(chunk.data(), 1, 1000, stderr);
      std::fwrite(chunk.data(), 1, 1000, stdout);
    }
    return 0;
  }
  if (mode == "exit" && argc > 2) {
    ExitProcess(static_cast<UINT>(std::strtoul(argv[2], nullptr, 10)));
  }
  if (mode == "stdin") {
    long n = 0;
    while (std::getchar() != EOF) ++n;
    std::printf("%ld\n", n);
    return 0;
  }
  if (mode == "handle" && argc > 2) {
    HANDLE h =
        reinterpret_cast<HANDLE>(static_cast<uintptr_t>(std::strtoull(argv[2], nullptr, 10)));
    DWORD flags = 0;
    std::puts(GetHandleInformation(h, &flags) ? "open" : "closed");
    return 0;
  }
  if (mode == "params") {
    std::fputs(vantrel::platform::relaunch_parameters().c_str(), stdout);
    return 0;
  }
  if (mode == "sleep" && argc > 2) {
    {
      std::ofstream f(argv[2]);
      f << GetCurrentProcessId() << "\n";
    }
    Sleep(60000);
    return 0;
  }
  if (mode == "where") {
    wchar_t dir[MAX_PATH];
    DWORD n = GetCurrentDirectoryW(MAX_PATH, dir);
    wchar_t flag[16] = L"";
    GetEnvironmentVariableW(L"NoDefaultCurrentDirectoryInExePath", flag, 16);
    std::printf("%ls\n%ls\n", std::wstring(dir, n).c_str(), flag);
    return 0;
  }
  if (mode == "background" && argc > 2) {
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring file(argv[2], argv[2] + std::strlen(argv[2]));  // ASCII test paths
    std::wstring line = L"\"" + std::wstring(self, n) + L"\" sleep \"" + file + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                        &pi)) {
      return 3;
    }
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    for (int i = 0; i < 400; ++i) {
      std::ifstream f(argv[2]);
      DWORD pid = 0;
      if (f >> pid) break;
      Sleep(50);
    }
    std::fputs("started\n", stdout);
    std::fflush(stdout);
    return 7;
  }
  if (mode == "breakaway" && argc > 2) {
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring file(argv[2], argv[2] + std::strlen(argv[2]));  // ASCII test paths
    std::wstring line = L"\"" + std::wstring(self, n) + L"\" sleep \"" + file + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    for (DWORD flags : {DWORD{CREATE_BREAKAWAY_FROM_JOB}, DWORD{0}}) {
      std::wstring buf = line;
      if (CreateProcessW(nullptr, buf.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &si,
                         &pi)) {
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        break;
      }
    }
    Sleep(60000);
    return 0;
  }
  return 2;
}
