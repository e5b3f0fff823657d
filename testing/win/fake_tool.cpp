// A scripted stand-in for a Windows tool that is missing or only a stub under
// Wine (PowerShell, powercfg, schtasks, ...). Copied under the tool's name into
// a folder that a test hands the backend as its tool folder. It answers from
// the folder that VANTREL_FAKE_DIR names, by its own base name NAME:
//   NAME.log  its arguments are appended, one per line, then a line "--"
//   NAME.out  printed byte for byte (nothing when missing)
//   NAME.code its exit code (0 when missing)
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  // Bytes as written: the test decides what a line end is.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  wchar_t dir_env[MAX_PATH];
  DWORD len = GetEnvironmentVariableW(L"VANTREL_FAKE_DIR", dir_env, MAX_PATH);
  if (len == 0 || len >= MAX_PATH) {
    std::fputs("VANTREL_FAKE_DIR is not set\n", stderr);
    return 99;
  }
  wchar_t self[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::filesystem::path dir(std::wstring(dir_env, len));
  std::wstring name = std::filesystem::path(std::wstring(self, n)).stem().wstring();
  {
    std::ofstream log(dir / (name + L".log"), std::ios::app | std::ios::binary);
    for (int i = 1; i < argc; ++i) log << argv[i] << "\n";
    log << "--\n";
  }
  std::ifstream out(dir / (name + L".out"), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
  std::fwrite(text.data(), 1, text.size(), stdout);
  int code = 0;
  if (std::ifstream c(dir / (name + L".code")); c) c >> code;
  return code;
}
