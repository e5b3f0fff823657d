// VantrelPC.exe against the real Windows registry (under Wine here): an
// apply through the command line changes exactly the values it names, and
// undo puts the registry back as it was. Exit codes are read here, whole,
// since a shell outside Windows cuts them to 8 bits.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testing/files.h"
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

// HKCU\System\GameConfigStore's GameDVR_Enabled as a DWORD; none when unset.
std::optional<DWORD> game_dvr() {
  DWORD v = 0, size = sizeof v;
  if (RegGetValueW(HKEY_CURRENT_USER, L"System\\GameConfigStore", L"GameDVR_Enabled",
                   RRF_RT_REG_DWORD, nullptr, &v, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return v;
}

void set_game_dvr(std::optional<DWORD> v) {
  if (v) {
    RegSetKeyValueW(HKEY_CURRENT_USER, L"System\\GameConfigStore", L"GameDVR_Enabled", REG_DWORD,
                    &*v, sizeof *v);
  } else {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, L"System\\GameConfigStore", L"GameDVR_Enabled");
  }
}

// Puts the test's GameDVR value back as it found it.
struct GameDvrKept {
  std::optional<DWORD> value = game_dvr();
  ~GameDvrKept() { set_game_dvr(value); }
};

// What a run printed after its header line.
std::vector<std::string> after_head(const test::ProgramRun& r) {
  std::vector<std::string> out;
  std::size_t start = r.out.find('\n');
  while (start != std::string::npos && start + 1 < r.out.size()) {
    const std::size_t end = r.out.find('\n', start + 1);
    std::string line = r.out.substr(start + 1, end - start - 1);
    if (line.ends_with('\r')) line.pop_back();
    out.push_back(line);
    start = end;
  }
  return out;
}

using test::slurp;

// The simulated PC keeps its sessions, exports and logs apart from the real
// PC's data folder, and each kind of run lists and undoes only its own: a
// simulated "not set" backup must never reach the real registry, nor a
// simulated undo mark a real session as undone.
TEST(CliOnWindows, SimulatedAndRealRunsKeepTheirSessionsApart) {
  test::TempDir tmp(/*real_pc_apart=*/true);
  const GameDvrKept kept;
  set_game_dvr(7);
  const auto before = snapshot();

  auto sim_apply =
      vantrel_pc({"--simulate", "--ids", "game_dvr_off", "--apply", "--no-restore-point"});
  EXPECT_EQ(sim_apply.code, 0) << sim_apply.out << sim_apply.err;
  EXPECT_NE(sim_apply.out.find("Done: 1 applied, 0 already set, 0 failed."), std::string::npos)
      << sim_apply.out;
  EXPECT_FALSE(std::filesystem::exists(tmp.real_data().parent_path()));
  EXPECT_EQ(snapshot(), before);
  // The real PC has no session.
  auto listed = vantrel_pc({"--sessions"});
  EXPECT_EQ(listed.code, 0) << listed.err;
  EXPECT_EQ(after_head(listed), std::vector<std::string>{});
  auto undo_none = vantrel_pc({"--undo-last"});
  EXPECT_EQ(undo_none.code, 2) << undo_none.out << undo_none.err;
  EXPECT_EQ(after_head(undo_none), std::vector<std::string>{"No such session."});
  EXPECT_EQ(game_dvr(), std::optional<DWORD>(7));
  EXPECT_EQ(snapshot(), before);

  auto real_apply = vantrel_pc({"--ids", "game_dvr_off", "--apply", "--no-restore-point"});
  EXPECT_EQ(real_apply.code, 0) << real_apply.out << real_apply.err;
  EXPECT_EQ(game_dvr(), std::optional<DWORD>(0));
  std::vector<std::filesystem::path> real_sessions;
  for (const auto& e : std::filesystem::directory_iterator(tmp.real_data() / "undo")) {
    real_sessions.push_back(e.path());
  }
  ASSERT_EQ(real_sessions.size(), 1u);
  const std::string real_text = slurp(real_sessions[0]);
  // Simulated undo takes its own session, then has none left; the real one
  // stays as it was, still to be undone.
  for (const char* want : {"Undid 1 tweaks. A restart may be needed.",
                           "Undid 0 tweaks. A restart may be needed."}) {
    auto sim_undo = vantrel_pc({"--simulate", "--undo-last"});
    EXPECT_EQ(sim_undo.code, 0) << sim_undo.out << sim_undo.err;
    EXPECT_EQ(after_head(sim_undo).back(), want) << sim_undo.out;
  }
  EXPECT_EQ(slurp(real_sessions[0]), real_text);
  EXPECT_EQ(game_dvr(), std::optional<DWORD>(0));

  auto real_undo = vantrel_pc({"--undo-last"});
  EXPECT_EQ(real_undo.code, 0) << real_undo.out << real_undo.err;
  EXPECT_EQ(after_head(real_undo).back(), "Undid 1 tweaks. A restart may be needed.")
      << real_undo.out;
  EXPECT_EQ(snapshot(), before);

  // A simulated run's crash is recorded with its own files.
  const auto profile = tmp.path() / "bad.json";
  std::ofstream(profile) << "not json";
  auto crashed = vantrel_pc({"--simulate", "--profile", profile.string()});
  EXPECT_EQ(crashed.code, 1) << crashed.out << crashed.err;
  EXPECT_TRUE(std::filesystem::exists(tmp.data() / "logs" / "VantrelPC_crash.log"));
  EXPECT_FALSE(std::filesystem::exists(tmp.real_data() / "logs" / "VantrelPC_crash.log"));
}

void set_env(const char* name, const std::string& value) { _putenv_s(name, value.c_str()); }

// With TMP and TEMP naming ProgramData the simulated PC's data folder would
// be the real PC's, and a simulated undo would mark a real session undone:
// such a run is refused before it reads or writes anything, however the
// folder is spelt. With the temporary folder apart again the simulated PC
// works, and the real session is still there to be undone.
TEST(CliOnWindows, ASimulatedRunInTheRealPcsFolderIsRefused) {
  test::TempDir tmp(/*real_pc_apart=*/true);
  const GameDvrKept kept;
  set_game_dvr(7);
  auto real_apply = vantrel_pc({"--ids", "game_dvr_off", "--apply", "--no-restore-point"});
  ASSERT_EQ(real_apply.code, 0) << real_apply.out << real_apply.err;
  std::vector<std::filesystem::path> real_sessions;
  for (const auto& e : std::filesystem::directory_iterator(tmp.real_data() / "undo")) {
    real_sessions.push_back(e.path());
  }
  ASSERT_EQ(real_sessions.size(), 1u);
  const std::string real_text = slurp(real_sessions[0]);

  const std::string pd = tmp.real_data().parent_path().parent_path().string();
  std::string upper = pd;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    const char* what;
    std::string temp;
  } cases[] = {
      {"ProgramData itself", pd},
      {"in capitals", upper},
      {"through \"..\"", pd + "\\Brindlecor\\.."},
      {"with a trailing backslash", pd + "\\"},
  };
  const std::vector<std::vector<std::string>> runs = {
      {"--simulate", "--undo-last"},
      {"--simulate", "--undo-ids", "game_dvr_off"},
      {"--simulate", "--ids", "game_dvr_off", "--apply", "--no-restore-point"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    set_env("TMP", c.temp);
    set_env("TEMP", c.temp);
    for (const auto& args : runs) {
      auto r = vantrel_pc(args);
      EXPECT_EQ(r.code, 2) << args.back() << r.out << r.err;
      EXPECT_EQ(r.out, "") << args.back();
      EXPECT_NE(r.err.find(" would be the real PC's data folder, so a simulated run could change "
                           "the real PC's undo sessions. Nothing was done. Set TMP and TEMP to a "
                           "folder of your own to use the simulated PC."),
                std::string::npos)
          << r.err;
    }
    EXPECT_EQ(slurp(real_sessions[0]), real_text);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.real_data() / "undo"),
                            std::filesystem::directory_iterator()),
              1);
    EXPECT_EQ(game_dvr(), std::optional<DWORD>(0));
  }

  set_env("TMP", tmp.path().string());
  set_env("TEMP", tmp.path().string());
  auto sim_undo = vantrel_pc({"--simulate", "--undo-last"});
  EXPECT_EQ(sim_undo.code, 2) << sim_undo.out << sim_undo.err;
  EXPECT_EQ(after_head(sim_undo), std::vector<std::string>{"No such session."});
  auto real_undo = vantrel_pc({"--undo-last"});
  EXPECT_EQ(real_undo.code, 0) << real_undo.out << real_undo.err;
  EXPECT_EQ(after_head(real_undo).back(), "Undid 1 tweaks. A restart may be needed.");
  EXPECT_EQ(game_dvr(), std::optional<DWORD>(7));
}

