#pragma once
// A fresh folder per test, also made the program's data folder base (TMPDIR
// off Windows, ProgramData on Windows), removed again at the end.

#include <filesystem>
#include <string>

namespace vantrel::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The program's data folder under this base.
  std::filesystem::path data() const { return path_ / "Brindlecor" / "VantrelPC"; }

 private:
  std::filesystem::path path_;
  std::string old_tmpdir_, old_programdata_;
  bool had_tmpdir_ = false, had_programdata_ = false;
};

}  // namespace vantrel::test
