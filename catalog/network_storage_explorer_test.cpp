#include <gtest/gtest.h>

#include "catalog/catalog.h"
#include "catalog/catalog_build.h"
#include "catalog/catalog_test_support.h"

namespace vantrel {
namespace {

using namespace catalog_test;

using V = std::vector<std::string>;

std::vector<const Tweak*> segment() { return pick({"network", "storage", "explorer"}).tweaks; }

TEST(NetworkStorageExplorer, Figures) {
  const auto ts = segment();
  EXPECT_EQ(catalog_test::totals(ts, Fields::All),
            (std::map<std::string, int>{
                {"tweaks", 47},       {"cat:network", 11},  {"cat:storage", 9},
                {"cat:explorer", 27}, {"tier:safe", 35},    {"tier:moderate", 12},
                {"rec", 11},          {"reboot:reboot", 7}, {"reboot:explorer", 25},
                {"reboot:logoff", 1}, {"reboot:none", 14},  {"os:both", 41},
                {"os:10", 2},         {"os:11", 4},         {"empty_desc", 22},
                {"actions", 52},      {"kind:reg", 41},     {"reg:DWORD", 39},
                {"reg:SZ", 2},        {"kind:cmd", 6},      {"kind:regdelkey", 4},
                {"kind:regeach", 1},
            }));
  EXPECT_TRUE(catalog_test::contiguous(ts));
  catalog_test::expect_undoable_with_plain_commands(ts);
}

TEST(NetworkStorageExplorer, IdsAtTheCategoryBoundaries) {
  const auto all = ids_of(segment());
  ASSERT_EQ(all.size(), 47u);
  const std::pair<std::size_t, const char*> at[] = {
      {0, "net_throttle"},     {1, "tcp_autotune"},     {10, "net_autosetup_off"},
      {11, "long_paths"},      {12, "last_access"},     {19, "low_disk_warn"},
      {20, "show_ext"},        {34, "no_3d_objects"},   {38, "no_dup_drives"},
      {45, "snap_flyout_off"}, {46, "alt_tab_no_edge"},
  };
  for (const auto& [i, id] : at) EXPECT_EQ(all[i], id) << i;
  std::set<std::string> unique(all.begin(), all.end());
  EXPECT_EQ(unique.size(), all.size());
  for (const Tweak& t : TWEAKS()) {
    if (t.cat != "network" && t.cat != "storage" && t.cat != "explorer") {
      EXPECT_EQ(unique.count(t.id), 0u) << t.id << " repeats an id of another group";
    }
  }
}

// The values land with the number and type the rows give: large DWORDs stay
// unsigned 32-bit, texts stay texts.
TEST(NetworkStorageExplorer, ValuesAsStored) {
  const std::string fs = catalog::FS;
  const std::string wifi = R"(HKLM\SOFTWARE\Microsoft\PolicyManager\default\WiFi\)";
  const std::vector<StoredValue> cases = {
      {"net_throttle",
       catalog::MMCSS,
       "NetworkThrottlingIndex",
       {std::uint64_t{0xFFFFFFFF}, REG_DWORD_T}},
      {"last_access", fs, "NtfsDisableLastAccessUpdate", {std::uint64_t{0x80000001}, REG_DWORD_T}},
      {"prefer_ipv4",
       R"(HKLM\SYSTEM\CurrentControlSet\Services\Tcpip6\Parameters)",
       "DisabledComponents",
       {std::uint64_t{0x20}, REG_DWORD_T}},
      {"drive_letters_first",
       catalog::EXP,
       "ShowDriveLettersFirst",
       {std::uint64_t{4}, REG_DWORD_T}},
      {"alt_tab_no_edge",
       catalog::ADV,
       "MultiTaskingAltTabFilter",
       {std::uint64_t{3}, REG_DWORD_T}},
      {"tcp_ports", catalog::TCPIP, "MaxUserPort", {std::uint64_t{65534}, REG_DWORD_T}},
      {"tcp_ports", catalog::TCPIP, "TcpTimedWaitDelay", {std::uint64_t{30}, REG_DWORD_T}},
      {"storage_sense",
       R"(HKCU\Software\Microsoft\Windows\CurrentVersion\StorageSense\Parameters\StoragePolicy)",
       "01",
       {std::uint64_t{1}, REG_DWORD_T}},
      {"wifi_sense",
       wifi + "AllowAutoConnectToWiFiSenseHotspots",
       "value",
       {std::uint64_t{0}, REG_DWORD_T}},
      {"wifi_sense", wifi + "AllowWiFiHotSpotReporting", "value", {std::uint64_t{0}, REG_DWORD_T}},
      {"folder_type_off",
       R"(HKCU\Software\Classes\Local Settings\Software\Microsoft\Windows\Shell\Bags\AllFolders\Shell)",
       "FolderType",
       {std::string("NotSpecified"), REG_SZ_T}},
      {"no_shortcut_suffix",
       catalog::EXP + R"(\NamingTemplates)",
       "ShortcutNameTemplate",
       {std::string("%s.lnk"), REG_SZ_T}},
      {"long_paths", fs, "LongPathsEnabled", {std::uint64_t{1}, REG_DWORD_T}},
  };
  const V apply_ids = distinct_ids(cases);
  Rig rig(apply_ids);
  auto r = rig.apply();
  EXPECT_TRUE(r.failed.empty());
  expect_stored(*rig.sim, cases);
  for (const auto& c : cases) EXPECT_EQ(rig.status(c.id), STATUS_APPLIED) << c.id;
  // Both named "value", lower case, as written.
  const auto& wifi_reg = dynamic_cast<const Reg&>(*rig.tweak("wifi_sense").actions[1]);
  EXPECT_EQ(wifi_reg.name, "value");
}

// Command tweaks cannot be checked: never skipped, the apply text runs, and
// undo runs its own text (the same one for the "make sure" tweaks).
TEST(NetworkStorageExplorer, CommandTweaksRunTheirTextsAndAreNeverSkipped) {
  const struct {
    const char* id;
    const char* apply;
    const char* undo;
  } cases[] = {
      {"tcp_autotune", R"(netsh int tcp set global autotuninglevel=normal)",
       R"(netsh int tcp set global autotuninglevel=normal)"},
      {"tcp_rss", R"(netsh int tcp set global rss=enabled)",
       R"(netsh int tcp set global rss=enabled)"},
      {"teredo_off", R"(netsh interface teredo set state disabled)",
       R"(netsh interface teredo set state default)"},
      {"trim_on", R"(fsutil behavior set DisableDeleteNotify 0)",
       R"(fsutil behavior set DisableDeleteNotify 0)"},
      {"hibernate_off", R"(powercfg /hibernate off)", R"(powercfg /hibernate on)"},
      {"compact_os", R"(compact /CompactOS:always)", R"(compact /CompactOS:never)"},
  };
  for (const auto& c : cases) catalog_test::expect_command_tweak(c.id, c.apply, c.undo);
}

TEST(NetworkStorageExplorer, KeyDeletionsComeBackExactly) {
  const struct {
    const char* id;
    const char* key;
  } cases[] = {
      {"no_3d_objects",
       R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\MyComputer\NameSpace\{0DB7E03F-FC29-4DC6-9020-FF41B59E513A})"},
      {"no_dup_drives",
       R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Desktop\NameSpace\DelegateFolders\{F5FB2C77-0E2F-4A16-A381-3E560C68BC83})"},
  };
  for (const auto& c : cases) {
    const std::string rest = std::string(c.key).substr(std::string("SOFTWARE\\").size());
    const std::string native = R"(HKLM\)" + std::string(c.key);
    const std::string wow = R"(HKLM\SOFTWARE\WOW6432Node\)" + rest;
    Rig rig(V{c.id});
    const auto& acts = rig.tweak(c.id).actions;
    ASSERT_EQ(acts.size(), 2u);
    EXPECT_EQ(dynamic_cast<const RegDelKey&>(*acts[0]).path, native);
    EXPECT_EQ(dynamic_cast<const RegDelKey&>(*acts[1]).path, wow);

    EXPECT_EQ(rig.status(c.id), STATUS_APPLIED) << "both keys absent";
    rig.sim->reg_set(wow, "", std::string("Removable Drives"), REG_SZ_T);
    EXPECT_EQ(rig.status(c.id), STATUS_NOT_APPLIED) << "one key left";
    rig.sim->reg_set(native, "", std::string("Removable Drives"), REG_SZ_T);
    rig.sim->reg_set(native + R"(\ShellFolder)", "Attributes", std::uint64_t{0xF080004D},
                     REG_DWORD_T);
    const std::string before = rig.state();

    auto r = rig.apply();
    EXPECT_EQ(r.ok, V{c.id});
    EXPECT_FALSE(rig.sim->key_exists(native));
    EXPECT_FALSE(rig.sim->key_exists(wow));
    EXPECT_EQ(rig.status(c.id), STATUS_APPLIED);
    std::size_t exports = 0;
    for (const auto& f : std::filesystem::directory_iterator(rig.tmp.data() / "backups")) {
      exports += f.path().extension() == ".reg";
    }
    EXPECT_EQ(exports, 2u);
    EXPECT_EQ(rig.undo(r), 1);
    EXPECT_EQ(rig.state(), before) << c.id;
  }
}

// netbios_off writes only the "Tcpip_" children (any letter case) of its
// parent, and is "N/A" where the parent has none.
TEST(NetworkStorageExplorer, PerAdapterValue) {
  const std::string parent =
      R"(HKLM\SYSTEM\CurrentControlSet\Services\NetBT\Parameters\Interfaces)";
  {
    Rig rig(V{"netbios_off"});
    rig.sim->key_create(parent + R"(\Loopback)");
    const std::string before = rig.state();
    EXPECT_EQ(rig.status("netbios_off"), STATUS_NA);
    auto r = rig.apply();
    EXPECT_EQ(rig.state(), before) << "no adapter, nothing written";
    rig.undo(r);
    EXPECT_EQ(rig.state(), before);
  }
  {
    Rig rig(V{"netbios_off"});
    const std::string a = parent + R"(\Tcpip_{11111111-2222-3333-4444-555555555555})";
    const std::string b = parent + R"(\TCPIP_{66666666-7777-8888-9999-000000000000})";
    const std::string other = parent + R"(\TcpipLoopback)";  // "Tcpip" but not "Tcpip_"
    rig.sim->reg_set(a, "NetbiosOptions", std::uint64_t{0}, REG_DWORD_T);
    rig.sim->reg_set(b, "NameServerList", std::vector<std::string>{"10.0.0.1"}, REG_MULTI_SZ_T);
    rig.sim->key_create(other);
    const std::string before = rig.state();
    EXPECT_EQ(rig.status("netbios_off"), STATUS_NOT_APPLIED);
    auto r = rig.apply();
    EXPECT_EQ(rig.status("netbios_off"), STATUS_APPLIED);
    for (const auto& k : {a, b}) {
      auto v = rig.sim->reg_get(k, "NetbiosOptions");
      ASSERT_TRUE(v) << k;
      EXPECT_EQ(v->data, RegData(std::uint64_t{2}));
      EXPECT_EQ(v->type, REG_DWORD_T);
    }
    EXPECT_FALSE(rig.sim->reg_get(other, "NetbiosOptions"));
    EXPECT_EQ(rig.undo(r), 1);
    EXPECT_EQ(rig.state(), before);
  }
}

TEST(NetworkStorageExplorer, EveryTweakAppliesAndUndoesExactly) {
  catalog_test::expect_round_trips(segment());
}

TEST(NetworkStorageExplorer, WindowsVersionFilter) {
  const auto [not_on_10, not_on_11] = catalog_test::not_fitting(segment());
  EXPECT_EQ(not_on_11, (V{"wifi_sense", "no_3d_objects"}));
  EXPECT_EQ(not_on_10, (V{"no_gallery", "no_home", "compact_view", "snap_flyout_off"}));
}

}  // namespace
}  // namespace vantrel