// The whole registry as this program sees it in the 64-bit view (HKLM and
// HKU, so every user's HKCU too): one entry per key and per value, its type
// and bytes in hexadecimal, so that a comparison names what differs.
using RegistryImage = std::map<std::wstring, std::wstring>;

// Links are read as links (their target in their value), not followed: the
// registry has links back into itself.
void image_of(HKEY root, const std::wstring& shown, const std::wstring& path, RegistryImage& out,
              int depth = 0) {
  if (depth > 64) {
    out[shown] = L"(deeper than 64 keys)";
    return;
  }
  HKEY k = nullptr;
  if (RegOpenKeyExW(root, path.empty() ? nullptr : path.c_str(), REG_OPTION_OPEN_LINK,
                    KEY_READ | KEY_WOW64_64KEY, &k) != ERROR_SUCCESS) {
    out[shown] = L"(cannot be opened)";
    return;
  }
  out[shown] = L"";
  DWORD subkeys = 0, max_sub = 0, values = 0, max_name = 0, max_data = 0;
  RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, &subkeys, &max_sub, nullptr, &values, &max_name,
                   &max_data, nullptr, nullptr);
  std::vector<wchar_t> name(max_name + 2);
  std::vector<BYTE> data(max_data + 2);
  for (DWORD i = 0;;) {
    DWORD name_len = static_cast<DWORD>(name.size()), data_len = static_cast<DWORD>(data.size());
    DWORD type = 0;
    const LSTATUS r =
        RegEnumValueW(k, i, name.data(), &name_len, nullptr, &type, data.data(), &data_len);
    if (r == ERROR_MORE_DATA && name.size() < 65536 && data.size() < (1u << 26)) {
      name.resize(name.size() * 2);
      data.resize(data.size() * 2);
      continue;
    }
    if (r == ERROR_NO_MORE_ITEMS) break;
    if (r != ERROR_SUCCESS) {
      out[shown + L"\\\\(values)"] = L"(cannot be read: " + std::to_wstring(r) + L")";
      break;
    }
    std::wstring text = std::to_wstring(type) + L":";
    static const wchar_t* hex = L"0123456789abcdef";
    for (DWORD b = 0; b < data_len; ++b) {
      text += hex[data[b] >> 4];
      text += hex[data[b] & 15];
    }
    out[shown + L"\\\\" + std::wstring(name.data(), name_len)] = text;
    ++i;
  }
  std::vector<wchar_t> sub(max_sub + 2);
  std::vector<std::wstring> names;
  for (DWORD i = 0;;) {
    DWORD len = static_cast<DWORD>(sub.size());
    const LSTATUS r = RegEnumKeyExW(k, i, sub.data(), &len, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_MORE_DATA && sub.size() < 65536) {
      sub.resize(sub.size() * 2);
      continue;
    }
    if (r == ERROR_NO_MORE_ITEMS) break;
    if (r != ERROR_SUCCESS) {
      out[shown + L"\\\\(subkeys)"] = L"(cannot be read: " + std::to_wstring(r) + L")";
      break;
    }
    names.emplace_back(sub.data(), len);
    ++i;
  }
  RegCloseKey(k);
  for (const auto& n : names) {
    // Scratch keys that other test programs make and remove while they run.
    if (n.starts_with(L"VantrelTest") || n.starts_with(L"VantrelLinkTarget")) continue;
    image_of(root, shown + L"\\" + n, path.empty() ? n : path + L"\\" + n, out, depth + 1);
  }
}

