// The installed-program names straight from the Windows registry (under Wine
// in this build's tests).

#include <windows.h>

#include <gtest/gtest.h>

#include "advisor/scan.h"
#include "testing/temp_dir.h"

namespace vantrel {
namespace {

const wchar_t* const kRoot = LR"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall)";

struct UninstallEntries {
  UninstallEntries() {
    add(L"VantrelTestA", L"Steam \u00C9DITION", REG_SZ);
    add(L"VantrelTestB", nullptr, REG_SZ);  // no DisplayName: skipped
    add(L"VantrelTestC", L"Zoom Workplace", REG_EXPAND_SZ);
  }
  ~UninstallEntries() {
    for (const wchar_t* k : {L"VantrelTestA", L"VantrelTestB", L"VantrelTestC"}) {
      std::wstring path = std::wstring(kRoot) + L"\\" + k;
      RegDeleteKeyExW(HKEY_CURRENT_USER, path.c_str(), KEY_WOW64_64KEY, 0);
    }
  }
  static void add(const wchar_t* key, const wchar_t* name, DWORD type) {
    std::wstring path = std::wstring(kRoot) + L"\\" + key;
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0,
                              KEY_WRITE | KEY_WOW64_64KEY, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    if (name) {
      RegSetValueExW(h, L"DisplayName", 0, type, reinterpret_cast<const BYTE*>(name),
                     static_cast<DWORD>((wcslen(name) + 1) * sizeof(wchar_t)));
    }
    RegSetValueExW(h, L"Publisher", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"x"), 4);
    RegCloseKey(h);
  }
};

TEST(InstalledNames, ReadsDisplayNamesLowerCased) {
  UninstallEntries entries;
  auto names = _installed_names();
  EXPECT_EQ(names.count("steam \xC3\xA9" "dition"), 1u);
  EXPECT_EQ(names.count("zoom workplace"), 1u);
  for (const auto& n : names) EXPECT_NE(n, "x");
  Json groups = software_groups(names);
  EXPECT_GE(groups.value("pc_games", 0), 1);
  EXPECT_GE(groups.value("meetings", 0), 1);
}

// The real PC's road: the script through the Windows backend (a stub that
// prints nothing under Wine; real facts on Windows), the registry names and
// the feature listing.
TEST(ScanRealPc, ScriptFactsOrTheScanProblem) {
  test::TempDir tmp;
  UninstallEntries entries;
  Engine engine({});
  ASSERT_FALSE(engine.b->sim());
  Json f = scan_pc(engine);
  EXPECT_EQ(f.contains("scan_error"), !f.contains("maker"));
  EXPECT_GE(f["software"].value("pc_games", 0), 1);
  EXPECT_TRUE(f["wsl_or_vm_platform"].is_boolean());
  EXPECT_TRUE(f["hyperv_enabled"].is_boolean());
  auto lines = describe_facts(f);
  EXPECT_GE(lines.size(), 9u);
}

}  // namespace
}  // namespace vantrel
