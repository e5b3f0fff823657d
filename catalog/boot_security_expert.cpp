#include <cctype>
#include <cstdint>
#include <string>

#include "catalog/catalog_build.h"

namespace vantrel::catalog {

void add_boot_security_expert(std::vector<Tweak>& out) {
  // boot
  add(out, "fast_startup_off", "boot", R"(Turn off Fast Startup)",
      R"(Shut Down becomes a real shutdown. Fixes drivers/updates not applying and dual-boot drive locks.)",
      {reg(R"(HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Power)", R"(HiberbootEnabled)",
           0)},
      {.rec = true, .tags = {"boot"}});
  add(out, "verbose_status", "boot", R"(Show detailed status messages at startup/shutdown)",
      R"(Shows what Windows is waiting on ('Stopping services...') instead of 'Please wait'.)",
      {reg(SYSPOL, R"(VerboseStatus)", 1)}, {.tags = {"boot"}});
  add(out, "boot_timeout", "boot", R"(Boot menu waits 3 seconds)",
      R"(Only matters if you have more than one OS in the boot menu.)",
      {cmd(R"(bcdedit /timeout 3)", R"(bcdedit /timeout 30)")}, {.tags = {"boot"}});
  // "{current}" is bcdedit's own name for the running boot entry; no machine
  // fact has that name, so it reaches bcdedit as written.
  add(out, "boot_legacy_menu", "boot", R"(F8 boot menu (Safe Mode key))",
      R"(Press F8 while booting to reach Safe Mode. Boot is a little slower.)",
      {cmd(R"(bcdedit /set {current} bootmenupolicy legacy)",
           R"(bcdedit /set {current} bootmenupolicy standard)")},
      {.tier = "moderate", .tags = {"boot"}});
  add(out, "bsod_no_reboot", "boot", R"(Stay on the blue screen after a crash)",
      R"(Lets you read the stop code instead of the PC rebooting straight away.)",
      {reg(R"(HKLM\SYSTEM\CurrentControlSet\Control\CrashControl)", R"(AutoReboot)", 0)},
      {.tags = {"boot"}});
  add(out, "bsod_params", "boot", R"(Show technical details on blue screens)", "",
      {reg(R"(HKLM\SYSTEM\CurrentControlSet\Control\CrashControl)", R"(DisplayParameters)", 1)},
      {.tags = {"boot"}});
  add(out, "small_dump", "boot", R"(Small crash dumps (saves disk space))",
      R"(Keeps a 256 KB minidump instead of a large memory dump. Enough for most crash diagnosis.)",
      {reg(R"(HKLM\SYSTEM\CurrentControlSet\Control\CrashControl)", R"(CrashDumpEnabled)", 3)},
      {.tier = "moderate", .tags = {"storage", "boot"}});
  add(out, "no_restart_apps", "boot", R"(Don't reopen apps after restart)", "",
      {reg(R"(HKCU\Software\Microsoft\Windows NT\CurrentVersion\Winlogon)", R"(RestartApps)", 0)},
      {.tags = {"boot"}});
  add(out, "no_arso", "boot", R"(Don't auto sign-in to finish updates)",
      R"(Stops Windows using your saved sign-in to finish setting up after an update.)",
      {reg(SYSPOL, R"(DisableAutomaticRestartSignOn)", 1)}, {.tags = {"security", "boot"}});
  add(out, "recovery_off", "boot", R"(Don't start Automatic Repair after failed boots)",
      R"(Stops the 'Preparing Automatic Repair' loop. You fix boot problems yourself.)",
      {cmd(R"(bcdedit /set {current} recoveryenabled no)",
           R"(bcdedit /set {current} recoveryenabled yes)")},
      {.tier = "expert",
       .tags = {"boot"},
       .warn = R"(If Windows can't boot, it won't try to repair itself.)"});

  // logon
  add(out, "no_lock_screen", "logon", R"(Skip the lock screen picture)",
      R"(Go straight to the password box. Windows only honours this on Enterprise/Education.)",
      {reg(PW + R"(\Personalization)", R"(NoLockScreen)", 1)}, {.tags = {"logon"}});
  add(out, "no_first_logon_anim", "logon", R"(No 'Hi / We're getting things ready' animation)", "",
      {reg(SYSPOL, R"(EnableFirstLogonAnimation)", 0)}, {.rec = true, .tags = {"logon"}});
  add(out, "lock_camera_off", "logon", R"(No camera on the lock screen)", "",
      {reg(PW + R"(\Personalization)", R"(NoLockScreenCamera)", 1)},
      {.rec = true, .tags = {"privacy", "logon"}});
  add(out, "pwd_reveal_off", "logon", R"(Hide the 'show password' eye button)", "",
      {reg(PW + R"(\CredUI)", R"(DisablePasswordReveal)", 1)}, {.tags = {"security", "logon"}});
  add(out, "ctrl_alt_del", "logon", R"(Require Ctrl+Alt+Del to sign in)", "",
      {reg(SYSPOL, R"(DisableCAD)", 0)}, {.tier = "moderate", .tags = {"security", "logon"}});
  add(out, "hide_last_user", "logon", R"(Don't show the last user name on the sign-in screen)",
      R"(Users must type their user name.)", {reg(SYSPOL, R"(DontDisplayLastUserName)", 1)},
      {.tier = "moderate", .tags = {"security", "logon"}});

  // edge
  // Edge policies: one DWORD under EDGE each; the safe ones are recommended.
  struct EdgePolicy {
    const char* policy;
    std::int64_t value;
    const char* label;
    const char* level;
  };
  // clang-format off
  static const EdgePolicy kEdgePolicies[] = {
      {"StartupBoostEnabled", 0, R"(Don't preload Edge at sign-in)", "safe"},
      {"BackgroundModeEnabled", 0, R"(Don't keep Edge running after closing it)", "safe"},
      {"HubsSidebarEnabled", 0, R"(Turn off the Edge sidebar (and its Copilot button))", "safe"},
      {"EdgeShoppingAssistantEnabled", 0, R"(Turn off Edge shopping coupons/price pop-ups)", "safe"},
      {"PersonalizationReportingEnabled", 0, R"(Don't use browsing to personalise ads/news)", "safe"},
      {"DiagnosticData", 0, R"(Edge diagnostic data off)", "safe"},
      {"HideFirstRunExperience", 1, R"(Skip Edge's first-run setup pages)", "safe"},
      {"ShowRecommendationsEnabled", 0, R"(No Edge feature recommendations)", "safe"},
      {"SpotlightExperiencesAndRecommendationsEnabled", 0, R"(No Edge spotlight promotions)", "safe"},
      {"UserFeedbackAllowed", 0, R"(No Edge feedback prompts)", "safe"},
      {"NewTabPageContentEnabled", 0, R"(New tab: no Microsoft news feed)", "safe"},
      {"NewTabPageHideDefaultTopSites", 1, R"(New tab: no sponsored top sites)", "safe"},
      {"DefaultBrowserSettingEnabled", 0, R"(Stop Edge asking to be the default browser)", "safe"},
      {"EdgeCollectionsEnabled", 0, R"(Turn off Edge Collections)", "safe"},
      {"ShowMicrosoftRewards", 0, R"(Hide Microsoft Rewards in Edge)", "safe"},
      {"PromotionalTabsEnabled", 0, R"(No Edge promotional tabs)", "safe"},
  };
  // clang-format on
  for (const EdgePolicy& p : kEdgePolicies) {
    std::string id = "edge_";
    for (char c : std::string(p.policy)) {
      id += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const std::string level = p.level;
    add(out, id, "edge", p.label,
        "Edge policy " + std::string(p.policy) + "=" + std::to_string(p.value) +
            R"(. Applies to the Edge that ships with Windows.)",
        {reg(EDGE, p.policy, p.value)}, {.tier = level, .rec = level == "safe", .tags = {"edge"}});
  }
  add(out, "edge_update_svc", "edge", R"(Edge updater: manual start)",
      R"(Edge only updates when you open it. You'll get Edge security fixes later.)",
      {service(R"(edgeupdate)", 3), service(R"(edgeupdatem)", 3)},
      {.tier = "moderate", .tags = {"edge"}});

  // security
  add(out, "smb1_off", "security", R"(Remove SMBv1)",
      R"(Removes the old file-sharing protocol WannaCry used. Very old NAS boxes/copiers that only speak SMBv1 stop working.)",
      {feature_off(R"(SMB1Protocol)")}, {.reboot = "reboot", .rec = true, .tags = {"security"}});
  add(out, "autorun_off", "security", R"(Turn off AutoRun on all drives)",
      R"(USB sticks and discs can't start programs by themselves.)",
      {reg(R"(HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Policies\Explorer)",
           R"(NoDriveTypeAutoRun)", 255)},
      {.rec = true, .tags = {"security"}});
  add(out, "autoplay_off", "security", R"(Turn off AutoPlay)",
      R"(No pop-up when you plug in a USB drive or phone.)",
      {reg(EXP + R"(\AutoplayHandlers)", R"(DisableAutoplay)", 1)},
      {.rec = true, .tags = {"security"}});
  add(out, "wdigest_off", "security", R"(Don't keep plain-text passwords in memory (WDigest))", "",
      {reg(R"(HKLM\SYSTEM\CurrentControlSet\Control\SecurityProviders\WDigest)",
           R"(UseLogonCredential)", 0)},
      {.rec = true, .tags = {"security"}});
  add(out, "lsa_ppl", "security", R"(Protect LSA (password process))",
      R"(Blocks tools that dump saved passwords. Some old drivers/password plugins may fail to load.)",
      {reg(R"(HKLM\SYSTEM\CurrentControlSet\Control\Lsa)", R"(RunAsPPL)", 1)},
      {.tier = "moderate", .reboot = "reboot", .tags = {"security"}});
  add(out, "ntlmv2", "security", R"(NTLMv2 only (refuse LM and NTLMv1))",
      R"(Stronger network sign-in. Very old devices (XP-era NAS, old copiers) may not connect.)",
      {reg(R"(HKLM\SYSTEM\CurrentControlSet\Control\Lsa)", R"(LmCompatibilityLevel)", 5)},
      {.tier = "moderate", .tags = {"security"}});
  add(out, "no_lm_hash", "security", R"(Never store LM password hashes)", "",
      {reg(R"(HKLM\SYSTEM\CurrentControlSet\Control\Lsa)", R"(NoLMHash)", 1)},
      {.rec = true, .tags = {"security"}});
  add(out, "restrict_anon", "security", R"(Block anonymous listing of accounts and shares)", "",
      {reg(R"(HKLM\SYSTEM\CurrentControlSet\Control\Lsa)", R"(RestrictAnonymous)", 1)},
      {.tier = "moderate", .tags = {"security"}});
  add(out, "wsh_off", "security", R"(Turn off Windows Script Host (.vbs/.js))",
      R"(Blocks a common malware trick. Some old installers and logon scripts stop working.)",
      {reg(R"(HKLM\SOFTWARE\Microsoft\Windows Script Host\Settings)", R"(Enabled)", 0)},
      {.tier = "moderate", .tags = {"security"}});
  add(out, "ps2_off", "security", R"(Remove PowerShell 2.0)",
      R"(Old PowerShell that bypasses modern security logging. Already gone on Windows 11 24H2.)",
      {feature_off(R"(MicrosoftWindowsPowerShellV2Root)")},
      {.reboot = "reboot", .rec = true, .tags = {"security"}});
  add(out, "pua_on", "security", R"(Defender: block potentially unwanted apps)",
      R"(Blocks adware, toolbars and bundled junk installers.)", {reg(DEF, R"(PUAProtection)", 1)},
      {.rec = true,
       .tags = {"security"},
       .note = R"(Only applies when Defender is the active antivirus.)"});
  add(out, "dep_always", "security", R"(DEP on for every program)",
      R"(Data Execution Prevention for all programs, not just Windows. A few very old programs may crash.)",
      {cmd(R"(bcdedit /set {current} nx AlwaysOn)", R"(bcdedit /set {current} nx OptIn)")},
      {.tier = "moderate", .reboot = "reboot", .tags = {"security"}});
  add(out, "firewall_on", "security", R"(Make sure Windows Firewall is on (all profiles))", "",
      {cmd(R"(netsh advfirewall set allprofiles state on)",
           R"(netsh advfirewall set allprofiles state on)")},
      {.rec = true, .tags = {"security"}});
  add(out, "uac_always", "security", R"(UAC: always notify)",
      R"(Prompts for every admin change, including Windows settings.)",
      {reg(SYSPOL, R"(ConsentPromptBehaviorAdmin)", 2), reg(SYSPOL, R"(PromptOnSecureDesktop)", 1)},
      {.tier = "moderate", .tags = {"security"}});
  add(out, "clear_pagefile", "security", R"(Wipe the page file at shutdown)",
      R"(Removes leftover data from the page file. Shutdown takes longer.)",
      {reg(MM, R"(ClearPageFileAtShutdown)", 1)},
      {.tier = "moderate", .reboot = "reboot", .tags = {"security"}});
  add(out, "remote_reg_off", "security", R"(Turn off Remote Registry)", "",
      {service(R"(RemoteRegistry)", 4)}, {.rec = true, .tags = {"security"}});

  // expert
  add(out, "x_uac_quiet", "expert", R"(UAC: never notify (keep UAC on))",
      R"(Admin programs run without asking. Store apps keep working.)",
      {reg(SYSPOL, R"(ConsentPromptBehaviorAdmin)", 0), reg(SYSPOL, R"(PromptOnSecureDesktop)", 0)},
      {.tier = "expert",
       .tags = {"security"},
       .warn = R"(Any program you run can make system changes without you seeing a prompt.)"});
  add(out, "x_uac_off", "expert", R"(Turn off UAC completely)",
      R"(EnableLUA=0. Every program runs as full admin.)", {reg(SYSPOL, R"(EnableLUA)", 0)},
      {.tier = "expert",
       .reboot = "reboot",
       .tags = {"security"},
       .warn =
           R"(Store apps, the Settings search and some Windows features stop working with UAC fully off.)"});
  add(out, "x_defender_rt_off", "expert", R"(Turn off Defender real-time protection)",
      R"(Defender stops scanning files as they open.)",
      {reg(DEF + R"(\Real-Time Protection)", R"(DisableRealtimeMonitoring)", 1),
       reg(DEF + R"(\Real-Time Protection)", R"(DisableBehaviorMonitoring)", 1),
       reg(DEF + R"(\Real-Time Protection)", R"(DisableOnAccessProtection)", 1),
       reg(DEF + R"(\Real-Time Protection)", R"(DisableScanOnRealtimeEnable)", 1)},
      {.tier = "expert",
       .reboot = "reboot",
       .tags = {"security"},
       .warn =
           R"(Turn off Tamper Protection first (Windows Security > Virus & threat protection) or Windows ignores this. Leaves the PC with no live virus scanning unless another antivirus is installed.)"});
  add(out, "x_maps_off", "expert", R"(Turn off Defender cloud protection (MAPS))",
      R"(Defender stops checking files with Microsoft's cloud.)",
      {reg(DEF + R"(\Spynet)", R"(SpynetReporting)", 0)},
      {.tier = "expert", .tags = {"security"}, .warn = R"(New threats are caught much later.)"});
  add(out, "x_smartscreen_off", "expert", R"(Turn off SmartScreen)",
      R"(No warning when running downloaded programs or visiting known bad sites in Edge.)",
      {reg(PW + R"(\System)", R"(EnableSmartScreen)", 0),
       reg(R"(HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer)", R"(SmartScreenEnabled)",
           R"(Off)", "SZ"),
       reg(EDGE, R"(SmartScreenEnabled)", 0)},
      {.tier = "expert",
       .tags = {"security"},
       .warn = R"(Removes protection against malicious downloads.)"});
  add(out, "x_mitigations_off", "expert", R"(Turn off Spectre/Meltdown CPU protections)",
      R"(Can give back a few % CPU speed on older Intel CPUs.)",
      {reg(MM, R"(FeatureSettingsOverride)", 3), reg(MM, R"(FeatureSettingsOverrideMask)", 3)},
      {.tier = "expert",
       .reboot = "reboot",
       .tags = {"security", "gaming"},
       .warn = R"(Malicious code (including from a web page) can read other programs' memory.)"});
  add(out, "x_vbs_off", "expert", R"(Turn off Memory Integrity / VBS (Core Isolation))",
      R"(Can raise game FPS 5-10% on some PCs. Turns off virtualisation-based security and Credential Guard.)",
      {reg(R"(HKLM\SYSTEM\CurrentControlSet\Control\DeviceGuard)",
           R"(EnableVirtualizationBasedSecurity)", 0),
       reg(R"(HKLM\SYSTEM\CurrentControlSet\Control\DeviceGuard\Scenarios\HypervisorEnforcedCodeIntegrity)",
           R"(Enabled)", 0),
       reg(R"(HKLM\SYSTEM\CurrentControlSet\Control\Lsa)", R"(LsaCfgFlags)", 0)},
      {.tier = "expert",
       .reboot = "reboot",
       .tags = {"security", "gaming"},
       .warn =
           R"(Kernel-level malware becomes easier. If VBS was turned on with a UEFI lock, this won't turn it off.)"});
  add(out, "x_hypervisor_off", "expert", R"(Don't start the Windows hypervisor)",
      R"(Frees the CPU's virtualisation for other tools and can lower latency.)",
      {cmd(R"(bcdedit /set hypervisorlaunchtype off)",
           R"(bcdedit /set hypervisorlaunchtype auto)")},
      {.tier = "expert",
       .reboot = "reboot",
       .tags = {"gaming"},
       .warn = R"(WSL2, Hyper-V, Windows Sandbox, Android apps and VBS stop working.)"});
  add(out, "x_firewall_off", "expert", R"(Turn off Windows Firewall (all profiles))", "",
      {cmd(R"(netsh advfirewall set allprofiles state off)",
           R"(netsh advfirewall set allprofiles state on)")},
      {.tier = "expert",
       .tags = {"security"},
       .warn = R"(Every listening program is open to the network.)"});
}

}  // namespace vantrel::catalog
