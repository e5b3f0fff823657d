// The installer start on Windows: a stand-in installer, downloaded and
// verified like a real one, records how it was started.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "testing/files.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"
#include "updates/download.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

using test::slurp;

StreamFn serve(std::string body) {
  return [=](const std::string&, const std::function<void(long)>& on_status,
             const std::function<void(std::string_view)>& on_chunk) {
    on_status(200);
    on_chunk(body);
  };
}

TEST(InstallerStart, DetachedFromItsOwnFolderWithTheTwoSwitches) {
  vantrel::test::TempDir tmp;
  const std::string exe = slurp(vantrel::test::beside_this_program("vantrel_record_start.exe"));
  ASSERT_FALSE(exe.empty());
  const std::string base = "https://updates.example.test";
  UpdateInfo info("9.0.0", base + "/vantrelpc/Setup 9.exe", sha256_hex(exe), static_cast<std::int64_t>(exe.size()));
  const fs::path install = tmp.path() / "Vantrel PC";
  const std::string path = download_to(base, install, info, {}, serve(exe));
  const fs::path updates = install / "Updates";

  run_installer(path);
  std::string record;
  for (int i = 0; i < 300 && record.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    record = slurp(updates / "started.txt");
  }
  ASSERT_FALSE(record.empty()) << "the stand-in never ran";
  std::error_code ec;
  EXPECT_EQ(record, "/S /RELAUNCH\n" + fs::canonical(updates, ec).string() + "\n");

  // Bytes changed after the check are never started: more of them, or one
  // changed in place (the same size).
  struct Change {
    const char* what;
    std::function<void(const std::string&)> apply;
    bool same_size;
  } changes[] = {
      {"bytes added",
       [](const std::string& p) {
         std::ofstream(p, std::ios::binary | std::ios::app) << "planted";
       },
       false},
      {"one byte changed in place",
       [&](const std::string& p) {
         std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(static_cast<std::streamoff>(exe.size() - 1));
         f.put(static_cast<char>(exe.back() ^ 1));
       },
       true},
  };
  for (const auto& c : changes) {
    // An installation of its own: the stand-in started above may still hold
    // its file in the first one.
    const fs::path other = tmp.path() / c.what;
    const std::string again = download_to(base, other, info, {}, serve(exe));
    c.apply(again);
    EXPECT_EQ(fs::file_size(again) == exe.size(), c.same_size) << c.what;
    EXPECT_THROW(run_installer(again), UpdateError) << c.what;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(fs::exists(other / "Updates" / "started.txt")) << c.what << ": it was started";
  }
}

}  // namespace
}  // namespace vantrel
