// The self-check through the real executable, copied into a package folder
// of the test's own and started from another current folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "entry/selftest_parts.h"
#include "testing/ca_bundles.h"
#include "testing/files.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"
#include "transport/http_client.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

using test::slurp;

// The current folder for the duration of a test.
class InFolder {
 public:
  explicit InFolder(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
  ~InFolder() { fs::current_path(old_); }

 private:
  fs::path old_;
};

struct Selftest : ::testing::Test {
  vantrel::test::TempDir tmp;
  // As a user's folder may be named, with letters outside ASCII.
  fs::path pkg = tmp.path() / fs::path(u8"Jos\u00e9_\u00dcn\u00ef") / "package";
  fs::path work = tmp.path() / "work";
  fs::path built = vantrel::test::beside_this_program(VANTREL_EXE_NAME);
  fs::path exe;

  void SetUp() override {
    fs::create_directories(pkg);
    fs::create_directories(work);
    exe = pkg / built.filename();
    fs::copy_file(built, exe);
  }
  // The window's images and the CA bundle that ships beside the program.
  void add_assets() {
    fs::create_directories(pkg / "assets");
    std::ofstream(pkg / "assets" / "vantrelpc_logo.png") << "png";
    std::ofstream(pkg / "assets" / "vantrelpc.ico") << "ico";
    fs::copy_file(built.parent_path() / CA_BUNDLE_NAME, pkg / CA_BUNDLE_NAME,
                  fs::copy_options::overwrite_existing);
  }
  // What the report must hold for this package: the in-process lines for
  // the same folder, CR LF after each.
  std::string expected(int& code) {
    bool ok = true;
    std::string text;
    for (const auto& l : selftest_lines(pkg, ok)) text += l + "\r\n";
    code = ok ? 0 : 1;
    return text;
  }
};

TEST_F(Selftest, ASoundPackageReportsSixteenLinesInTheCurrentFolder) {
  add_assets();
  InFolder in(work);
  std::ofstream("selftest.txt") << "an old report that must go\r\nmore\r\nmore\r\n";
  auto run = vantrel::test::run_program(exe, {"--selftest"});
  int want_code = 0;
  EXPECT_EQ(slurp(work / "selftest.txt"), expected(want_code));
  EXPECT_EQ(run.code, want_code);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_FALSE(fs::exists(pkg / "selftest.txt"));
#ifdef VANTREL_FULL_BUILD
  EXPECT_EQ(slurp(work / "selftest.txt"),
            "ok    QtWidgets\r\nok    QtGui\r\nok    libcurl\r\nok    libsodium\r\nok    engine\r\n"
            "ok    catalog\r\nok    gui\r\nok    cli\r\nok    advisor\r\nok    scan\r\nok    updates\r\n"
            "ok    version\r\nok    assets/vantrelpc_logo.png\r\nok    assets/vantrelpc.ico\r\n"
            "ok    463 tweaks in the catalog\r\nRESULT: OK\r\n");
  EXPECT_EQ(run.code, 0);
#endif
}

#ifdef VANTREL_FULL_BUILD
TEST_F(Selftest, ACaBundleThatRequestsCannotUseFailsTheCheck) {
  // Every request would be refused: the check must not say OK.
  add_assets();
  InFolder in(work);
  const fs::path bundle = pkg / CA_BUNDLE_NAME;
  const std::string sound = slurp(bundle);
  const std::size_t n = test::cert_starts(sound).size();
  ASSERT_GE(n, 2u);
  auto damaged = [&](std::size_t index) {
    return "is damaged: certificate " + std::to_string(index + 1) + " (line " +
           std::to_string(test::cert_line(sound, index)) + ") cannot be decoded";
  };
  auto plant = [&](std::string bytes) {
    return [&, bytes] { test::write_file(bundle, bytes); };
  };
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string reason;
  } cases[] = {
      {"missing", [&] { fs::remove(bundle); }, "cannot be read"},
      {"a folder", [&] { fs::create_directories(bundle); }, "cannot be read"},
      {"empty", [&] { std::ofstream(bundle, std::ios::binary | std::ios::trunc); },
       "holds no certificate"},
      {"no certificate", [&] { std::ofstream(bundle, std::ios::binary) << "not a PEM file\n"; },
       "holds no certificate"},
      {"a truncated certificate", plant(test::truncated(sound, n / 2)), damaged(n / 2)},
      {"a malformed first block", plant(test::spoiled(sound, 0)), damaged(0)},
      {"a malformed last block", plant(test::spoiled(sound, n - 1)), damaged(n - 1)},
      {"cut off", plant(test::cut_off(sound)), damaged(n - 1)},
      {"larger than libcurl takes", plant(test::padded(sound, 8000001)),
       "is larger than 8000000 bytes, the most libcurl takes"},
#ifdef _WIN32
      // Schannel's libcurl loads nothing from there on.
      {"a blank after a begin marker", plant(test::blank_after_begin(sound, 0)), damaged(0)},
#endif
  };
  for (const auto& c : cases) {
    fs::remove_all(bundle);
    c.make();
    auto run = vantrel::test::run_program(exe, {"--selftest", "report.txt"});
    const std::string report = slurp(work / "report.txt");
    // The third line, the HTTPS library's, names the bundle and the reason.
    EXPECT_TRUE(
        report.starts_with("ok    QtWidgets\r\nok    QtGui\r\nFAIL  libcurl: the CA bundle "))
        << c.what << ":\n"
        << report;
    const std::string upto = report.substr(0, report.find("\r\nok    libsodium\r\n"));
    EXPECT_TRUE(upto.ends_with(std::string(CA_BUNDLE_NAME) + " " + c.reason))
        << c.what << ": " << upto;
    EXPECT_TRUE(report.ends_with("RESULT: FAILED\r\n")) << c.what << ":\n" << report;
    EXPECT_EQ(run.code, 1) << c.what;
  }
  // A sound bundle at the largest size libcurl takes still counts.
  fs::remove_all(bundle);
  test::write_file(bundle, test::padded(sound, 8000000));
  auto run = vantrel::test::run_program(exe, {"--selftest", "report.txt"});
  EXPECT_TRUE(slurp(work / "report.txt").ends_with("RESULT: OK\r\n")) << slurp(work / "report.txt");
  EXPECT_EQ(run.code, 0);
}
#endif

TEST_F(Selftest, MissingAssetsFailButTheReportIsComplete) {
  fs::create_directories(pkg / "assets" / "vantrelpc.ico");  // a folder is no icon
  std::ofstream(pkg / "assets" / "vantrelpc_logo.png") << "png";
  InFolder in(work);
  auto run = vantrel::test::run_program(exe, {"--selftest", "report.txt"});
  std::string report = slurp(work / "report.txt");
  EXPECT_NE(report.find("ok    assets/vantrelpc_logo.png\r\nFAIL  assets/vantrelpc.ico missing\r\n"),
            std::string::npos)
      << report;
  EXPECT_TRUE(report.ends_with("tweaks in the catalog\r\nRESULT: FAILED\r\n")) << report;
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.out + run.err, "");

  fs::remove_all(pkg / "assets");
  run = vantrel::test::run_program(exe, {"--selftest", "report.txt"});
  report = slurp(work / "report.txt");
  EXPECT_NE(report.find("FAIL  assets/vantrelpc_logo.png missing\r\nFAIL  assets/vantrelpc.ico missing\r\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(run.code, 1);
}

}  // namespace
}  // namespace vantrel
