/*
 * Pins down the part of the tweak catalog that covers five categories: its totals, its order and
 * ids, and the exact values its less regular tweaks write. segment() picks that part out of the
 * full catalog for the checks on the whole group. Tests of single tweaks build a Rig for the ids
 * they need, apply through it, then read the simulated registry and the reported status. Many
 * expectations are written out by hand, so a change to the catalog has to be matched here on
 * purpose.
 */
#include <gtest/gtest.h>

#include "catalog/catalog.h"
#include "catalog/catalog_build.h"
#include "catalog/catalog_test_support.h"

namespace vantrel {
namespace {

using namespace catalog_test;

using V = std::vector<std::string>;

// Selects by category name, so a tweak moved to another category drops out of these tests' view.
// The pointers are borrowed: they must refer to tweaks that outlive the temporary pick() returns.
std::vector<const Tweak*> segment() {
  return pick({"taskbar", "context", "visual", "notify", "input"}).tweaks;
}

// The stored letter case of a value's name, or "" when the key lacks it.
std::string stored_name(const SimBackend& sim, const std::string& path, const std::string& name) {
  for (const auto& [norm, key] : sim.keys) {
    if (norm != SimBackend::_k(path)) continue;
    // The map is keyed by the folded name, while the value itself keeps the spelling it was
    // written with. So the search ignores letter case and the result shows it.
    for (const auto& [lower, v] : key.values) {
      if (lower == fold_case(name)) return v.name;
    }
  }
  // A default value has an empty name too, so this result cannot tell a found default value from a
  // missing one.
  return "";
}

// The figures overlap, which helps to find a slip: categories 16+6+11+7+11, tiers 48+3, restarts
// 27+9+15 and versions 42+3+6 each come to 51 tweaks, and 40+22+1 typed values plus one key
// creation make 64 actions. One added tweak changes a figure in nearly every set.
TEST(TaskbarVisualInput, Figures) {
  const auto ts = segment();
  EXPECT_EQ(catalog_test::totals(ts, Fields::All),
            (std::map<std::string, int>{
                {"tweaks", 51},          {"cat:taskbar", 16},  {"cat:context", 6},
                {"cat:visual", 11},      {"cat:notify", 7},    {"cat:input", 11},
                {"tier:safe", 48},       {"tier:moderate", 3}, {"rec", 8},
                {"reboot:explorer", 27}, {"reboot:logoff", 9}, {"reboot:none", 15},
                {"os:both", 42},         {"os:10", 3},         {"os:11", 6},
                {"empty_desc", 33},      {"actions", 64},      {"kind:reg", 63},
                {"reg:DWORD", 40},       {"reg:SZ", 22},       {"reg:BINARY", 1},
                {"kind:regkey", 1},
            }));
  EXPECT_TRUE(catalog_test::contiguous(ts));
  V notify_tagged;
  for (const Tweak* t : ts) {
    EXPECT_TRUE(t->reversible()) << t->id;
    if (t->cat == "notify" && t->tags.count("notify") > 0) notify_tagged.push_back(t->id);
  }
  // Seven tweaks are in category notify, but n_lock and snd_no_ducking carry other tags, which
  // leaves these five in list order.
  EXPECT_EQ(notify_tagged,
            (V{"n_sound", "n_toasts_off", "n_center_off", "n_balloons", "n_security_extra"}));
  Rig rig(V{"n_lock", "snd_no_ducking", "tb_end_task"});
  EXPECT_EQ(rig.tweak("n_lock").tags, std::set<std::string>{"privacy"});
  EXPECT_EQ(rig.tweak("snd_no_ducking").tags, std::set<std::string>{"gaming"});
  EXPECT_EQ(rig.tweak("tb_end_task").reboot, "none");
}

// With 16, 6, 11, 7 and 11 entries, the categories start at indexes 0, 16, 22, 33 and 40. The
// table checks those starts and the last entry of four of the five.
TEST(TaskbarVisualInput, IdsAtTheBoundariesAndAroundTheContextFamily) {
  const auto all = ids_of(segment());
  // Fatal on purpose: the loop below indexes up to 50 and would read past the end of a shorter
  // list.
  ASSERT_EQ(all.size(), 51u);
  const std::pair<std::size_t, const char*> at[] = {
      {0, "tb_left"},         {15, "start_no_live_tiles"},  {16, "ctx_classic"},
      {22, "vis_best_perf"},  {32, "vis_no_startup_sound"}, {33, "n_lock"},
      {39, "snd_no_ducking"}, {40, "mouse_accel_off"},      {50, "narrator_hotkey"},
  };
  for (const auto& [i, id] : at) EXPECT_EQ(all[i], id) << i;
  EXPECT_EQ(catalog_test::ids_from(segment(), "start_no_live_tiles", 8),
            (V{"start_no_live_tiles", "ctx_classic", "ctx_cast_to_device", "ctx_share",
               "ctx_give_access_to", "ctx_restore_previous_versions", "ctx_include_in_library",
               "vis_best_perf"}));
  std::set<std::string> unique(all.begin(), all.end());
  EXPECT_EQ(unique.size(), all.size());
  const std::set<std::string> mine = {"taskbar", "context", "visual", "notify", "input"};
  for (const Tweak& t : TWEAKS()) {
    if (mine.count(t.cat) == 0) {
      EXPECT_EQ(unique.count(t.id), 0u) << t.id << " repeats an id of another group";
    }
  }
}

TEST(TaskbarVisualInput, ContextMenuFamily) {
  const struct {
    const char* id;
    const char* clsid;
    const char* label;
  } rows[] = {
      {"ctx_cast_to_device", "{7AD84985-87B4-4a16-BE58-8B72A5B390F7}", "Cast to Device"},
      {"ctx_share", "{e2bf9676-5f8f-435c-97eb-11607a5bedf7}", "Share"},
      {"ctx_give_access_to", "{f81e9010-6ea4-11ce-a7ff-00aa003ca9f6}", "Give access to"},
      {"ctx_restore_previous_versions", "{596AB062-B4D2-4215-9F74-E9109B0A8153}",
       "Restore previous versions"},
      {"ctx_include_in_library", "{3dad6c5d-2167-4cae-9914-f99e41c12cfa}", "Include in library"},
  };
  V want_ids;
  for (const auto& r : rows) want_ids.push_back(r.id);
  Rig rig(want_ids);
  for (const auto& r : rows) {
    const Tweak& t = rig.tweak(r.id);
    EXPECT_EQ(t.cat, "context");
    EXPECT_EQ(t.name, "Remove '" + std::string(r.label) + "' from right-click");
    EXPECT_EQ(t.desc, "Hides this entry from the right-click menu (blocks its shell extension).");
    EXPECT_EQ(t.tier, "safe");
    EXPECT_EQ(t.reboot, "explorer");
    EXPECT_EQ(t.os, "both");
    EXPECT_FALSE(t.rec);
    EXPECT_EQ(t.tags, std::set<std::string>{"context"});
    EXPECT_TRUE(t.warn.empty() && t.note.empty() && !t.oneshot);
    ASSERT_EQ(t.actions.size(), 1u);
    // The text value is empty, so nothing stands between the two spaces before (SZ).
    EXPECT_EQ(t.actions[0]->describe(),
              std::string(R"(Registry: )") + catalog::BLOCKED + "\\" + r.clsid + " =  (SZ)");
  }
  auto res = rig.apply();
  // The result lists ids in the order they were applied, which is the table's order.
  EXPECT_EQ(res.ok, want_ids);
  for (const auto& r : rows) {
    auto v = rig.sim->reg_get(catalog::BLOCKED, r.clsid);
    ASSERT_TRUE(v) << r.id;
    EXPECT_EQ(v->data, RegData(std::string()));
    EXPECT_EQ(v->type, REG_SZ_T);
    // Checks the letter case too: the class ids mix upper and lower case, and each must be stored
    // exactly as the catalog spells it.
    EXPECT_EQ(stored_name(*rig.sim, catalog::BLOCKED, r.clsid), r.clsid);
    EXPECT_EQ(rig.status(r.id), STATUS_APPLIED);
  }
}

TEST(TaskbarVisualInput, ClassicMenuMakesTheKeyThenItsEmptyDefault) {
  const std::string key =
      R"(HKCU\Software\Classes\CLSID\{86ca1aa0-34aa-4e8b-a509-50c905bae2a2}\InprocServer32)";
  Rig rig(V{"ctx_classic"});
  const Tweak& t = rig.tweak("ctx_classic");
  ASSERT_EQ(t.actions.size(), 2u);
  EXPECT_EQ(t.actions[0]->describe(), "Registry: create key " + key);
  EXPECT_EQ(t.actions[1]->describe(), "Registry: " + key + R"(\(Default) =  (SZ))");
  EXPECT_EQ(t.os, "11");
  const std::string before = rig.state();
  auto r = rig.apply();
  auto v = rig.sim->reg_get(key, "");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->data, RegData(std::string()));
  EXPECT_EQ(v->type, REG_SZ_T);
  EXPECT_EQ(rig.status("ctx_classic"), STATUS_APPLIED);
  // undo counts tweaks, not actions: two actions are reverted here and the answer is 1.
  EXPECT_EQ(rig.undo(r), 1);
  // Looks one level above the key the tweak names. Applying had to create this parent as well, so
  // undo must remove it and not only InprocServer32.
  EXPECT_FALSE(
      rig.sim->key_exists(R"(HKCU\Software\Classes\CLSID\{86ca1aa0-34aa-4e8b-a509-50c905bae2a2})"));
  EXPECT_EQ(rig.state(), before);
}

// Values written as text stay text: the same number as a DWORD is not the
// same value, and the applied value is SZ.
TEST(TaskbarVisualInput, TextValuesStayText) {
  const std::string mouse = R"(HKCU\Control Panel\Mouse)";
  const std::string kb = R"(HKCU\Control Panel\Keyboard)";
  const std::string toggle = R"(HKCU\Keyboard Layout\Toggle)";
  const struct {
    const char* id;
    std::string path;
    const char* name;
    const char* text;
  } cases[] = {
      {"mouse_accel_off", mouse, "MouseSpeed", "0"},
      {"mouse_accel_off", mouse, "MouseThreshold1", "0"},
      {"mouse_accel_off", mouse, "MouseThreshold2", "0"},
      {"sticky_keys", R"(HKCU\Control Panel\Accessibility\StickyKeys)", "Flags", "506"},
      {"filter_keys", R"(HKCU\Control Panel\Accessibility\Keyboard Response)", "Flags", "122"},
      {"toggle_keys", R"(HKCU\Control Panel\Accessibility\ToggleKeys)", "Flags", "58"},
      {"kb_fast_repeat", kb, "KeyboardDelay", "0"},
      {"kb_fast_repeat", kb, "KeyboardSpeed", "31"},
      {"numlock_boot", R"(HKU\.DEFAULT\Control Panel\Keyboard)", "InitialKeyboardIndicators", "2"},
      {"numlock_boot", kb, "InitialKeyboardIndicators", "2"},
      {"lang_hotkey_off", toggle, "Language Hotkey", "3"},
      {"lang_hotkey_off", toggle, "Hotkey", "3"},
      {"lang_hotkey_off", toggle, "Layout Hotkey", "3"},
      {"vis_best_perf", catalog::DESK, "FontSmoothing", "2"},
      {"vis_best_perf", catalog::DESK, "DragFullWindows", "0"},
      {"vis_no_min_anim", catalog::DESK + R"(\WindowMetrics)", "MinAnimate", "0"},
  };
  // The 16 rows name 9 tweaks, since a tweak with several text values has a row for each.
  const V apply_ids = distinct_ids(cases);
  Rig rig(apply_ids);
  // Seeds each value with the right number in the wrong type, such as DWORD 506 for the text
  // "506". The tweak must then read as not applied, which shows that the status compares types as
  // well.
  for (const auto& c : cases) {
    rig.sim->reg_set(c.path, c.name, std::uint64_t{std::stoull(c.text)}, REG_DWORD_T);
  }
  for (const auto& id : apply_ids) EXPECT_EQ(rig.status(id), STATUS_NOT_APPLIED) << id;
  auto r = rig.apply();
  EXPECT_EQ(r.ok, apply_ids);
  std::vector<StoredValue> as_text;
  for (const auto& c : cases)
    as_text.push_back({c.id, c.path, c.name, {std::string(c.text), REG_SZ_T}});
  expect_stored(*rig.sim, as_text);
  for (const auto& id : apply_ids) EXPECT_EQ(rig.status(id), STATUS_APPLIED) << id;
  // numlock_boot: the default profile first, then the current user.
  const auto& numlock = rig.tweak("numlock_boot").actions;
  // The cast is to a reference, so an action of another kind throws std::bad_cast and fails the
  // test instead of yielding a null pointer.
  EXPECT_EQ(dynamic_cast<const Reg&>(*numlock[0]).path, R"(HKU\.DEFAULT\Control Panel\Keyboard)");
  EXPECT_EQ(dynamic_cast<const Reg&>(*numlock[1]).path, kb);
}

TEST(TaskbarVisualInput, BestPerformanceWritesItsBinaryMask) {
  Rig rig(V{"vis_best_perf"});
  auto r = rig.apply();
  EXPECT_EQ(r.ok, V{"vis_best_perf"});
  auto mask = rig.sim->reg_get(catalog::DESK, "UserPreferencesMask");
  ASSERT_TRUE(mask);
  // The catalog gives the mask as hex text, and two digits make one byte in the order written:
  // 9012038010000000 becomes 90 12 03 80 10 00 00 00, with no byte swapping.
  EXPECT_EQ(mask->data, RegData(Bytes{0x90, 0x12, 0x03, 0x80, 0x10, 0x00, 0x00, 0x00}));
  EXPECT_EQ(mask->type, REG_BINARY_T);
  auto fx = rig.sim->reg_get(catalog::EXP + R"(\VisualEffects)", "VisualFXSetting");
  ASSERT_TRUE(fx);
  EXPECT_EQ(fx->data, RegData(std::uint64_t{2}));
  EXPECT_EQ(fx->type, REG_DWORD_T);
  const auto& acts = rig.tweak("vis_best_perf").actions;
  ASSERT_EQ(acts.size(), 4u);
  EXPECT_EQ(dynamic_cast<const Reg&>(*acts[1]).name, "UserPreferencesMask");
  EXPECT_EQ(dynamic_cast<const Reg&>(*acts[2]).name, "FontSmoothing");
  EXPECT_EQ(dynamic_cast<const Reg&>(*acts[3]).name, "DragFullWindows");
}

TEST(TaskbarVisualInput, TheLaterSearchBoxTweakWins) {
  Rig rig(V{"tb_search_icon", "tb_search_hide"});
  // Both tweaks succeed, although the second overwrites what the first wrote. Success is judged as
  // each one runs, while status() reads the registry as it stands afterwards, so the first no
  // longer counts as applied.
  auto r = rig.apply({"tb_search_icon", "tb_search_hide"});
  EXPECT_EQ(r.ok, (V{"tb_search_icon", "tb_search_hide"}));
  auto v = rig.sim->reg_get(R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Search)",
                            "SearchboxTaskbarMode");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->data, RegData(std::uint64_t{0}));
  EXPECT_EQ(rig.status("tb_search_hide"), STATUS_APPLIED);
  EXPECT_EQ(rig.status("tb_search_icon"), STATUS_NOT_APPLIED);
}

TEST(TaskbarVisualInput, EveryTweakAppliesAndUndoesExactly) {
  catalog_test::expect_round_trips(segment());
}

// A tweak for one version is listed under the other: the six marked 11 do not fit Windows 10, and
// the three marked 10 do not fit Windows 11.
TEST(TaskbarVisualInput, WindowsVersionFilter) {
  const auto [not_on_10, not_on_11] = catalog_test::not_fitting(segment());
  EXPECT_EQ(not_on_11, (V{"tb_small_icons", "tb_all_tray", "start_no_live_tiles"}));
  EXPECT_EQ(not_on_10, (V{"tb_left", "tb_end_task", "start_more_pins", "start_no_most_used",
                          "start_no_reco_section", "ctx_classic"}));
}

}  // namespace
}  // namespace vantrel
