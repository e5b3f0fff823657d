/*
 * Builds the catalog entries for the taskbar, context menu, visual, notification and input tweaks
 * and appends them to a list the caller owns. Each add() call gives an id, a category, the shown
 * texts, the registry actions and a set of options; options left out mean tier safe, any Windows
 * version, no restart and not recommended. The actions only describe keys and values here, and the
 * writes happen when an engine applies the tweak. Call order is list order, and where two tweaks
 * write the same value the one applied last decides it. Five of the context menu entries come from
 * a table instead of being written out.
 */
#include <cctype>
#include <string>

#include "catalog/catalog_build.h"

namespace vantrel::catalog {

// Only appends, so out may already hold other groups. The calls for one category stand together,
// and a tweak slipped in among another category's entries would split that run. An id has to be
// unique in the whole catalog, not just here, because tweaks are selected, reported and recorded
// for undo by id.
void add_taskbar_visual_input(std::vector<Tweak>& out) {
  // taskbar
  add(out, "tb_left", "taskbar", R"(Taskbar icons on the left)", "", {reg(ADV, R"(TaskbarAl)", 0)},
      {.os = "11", .reboot = "explorer", .tags = {"taskbar"}});
  // Writes the same value as tb_search_hide below, with 1 where that one writes 0. So at most one
  // of the two can read as applied, and when both are applied in list order the 0 remains.
  add(out, "tb_search_icon", "taskbar", R"(Search: icon only)", "",
      {reg(R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Search)", R"(SearchboxTaskbarMode)",
           1)},
      {.reboot = "explorer", .tags = {"taskbar"}});
  add(out, "tb_search_hide", "taskbar", R"(Search: hide completely)",
      R"(Press the Windows key and type - search still works.)",
      {reg(R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Search)", R"(SearchboxTaskbarMode)",
           0)},
      {.reboot = "explorer", .tags = {"taskbar"}});
  // A number passed without a type argument is stored as a DWORD. Text and binary data name their
  // type as the last argument of reg().
  add(out, "tb_taskview", "taskbar", R"(Hide the Task View button)", R"(Win+Tab still works.)",
      {reg(ADV, R"(ShowTaskViewButton)", 0)}, {.reboot = "explorer", .tags = {"taskbar"}});
  add(out, "tb_never_combine", "taskbar", R"(Never combine taskbar buttons (show labels))", "",
      {reg(ADV, R"(TaskbarGlomLevel)", 2)}, {.reboot = "explorer", .tags = {"taskbar"}});
  // The .os option ties a tweak to one Windows version: "10" here does not fit Windows 11, and
  // "11" does not fit Windows 10. An entry without it fits both.
  add(out, "tb_small_icons", "taskbar", R"(Small taskbar icons)", "",
      {reg(ADV, R"(TaskbarSmallIcons)", 1)},
      {.os = "10", .reboot = "explorer", .tags = {"taskbar"}});
  add(out, "tb_all_tray", "taskbar", R"(Always show all tray icons)", "",
      {reg(EXP, R"(EnableAutoTray)", 0)}, {.os = "10", .reboot = "explorer", .tags = {"taskbar"}});
  add(out, "tb_seconds", "taskbar", R"(Show seconds on the taskbar clock)", "",
      {reg(ADV, R"(ShowSecondsInSystemClock)", 1)}, {.reboot = "explorer", .tags = {"taskbar"}});
  // The path constants are string prefixes, so a suffix brings its own leading backslash; without
  // it the two key names would run together. With no .reboot given, this tweak asks for no
  // Explorer restart, unlike the taskbar entries around it.
  add(out, "tb_end_task", "taskbar", R"(Add 'End task' to taskbar right-click)",
      R"(Kill a frozen app straight from the taskbar.)",
      {reg(ADV + R"(\TaskbarDeveloperSettings)", R"(TaskbarEndTask)", 1)},
      {.os = "11", .rec = true, .tags = {"taskbar"}});
  add(out, "tb_last_active", "taskbar", R"(Click a grouped app to go to its last window)", "",
      {reg(ADV, R"(LastActiveClick)", 1)}, {.reboot = "explorer", .tags = {"taskbar"}});
  add(out, "tb_thumb_fast", "taskbar", R"(Faster taskbar thumbnail previews)", "",
      {reg(ADV, R"(ExtendedUIHoverTime)", 100)}, {.reboot = "explorer", .tags = {"taskbar"}});
  add(out, "start_more_pins", "taskbar", R"(Start: more pins, fewer recommendations)", "",
      {reg(ADV, R"(Start_Layout)", 1)}, {.os = "11", .reboot = "explorer", .tags = {"taskbar"}});
  add(out, "start_no_recent_apps", "taskbar", R"(Start: hide recently added apps)", "",
      {reg(PW + R"(\Explorer)", R"(HideRecentlyAddedApps)", 1)},
      {.reboot = "explorer", .tags = {"taskbar"}});
  add(out, "start_no_most_used", "taskbar", R"(Start: hide most used apps)", "",
      {reg(PW + R"(\Explorer)", R"(ShowOrHideMostUsedApps)", 2)},
      {.os = "11", .reboot = "explorer", .tags = {"taskbar"}});
  // The edition limit is stated in the description because .os names a Windows version, not an
  // edition. On Windows 11 Home the tweak still fits and still writes its value, even though
  // Windows does not act on it there.
  add(out, "start_no_reco_section", "taskbar", R"(Start: remove the Recommended section)",
      R"(Windows only honours this on Education/Enterprise/SE. On Home/Pro use 'more pins' and the tracking switches instead.)",
      {reg(PW + R"(\Explorer)", R"(HideRecommendedSection)", 1)},
      {.os = "11", .reboot = "explorer", .tags = {"taskbar"}});
  add(out, "start_no_live_tiles", "taskbar", R"(Start: turn off live tiles)", "",
      {reg(PWU + R"(\CurrentVersion\PushNotifications)", R"(NoTileApplicationNotification)", 1)},
      {.os = "10", .reboot = "explorer", .tags = {"taskbar"}});

  // context
  add(out, "ctx_classic", "context", R"(Classic full right-click menu (no 'Show more options'))",
      R"(Brings back the Windows 10 style right-click menu in Windows 11.)",
      {regkey(
           R"(HKCU\Software\Classes\CLSID\{86ca1aa0-34aa-4e8b-a509-50c905bae2a2}\InprocServer32)"),
       reg(R"(HKCU\Software\Classes\CLSID\{86ca1aa0-34aa-4e8b-a509-50c905bae2a2}\InprocServer32)",
           "", "", "SZ")},
      {.os = "11", .reboot = "explorer", .rec = true, .tags = {"context"}});

  // One entry per shell extension: blocking its class id hides its menu entry.
  struct CtxEntry {
    // Used as the name of a registry value, braces included and in the letter case written here.
    const char* clsid;
    // Feeds both the shown name and the id, so rewording a label also changes the id that undo
    // sessions and selections refer to.
    const char* label;
  };
  // clang-format off
  static const CtxEntry kCtxEntries[] = {
      {R"({7AD84985-87B4-4a16-BE58-8B72A5B390F7})", R"(Cast to Device)"},
      {R"({e2bf9676-5f8f-435c-97eb-11607a5bedf7})", R"(Share)"},
      {R"({f81e9010-6ea4-11ce-a7ff-00aa003ca9f6})", R"(Give access to)"},
      {R"({596AB062-B4D2-4215-9F74-E9109B0A8153})", R"(Restore previous versions)"},
      {R"({3dad6c5d-2167-4cae-9914-f99e41c12cfa})", R"(Include in library)"},
  };
  // clang-format on
  for (const CtxEntry& e : kCtxEntries) {
    // The id is the prefix plus the label in lower case with spaces as underscores: "Cast to
    // Device" gives ctx_cast_to_device. Other characters pass through unchanged, so punctuation in
    // a label would end up in the id, and two labels differing only in case would collide.
    std::string id = "ctx_";
    // The temporary string is bound to the loop's range and so lives until the loop ends.
    for (char c : std::string(e.label)) {
      // The cast to unsigned char is needed because std::tolower is undefined for negative values,
      // which a plain char can hold for non-ASCII bytes.
      id += c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // Here the class id is the value's name and its data is empty text, so "SZ" has to be spelled
    // out. The table's order is the list order: these five follow ctx_classic and come before the
    // first visual tweak.
    add(out, id, "context", "Remove '" + std::string(e.label) + "' from right-click",
        R"(Hides this entry from the right-click menu (blocks its shell extension).)",
        {reg(BLOCKED, e.clsid, "", "SZ")}, {.reboot = "explorer", .tags = {"context"}});
  }

  // visual
  add(out, "vis_best_perf", "visual", R"(Visual effects: best performance (keep smooth fonts))",
      R"(Turns off fades, shadows and animations like the 'Adjust for best performance' button, but keeps text sharp.)",
      {reg(EXP + R"(\VisualEffects)", R"(VisualFXSetting)", 2),
       reg(DESK, R"(UserPreferencesMask)", R"(9012038010000000)", "BINARY"),
       reg(DESK, R"(FontSmoothing)", R"(2)", "SZ"), reg(DESK, R"(DragFullWindows)", R"(0)", "SZ")},
      {.tier = "moderate", .reboot = "logoff", .tags = {"visual", "perf"}});
  add(out, "vis_no_transparency", "visual", R"(Turn off transparency)", "",
      {reg(R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize)",
           R"(EnableTransparency)", 0)},
      {.tags = {"visual", "perf"}});
  // Both values share a key with EnableTransparency above but have names of their own, so the two
  // tweaks can be applied and undone independently.
  add(out, "vis_dark", "visual", R"(Dark mode for apps and Windows)", "",
      {reg(R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize)",
           R"(AppsUseLightTheme)", 0),
       reg(R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize)",
           R"(SystemUsesLightTheme)", 0)},
      {.reboot = "explorer", .tags = {"visual"}});
  // The 0 is text, hence the quoted string and "SZ". A DWORD 0 already stored under this name does
  // not count as applied, since the type is compared as well as the number.
  add(out, "vis_no_min_anim", "visual", R"(No minimise/maximise animation)", "",
      {reg(DESK + R"(\WindowMetrics)", R"(MinAnimate)", R"(0)", "SZ")},
      {.reboot = "logoff", .tags = {"visual", "perf"}});
  add(out, "vis_no_tb_anim", "visual", R"(No taskbar animations)", "",
      {reg(ADV, R"(TaskbarAnimations)", 0)}, {.reboot = "explorer", .tags = {"visual", "perf"}});
  add(out, "vis_no_listview_fx", "visual", R"(No selection-rectangle fade or icon label shadows)",
      "", {reg(ADV, R"(ListviewAlphaSelect)", 0), reg(ADV, R"(ListviewShadow)", 0)},
      {.reboot = "explorer", .tags = {"visual"}});
  add(out, "vis_no_peek", "visual", R"(Turn off Peek at desktop)", "",
      {reg(R"(HKCU\Software\Microsoft\Windows\DWM)", R"(EnableAeroPeek)", 0)},
      {.reboot = "explorer", .tags = {"visual"}});
  add(out, "vis_no_logon_blur", "visual", R"(No blur on the sign-in screen)", "",
      {reg(PW + R"(\System)", R"(DisableAcrylicBackgroundOnLogon)", 1)}, {.tags = {"visual"}});
  add(out, "vis_jpeg_100", "visual", R"(Full-quality wallpaper (no JPEG compression))", "",
      {reg(DESK, R"(JPEGImportQuality)", 100)}, {.tags = {"visual"}});
  add(out, "vis_accent_titles", "visual", R"(Accent colour on title bars)", "",
      {reg(R"(HKCU\Software\Microsoft\Windows\DWM)", R"(ColorPrevalence)", 1)},
      {.tags = {"visual"}});
  // HKLM holds machine-wide settings, so this changes the PC for all its users, and writing there
  // normally needs an elevated process. The HKCU tweaks touch only the current user's settings.
  add(out, "vis_no_startup_sound", "visual", R"(No Windows startup sound)", "",
      {reg(R"(HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Authentication\LogonUI\BootAnimation)",
           R"(DisableStartupSound)", 1)},
      {.tags = {"visual"}});

  // notify (NSET)
  add(out, "n_lock", "notify", R"(No notifications on the lock screen)",
      R"(Keeps message previews private.)",
      {reg(NSET, R"(NOC_GLOBAL_SETTING_ALLOW_TOASTS_ABOVE_LOCK)", 0)},
      {.rec = true, .tags = {"privacy"}});
  // Category and tags are separate: this entry has both set to notify, while n_lock above is in
  // the same category but tagged privacy. Filtering by tag and by category therefore gives
  // different lists.
  add(out, "n_sound", "notify", R"(Silent notifications)", "",
      {reg(NSET, R"(NOC_GLOBAL_SETTING_ALLOW_NOTIFICATION_SOUND)", 0)}, {.tags = {"notify"}});
  // Tier moderate goes with a real cost to the user, which the description names. In this group it
  // is also set on n_center_off and vis_best_perf; the other entries stay at the default tier.
  add(out, "n_toasts_off", "notify", R"(Turn off all pop-up notifications)",
      R"(You'll miss reminders and alerts.)",
      {reg(R"(HKCU\Software\Microsoft\Windows\CurrentVersion\PushNotifications)", R"(ToastEnabled)",
           0)},
      {.tier = "moderate", .reboot = "explorer", .tags = {"notify"}});
  add(out, "n_center_off", "notify", R"(Turn off the notification center)", "",
      {reg(PWU + R"(\Explorer)", R"(DisableNotificationCenter)", 1)},
      {.tier = "moderate", .reboot = "logoff", .tags = {"notify"}});
  add(out, "n_balloons", "notify", R"(No balloon tips)", "", {reg(ADV, R"(EnableBalloonTips)", 0)},
      {.reboot = "explorer", .tags = {"notify"}});
  add(out, "n_security_extra", "notify", R"(Windows Security: only important alerts)",
      R"(Hides 'scan finished' and other non-critical Windows Security pop-ups.)",
      {reg(R"(HKLM\SOFTWARE\Policies\Microsoft\Windows Defender Security Center\Notifications)",
           R"(DisableEnhancedNotifications)", 1)},
      {.tags = {"notify"}});
  add(out, "snd_no_ducking", "notify", R"(Don't lower other sounds during calls)",
      R"(Stops Windows turning your music/game down when a call or voice app is active.)",
      {reg(R"(HKCU\Software\Microsoft\Multimedia\Audio)", R"(UserDuckingPreference)", 3)},
      {.rec = true, .tags = {"gaming"}});

  // input
  add(out, "mouse_accel_off", "input", R"(Turn off mouse acceleration (Enhance pointer precision))",
      R"(The pointer moves the same distance for the same hand movement. Standard for gaming and CAD.)",
      {reg(R"(HKCU\Control Panel\Mouse)", R"(MouseSpeed)", R"(0)", "SZ"),
       reg(R"(HKCU\Control Panel\Mouse)", R"(MouseThreshold1)", R"(0)", "SZ"),
       reg(R"(HKCU\Control Panel\Mouse)", R"(MouseThreshold2)", R"(0)", "SZ")},
      {.reboot = "logoff", .rec = true, .tags = {"gaming", "input"}});
  // Writing Flags replaces the whole text, not a single setting inside it. What the user had there
  // before survives only in the backup taken when the tweak is applied. The same holds for the two
  // tweaks that follow, each with a number of its own that cannot be swapped with another's.
  add(out, "sticky_keys", "input", R"(Shift x5 doesn't turn on Sticky Keys)", "",
      {reg(R"(HKCU\Control Panel\Accessibility\StickyKeys)", R"(Flags)", R"(506)", "SZ")},
      {.reboot = "logoff", .rec = true, .tags = {"gaming", "input"}});
  add(out, "filter_keys", "input", R"(Holding Shift doesn't turn on Filter Keys)", "",
      {reg(R"(HKCU\Control Panel\Accessibility\Keyboard Response)", R"(Flags)", R"(122)", "SZ")},
      {.reboot = "logoff", .rec = true, .tags = {"gaming", "input"}});
  add(out, "toggle_keys", "input", R"(Holding Num Lock doesn't turn on Toggle Keys)", "",
      {reg(R"(HKCU\Control Panel\Accessibility\ToggleKeys)", R"(Flags)", R"(58)", "SZ")},
      {.reboot = "logoff", .rec = true, .tags = {"gaming", "input"}});
  // Windows counts these two scales in opposite senses: a smaller KeyboardDelay means a shorter
  // wait, while a larger KeyboardSpeed means faster repeat. That is why one end is 0 and the other
  // 31.
  add(out, "kb_fast_repeat", "input", R"(Fastest keyboard repeat)",
      R"(Shortest delay and fastest repeat rate.)",
      {reg(R"(HKCU\Control Panel\Keyboard)", R"(KeyboardDelay)", R"(0)", "SZ"),
       reg(R"(HKCU\Control Panel\Keyboard)", R"(KeyboardSpeed)", R"(31)", "SZ")},
      {.reboot = "logoff", .tags = {"input"}});
  // HKU\.DEFAULT is the profile in use before anyone signs in, so it covers the sign-in screen,
  // and the second write covers the current user. The actions run in this order, and the .DEFAULT
  // write is outside the user's own hive.
  add(out, "numlock_boot", "input", R"(Num Lock on at startup)", "",
      {reg(R"(HKU\.DEFAULT\Control Panel\Keyboard)", R"(InitialKeyboardIndicators)", R"(2)", "SZ"),
       reg(R"(HKCU\Control Panel\Keyboard)", R"(InitialKeyboardIndicators)", R"(2)", "SZ")},
      {.tags = {"input"}});
  // The three values are written one after another as text. If a later write fails, the engine
  // reverts the earlier ones, so the shortcuts are not left half changed.
  add(out, "lang_hotkey_off", "input", R"(Alt+Shift / Ctrl+Shift don't switch keyboard language)",
      R"(Stops the keyboard layout changing by accident in games.)",
      {reg(R"(HKCU\Keyboard Layout\Toggle)", R"(Language Hotkey)", R"(3)", "SZ"),
       reg(R"(HKCU\Keyboard Layout\Toggle)", R"(Hotkey)", R"(3)", "SZ"),
       reg(R"(HKCU\Keyboard Layout\Toggle)", R"(Layout Hotkey)", R"(3)", "SZ")},
      {.reboot = "logoff", .tags = {"gaming", "input"}});
  add(out, "ink_workspace_off", "input", R"(Turn off Windows Ink Workspace)", "",
      {reg(R"(HKLM\SOFTWARE\Policies\Microsoft\WindowsInkWorkspace)", R"(AllowWindowsInkWorkspace)",
           0)},
      {.tags = {"input"}});
  add(out, "hw_kb_predict_off", "input",
      R"(No text suggestions when typing on a physical keyboard)", "",
      {reg(R"(HKCU\Software\Microsoft\Input\Settings)", R"(EnableHwkbTextPrediction)", 0)},
      {.tags = {"input"}});
  add(out, "touch_kb_autocorrect", "input", R"(Touch keyboard: no autocorrect or text prediction)",
      "",
      {reg(R"(HKCU\Software\Microsoft\TabletTip\1.7)", R"(EnableAutocorrection)", 0),
       reg(R"(HKCU\Software\Microsoft\TabletTip\1.7)", R"(EnableTextPrediction)", 0)},
      {.tags = {"input"}});
  // Last entry of the group, at index 50 when counted from tb_left. Adding or moving an entry
  // shifts the positions and totals that the tests spell out, so both have to change together.
  add(out, "narrator_hotkey", "input", R"(Win+Ctrl+Enter doesn't start Narrator)", "",
      {reg(R"(HKCU\Software\Microsoft\Narrator\NoRoam)", R"(WinEnterLaunchEnabled)", 0)},
      {.tags = {"input"}});
}

}  // namespace vantrel::catalog
