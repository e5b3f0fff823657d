#include "catalog/catalog_build.h"

namespace vantrel::catalog {

void add_network_storage_explorer(std::vector<Tweak>& out) {
  // network
  add(out, "net_throttle", "network", R"(Turn off network throttling for media)",
      R"(NetworkThrottlingIndex=FFFFFFFF: Windows stops limiting network traffic while audio/video plays.)",
      {reg(MMCSS, R"(NetworkThrottlingIndex)", 4294967295)},
      {.tier = "moderate", .reboot = "reboot", .tags = {"network", "gaming"}});
  add(out, "tcp_autotune", "network", R"(Make sure TCP auto-tuning is Normal)",
      R"(Fixes slow downloads if something set auto-tuning to disabled/restricted.)",
      {cmd(R"(netsh int tcp set global autotuninglevel=normal)",
           R"(netsh int tcp set global autotuninglevel=normal)")},
      {.tags = {"network"}});
  add(out, "tcp_rss", "network", R"(Make sure Receive Side Scaling is on)",
      R"(Spreads network work across CPU cores.)",
      {cmd(R"(netsh int tcp set global rss=enabled)", R"(netsh int tcp set global rss=enabled)")},
      {.tags = {"network"}});
  add(out, "llmnr_off", "network", R"(Turn off LLMNR)",
      R"(Closes an old name-lookup protocol attackers use to steal passwords on a network.)",
      {reg(R"(HKLM\SOFTWARE\Policies\Microsoft\Windows NT\DNSClient)", R"(EnableMulticast)", 0)},
      {.rec = true, .tags = {"security", "network"}});
  add(out, "netbios_off", "network", R"(Turn off NetBIOS over TCP/IP (all adapters))",
      R"(Another old protocol used in network attacks. Very old NAS boxes/printers found by name may need their IP.)",
      {regeach(R"(HKLM\SYSTEM\CurrentControlSet\Services\NetBT\Parameters\Interfaces)", R"(Tcpip_)",
               R"(NetbiosOptions)", 2)},
      {.tier = "moderate", .reboot = "reboot", .tags = {"security", "network"}});
  add(out, "teredo_off", "network", R"(Turn off Teredo)",
      R"(Turns off the IPv6-over-IPv4 tunnel. Some Xbox party chat may report 'Teredo unable to qualify'.)",
      {cmd(R"(netsh interface teredo set state disabled)",
           R"(netsh interface teredo set state default)")},
      {.tier = "moderate", .tags = {"network"}});
  add(out, "prefer_ipv4", "network", R"(Prefer IPv4 over IPv6)",
      R"(Keeps IPv6 working but tries IPv4 first. Microsoft's supported way (DisabledComponents=0x20).)",
      {reg(R"(HKLM\SYSTEM\CurrentControlSet\Services\Tcpip6\Parameters)", R"(DisabledComponents)",
           32)},
      {.tier = "moderate", .reboot = "reboot", .tags = {"network"}});
  add(out, "wifi_sense", "network", R"(Don't auto-connect to suggested hotspots)", "",
      {reg(R"(HKLM\SOFTWARE\Microsoft\PolicyManager\default\WiFi\AllowAutoConnectToWiFiSenseHotspots)",
           R"(value)", 0),
       reg(R"(HKLM\SOFTWARE\Microsoft\PolicyManager\default\WiFi\AllowWiFiHotSpotReporting)",
           R"(value)", 0)},
      {.os = "10", .rec = true, .tags = {"network", "privacy"}});
  add(out, "tcp_ports", "network", R"(More outgoing ports + faster port reuse)",
      R"(MaxUserPort 65534 and TcpTimedWaitDelay 30 s. Helps PCs that open lots of connections (servers, scanners, downloaders).)",
      {reg(TCPIP, R"(MaxUserPort)", 65534), reg(TCPIP, R"(TcpTimedWaitDelay)", 30)},
      {.tier = "moderate", .reboot = "reboot", .tags = {"network"}});
  add(out, "remote_assist_off", "network", R"(Turn off Remote Assistance)",
      R"(Blocks Windows Remote Assistance invitations. (Remote Desktop and your own SOS tool are not affected.))",
      {reg(R"(HKLM\SYSTEM\CurrentControlSet\Control\Remote Assistance)", R"(fAllowToGetHelp)", 0)},
      {.rec = true, .tags = {"security", "network"}});
  add(out, "net_autosetup_off", "network", R"(Don't auto-install network devices)",
      R"(Stops Windows automatically adding every printer/TV it finds on private networks.)",
      {reg(R"(HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\NcdAutoSetup\Private)", R"(AutoSetup)",
           0)},
      {.tags = {"network"}});

  // storage
  add(out, "long_paths", "storage", R"(Allow file paths longer than 260 characters)", "",
      {reg(FS, R"(LongPathsEnabled)", 1)}, {.rec = true, .tags = {"storage"}});
  add(out, "last_access", "storage", R"(Don't update 'last opened' time on every file read)",
      R"(Less disk writing. Some backup tools that use last-access time are affected.)",
      {reg(FS, R"(NtfsDisableLastAccessUpdate)", 2147483649)},
      {.reboot = "reboot", .rec = true, .tags = {"storage", "perf"}});
  add(out, "8dot3_off", "storage", R"(Stop creating old 8.3 short file names)",
      R"(Faster folders with many files. Very old 16-bit programs may not find files.)",
      {reg(FS, R"(NtfsDisable8dot3NameCreation)", 1)},
      {.tier = "moderate", .reboot = "reboot", .tags = {"storage", "perf"}});
  add(out, "ntfs_mem", "storage", R"(More RAM for NTFS file caching)",
      R"(NtfsMemoryUsage=2. Helps PCs that handle lots of files; uses a little more RAM.)",
      {reg(FS, R"(NtfsMemoryUsage)", 2)},
      {.tier = "moderate", .reboot = "reboot", .tags = {"storage", "perf"}});
  add(out, "trim_on", "storage", R"(Make sure SSD TRIM is on)", "",
      {cmd(R"(fsutil behavior set DisableDeleteNotify 0)",
           R"(fsutil behavior set DisableDeleteNotify 0)")},
      {.rec = true, .tags = {"storage"}});
  add(out, "hibernate_off", "storage", R"(Turn off hibernation (frees RAM-sized space))",
      R"(Deletes hiberfil.sys. Also turns off Fast Startup and the Hibernate option.)",
      {cmd(R"(powercfg /hibernate off)", R"(powercfg /hibernate on)")},
      {.tier = "moderate", .tags = {"power", "storage"}});
  add(out, "storage_sense", "storage", R"(Turn on Storage Sense)",
      R"(Windows cleans temp files and old recycle bin items by itself.)",
      {reg(
          R"(HKCU\Software\Microsoft\Windows\CurrentVersion\StorageSense\Parameters\StoragePolicy)",
          R"(01)", 1)},
      {.tags = {"storage"}});
  add(out, "compact_os", "storage", R"(Compress Windows files (CompactOS))",
      R"(Saves 2-5 GB on small drives. Uses a little CPU to decompress. Takes several minutes.)",
      {cmd(R"(compact /CompactOS:always)", R"(compact /CompactOS:never)")},
      {.tier = "moderate", .tags = {"storage"}});
  add(out, "low_disk_warn", "storage", R"(No low disk space warnings)", "",
      {reg(R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Policies\Explorer)",
           R"(NoLowDiskSpaceChecks)", 1)},
      {.tier = "moderate", .reboot = "explorer", .tags = {"storage"}});