RegistryImage whole_registry() {
  RegistryImage out;
  image_of(HKEY_LOCAL_MACHINE, L"HKLM", L"", out);
  image_of(HKEY_USERS, L"HKU", L"", out);
  return out;
}

// What differs between two images, a line each ("-" before, "+" after),
// the first few only.
std::string registry_diff(const RegistryImage& before, const RegistryImage& after) {
  std::wstring out;
  int shown = 0;
  auto line = [&](wchar_t sign, const std::wstring& k, const std::wstring& v) {
    if (++shown <= 40) out += std::wstring(1, sign) + L" " + k + L" = " + v + L"\n";
  };
  for (const auto& [k, v] : before) {
    auto it = after.find(k);
    if (it == after.end()) {
      line(L'-', k, v);
    } else if (it->second != v) {
      line(L'-', k, v);
      line(L'+', k, it->second);
    }
  }
  for (const auto& [k, v] : after) {
    if (!before.count(k)) line(L'+', k, v);
  }
  std::string narrow;
  for (wchar_t c : out) narrow += c < 128 ? static_cast<char>(c) : '?';
  return std::to_string(shown) + " differences\n" + narrow;
}

const wchar_t* const UAC_KEY = LR"(SOFTWARE\Microsoft\Windows\CurrentVersion\Policies\System)";

