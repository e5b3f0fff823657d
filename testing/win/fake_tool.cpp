// A scripted stand-in for a Windows tool that is missing or a stub under
// Wine (PowerShell, for one). It appends its arguments, one per line and
// then a line "--", to the file named by VANTREL_FAKE_LOG, prints the file
// named by VANTREL_FAKE_OUT byte for byte and ends with the exit code in
// VANTREL_FAKE_CODE (0 when unset).
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  // Bytes as written: the test decides what a line end is.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  if (const char* log = std::getenv("VANTREL_FAKE_LOG")) {
    std::ofstream f(log, std::ios::app | std::ios::binary);
    for (int i = 1; i < argc; ++i) f << argv[i] << "\n";
    f << "--\n";
  }
  if (const char* out = std::getenv("VANTREL_FAKE_OUT")) {
    std::ifstream f(out, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  const char* code = std::getenv("VANTREL_FAKE_CODE");
  return code ? std::atoi(code) : 0;
}
