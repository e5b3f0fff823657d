// The window face of VantrelPC.exe as it starts where the system makes no
// native window (under Wine with no X display): it ends through its crash
// handler instead of waiting in its event loop for a window that never comes.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "testing/files.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

using test::slurp;

// Takes a variable out of this process's environment, which a started
// program inherits (Wine hands it on to the program's Unix side too), and
// puts it back at the end.
class Unset {
 public:
  explicit Unset(const wchar_t* name) : name_(name) {
    const DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
    if (n > 0) {
      std::wstring value(n, L'\0');
      value.resize(GetEnvironmentVariableW(name, value.data(), n));
      old_ = value;
    }
    SetEnvironmentVariableW(name, nullptr);
  }
  ~Unset() { SetEnvironmentVariableW(name_, old_ ? old_->c_str() : nullptr); }
  Unset(const Unset&) = delete;
  Unset& operator=(const Unset&) = delete;

 private:
  const wchar_t* name_;
  std::optional<std::wstring> old_;
};

TEST(WindowStartOnWindows, WithoutANativeWindowItEndsThroughTheCrashHandler) {
  test::TempDir tmp(/*real_pc_apart=*/true);
  // No X display for Wine, and Qt's own platform for Windows.
  Unset display(L"DISPLAY"), wayland(L"WAYLAND_DISPLAY"), platform(L"QT_QPA_PLATFORM");
  // Before the check the program waited in its event loop for good; the
  // bound ends it (and fails the test) instead.
  const auto run =
      test::run_program(test::beside_this_program(VANTREL_EXE_NAME), {"--simulate"}, 90);
  EXPECT_EQ(run.code, 1) << run.out << run.err;
  const std::string record = slurp(tmp.data() / "logs" / "VantrelPC_crash.log");
  ASSERT_TRUE(record.ends_with("\r\n\r\n")) << "no crash record: " << record << run.err;
  const std::string report = record.substr(0, record.size() - 4);
  const std::string last = report.substr(report.rfind('\n') + 1);
  const std::string message =
      "The window can't open: the system did not create it (no desktop to show it on). "
      "Start Vantrel PC on a desktop, or use its command line (VantrelPC --help).";
  EXPECT_TRUE(last.ends_with(": " + message)) << last;
  // The same report on standard error.
  EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
}

}  // namespace
}  // namespace vantrel