// The real PC's session ids, oldest first.
std::vector<std::string> real_session_ids(const test::TempDir& tmp) {
  std::vector<std::string> ids;
  for (const auto& e : std::filesystem::directory_iterator(tmp.real_data() / "undo")) {
    const std::string name = e.path().filename().string();
    if (name.starts_with("session_") && name.ends_with(".json")) {
      ids.push_back(name.substr(8, name.size() - 13));
    }
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Changes that overlap, applied by the command line in runs one after
// another and undone oldest first by session id against the real registry:
// the whole registry ends as it began.
// `allow_failures`: a run whose tweaks partly fail (Wine lacks some tasks
// and tools; those tweaks are rolled back) still counts.
void undo_oldest_first_leaves_the_registry(const std::vector<std::vector<std::string>>& runs,
                                           bool allow_failures = false) {
  test::TempDir tmp;
  // Wine notes its display driver in the registry when a process first
  // needs it: one run that changes nothing comes first, so that only what
  // the program does is compared.
  EXPECT_EQ(vantrel_pc({"--sessions"}).code, 0);
  const RegistryImage before = whole_registry();
  for (auto args : runs) {
    args.insert(args.end(), {"--apply", "--no-restore-point"});
    auto r = vantrel_pc(args, 900);
    EXPECT_TRUE(r.code == 0 || (allow_failures && r.code == 1)) << r.code << r.out << r.err;
  }
  const auto ids = real_session_ids(tmp);
  ASSERT_EQ(ids.size(), runs.size());
  for (const auto& id : ids) {
    auto r = vantrel_pc({"--undo", id}, 900);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
  }
  RegistryImage after = whole_registry();
  // The service manager counts every service start in this value of its
  // own; starting a service again is part of putting its start type back.
  const std::wstring counter = L"HKLM\\System\\CurrentControlSet\\Control\\ServiceCurrent\\\\";
  if (before.count(counter) && after.count(counter)) after[counter] = before.at(counter);
  EXPECT_TRUE(after == before) << registry_diff(before, after);
}

// A DWORD under HKLM\...\Policies\System; none when unset.
std::optional<DWORD> uac_value(const wchar_t* name) {
  DWORD v = 0, size = sizeof v;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, UAC_KEY, name, RRF_RT_REG_DWORD | RRF_SUBKEY_WOW6464KEY,
                   nullptr, &v, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return v;
}

void set_uac_value(const wchar_t* name, std::optional<DWORD> v) {
  HKEY k = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, UAC_KEY, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY,
                      nullptr, &k, nullptr) != ERROR_SUCCESS) {
    return;
  }
  if (v) {
    RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*v), sizeof *v);
  } else {
    RegDeleteValueW(k, name);
  }
  RegCloseKey(k);
}

// Before, UAC was left at "never notify", a security setting undone twice.
// It starts at Windows' defaults, 5 and 1, so that both tweaks apply.
TEST(CliOnWindows, TheUacPairUndoneOldestFirstLeavesTheWholeRegistryAsBefore) {
  struct PutBack {
    std::optional<DWORD> consent = uac_value(L"ConsentPromptBehaviorAdmin");
    std::optional<DWORD> secure = uac_value(L"PromptOnSecureDesktop");
    ~PutBack() {
      set_uac_value(L"ConsentPromptBehaviorAdmin", consent);
      set_uac_value(L"PromptOnSecureDesktop", secure);
    }
  } put_back;
  set_uac_value(L"ConsentPromptBehaviorAdmin", 5);
  set_uac_value(L"PromptOnSecureDesktop", 1);
  undo_oldest_first_leaves_the_registry(
      {{"--ids", "x_uac_quiet", "--allow-expert"}, {"--ids", "uac_always"}});
}

// Before, two dozen keys that had not been there stayed.
TEST(CliOnWindows, TheFourPresetsUndoneOldestFirstLeaveTheWholeRegistryAsBefore) {
  undo_oldest_first_leaves_the_registry({{"--preset", "recommended"},
                                         {"--preset", "privacy"},
                                         {"--preset", "gaming"},
                                         {"--preset", "workstation"}},
                                        /*allow_failures=*/true);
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
