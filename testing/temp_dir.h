#pragma once
// A fresh folder per test, also made the base of both of the program's data
// folders (the temporary folder: TMPDIR, and TMP and TEMP on Windows; and
// ProgramData), removed again at the end.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::test {

class TempDir {
 public:
  // `real_pc_apart`: ProgramData is the folder "ProgramData" in here
  // instead, so that on Windows the real PC's data folder is not the
  // simulated PC's. The program itself refuses a simulated run there unless
  // they are apart.
  explicit TempDir(bool real_pc_apart = false);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The program's data folder under this base: the simulated PC's, and the
  // real PC's too unless it was set apart on Windows.
  std::filesystem::path data() const { return path_ / "Brindlecor" / "VantrelPC"; }
  // The real PC's data folder (data() off Windows, where there is one).
  std::filesystem::path real_data() const { return real_base_ / "Brindlecor" / "VantrelPC"; }

 private:
  std::filesystem::path path_, real_base_;
  // Each variable set, with its value before (none: it was unset).
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

}  // namespace vantrel::test
