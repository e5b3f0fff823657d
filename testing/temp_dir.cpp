/*
 * Creates a uniquely named folder, points the temporary-folder variables and ProgramData at it,
 * and undoes both on destruction. The environment belongs to the whole process, so objects that
 * overlap must be destroyed in reverse order for the first values to return.
 */
#include "testing/temp_dir.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string_view>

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
  // On Windows an empty value removes the variable.
  _putenv_s(name, "");
#else
  unsetenv(name);
#endif
}

}  // namespace

TempDir::TempDir(bool real_pc_apart) {
  static std::atomic<int> counter{0};
  std::random_device rd;
  // Asked before the variables change; inside another TempDir it therefore yields that one's
  // folder.
  auto base = std::filesystem::temp_directory_path();
  path_ = base / ("vantrel_test_" + std::to_string(rd()) + "_" + std::to_string(counter++));
  std::filesystem::create_directories(path_);
  const std::filesystem::path program_data = real_pc_apart ? path_ / "ProgramData" : path_;
  std::filesystem::create_directories(program_data);
#ifdef _WIN32
  real_base_ = program_data;
#else
  real_base_ = path_;
#endif
  // The temporary folder as each system finds it, for the simulated PC's
  // data folder; ProgramData for the real one's on Windows.
  for (const char* name : {"TMPDIR", "TMP", "TEMP", "ProgramData"}) {
    const char* v = std::getenv(name);
    // The old value is copied, since setting the variable may invalidate getenv's pointer. Unset
    // is kept apart from empty.
    saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    set_env(name, (std::string_view(name) == "ProgramData" ? program_data : path_).string());
  }
}

TempDir::~TempDir() {
  for (const auto& [name, old] : saved_) {
    if (old) {
      set_env(name, *old);
    } else {
      unset_env(name);
    }
  }
  // The error code keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace vantrel::test
