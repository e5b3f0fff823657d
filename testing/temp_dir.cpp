#include "testing/temp_dir.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>

namespace vantrel::test {
namespace {

void set_env(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  setenv(name, value.c_str(), 1);
#endif
}

void unset_env(const char* name) {
#ifdef _WIN32
  _putenv_s(name, "");
#else
  unsetenv(name);
#endif
}

}  // namespace

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  path_ = base / ("vantrel_test_" + std::to_string(rd()) + "_" + std::to_string(counter++));
  std::filesystem::create_directories(path_);
  if (const char* v = std::getenv("TMPDIR")) had_tmpdir_ = true, old_tmpdir_ = v;
  if (const char* v = std::getenv("ProgramData")) had_programdata_ = true, old_programdata_ = v;
  set_env("TMPDIR", path_.string());
  set_env("ProgramData", path_.string());
}

TempDir::~TempDir() {
  if (had_tmpdir_) set_env("TMPDIR", old_tmpdir_); else unset_env("TMPDIR");
  if (had_programdata_) set_env("ProgramData", old_programdata_); else unset_env("ProgramData");
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace vantrel::test
