// A stand-in installer for the tests: writes how it was started (its
// arguments after the program, and its current folder) into "started.txt"
// in its current folder, then ends.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
  std::wstring line;
  for (int i = 1; i < argc; ++i) line += (i > 1 ? L" " : L"") + std::wstring(argv[i]);
  wchar_t cwd[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, cwd);
  std::wstring text = line + L"\n" + cwd + L"\n";
  std::string utf8(static_cast<std::size_t>(text.size() * 4), '\0');
  int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), utf8.data(),
                              static_cast<int>(utf8.size()), nullptr, nullptr);
  utf8.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  FILE* f = _wfopen(L"started.txt.tmp", L"wb");
  if (f == nullptr) return 1;
  std::fwrite(utf8.data(), 1, utf8.size(), f);
  std::fclose(f);
  MoveFileExW(L"started.txt.tmp", L"started.txt", MOVEFILE_REPLACE_EXISTING);
  return 0;
}
