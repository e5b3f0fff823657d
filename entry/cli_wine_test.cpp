// VantrelPC.exe against the real Windows registry (under Wine here): an
// apply through the command line changes exactly the values it names, and
// undo puts the registry back as it was. Exit codes are read here, whole,
// since a shell outside Windows cuts them to 8 bits.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace vantrel {
namespace {

std::filesystem::path reg_exe() {
  wchar_t dir[MAX_PATH];
  const UINT n = GetSystemDirectoryW(dir, MAX_PATH);
  return std::filesystem::path(std::wstring(dir, n)) / L"reg.exe";
}

// What reg.exe shows of a key (and its subkeys), its exit code included, so
// a missing key compares too.
std::string reg_query(const std::string& key, const std::vector<std::string>& more = {"/s"}) {
  std::vector<std::string> args = {"query", key};
  args.insert(args.end(), more.begin(), more.end());
  args.push_back("/reg:64");
  auto r = test::run_program(reg_exe(), args, 60);
  return std::to_string(r.code) + "\n" + r.out + r.err;
}

// The real PC: no --simulate.
test::ProgramRun vantrel_pc(const std::vector<std::string>& args, double timeout = 150) {
  return test::run_program(test::beside_this_program(VANTREL_EXE_NAME), args, timeout);
}

const std::vector<std::string> KEYS = {
    R"(HKLM\SOFTWARE\Policies)",
    R"(HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Policies)",
    R"(HKCU\System)",
    R"(HKCU\Software\Microsoft\Windows\CurrentVersion\GameDVR)",
    R"(HKCU\Control Panel\Mouse)",
};

std::vector<std::string> snapshot() {
  std::vector<std::string> out;
  for (const auto& k : KEYS) out.push_back(reg_query(k));
  return out;
}

TEST(CliOnWindows, ApplyThenUndoLeavesTheRegistryAsBefore) {
  test::TempDir tmp;
  const auto before = snapshot();

  auto apply =
      vantrel_pc({"--apply", "--no-restore-point", "--ids", "tel_min,game_dvr_off,mouse_accel_off"});
  EXPECT_EQ(apply.code, 0) << apply.out << apply.err;
  EXPECT_NE(apply.out.find("Done: 3 applied, 0 already set, 0 failed."), std::string::npos)
      << apply.out;

  struct Want {
    std::string key, name, type, data;
  } wants[] = {
      {R"(HKLM\SOFTWARE\Policies\Microsoft\Windows\DataCollection)", "AllowTelemetry", "REG_DWORD",
       "0x0"},
      {R"(HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Policies\DataCollection)",
       "AllowTelemetry", "REG_DWORD", "0x0"},
      {R"(HKCU\System\GameConfigStore)", "GameDVR_Enabled", "REG_DWORD", "0x0"},
      {R"(HKLM\SOFTWARE\Policies\Microsoft\Windows\GameDVR)", "AllowGameDVR", "REG_DWORD", "0x0"},
      {R"(HKCU\Software\Microsoft\Windows\CurrentVersion\GameDVR)", "AppCaptureEnabled",
       "REG_DWORD", "0x0"},
      {R"(HKCU\Control Panel\Mouse)", "MouseSpeed", "REG_SZ", "0"},
      {R"(HKCU\Control Panel\Mouse)", "MouseThreshold1", "REG_SZ", "0"},
      {R"(HKCU\Control Panel\Mouse)", "MouseThreshold2", "REG_SZ", "0"},
  };
  for (const auto& w : wants) {
    const std::string shown = reg_query(w.key, {"/v", w.name});
    EXPECT_TRUE(shown.starts_with("0\n")) << shown;
    const std::size_t at = shown.find(w.name);
    ASSERT_NE(at, std::string::npos) << shown;
    std::string line = shown.substr(at, shown.find('\n', at) - at);
    if (line.ends_with('\r')) line.pop_back();
    EXPECT_EQ(line, w.name + "    " + w.type + "    " + w.data) << shown;
  }

  auto undo = vantrel_pc({"--undo-last"});
  EXPECT_EQ(undo.code, 0) << undo.out << undo.err;
  EXPECT_NE(undo.out.find("Undid 3 tweaks. A restart may be needed."), std::string::npos)
      << undo.out;
  const auto after = snapshot();
  for (std::size_t i = 0; i < KEYS.size(); ++i) EXPECT_EQ(after[i], before[i]) << KEYS[i];
}

TEST(CliOnWindows, StatusOfTheWholeCatalogCompletes) {
  test::TempDir tmp;
  auto r = vantrel_pc({"--status"}, 170);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("Brindlecor Vantrel PC 1.1.4 - Windows")) << r.out.substr(0, 200);
  std::size_t lines = 0;
  for (char c : r.out) lines += c == '\n';
  const std::string tail = r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
  EXPECT_EQ(tail, std::to_string(lines - 2) + " tweaks\r\n");
}

// The executable carries its manifest: elevation at every start, long paths,
// the themed controls and every supported Windows version.
TEST(CliOnWindows, ExecutableCarriesItsManifest) {
  const auto exe = test::beside_this_program(VANTREL_EXE_NAME);
  HMODULE m = LoadLibraryExW(exe.wstring().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(m, nullptr);
  HRSRC r = FindResourceW(m, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(r, nullptr);
  const char* data = static_cast<const char*>(LockResource(LoadResource(m, r)));
  const std::string text(data, SizeofResource(m, r));
  FreeLibrary(m);
  for (const char* part : {
           R"(level="requireAdministrator" uiAccess="false")",
           R"(<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true)",
           R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")",
           "{e2011457-1546-43c5-a5fe-008deee3d3f0}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
           "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
           "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
}

}  // namespace
}  // namespace vantrel
