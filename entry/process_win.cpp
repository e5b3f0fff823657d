#include <windows.h>
#include <shellapi.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>

#include "entry/process_platform.h"
#include "sysaccess/version.h"
#include "sysaccess/win_util.h"

namespace vantrel::process {
namespace {

// A standard handle counts as connected when it leads to a file, a pipe or a
// device; a windowed program started from a console has none of them.
bool connected(DWORD which) {
  HANDLE h = GetStdHandle(which);
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

UINT g_old_output_cp = 0;

void restore_output_cp() {
  if (g_old_output_cp != 0) SetConsoleOutputCP(g_old_output_cp);
}

void attach_console() {
  const bool in = connected(STD_INPUT_HANDLE), out = connected(STD_OUTPUT_HANDLE),
             err = connected(STD_ERROR_HANDLE);
  const bool console = AttachConsole(ATTACH_PARENT_PROCESS) != 0;
  const char* to_out = console ? "CONOUT$" : "NUL";
  const char* to_in = console ? "CONIN$" : "NUL";
  if (!in && std::freopen(to_in, "r", stdin)) {
    SetStdHandle(STD_INPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdin))));
  }
  if (!out && std::freopen(to_out, "w", stdout)) {
    SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout))));
  }
  if (!err && std::freopen(to_out, "w", stderr)) {
    SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr))));
  }
  // The program writes UTF-8; the console shows it as such while the program
  // runs, and gets its own code page back at the end.
  if (console) {
    g_old_output_cp = GetConsoleOutputCP();
    if (g_old_output_cp != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
      std::atexit(restore_output_cp);
    } else {
      g_old_output_cp = 0;
    }
  }
}

void set_taskbar_identity() {
  using SetId = HRESULT(WINAPI*)(PCWSTR);
  HMODULE shell = GetModuleHandleW(L"shell32.dll");
  if (!shell) shell = LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!shell) return;
  auto set = reinterpret_cast<SetId>(
      reinterpret_cast<void*>(GetProcAddress(shell, "SetCurrentProcessExplicitAppUserModelID")));
  if (!set) return;
  const std::wstring id = win::widen(std::string(COMPANY) + "." + APP_NAME);
  set(id.c_str());
}

}  // namespace

void prepare() {
  attach_console();
  set_taskbar_identity();
}

std::vector<std::string> arguments(int, char**) {
  std::vector<std::string> args;
  int n = 0;
  LPWSTR* w = CommandLineToArgvW(GetCommandLineW(), &n);
  if (!w) return args;
  for (int i = 1; i < n; ++i) args.push_back(win::narrow(w[i]));
  LocalFree(w);
  return args;
}

}  // namespace vantrel::process
