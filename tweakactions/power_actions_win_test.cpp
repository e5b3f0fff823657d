// The power plan undo on the real backend: the plan listing is read as
// Windows hands it over, through the command interpreter and with its line
// ends (from a scripted stand-in, since Wine has no powercfg).

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sysaccess/win_backend.h"
#include "sysaccess/win_util.h"
#include "testing/files.h"
#include "testing/temp_dir.h"
#include "tweakactions/power_actions.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBalanced = "381b4222-f694-41f0-9685-ff5bb260df2e";
constexpr const char* kCopy = "5f0e4a3b-2c1d-4e9f-8a7b-6c5d4e3f2a1b";

fs::path fake_tools() {
  wchar_t buf[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
  return fs::path(std::wstring(buf, n)).parent_path() / "fake-tools";
}

void set_fake_dir(const wchar_t* value) {
  SetEnvironmentVariableW(L"VANTREL_FAKE_DIR", value);
  _wputenv_s(L"VANTREL_FAKE_DIR", value ? value : L"");
}

// The argument lists of every start of the fake powercfg.
std::vector<std::vector<std::string>> calls(const fs::path& dir) {
  return test::fake_tool_calls(dir / "powercfg.log");
}

TEST(WinPowerPlan, UndoDeletesTheCopyOnlyWhenTheListingStillNamesItSo) {
  struct Case {
    const char* what;
    std::string name;
    bool deleted;
  } cases[] = {
      {"still the copy", "Brindlecor Ultimate Performance", true},
      {"renamed since", "My work plan", false},
  };
  const PowerPlan p("e9a42b02-d5df-448d-aa00-03f14749eb61", "Brindlecor Ultimate Performance",
                    true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir tmp;
    set_fake_dir(tmp.path().c_str());
    std::ofstream(tmp.path() / "powercfg.out", std::ios::binary)
        << "\r\nExisting Power Schemes (* Active)\r\n-----------------------------------\r\n"
        << "Power Scheme GUID: " << kBalanced << "  (Balanced)\r\n"
        << "Power Scheme GUID: " << kCopy << "  (" << c.name << ") *\r\n";
    WinBackendOptions opt;
    opt.tools = win::narrow(fake_tools().wstring());
    WinBackend b(opt);
    bool warned = false;
    try {
      p.revert(b, simulated_facts(), Record{{"previous", kBalanced}, {"created", kCopy}});
    } catch (const BackendError& e) {
      warned = std::string(e.what()).rfind("Not undone: ", 0) == 0;
      EXPECT_TRUE(warned) << e.what();
    }
    set_fake_dir(nullptr);
    EXPECT_EQ(warned, !c.deleted);
    std::vector<std::vector<std::string>> want = {{"/setactive", kBalanced}, {"/list"}};
    if (c.deleted) want.push_back({"/delete", kCopy});
    EXPECT_EQ(calls(tmp.path()), want);
  }
}

}  // namespace
}  // namespace vantrel
