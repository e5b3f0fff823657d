// The files of the data folder are written and read whole, and off Windows
// never through a link at their name: another local user who could put one
// there would have the program write into, or read, any file of the user's.
#include "sysaccess/data_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "sysaccess/backend.h"
#include "testing/files.h"
#include "testing/temp_dir.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

TEST(DataFile, WritesReplaceOrAppendAndReadsStopAtTheLimit) {
  test::TempDir tmp;
  const auto file = tmp.path() / "f.json";
  write_data_file(file, "one\n", DataWrite::replace);
  write_data_file(file, "two\n", DataWrite::append);
  EXPECT_EQ(test::slurp(file), "one\ntwo\n");
  EXPECT_EQ(read_data_file(file, 1000), "one\ntwo\n");
  EXPECT_EQ(read_data_file(file, 5), "one\nt");
  write_data_file(file, "three\n", DataWrite::replace, /*text=*/true);
  EXPECT_EQ(test::slurp(file), IS_WIN ? "three\r\n" : "three\n");
  const std::string big(100000, 'x');
  write_data_file(file, big, DataWrite::replace);
  EXPECT_EQ(read_data_file(file, big.size() + 1), big);
  EXPECT_EQ(read_data_file(file, 40000), big.substr(0, 40000));
  EXPECT_THROW(read_data_file(tmp.path() / "missing.json", 10), fs::filesystem_error);
#ifndef _WIN32
  // New files are the user's alone.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
#endif
}

#ifndef _WIN32
// A link at the name, to a file, to a folder or to nothing yet: every write
// and read refuses it, and what it points at stays as it was (not made when
// it did not exist).
TEST(DataFile, ALinkAtTheNameIsNeverFollowed) {
  test::TempDir tmp;
  const auto victim = tmp.path() / "bashrc";
  test::write_file(victim, "mine\n");
  const auto folder = tmp.path() / "folder";
  fs::create_directories(folder);
  struct Case {
    const char* what;
    fs::path target;
  } cases[] = {
      {"a file", victim},
      {"a folder", folder},
      {"nothing yet", tmp.path() / "not_yet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto link = tmp.path() / "vantrel_20260101.log";
    fs::remove(link);
    fs::create_symlink(c.target, link);
    EXPECT_THROW(write_data_file(link, "planted\n", DataWrite::append), fs::filesystem_error);
    EXPECT_THROW(write_data_file(link, "planted\n", DataWrite::replace), fs::filesystem_error);
    EXPECT_THROW(read_data_file(link, 100), fs::filesystem_error);
    EXPECT_TRUE(fs::is_symlink(link));
  }
  EXPECT_EQ(test::slurp(victim), "mine\n");
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_FALSE(fs::exists(tmp.path() / "not_yet"));
}
#endif

}  // namespace
}  // namespace vantrel