  // explorer
  add(out, "show_ext", "explorer", R"(Show file extensions)",
      R"(See .exe, .pdf, .docx on every file. Stops 'invoice.pdf.exe' tricks.)",
      {reg(ADV, R"(HideFileExt)", 0)}, {.reboot = "explorer", .rec = true, .tags = {"explorer"}});
  add(out, "show_hidden", "explorer", R"(Show hidden files)", "", {reg(ADV, R"(Hidden)", 1)},
      {.reboot = "explorer", .tags = {"explorer"}});
  add(out, "show_super_hidden", "explorer", R"(Show protected Windows system files)",
      R"(Shows files Windows hides on purpose. Easy to delete something important.)",
      {reg(ADV, R"(ShowSuperHidden)", 1)},
      {.tier = "moderate", .reboot = "explorer", .tags = {"explorer"}});
  add(out, "launch_thispc", "explorer", R"(Open File Explorer to This PC)", "",
      {reg(ADV, R"(LaunchTo)", 1)}, {.reboot = "explorer", .rec = true, .tags = {"explorer"}});
  add(out, "full_path_title", "explorer", R"(Show the full folder path in the title bar)", "",
      {reg(EXP + R"(\CabinetState)", R"(FullPath)", 1)},
      {.reboot = "explorer", .tags = {"explorer"}});
  add(out, "qa_no_recent", "explorer", R"(Quick Access/Home: no recent files or frequent folders)",
      "", {reg(EXP, R"(ShowRecent)", 0), reg(EXP, R"(ShowFrequent)", 0)},
      {.reboot = "explorer", .tags = {"explorer", "privacy"}});
  add(out, "no_recent_docs", "explorer", R"(Don't track recently opened files)",
      R"(Clears Recent in Start, jump lists and Explorer.)", {reg(ADV, R"(Start_TrackDocs)", 0)},
      {.reboot = "explorer", .tags = {"explorer", "privacy"}});
  add(out, "drive_letters_first", "explorer", R"(Show drive letters before drive names)", "",
      {reg(EXP, R"(ShowDriveLettersFirst)", 4)}, {.reboot = "explorer", .tags = {"explorer"}});
  add(out, "no_thumbnails", "explorer", R"(Icons instead of thumbnails)",
      R"(Faster browsing of big picture/video folders. You lose previews.)",
      {reg(ADV, R"(IconsOnly)", 1)},
      {.tier = "moderate", .reboot = "explorer", .tags = {"explorer", "perf"}});
  add(out, "separate_process", "explorer", R"(Open folders in a separate process)",
      R"(A crashing folder window won't take down the taskbar.)",
      {reg(ADV, R"(SeparateProcess)", 1)}, {.reboot = "logoff", .tags = {"explorer"}});
  add(out, "restore_folders", "explorer", R"(Reopen folder windows at sign-in)", "",
      {reg(ADV, R"(PersistBrowsers)", 1)}, {.tags = {"explorer"}});
  add(out, "folder_type_off", "explorer", R"(Turn off folder type auto-detection)",
      R"(Stops big folders loading slowly while Explorer guesses if they're 'Pictures' or 'Music'.)",
      {reg(
          R"(HKCU\Software\Classes\Local Settings\Software\Microsoft\Windows\Shell\Bags\AllFolders\Shell)",
          R"(FolderType)", R"(NotSpecified)", "SZ")},
      {.reboot = "explorer", .rec = true, .tags = {"explorer", "perf"}});
  add(out, "nav_expand", "explorer", R"(Navigation pane follows the open folder)", "",
      {reg(ADV, R"(NavPaneExpandToCurrentFolder)", 1)},
      {.reboot = "explorer", .tags = {"explorer"}});
  add(out, "nav_all_folders", "explorer", R"(Show all folders in the navigation pane)", "",
      {reg(ADV, R"(NavPaneShowAllFolders)", 1)}, {.reboot = "explorer", .tags = {"explorer"}});
  add(out, "no_3d_objects", "explorer", R"(Remove '3D Objects' from This PC)", "",
      {regdelkey(
           R"(HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\MyComputer\NameSpace\{0DB7E03F-FC29-4DC6-9020-FF41B59E513A})"),
       regdelkey(
           R"(HKLM\SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\Explorer\MyComputer\NameSpace\{0DB7E03F-FC29-4DC6-9020-FF41B59E513A})")},
      {.os = "10", .reboot = "explorer", .tags = {"explorer"}});
  add(out, "no_gallery", "explorer", R"(Remove Gallery from the navigation pane)", "",
      {reg(R"(HKCU\Software\Classes\CLSID\{e88865ea-0e1c-4e20-9aa6-edcd0212c87c})",
           R"(System.IsPinnedToNameSpaceTree)", 0)},
      {.os = "11", .reboot = "explorer", .tags = {"explorer"}});
  add(out, "no_home", "explorer", R"(Remove Home from the navigation pane)",
      R"(Pair with 'Open File Explorer to This PC'.)",
      {reg(R"(HKCU\Software\Classes\CLSID\{f874310e-b6b7-47dc-bc84-b9e6b38f5903})",
           R"(System.IsPinnedToNameSpaceTree)", 0)},
      {.os = "11", .reboot = "explorer", .tags = {"explorer"}});
  add(out, "no_onedrive_nav", "explorer", R"(Remove OneDrive from the navigation pane)", "",
      {reg(R"(HKCU\Software\Classes\CLSID\{018D5C66-4533-4307-9B53-224DE2ED1FE6})",
           R"(System.IsPinnedToNameSpaceTree)", 0)},
      {.reboot = "explorer", .tags = {"explorer"}});
  add(out, "no_dup_drives", "explorer", R"(Don't show USB drives twice in the navigation pane)", "",
      {regdelkey(
           R"(HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Desktop\NameSpace\DelegateFolders\{F5FB2C77-0E2F-4A16-A381-3E560C68BC83})"),
       regdelkey(
           R"(HKLM\SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\Explorer\Desktop\NameSpace\DelegateFolders\{F5FB2C77-0E2F-4A16-A381-3E560C68BC83})")},
      {.reboot = "explorer", .rec = true, .tags = {"explorer"}});
  add(out, "compact_view", "explorer", R"(Compact view (less space between items))", "",
      {reg(ADV, R"(UseCompactMode)", 1)}, {.os = "11", .reboot = "explorer", .tags = {"explorer"}});
  add(out, "no_checkboxes", "explorer", R"(No item check boxes)", "",
      {reg(ADV, R"(AutoCheckSelect)", 0)}, {.reboot = "explorer", .tags = {"explorer"}});
  add(out, "no_shortcut_suffix", "explorer", R"(No ' - Shortcut' added to new shortcuts)", "",
      {reg(EXP + R"(\NamingTemplates)", R"(ShortcutNameTemplate)", R"(%s.lnk)", "SZ")},
      {.reboot = "explorer", .tags = {"explorer"}});
  add(out, "copy_details", "explorer", R"(Always show details in the copy dialog)", "",
      {reg(EXP + R"(\OperationStatusManager)", R"(EnthusiastMode)", 1)},
      {.rec = true, .tags = {"explorer"}});
  add(out, "shake_off", "explorer", R"(Turn off Aero Shake)",
      R"(Shaking a window no longer minimises every other window.)",
      {reg(ADV, R"(DisallowShaking)", 1)}, {.reboot = "explorer", .tags = {"explorer"}});
  add(out, "snap_assist_off", "explorer", R"(Turn off Snap Assist suggestions)",
      R"(Snapping a window doesn't pop up other windows to fill the gap.)",
      {reg(ADV, R"(SnapAssist)", 0)}, {.reboot = "explorer", .tags = {"explorer"}});
  add(out, "snap_flyout_off", "explorer",
      R"(Turn off the snap layouts pop-up on the maximise button)", "",
      {reg(ADV, R"(EnableSnapAssistFlyout)", 0)},
      {.os = "11", .reboot = "explorer", .tags = {"explorer"}});
  add(out, "alt_tab_no_edge", "explorer", R"(Alt+Tab shows windows only (no Edge tabs))", "",
      {reg(ADV, R"(MultiTaskingAltTabFilter)", 3)}, {.reboot = "explorer", .tags = {"explorer"}});
}

}  // namespace vantrel::catalog
