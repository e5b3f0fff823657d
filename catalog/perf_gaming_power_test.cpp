/*
 * Checks the performance, gaming and power rows first as data and then in action on a simulated
 * PC. The early tests compare ids, positions, counts and described actions with lists written out
 * by hand, so a deliberate change to a row needs the same change here. The later ones build a PC
 * for one tweak, apply it through an engine, read the status or the stored values, and in places
 * undo it and compare snapshots. The last two run every row through a full round trip.
 */
#include <gtest/gtest.h>

#include "catalog/catalog.h"
#include "catalog/catalog_test_support.h"

namespace vantrel {
namespace {

using namespace catalog_test;
using Totals = std::map<std::string, int>;
using Ids = std::vector<std::string>;

const char* const INTERFACES =
    R"(HKLM\SYSTEM\CurrentControlSet\Services\Tcpip\Parameters\Interfaces)";
const char* const CONTROL = R"(HKLM\SYSTEM\CurrentControlSet\Control)";

// Collects the rows of the three categories. Besides the tweaks the result holds places, the index
// of each row in the full catalogue, which the order test relies on.
catalog_test::Picked segment() { return pick({"perf", "gaming", "power"}); }

// Order is checked twice: the ids within the block, and the position of the block in the whole
// catalogue.
TEST(PerfGamingPower, StandRightAfterTheUpdateRowsInRowOrder) {
  const auto s = segment();
  const Ids want = {"menu_delay", "startup_delay", "hover_time", "hung_timeout", "auto_end_tasks",
                    "svc_kill_timeout", "svchost_split", "fg_priority", "sysmain_off",
                    "prefetch_off", "mem_compress_off", "paging_exec", "large_cache", "fth_off",
                    "sys_responsive", "throttle_off", "maint_off",
                    // gaming
                    "game_mode", "game_dvr_off", "fso_off", "hags_on", "windowed_opt",
                    "gamebar_off", "games_mmcss", "tdr_delay", "mpo_off", "nagle_off",
                    "timer_global", "dynamic_tick",
                    // power
                    "plan_ultimate", "plan_high", "pw_usb_suspend", "pw_pcie_aspm", "pw_cpu_min",
                    "pw_core_park", "pw_boost_aggr", "pw_epp", "pw_disk_never", "pw_sleep_never",
                    "pw_hib_never", "pw_hybrid_off", "pw_wake_timers", "pw_wifi_max",
                    "pw_display_never", "pw_no_password_wake", "modern_standby_off"};
  EXPECT_EQ(catalog_test::ids_of(s.tweaks), want);
  // Must be an ASSERT, because the loop below uses the same index for both lists.
  ASSERT_EQ(s.places.size(), want.size());
  const auto& all = TWEAKS();
  // Guards the subtraction in the next check: the index is unsigned, so 0 - 1 would wrap to a huge
  // number and read far outside the catalogue.
  ASSERT_GT(s.places.front(), 0u);
  EXPECT_EQ(all[s.places.front() - 1].id, "wu_off");
  // Each row must sit exactly i places after the first. With the first at 100, the last of the 46
  // must be at 145; a foreign row in between would shift the rest and fail.
  for (std::size_t i = 1; i < s.places.size(); ++i) {
    EXPECT_EQ(s.places[i], s.places[0] + i) << want[i];
  }
  // The network rows come next once they are there.
  if (!pick({"network"}).tweaks.empty()) {
    // Makes sure a row exists after the block before it is read.
    ASSERT_LT(s.places.back() + 1, all.size());
    EXPECT_EQ(all[s.places.back() + 1].id, "net_throttle");
  }
}

// Counts catch a slip that the id list cannot see, such as a lost tier or a missing action. The
// sums tie together: 17 + 12 + 17 rows make 46, and 11 safe, 34 moderate and 1 expert make 46
// again.
TEST(PerfGamingPower, Totals) {
  // The action kinds must add up to 61, and the 40 registry actions split into 9 texts, 30 numbers
  // and 1 number given as text, the memory placeholder. cmd:undo is 2 because the PowerShell row
  // and the command row both carry an undo.
  EXPECT_EQ(
      catalog_test::without(totals(segment().tweaks), {"hive:"}),
      (Totals{
          {"tweaks", 46},      {"tier:safe", 11},     {"tier:moderate", 34}, {"tier:expert", 1},
          {"rec", 6},          {"reboot:logoff", 4},  {"reboot:reboot", 17}, {"os:11", 2},
          {"warn", 1},         {"empty_desc", 7},     {"actions", 61},       {"kind:reg", 40},
          {"reg:SZ", 9},       {"reg:DWORD-text", 1}, {"reg:DWORD", 30},     {"kind:power", 14},
          {"power:ac", 10},    {"power:ac+dc", 4},    {"kind:regeach", 2},   {"kind:powerplan", 2},
          {"kind:service", 1}, {"kind:ps", 1},        {"kind:cmd", 1},       {"cmd:undo", 2}}));
  // Prefixes of the counters that describe actions. They are dropped below, so the per-category
  // tables hold only counts of rows.
  const std::vector<std::string> of_actions = {
      "actions", "kind:", "reg:", "hive:", "cmd:", "power:"};
  struct Case {
    const char* cat;
    Totals want;
  } cases[] = {
      {"perf",
       {{"tweaks", 17},
        {"tier:safe", 4},
        {"tier:moderate", 13},
        {"rec", 2},
        {"reboot:logoff", 4},
        {"reboot:reboot", 10},
        {"empty_desc", 1}}},
      {"gaming",
       {{"tweaks", 12},
        {"tier:safe", 2},
        {"tier:moderate", 10},
        {"rec", 2},
        {"reboot:reboot", 6},
        {"os:11", 2}}},
      {"power",
       {{"tweaks", 17},
        {"tier:safe", 5},
        {"tier:moderate", 11},
        {"tier:expert", 1},
        {"rec", 2},
        {"reboot:reboot", 1},
        {"warn", 1},
        {"empty_desc", 6}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(catalog_test::without(totals(pick({c.cat}).tweaks), of_actions), c.want) << c.cat;
  }
  // A set, so only the tag names matter and not how often they occur. network belongs here through
  // nagle_off and pw_wifi_max, although no row of this block is in the network category.
  std::set<std::string> tags;
  for (const auto& [tag, n] : catalog_test::tag_totals(segment().tweaks)) tags.insert(tag);
  EXPECT_EQ(tags, (std::set<std::string>{"perf", "gaming", "power", "network"}));
}

// Compares the readable line of single actions, which shows path, value and type together. The
// action number counts from 0, so 3 for games_mmcss is its fourth action. fg_priority appears as
// 38 because 0x26 is 2 * 16 + 6.
TEST(PerfGamingPower, ValuesThatAreEasyToGetWrong) {
  const auto s = segment();
  const std::string mmcss_games =
      R"(HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Multimedia\SystemProfile\Tasks\Games)";
  struct Case {
    const char* id;
    std::size_t action;
    std::string line;
  } cases[] = {
      {"menu_delay", 0, R"(Registry: HKCU\Control Panel\Desktop\MenuShowDelay = 0 (SZ))"},
      {"hover_time", 0, R"(Registry: HKCU\Control Panel\Mouse\MouseHoverTime = 10 (SZ))"},
      {"hung_timeout", 1,
       R"(Registry: HKCU\Control Panel\Desktop\WaitToKillAppTimeout = 2000 (SZ))"},
      {"svc_kill_timeout", 0,
       std::string("Registry: ") + CONTROL + R"(\WaitToKillServiceTimeout = 2000 (SZ))"},
      {"svchost_split", 0,
       std::string("Registry: ") + CONTROL + R"(\SvcHostSplitThresholdInKB = {ram_kb} (DWORD))"},
      {"fg_priority", 0,
       std::string("Registry: ") + CONTROL +
           R"(\PriorityControl\Win32PrioritySeparation = 38 (DWORD))"},
      {"games_mmcss", 0, "Registry: " + mmcss_games + R"(\GPU Priority = 8 (DWORD))"},
      {"games_mmcss", 3, "Registry: " + mmcss_games + R"(\SFIO Priority = High (SZ))"},
      {"windowed_opt", 0,
       R"(Registry: HKCU\Software\Microsoft\DirectX\UserGpuPreferences\DirectXUserGlobalSettings = VRROptimizeEnable=1;SwapEffectUpgradeEnable=1; (SZ))"},
      {"nagle_off", 1,
       std::string("Registry: every ") + INTERFACES + R"(\*\TCPNoDelay = 1 (DWORD))"},
      {"mem_compress_off", 0,
       "PowerShell: Disable-MMAgent -MemoryCompression   | undo: Enable-MMAgent "
       "-MemoryCompression"},
      {"dynamic_tick", 0,
       "Command: bcdedit /set disabledynamictick yes   | undo: bcdedit /deletevalue "
       "disabledynamictick"},
      {"sysmain_off", 0, "Service: SysMain -> Disabled"},
      {"plan_ultimate", 0,
       "Power plan: switch to Brindlecor Ultimate Performance (created from hidden plan)"},
      {"plan_high", 0, "Power plan: switch to High performance"},
      {"pw_usb_suspend", 0,
       "Power setting 2a737441-1930-4402-8d77-b2bebba308a3/48e6b7a6-50f5-4782-a5d4-53bb8f07e226: "
       "plugged in=0, battery=0"},
      {"pw_cpu_min", 0,
       "Power setting 54533251-82be-4824-96c1-47b60b740d00/893dee8e-2bef-41e0-89c6-b55d0929964c: "
       "plugged in=100"},
      {"pw_no_password_wake", 0,
       "Power setting fea3413e-7e05-4911-9a71-700331f1c294/0e796bdb-100d-47d6-a2d5-f7d2daa51f51: "
       "plugged in=0, battery=0"},
      {"modern_standby_off", 0,
       std::string("Registry: ") + CONTROL + R"(\Power\PlatformAoAcOverride = 0 (DWORD))"},
  };
  for (const auto& c : cases) EXPECT_EQ(described(s.tweaks, c.id, c.action), c.line) << c.id;
  // Gathers the ids of rows that also set the battery side, in catalogue order, so a battery value
  // added or lost by accident is noticed.
  Ids both_sides;
  for (const Tweak* t : s.tweaks) {
    for (const auto& a : t->actions) {
      // The cast gives null for every action that is not a power setting, and those are passed
      // over.
      auto* p = dynamic_cast<const PowerSetting*>(a.get());
      // dc is tested for being present, not for being nonzero: pw_usb_suspend sets 0 on battery
      // and is still expected in the list.
      if (p != nullptr && p->dc) both_sides.push_back(t->id);
    }
  }
  EXPECT_EQ(both_sides,
            (Ids{"pw_usb_suspend", "pw_hybrid_off", "pw_wake_timers", "pw_no_password_wake"}));
  EXPECT_EQ(find(s.tweaks, "modern_standby_off")->warn,
            "On PCs without S3 support, sleep will no longer be available.");
}

// A PC with this much memory, and a session of its own.
struct Pc {
  // Declared before the engine, so it is created first and destroyed last.
  test::TempDir dir;
  Engine e;
  // Builds an engine that knows just the one tweak. Passing false for with_interfaces takes the
  // network adapters away first.
  explicit Pc(const char* id, bool with_interfaces = true)
      : e({*find(segment().tweaks, id)}, with_pc(id, with_interfaces)) {}
  // Static because it runs in the initialiser list, before the engine member exists.
  static std::unique_ptr<Backend> with_pc(const char* id, bool with_interfaces) {
    // The enum needs its full name, since plain Pc inside this struct means the struct itself.
    std::unique_ptr<Backend> pc =
        catalog_test::seeded_pc({find(segment().tweaks, id)}, catalog_test::Pc::Empty);
    if (!with_interfaces) pc->key_delete_tree(INTERFACES);
    return pc;
  }
  // The engine was given a single tweak, so index 0 is the one under test.
  const Tweak& t() const { return *e.tweaks.at(0); }
};

TEST(PerfGamingPower, SvchostSplitWritesTheMemorySizeAsANumber) {
  Pc pc("svchost_split");
  // 32 * 1024 * 1024 KB, that is 32 GB. It has to be set before apply, which fills the placeholder
  // from this context.
  pc.e.ctx.ram_kb = 33554432;
  ASSERT_EQ(pc.e.apply({&pc.t()}, {}, false).ok, Ids{"svchost_split"});
  auto v = pc.e.b->reg_get(CONTROL, "SvcHostSplitThresholdInKB");
  ASSERT_TRUE(v);
  EXPECT_EQ(*v, (RegValue{std::uint64_t{33554432}, REG_DWORD_T}));
  EXPECT_EQ(pc.e.status(pc.t()), STATUS_APPLIED);
  // The same digits as text are another value.
  pc.e.b->reg_set(CONTROL, "SvcHostSplitThresholdInKB", std::string("33554432"), REG_SZ_T);
  EXPECT_EQ(pc.e.status(pc.t()), STATUS_NOT_APPLIED);
}

// Each row is tried with the same digit as a number and as text, and only the type it asks for may
// count as applied. The first two want text and the third wants a number, so both directions are
// covered.
TEST(PerfGamingPower, TextValuesAndNumbersOfTheSameDigitsDiffer) {
  struct Case {
    const char* id;
    const char* path;
    const char* name;
    RegData number;
    RegData text;
    const char* with_number;
    const char* with_text;
  } cases[] = {
      {"menu_delay", R"(HKCU\Control Panel\Desktop)", "MenuShowDelay", std::uint64_t{0},
       std::string("0"), STATUS_NOT_APPLIED, STATUS_APPLIED},
      {"auto_end_tasks", R"(HKCU\Control Panel\Desktop)", "AutoEndTasks", std::uint64_t{1},
       std::string("1"), STATUS_NOT_APPLIED, STATUS_APPLIED},
      {"paging_exec", R"(HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Memory Management)",
       "DisablePagingExecutive", std::uint64_t{1}, std::string("1"), STATUS_APPLIED,
       STATUS_NOT_APPLIED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    Pc pc(c.id);
    pc.e.b->reg_set(c.path, c.name, c.number, REG_DWORD_T);
    EXPECT_EQ(pc.e.status(pc.t()), c.with_number);
    pc.e.b->reg_set(c.path, c.name, c.text, REG_SZ_T);
    EXPECT_EQ(pc.e.status(pc.t()), c.with_text);
  }
}

TEST(PerfGamingPower, NagleOverNoInterfacesIsNotOnThisPc) {
  Pc pc("nagle_off", false);
  // The constructor removed the whole tree. Creating the parent again gives a key that exists but
  // has no adapters under it.
  pc.e.b->key_create(INTERFACES);
  auto& sim = dynamic_cast<SimBackend&>(*pc.e.b);
  const std::string before = test::pc_state(sim);
  EXPECT_EQ(pc.e.status(pc.t()), STATUS_NA);
  // The result is not looked at on purpose of the check below: what counts is that the snapshot
  // stays the same.
  pc.e.apply({&pc.t()}, {}, false);
  EXPECT_EQ(test::pc_state(sim), before);
  EXPECT_EQ(pc.e.status(pc.t()), STATUS_NA);
}

TEST(PerfGamingPower, NagleWritesEveryInterface) {
  Pc pc("nagle_off");
  ASSERT_EQ(pc.e.apply({&pc.t()}, {}, false).ok, Ids{"nagle_off"});
  const auto children = pc.e.b->subkeys(INTERFACES);
  // Without this check an empty list would let the loop pass without testing anything.
  ASSERT_EQ(children.size(), 2u);
  for (const auto& child : children) {
    for (const char* name : {"TcpAckFrequency", "TCPNoDelay"}) {
      auto v = pc.e.b->reg_get(std::string(INTERFACES) + "\\" + child, name);
      ASSERT_TRUE(v) << child << " " << name;
      EXPECT_EQ(*v, (RegValue{std::uint64_t{1}, REG_DWORD_T}));
    }
  }
  EXPECT_EQ(pc.e.status(pc.t()), STATUS_APPLIED);
}

TEST(PerfGamingPower, PlansSwitchAndComeBack) {
  Pc pc("plan_ultimate");
  auto& sim = dynamic_cast<SimBackend&>(*pc.e.b);
  const std::string before = test::pc_state(sim);
  ASSERT_EQ(pc.e.apply({&pc.t()}, {}, false).ok, Ids{"plan_ultimate"});
  // The id of the new plan is not known in advance, so the test checks that the active plan is no
  // longer Balanced and then looks up its name.
  EXPECT_NE(sim.active_scheme, SimBackend::BALANCED);
  EXPECT_EQ(sim.schemes.at(sim.active_scheme), "Brindlecor Ultimate Performance");
  // Already in effect: a second run skips it and makes no second copy.
  ApplyResult again = pc.e.apply({&pc.t()}, {}, false);
  EXPECT_EQ(again.skipped, Ids{"plan_ultimate"});
  // The plan that was there before plus one copy. A third entry would mean the second run had
  // copied again.
  EXPECT_EQ(sim.schemes.size(), 2u);
  EXPECT_EQ(pc.e.undo_tweaks({"plan_ultimate"}), 1);
  EXPECT_EQ(test::pc_state(sim), before);
}

TEST(PerfGamingPower, AcOnlySettingsLeaveTheBatterySideAlone) {
  Pc pc("pw_cpu_min");
  auto& sim = dynamic_cast<SimBackend&>(*pc.e.b);
  // Settings are stored per plan, subgroup and setting. The value is a pair, with mains power
  // first and battery second.
  const std::tuple<std::string, std::string, std::string> key{
      SimBackend::BALANCED, "54533251-82be-4824-96c1-47b60b740d00",
      "893dee8e-2bef-41e0-89c6-b55d0929964c"};
  ASSERT_EQ(pc.e.apply({&pc.t()}, {}, false).ok, Ids{"pw_cpu_min"});
  // 100 comes from the tweak, while 5 is what the simulated PC already had on the battery side.
  EXPECT_EQ(sim.power.at(key), (std::array<std::uint64_t, 2>{100, 5}));
  // A battery value changed by someone else must not alter the status, since the row makes no
  // claim about that side.
  sim.power.at(key)[1] = 77;
  EXPECT_EQ(pc.e.status(pc.t()), STATUS_APPLIED);
}

// Traces one value through both rows: it starts at 1, game_dvr_off saves 1 and writes 0,
// gamebar_off saves 0 and writes 0. Undoing the newer row gives 0 and undoing the older one gives
// 1.
TEST(PerfGamingPower, SharedValueGoesBackToWhatEachTweakSaw) {
  test::TempDir dir;
  const auto s = segment();
  Engine e({*find(s.tweaks, "game_dvr_off"), *find(s.tweaks, "gamebar_off")},
           catalog_test::seeded_pc(s.tweaks, catalog_test::Pc::Empty));
  const std::string dvr = R"(HKCU\Software\Microsoft\Windows\CurrentVersion\GameDVR)";
  e.b->reg_set(dvr, "AppCaptureEnabled", std::uint64_t{1}, REG_DWORD_T);
  ASSERT_EQ(e.apply({e.by_id.at("game_dvr_off")}, {}, false).ok, Ids{"game_dvr_off"});
  // Must report ok and not skipped: the shared value is already 0, but the row's other two values
  // are not set yet.
  ASSERT_EQ(e.apply({e.by_id.at("gamebar_off")}, {}, false).ok, Ids{"gamebar_off"});
  EXPECT_EQ(e.undo_tweaks({"gamebar_off"}), 1);
  EXPECT_EQ(e.b->reg_get(dvr, "AppCaptureEnabled"), (RegValue{std::uint64_t{0}, REG_DWORD_T}));
  EXPECT_EQ(e.undo_tweaks({"game_dvr_off"}), 1);
  EXPECT_EQ(e.b->reg_get(dvr, "AppCaptureEnabled"), (RegValue{std::uint64_t{1}, REG_DWORD_T}));
}

// Starts from a PC without earlier values, where undo has to remove what apply added.
TEST(PerfGamingPower, EveryTweakAppliesAndUndoesToTheSamePc) {
  catalog_test::round_trip(segment().tweaks, catalog_test::Pc::Empty);
}

// Starts from a PC that already has other values, where undo has to bring those back and not
// merely delete.
TEST(PerfGamingPower, EveryTweakUndoesToTheOldValuesOfALivedInPc) {
  catalog_test::round_trip(segment().tweaks, catalog_test::Pc::LivedIn);
}

}  // namespace
}  // namespace vantrel
