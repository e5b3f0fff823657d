#pragma once
// The data folder of a bench run lives in a folder of its own: while a
// BenchDataDir lives, TMPDIR names a fresh folder "<prefix><pid>" under the
// temporary folder; the old TMPDIR comes back and the folder is removed when
// it ends. Linux only, like the benches.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace vantrel {

struct BenchDataDir {
  std::filesystem::path dir;
  std::optional<std::string> old;
  explicit BenchDataDir(const std::string& prefix) {
    if (const char* v = std::getenv("TMPDIR")) old = v;
    dir = std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    setenv("TMPDIR", dir.c_str(), 1);
  }
  ~BenchDataDir() {
    if (old) {
      setenv("TMPDIR", old->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  BenchDataDir(const BenchDataDir&) = delete;
  BenchDataDir& operator=(const BenchDataDir&) = delete;
};

}  // namespace vantrel
