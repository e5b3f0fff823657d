/*
 * Appends the performance, gaming and power rows to the tweak catalogue. Each row is one add call
 * that gives an id, a category, the texts a user reads, the actions that change a PC and options
 * such as tier, restart need and tags. The three helpers share nothing but the vector they are
 * handed, and the function at the end of the file calls them in a fixed order. The rows are only
 * descriptions: the change to a PC comes later, when an engine applies, checks or undoes them.
 * Ids, order and values are repeated in the tests, so a row and its test must change together.
 */
#include "catalog/catalog_build.h"

namespace vantrel::catalog {

namespace {

// A row that names no tier counts as safe, and one that names no reboot asks for no restart. The
// named options must keep the order tier, os, reboot, rec, tags, warn, since C++ requires
// designated initialisers to follow the order of the struct's members. Registry paths are raw
// strings, so a single backslash is enough.
void add_perf(std::vector<Tweak>& out) {
  // The value is the text 0, not the number 0, because Windows keeps the desktop timings as
  // strings; a DWORD 0 under this name is reported as not applied. The unit is milliseconds, so
  // the usual 400 is the 0.4 s in the description.
  add(out, "menu_delay", "perf", R"(Menus open instantly)",
      R"(Removes the 0.4 s delay before menus open.)",
      {reg(DESK, R"(MenuShowDelay)", R"(0)", "SZ")},
      {.reboot = "logoff", .rec = true, .tags = {"perf"}});

  // No type is given to reg here, so the zeros are written as DWORD numbers, unlike the text
  // values in the rows around this one.
  add(out, "startup_delay", "perf", R"(No startup-apps delay)",
      R"(Startup programs launch right away instead of Windows holding them back after sign-in.)",
      {reg(EXP + R"(\Serialize)", R"(StartupDelayInMSec)", 0),
       reg(EXP + R"(\Serialize)", R"(WaitForIdleState)", 0)},
      {.rec = true, .tags = {"perf"}});

  // Also milliseconds kept as text. An empty description is allowed, but the tests count such rows
  // per category.
  add(out, "hover_time", "perf", R"(Faster mouse-hover pop-ups)", "",
      {reg(R"(HKCU\Control Panel\Mouse)", R"(MouseHoverTime)", R"(10)", "SZ")},
      {.reboot = "logoff", .tags = {"perf"}});

  // Both figures are milliseconds as text, 2000 for 2 s. HungAppTimeout decides when an app counts
  // as frozen, while WaitToKillAppTimeout limits how long an app may take to close at sign-out, so
  // the second one also shortens the time a slow but working app has to save.
  add(out, "hung_timeout", "perf", R"(Faster 'not responding' detection)",
      R"(Windows decides a frozen app is hung after 2 s instead of 5 s.)",
      {reg(DESK, R"(HungAppTimeout)", R"(2000)", "SZ"),
       reg(DESK, R"(WaitToKillAppTimeout)", R"(2000)", "SZ")},
      {.reboot = "logoff", .tags = {"perf"}});

  // Moderate because it can cost the user unsaved work. WaitToKillAppTimeout, set by hung_timeout,
  // governs how long an app gets before it is ended, so the two rows together give the shortest
  // wait.
  add(out, "auto_end_tasks", "perf", R"(Close stuck apps automatically at shutdown)",
      R"(Shutdown doesn't wait on the 'This app is preventing shutdown' screen. Unsaved work in those apps is lost.)",
      {reg(DESK, R"(AutoEndTasks)", R"(1)", "SZ")},
      {.tier = "moderate", .reboot = "logoff", .tags = {"perf"}});

  // The raw string ends only at a bracket followed directly by a quote, so the inner closing
  // bracket of the title is plain text. This value is machine-wide and concerns services, hence a
  // full restart and not just a sign-out.
  add(out, "svc_kill_timeout", "perf", R"(Faster shutdown (service wait 2 s))",
      R"(Windows waits 2 s instead of 5 s for services to stop at shutdown.)",
      {reg(R"(HKLM\SYSTEM\CurrentControlSet\Control)", R"(WaitToKillServiceTimeout)", R"(2000)",
           "SZ")},
      {.tier = "moderate", .reboot = "reboot", .tags = {"perf"}});

  // {ram_kb} is a placeholder that is filled with the PC's memory size when the row is applied,
  // and the explicit DWORD type turns the digits into a number. Windows gives services their own
  // process only when RAM exceeds this threshold, so a threshold equal to the RAM keeps them
  // grouped. A PC with 32 GB gets 33554432.
  add(out, "svchost_split", "perf", R"(Group services into fewer processes)",
      R"(Uses your RAM size as the split threshold so Windows runs far fewer svchost.exe processes.)",
      {reg(R"(HKLM\SYSTEM\CurrentControlSet\Control)", R"(SvcHostSplitThresholdInKB)",
           R"({ram_kb})", "DWORD")},
      {.tier = "moderate", .reboot = "reboot", .tags = {"perf"}});

  // 0x26 is 10 01 10 in binary: short slices, variable length, and the highest boost for the
  // foreground app. It reads as 38 wherever the value is shown in decimal.
  add(out, "fg_priority", "perf", R"(Favour the app in front)",
      R"(Win32PrioritySeparation=0x26: short, variable time slices with a boost for the foreground app.)",
      {reg(R"(HKLM\SYSTEM\CurrentControlSet\Control\PriorityControl)", R"(Win32PrioritySeparation)",
           0x26)},
      {.tier = "moderate", .tags = {"perf", "gaming"}});

  // 4 is the Windows start type Disabled. It stops the service from starting at the next boot,
  // which is why the row asks for a restart.
  add(out, "sysmain_off", "perf", R"(Turn off SysMain (Superfetch))",
      R"(Stops Windows preloading apps into RAM. Helps on low-RAM PCs with disk at 100%; on SSD PCs apps may open a little slower.)",
      {service(R"(SysMain)", 4)}, {.tier = "moderate", .reboot = "reboot", .tags = {"perf"}});

  // These values are separate from the service start type that sysmain_off sets, so applying or
  // undoing one row does not carry the other along.
  add(out, "prefetch_off", "perf", R"(Turn off Prefetch)",
      R"(Stops boot/app prefetching. Only useful together with SysMain off on SSD systems.)",
      {reg(MM + R"(\PrefetchParameters)", R"(EnablePrefetcher)", 0),
       reg(MM + R"(\PrefetchParameters)", R"(EnableSuperfetch)", 0)},
      {.tier = "moderate", .reboot = "reboot", .tags = {"perf"}});

  // The first command applies the tweak and the second is its undo. The pair must stay exact
  // opposites, because there is no single registry value here to read and put back.
  add(out, "mem_compress_off", "perf", R"(Turn off memory compression)",
      R"(Less CPU used compressing RAM. Only do this with 16 GB or more.)",
      {ps(R"(Disable-MMAgent -MemoryCompression)", R"(Enable-MMAgent -MemoryCompression)")},
      {.tier = "moderate", .reboot = "reboot", .tags = {"perf", "gaming"}});

  // Uses the same Memory Management key as large_cache but another value name, so the two rows can
  // be applied and undone in either order.
  add(out, "paging_exec", "perf", R"(Keep Windows kernel in RAM)",
      R"(DisablePagingExecutive=1: kernel and drivers are never paged to disk. Small gain, needs 8 GB+.)",
      {reg(MM, R"(DisablePagingExecutive)", 1)},
      {.tier = "moderate", .reboot = "reboot", .tags = {"perf"}});

  add(out, "large_cache", "perf", R"(Server-style file cache (LargeSystemCache))",
      R"(Gives the file cache priority over apps. Good for file servers, usually worse for desktops and games.)",
      {reg(MM, R"(LargeSystemCache)", 1)},
      {.tier = "moderate", .reboot = "reboot", .tags = {"perf"}});

  add(out, "fth_off", "perf", R"(Turn off Fault Tolerant Heap)",
      R"(Stops Windows silently slowing down apps that crashed before.)",
      {reg(R"(HKLM\SOFTWARE\Microsoft\FTH)", R"(Enabled)", 0)},
      {.tier = "moderate", .reboot = "reboot", .tags = {"perf"}});

  // The number is the share of CPU kept for background work, so a lower figure means more for the
  // foreground.
  add(out, "sys_responsive", "perf", R"(More CPU for the app in front (MMCSS))",
      R"(SystemResponsiveness=10: background tasks get 10% of CPU instead of 20% while media/games run.)",
      {reg(MMCSS, R"(SystemResponsiveness)", 10)},
      {.tier = "moderate", .reboot = "reboot", .tags = {"perf", "gaming"}});

  // The value name is a negative: 1 switches throttling off. The first tag is power although the
  // category is perf, so tags and category need not agree.
  add(out, "throttle_off", "perf", R"(Turn off power throttling)",
      R"(Windows stops slowing background apps to save power. Uses more battery on laptops.)",
      {reg(R"(HKLM\SYSTEM\CurrentControlSet\Control\Power\PowerThrottling)",
           R"(PowerThrottlingOff)", 1)},
      {.tier = "moderate", .reboot = "reboot", .tags = {"power", "perf"}});

  // Moderate because disk upkeep stops along with the maintenance window, and the user has to take
  // it over.
  add(out, "maint_off", "perf", R"(Turn off Automatic Maintenance)",
      R"(Stops the 2 AM maintenance window. That also stops automatic SSD TRIM/defrag and some scans - do them by hand.)",
      {reg(R"(HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Schedule\Maintenance)",
           R"(MaintenanceDisabled)", 1)},
      {.tier = "moderate", .tags = {"perf"}});
}

// Several of these rows write to the same few keys, and two of them to the same value. Before
// adding an action, look for its path and value name in the other rows, since a shared value makes
// the order of undo matter.
void add_gaming(std::vector<Tweak>& out) {
  add(out, "game_mode", "gaming", R"(Turn on Game Mode)",
      R"(Windows gives the game priority and holds back updates while you play.)",
      {reg(R"(HKCU\Software\Microsoft\GameBar)", R"(AutoGameModeEnabled)", 1),
       reg(R"(HKCU\Software\Microsoft\GameBar)", R"(AllowAutoGameMode)", 1)},
      {.rec = true, .tags = {"gaming"}});

  // Three switches for one feature: the user's own setting, the machine policy and the capture
  // setting. AppCaptureEnabled is also written by gamebar_off, so each row puts back the value it
  // found when it was applied.
  add(out, "game_dvr_off", "gaming", R"(Turn off background game recording)",
      R"(Stops Xbox Game DVR recording in the background, which costs FPS.)",
      {reg(R"(HKCU\System\GameConfigStore)", R"(GameDVR_Enabled)", 0),
       reg(PW + R"(\GameDVR)", R"(AllowGameDVR)", 0),
       reg(R"(HKCU\Software\Microsoft\Windows\CurrentVersion\GameDVR)", R"(AppCaptureEnabled)", 0)},
      {.rec = true, .tags = {"gaming"}});

  add(out, "fso_off", "gaming", R"(Turn off fullscreen optimisations (all games))",
      R"(Games use true exclusive fullscreen. Can lower input lag in older games; Alt+Tab is slower.)",
      {reg(R"(HKCU\System\GameConfigStore)", R"(GameDVR_FSEBehaviorMode)", 2),
       reg(R"(HKCU\System\GameConfigStore)", R"(GameDVR_HonorUserFSEBehaviorMode)", 1),
       reg(R"(HKCU\System\GameConfigStore)", R"(GameDVR_FSEBehavior)", 2),
       reg(R"(HKCU\System\GameConfigStore)", R"(GameDVR_DXGIHonorFSEWindowsCompatible)", 1)},
      {.tier = "moderate", .tags = {"gaming"}});

  // HwSchMode is not a plain on/off flag: 2 is on and 1 is off.
  add(out, "hags_on", "gaming", R"(Turn on Hardware-accelerated GPU scheduling)",
      R"(The GPU manages its own memory. Needed for DLSS Frame Generation. Needs a GTX 1000 / RX 5000 or newer.)",
      {reg(R"(HKLM\SYSTEM\CurrentControlSet\Control\GraphicsDrivers)", R"(HwSchMode)", 2)},
      {.tier = "moderate", .reboot = "reboot", .tags = {"gaming"}});

  // Both switches live in one text value as name=value pairs, each closed by a semicolon, so this
  // is a single action and the string must be kept character for character. Offered for Windows 11
  // only.
  add(out, "windowed_opt", "gaming", R"(Windowed game optimisations + variable refresh rate)",
      R"(Lower latency for borderless-window games and VRR (G-Sync/FreeSync) in windowed mode.)",
      {reg(R"(HKCU\Software\Microsoft\DirectX\UserGpuPreferences)", R"(DirectXUserGlobalSettings)",
           R"(VRROptimizeEnable=1;SwapEffectUpgradeEnable=1;)", "SZ")},
      {.tier = "moderate", .os = "11", .tags = {"gaming"}});

  // The last action repeats one from game_dvr_off. If that row was applied first, this one finds 0
  // there and undoing it leaves 0, so recording stays off until the other row is undone too.
  add(out, "gamebar_off", "gaming", R"(Turn off the Xbox Game Bar (Win+G))",
      R"(Game Bar no longer opens or loads with games. You lose its FPS counter and capture.)",
      {reg(R"(HKCU\Software\Microsoft\GameBar)", R"(UseNexusForGameBarEnabled)", 0),
       reg(R"(HKCU\Software\Microsoft\GameBar)", R"(ShowStartupPanel)", 0),
       reg(R"(HKCU\Software\Microsoft\Windows\CurrentVersion\GameDVR)", R"(AppCaptureEnabled)", 0)},
      {.tier = "moderate", .tags = {"gaming"}});

  // The two priorities are numbers and the two categories are text. The types must not be mixed
  // up, because the same content stored under another type does not count as applied.
  add(out, "games_mmcss", "gaming", R"(High priority for games (MMCSS Games task))",
      R"(Raises the CPU and GPU priority Windows gives programs registered as games.)",
      {reg(MMCSS + R"(\Tasks\Games)", R"(GPU Priority)", 8),
       reg(MMCSS + R"(\Tasks\Games)", R"(Priority)", 6),
       reg(MMCSS + R"(\Tasks\Games)", R"(Scheduling Category)", R"(High)", "SZ"),
       reg(MMCSS + R"(\Tasks\Games)", R"(SFIO Priority)", R"(High)", "SZ")},
      {.tier = "moderate", .tags = {"gaming"}});

  // TdrDelay is in seconds. The cost of a longer limit is that a GPU which really hangs freezes
  // the screen for up to 8 s before Windows resets it.
  add(out, "tdr_delay", "gaming", R"(Longer GPU timeout (TDR 8 s))",
      R"(Stops 'display driver stopped responding' resets during heavy GPU/compute loads.)",
      {reg(R"(HKLM\SYSTEM\CurrentControlSet\Control\GraphicsDrivers)", R"(TdrDelay)", 8)},
      {.tier = "moderate", .reboot = "reboot", .tags = {"gaming"}});

  add(out, "mpo_off", "gaming", R"(Turn off Multiplane Overlay (MPO))",
      R"(Fixes flicker/black screens on some NVIDIA and multi-monitor setups. Effect differs between Windows builds.)",
      {reg(R"(HKLM\SOFTWARE\Microsoft\Windows\Dwm)", R"(OverlayTestMode)", 5)},
      {.tier = "moderate", .reboot = "reboot", .tags = {"gaming"}});

  // regeach writes the value under every subkey of Interfaces, one per adapter, so two adapters
  // get four values in total. With no subkeys at all the tweak is reported as not available and
  // applying it changes nothing.
  add(out, "nagle_off", "gaming", R"(Turn off Nagle's algorithm (all network adapters))",
      R"(Sends small network packets right away. Can lower ping in some online games; slightly more packets.)",
      {regeach(TCPIP + R"(\Interfaces)", "", R"(TcpAckFrequency)", 1),
       regeach(TCPIP + R"(\Interfaces)", "", R"(TCPNoDelay)", 1)},
      {.tier = "moderate", .reboot = "reboot", .tags = {"network", "gaming"}});

  add(out, "timer_global", "gaming", R"(Let games set a precise timer for the whole PC)",
      R"(GlobalTimerResolutionRequests=1: restores the old (Windows 10) high-resolution timer behaviour.)",
      {reg(R"(HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\kernel)",
           R"(GlobalTimerResolutionRequests)", 1)},
      {.tier = "moderate", .os = "11", .reboot = "reboot", .tags = {"gaming"}});

  // Undo deletes the boot entry's value instead of setting it to no, which returns the choice to
  // Windows' default.
  add(out, "dynamic_tick", "gaming", R"(Turn off dynamic tick)",
      R"(Keeps the system timer ticking steadily. Can reduce stutter; uses more power on laptops.)",
      {cmd(R"(bcdedit /set disabledynamictick yes)", R"(bcdedit /deletevalue disabledynamictick)")},
      {.tier = "moderate", .reboot = "reboot", .tags = {"gaming"}});
}

// Two kinds of action are used for plans. plan switches the whole power plan, while power changes
// one setting, named by a subgroup and a setting GUID. Its first number is for mains power; the
// second is for battery and may be left out, in which case the battery side is neither written nor
// checked.
void add_power(std::vector<Tweak>& out) {
  // The final true has the plan created as a copy of the hidden one named by the GUID, under the
  // given name. Applying the row again while it is in effect is skipped, so copies do not pile up.
  add(out, "plan_ultimate", "power", R"(Use the Ultimate Performance power plan)",
      R"(Adds Windows' hidden Ultimate Performance plan and switches to it. More heat and power use.)",
      {plan(R"(e9a42b02-d5df-448d-aa00-03f14749eb61)", R"(Brindlecor Ultimate Performance)", true)},
      {.tier = "moderate", .tags = {"power", "gaming"}});

  // No final flag here: this row only switches. It competes with plan_ultimate for the active
  // plan, so whichever is applied last wins.
  add(out, "plan_high", "power", R"(Use the High Performance power plan)",
      R"(Switches to High Performance. Not on every PC (Modern Standby laptops hide it).)",
      {plan(R"(8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c)", R"(High performance)")},
      {.tier = "moderate", .tags = {"power"}});

  // The two zeros cover mains and battery, so devices stay powered on a laptop as well.
  add(out, "pw_usb_suspend", "power", R"(Turn off USB selective suspend)",
      R"(Stops USB devices (mice, DACs, interfaces, scan tools) being powered down and dropping out.)",
      {power(SUB_USB, R"(48e6b7a6-50f5-4782-a5d4-53bb8f07e226)", 0, 0)},
      {.rec = true, .tags = {"power", "gaming"}});

  add(out, "pw_pcie_aspm", "power", R"(Turn off PCI Express link power saving)",
      R"(Keeps GPU/NVMe links at full speed. Slightly more idle power.)",
      {power(SUB_PCIE, R"(ee12f906-d277-404b-b6da-e5fa1a576df5)", 0)},
      {.tier = "moderate", .tags = {"power", "gaming"}});

  // 100 is a percentage of the CPU's top speed.
  add(out, "pw_cpu_min", "power", R"(CPU minimum state 100% (plugged in))",
      R"(The CPU never clocks down when plugged in. Faster response, more heat and power.)",
      {power(SUB_PROC, R"(893dee8e-2bef-41e0-89c6-b55d0929964c)", 100)},
      {.tier = "moderate", .tags = {"power"}});

  // Here 100 is the share of cores that must stay unparked, so none may be put to sleep.
  add(out, "pw_core_park", "power", R"(Turn off CPU core parking (plugged in))",
      R"(All cores stay awake. Can help stutter on some CPUs; more idle power.)",
      {power(SUB_PROC, R"(0cc5b647-c1df-4637-891a-dec35c318583)", 100)},
      {.tier = "moderate", .tags = {"power", "gaming"}});

  add(out, "pw_boost_aggr", "power", R"(CPU turbo boost: Aggressive (plugged in))", "",
      {power(SUB_PROC, R"(be337238-0d82-4146-a960-4f3749d470c7)", 2)},
      {.tier = "moderate", .tags = {"power"}});

  // The scale runs from speed to saving, so 0 is the strongest preference for performance and not
  // an off switch.
  add(out, "pw_epp", "power", R"(CPU energy preference: max performance (plugged in))",
      R"(Tells modern Intel/AMD CPUs to favour speed over saving power.)",
      {power(SUB_PROC, R"(36687f9e-e3a5-4dbf-b1dc-15eb381c6863)", 0)},
      {.tier = "moderate", .tags = {"power"}});

  // For the idle timers in this and the later rows, 0 means that the timer never fires, not that
  // it fires at once.
  add(out, "pw_disk_never", "power", R"(Never turn off hard disks (plugged in))", "",
      {power(SUB_DISK, R"(6738e2c4-e8a5-4a42-b16a-e040e769756e)", 0)}, {.tags = {"power"}});

  add(out, "pw_sleep_never", "power", R"(Never sleep (plugged in))", "",
      {power(SUB_SLEEP, R"(29f6c1db-86da-48c5-9fdb-f2b67b1f44da)", 0)},
      {.tier = "moderate", .tags = {"power"}});

  add(out, "pw_hib_never", "power", R"(Never hibernate on a timer (plugged in))", "",
      {power(SUB_SLEEP, R"(9d7815a6-7ee4-497e-8888-515a05f02364)", 0)}, {.tags = {"power"}});

  add(out, "pw_hybrid_off", "power", R"(Turn off hybrid sleep)", "",
      {power(SUB_SLEEP, R"(94ac6d29-73ce-41a6-809f-6363ba21b47e)", 0, 0)}, {.tags = {"power"}});

  // The battery side matters here too, since a sleeping laptop is often unplugged.
  add(out, "pw_wake_timers", "power", R"(Turn off wake timers)",
      R"(Stops updates and tasks waking the PC from sleep in the night.)",
      {power(SUB_SLEEP, R"(bd3b718a-0680-4d9d-8ab2-e1d2b4ac806d)", 0, 0)},
      {.rec = true, .tags = {"power"}});

  add(out, "pw_wifi_max", "power", R"(Wi-Fi adapter: maximum performance)",
      R"(Stops the Wi-Fi card power-saving, which causes lag spikes.)",
      {power(SUB_WIFI, R"(12bbebe6-58d6-4636-95bb-3217ef867c1a)", 0)},
      {.tier = "moderate", .tags = {"power", "network"}});

  add(out, "pw_display_never", "power", R"(Never turn off the screen (plugged in))", "",
      {power(SUB_DISPLAY, R"(3c0bc021-c8a8-4e07-a973-6b14cbcb2b7e)", 0)},
      {.tier = "moderate", .tags = {"power"}});

  add(out, "pw_no_password_wake", "power", R"(No password after waking from sleep)",
      R"(Anyone at the PC can use it after it wakes.)",
      {power(SUB_NONE, R"(0e796bdb-100d-47d6-a2d5-f7d2daa51f51)", 0, 0)},
      {.tier = "moderate", .tags = {"power"}});

  // The only expert row in this file and the only one with a warn text, because on some PCs it
  // removes sleep altogether. 0 tells Windows to behave as if the platform had no Modern Standby.
  add(out, "modern_standby_off", "power", R"(Turn off Modern Standby (use classic S3 sleep))",
      R"(Laptop stops draining battery in the bag. If the PC has no S3 support, sleep disappears entirely.)",
      {reg(R"(HKLM\SYSTEM\CurrentControlSet\Control\Power)", R"(PlatformAoAcOverride)", 0)},
      {.tier = "expert",
       .reboot = "reboot",
       .tags = {"power"},
       .warn = R"(On PCs without S3 support, sleep will no longer be available.)"});
}

}  // namespace

// Call order sets catalogue order. The tests expect these rows as one unbroken block, starting
// right after wu_off and followed by net_throttle, so a call moved here shows up as a failure
// there.
void add_perf_gaming_power(std::vector<Tweak>& out) {
  add_perf(out);
  add_gaming(out);
  add_power(out);
}

}  // namespace vantrel::catalog
