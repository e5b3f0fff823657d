/*
 * Turns the facts of a PC scan into an advice by fixed conditions, each naming a tweak id and a
 * reason to show. All proposals pass through one local function that drops ids outside the
 * engine's candidates and ids already picked. The order of the conditions therefore matters: it
 * settles which reason an id carries and which picks survive the final cut to MAX_PICKS. Small
 * helpers read the facts, so that a missing fact, a null and a fact of the wrong kind do not
 * throw.
 */
#include <algorithm>
#include <optional>

#include "advisor/advisor.h"
#include "advisor/loose_json.h"
#include "sysaccess/text_util.h"

namespace vantrel {
namespace {

Json get(const Json& f, const char* key) {
  // A missing key reads as null, which truthy counts as false; where missing must differ from
  // "none found", ask measured as well.
  auto it = f.find(key);
  return it == f.end() ? Json() : *it;
}

// Whether the scan measured `key`. A failed scan leaves its facts out, and
// a fact it never measured says nothing either way: "no printer" is only
// advice when the scan looked for printers.
bool measured(const Json& f, const char* key) {
  auto it = f.find(key);
  return it != f.end() && !it->is_null();
}

// A true number, or none: a fact of another kind counts as missing.
std::optional<double> number(const Json& v) {
  // Zero gives none too, because truthy(0) is false, so the caller's value_or default stands in
  // for it.
  if (!truthy(v) || !v.is_number()) return std::nullopt;
  return v.get<double>();
}

std::string ascii_upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

}  // namespace

Advice rules_advice(const Json& facts, const Engine& engine, const StatusMap& status) {
  std::map<std::string, const Tweak*> allowed;
  for (const Tweak* t : candidates(engine, status)) allowed.emplace(t->id, t);
  std::vector<Pick> picks;
  auto pick = [&](const std::string& tid, const std::string& why) {
    auto it = allowed.find(tid);
    // An id that is no candidate is dropped silently, so the rules below need no check of their
    // own before naming one.
    if (it == allowed.end()) return;
    // The first reason wins: a desktop with CAD software keeps the desktop reason for
    // pw_usb_suspend, and the later CNC one is ignored.
    for (const auto& p : picks) {
      if (p.id == tid) return;
    }
    picks.push_back(Pick{tid, why, it->second->tier, it->second->name});
  };

  const Json pc_type = get(facts, "pc_type");
  // Neither the desktop nor the laptop picks when the scan gave no PC type.
  const bool pc_kind_known = measured(facts, "pc_type") || measured(facts, "battery");
  // Either sign is enough, so a battery makes a laptop whatever pc_type says. The comparison is
  // exact: "Laptop" does not match.
  const bool laptop =
      (pc_type.is_string() && pc_type.get<std::string>() == "laptop") || truthy(get(facts, "battery"));
  const Json ram_v = get(facts, "ram_gb");
  const bool ram_true = truthy(ram_v);
  const double ram = number(ram_v).value_or(0);
  Json sw = get(facts, "software");
  // Anything but a filled map becomes an empty one, so has answers no for all groups. It looks at
  // the key alone, not at the value under it.
  if (!truthy(sw) || !sw.is_object()) sw = Json::object();
  auto has = [&](const char* group) { return sw.contains(group); };

  // The names of all cards go into one lower-case text, so a single substring search covers a PC
  // with several GPUs.
  std::string gpu_text;
  const Json gpus = get(facts, "gpus");
  if (truthy(gpus) && gpus.is_array()) {
    bool first = true;
    for (const auto& g : gpus) {
      if (!first) gpu_text += " ";
      first = false;
      gpu_text += value_text(g);
    }
  }
  gpu_text = ascii_lower(gpu_text);

  bool any_hdd = false, any_ssd = false;
  const Json disks = get(facts, "disks");
  if (truthy(disks) && disks.is_array()) {
    for (const auto& d : disks) {
      std::string media;
      if (d.is_object() && d.contains("media")) media = ascii_upper(value_text(d["media"]));
      any_hdd = any_hdd || media == "HDD";
      any_ssd = any_ssd || media == "SSD";
    }
  }
  // One SSD among the disks is enough to make this false, even next to a hard drive.
  const bool has_hdd_system = any_hdd && !any_ssd;
  const bool vm_use = truthy(get(facts, "hyperv_enabled")) ||
                      truthy(get(facts, "wsl_or_vm_platform")) || has("virtual_machines");
  const std::string ram_text = value_text(ram_v);

  // A measured 0, false or empty list counts as lacking; an absent or null fact does not.
  auto lacks = [&](const char* key) { return measured(facts, key) && !truthy(get(facts, key)); };
  if (lacks("printers")) pick("svc_spooler", "No printers were found on this PC.");
  if (lacks("bluetooth")) pick("svc_bthserv", "No Bluetooth adapter is working on this PC.");
  if (lacks("camera")) {
    pick("perm_webcam", "No camera found, so Store apps don't need camera access.");
  }
  if (lacks("touch")) {
    pick("ink_workspace_off", "No touch screen or pen found.");
    pick("touch_kb_autocorrect", "No touch screen found.");
  }
  if (ram >= 16) {
    pick("mem_compress_off", ram_text + " GB of RAM is plenty, so compressing memory just costs CPU.");
    pick("paging_exec", ram_text + " GB of RAM: keeping the Windows kernel in memory is safe.");
    pick("svchost_split", ram_text + " GB of RAM: fewer service processes, slightly lower overhead.");
  }
  if (measured(facts, "disks")) {
    if (has_hdd_system) {
      pick("last_access", "Windows is on a hard drive; fewer disk writes helps.");
    } else {
      pick("trim_on", "SSD found; make sure TRIM is on.");
    }
  }
  // laptop can only be true when one of the two facts was measured, so with neither known both
  // branches are skipped.
  if (pc_kind_known && !laptop) {
    pick("pw_usb_suspend", "Desktop: stops USB devices dropping out to save power.");
    pick("pw_pcie_aspm", "Desktop: keeps the GPU and NVMe links at full speed.");
    pick("pw_core_park", "Desktop: all CPU cores stay ready.");
    pick("throttle_off", "Desktop: no battery to save, so don't slow background apps.");
    pick("fast_startup_off", "Desktop: a real shutdown avoids driver and update problems.");
  } else if (laptop) {
    pick("pw_wake_timers", "Laptop: stops it waking in a bag to run tasks.");
    pick("search_battery", "Laptop: pause search indexing on battery.");
  }
  if (has("pc_games")) {
    pick("game_mode", "Game launchers are installed.");
    pick("game_dvr_off", "Game launchers are installed; background recording costs FPS.");
    pick("mouse_accel_off", "Game launchers are installed; raw mouse movement aims better.");
    pick("sticky_keys", "Gaming: stops Shift x5 popping up Sticky Keys mid-game.");
    pick("games_mmcss", "Gaming: gives games higher CPU/GPU priority.");
    // Written in lower case to match gpu_text. "gtx 16" finds "gtx 1660" but not "gtx 1060".
    static const char* const kHags[] = {"rtx", "gtx 16", "rx 5", "rx 6", "rx 7", "rx 9", "arc"};
    if (std::any_of(std::begin(kHags), std::end(kHags),
                    [&](const char* k) { return gpu_text.find(k) != std::string::npos; })) {
      pick("hags_on", "Your GPU supports hardware-accelerated GPU scheduling.");
    }
    if (pc_kind_known && !laptop && !vm_use) {
      pick("timer_global", "Gaming desktop: lets games set a precise timer.");
    }
  }
  if (has("cad_cam") || has("auto_diagnostics")) {
    pick("pw_usb_suspend", "CNC/scan-tool software found: USB devices must not power down mid-job.");
    pick("pw_sleep_never",
         "CNC/scan-tool software found: the PC shouldn't sleep during a long job or flash.");
    pick("wu_no_auto_reboot", "CNC/scan-tool software found: no surprise update restarts.");
  }
  if (has("third_party_antivirus")) {
    // Must come before the generic loop at the end, or a recommended pua_on would show the generic
    // reason instead of this note.
    pick("pua_on", "Note: only does something if Defender is your active antivirus.");
  }
  if (!has("cloud_sync")) {
    pick("no_onedrive_nav", "OneDrive isn't set up here, so hide it in File Explorer.");
  }
  const Json startup = get(facts, "startup_items");
  if (number(startup).value_or(0) > 10) {
    pick("startup_delay",
         value_text(startup) + " startup items; let them start without the extra delay.");
  }
  const Json free_gb = get(facts, "system_free_gb");
  // A missing or zero value stops at truthy, and a value that is no number becomes 999; neither
  // picks. 29 does, 30 does not.
  if (truthy(free_gb) && number(free_gb).value_or(999) < 30) {
    pick("reserved_storage", "Only " + value_text(free_gb) + " GB free on the system drive.");
    pick("compact_os", "Low disk space: compress Windows files.");
  }
  // Runs last so that the specific reasons above win; what it adds follows the engine's order.
  for (const Tweak* t : engine.tweaks) {
    if (t->rec && t->tier == "safe" && allowed.count(t->id)) {
      pick(t->id, "Safe, recommended for every PC.");
    }
  }
  // Cuts from the end, so generic picks go first: with 23 specific picks and a limit of 40, 17
  // generic ones remain.
  if (picks.size() > MAX_PICKS) picks.resize(MAX_PICKS);

  std::string summary = laptop ? "Laptop" : "Desktop";
  summary += " with ";
  summary += ram_true ? ram_text : "?";
  summary += " GB RAM";
  if (has("pc_games")) summary += ", gaming software";
  if (has("cad_cam") || has("auto_diagnostics")) summary += ", CNC/diagnostic software";
  summary += ". These picks come from Vantrel's built-in rules, not Zephyl Chat.";

  Advice adv;
  adv.source = "rules";
  adv.summary = summary;
  adv.picks = std::move(picks);
  return adv;
}

}  // namespace vantrel
