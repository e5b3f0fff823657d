// The installer start on Windows: a stand-in installer, downloaded and
// verified like a real one, records how it was started.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "testing/run_program.h"
#include "testing/temp_dir.h"
#include "updates/download.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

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

  // Bytes changed after the check are never started.
  fs::remove(updates / "started.txt");
  std::ofstream(path, std::ios::binary | std::ios::app) << "planted";
  EXPECT_THROW(run_installer(path), UpdateError);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(fs::exists(updates / "started.txt"));
}

}  // namespace
}  // namespace vantrel
