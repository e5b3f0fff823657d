/*
 * Builds the facts map for a PC and turns such a map into lines of text. _scan starts with the
 * Windows version and build, merges in either fixed simulated facts or the JSON printed by the
 * PowerShell script, and ends with two flags from the backend's feature list. On the script's
 * branch, program names are reduced to counts per group by whole-word matching, so the names stay
 * out of the map. Order matters throughout: the map keeps insertion order, and a later value takes
 * the place of an earlier one of the same name. describe_facts reads the result and copes with
 * absent keys, so a failed scan can still be described.
 */
#include "advisor/scan.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <unordered_map>
#include <utility>

#include "advisor/loose_json.h"
#include "advisor/word_chars.h"
#include "sysaccess/text_util.h"

namespace vantrel {

// With SilentlyContinue a failing query leaves its value empty, false or null and the script goes
// on to the next key. The ordered table keeps the keys in the order written here, and @(...) keeps
// a single item a list. FreePhysicalMemory is in kilobytes, so dividing by 1MB gives gigabytes:
// 8388608 / 1048576 = 8. The conversion to JSON must stay the last statement, and nothing else
// should print braces, because _scan cuts the output from the first brace to the last.
const char* const PS_SCAN = R"ps($ErrorActionPreference = 'SilentlyContinue'
$o = [ordered]@{}
$cs = Get-CimInstance Win32_ComputerSystem
$os = Get-CimInstance Win32_OperatingSystem
$cpu = Get-CimInstance Win32_Processor | Select-Object -First 1
$o['maker'] = "$($cs.Manufacturer)".Trim()
$o['model'] = "$($cs.Model)".Trim()
$o['pc_type'] = if ($cs.PCSystemType -eq 2) { 'laptop' } else { 'desktop' }
$o['battery'] = [bool](Get-CimInstance Win32_Battery)
$o['domain_joined'] = [bool]$cs.PartOfDomain
$o['ram_gb'] = [math]::Round($cs.TotalPhysicalMemory / 1GB)
$o['ram_free_gb'] = [math]::Round($os.FreePhysicalMemory / 1MB, 1)
$o['cpu'] = "$($cpu.Name)".Trim()
$o['cores'] = $cpu.NumberOfCores
$o['threads'] = $cpu.NumberOfLogicalProcessors
$o['gpus'] = @(Get-CimInstance Win32_VideoController | ForEach-Object { "$($_.Name)".Trim() })
$o['displays_hz'] = @(Get-CimInstance Win32_VideoController | ForEach-Object { $_.CurrentRefreshRate } | Where-Object { $_ })
$o['disks'] = @(Get-PhysicalDisk | ForEach-Object { [ordered]@{ media = "$($_.MediaType)"; bus = "$($_.BusType)"; size_gb = [math]::Round($_.Size / 1GB) } })
$c = Get-PSDrive -Name ($env:SystemDrive.TrimEnd(':'))
$o['system_free_gb'] = [math]::Round($c.Free / 1GB)
$o['system_size_gb'] = [math]::Round(($c.Free + $c.Used) / 1GB)
$o['printers'] = @(Get-CimInstance Win32_Printer | Where-Object { $_.Name -notmatch 'PDF|XPS|OneNote|Fax' }).Count
$o['bluetooth'] = [bool](Get-PnpDevice -Class Bluetooth -Status OK)
$o['wifi'] = [bool](Get-NetAdapter | Where-Object { $_.PhysicalMediaType -match '802.11' -or $_.Name -match 'Wi-?Fi' })
$o['camera'] = [bool](Get-PnpDevice -Class Camera,Image -Status OK)
$o['touch'] = [bool](Get-PnpDevice -Class HIDClass -Status OK | Where-Object { $_.FriendlyName -match 'touch screen' })
$o['antivirus'] = @(Get-CimInstance -Namespace root/SecurityCenter2 -ClassName AntiVirusProduct | ForEach-Object { $_.displayName })
$o['power_plan'] = (powercfg /getactivescheme) -replace '.*\((.*)\).*', '$1'
$o['startup_items'] = @(Get-CimInstance Win32_StartupCommand).Count
$o['uptime_days'] = [math]::Round(((Get-Date) - $os.LastBootUpTime).TotalDays, 1)
$o['secure_boot'] = try { [bool](Confirm-SecureBootUEFI) } catch { $null }
$o['vbs_running'] = [bool]((Get-CimInstance -Namespace root\Microsoft\Windows\DeviceGuard -ClassName Win32_DeviceGuard).VirtualizationBasedSecurityStatus -eq 2)
$o | ConvertTo-Json -Depth 4 -Compress)ps";

// Words are compared with lower-cased names, so they must be lower case. They should also begin
// and end with a letter or digit, because has_word wants a change between word and non-word
// character at both ends. The vector's order becomes the order of the counts in the result. The
// tests pin the totals at 12 groups and 91 words, so a new entry has to be counted there too.
const std::vector<std::pair<std::string, std::vector<std::string>>> SOFTWARE_GROUPS = {
    {"pc_games",
     {"steam", "epic games", "battle.net", "ea app", "origin", "ubisoft connect", "gog galaxy",
      "riot", "xbox", "rockstar games launcher"}},
    {"office", {"microsoft 365", "microsoft office", "libreoffice", "onlyoffice"}},
    {"meetings", {"zoom", "teams", "webex", "discord", "skype"}},
    {"vpn",
     {"vpn", "wireguard", "openvpn", "forticlient", "globalprotect", "anyconnect", "tailscale",
      "zerotier"}},
    {"virtual_machines", {"vmware", "virtualbox", "docker desktop", "hyper-v", "multipass"}},
    {"development",
     {"visual studio", "python", "git", "node.js", "jetbrains", "android studio"}},
    {"cad_cam",
     {"autocad", "solidworks", "fusion", "inventor", "sheetcam", "plasmacam", "flexisign",
      "vcarve", "aspire", "mach3", "mach4", "centroid", "lightburn", "bambu studio", "cura",
      "prusaslicer"}},
    {"auto_diagnostics",
     {"hp tuners", "vcm", "forscan", "efilive", "j2534", "techstream", "gds2", "snap-on", "autel",
      "launch"}},
    {"media_creation",
     {"adobe", "davinci resolve", "obs studio", "premiere", "photoshop", "blender", "audacity"}},
    {"remote_support", {"anydesk", "teamviewer", "rustdesk", "splashtop", "ostrivel"}},
    {"cloud_sync", {"onedrive", "dropbox", "google drive", "icloud"}},
    {"third_party_antivirus",
     {"norton", "mcafee", "bitdefender", "kaspersky", "avast", "avg", "eset", "malwarebytes",
      "webroot", "sophos", "quenmark"}},
};

namespace {

// The code point that ends just before byte `i` (0 at the start) and the one
// that begins at `i` (0 at the end); broken bytes read as U+FFFD.
char32_t cp_at(const std::string& s, std::size_t i) {
  if (i >= s.size()) return 0;
  auto c = static_cast<std::uint8_t>(s[i]);
  if (c < 0x80) return c;
  // The lead byte's high bits give the sequence length; 0 marks a byte that cannot start a
  // character, such as a stray continuation byte.
  std::size_t len = (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size()) return 0xFFFD;
  // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four. For C3 A9 that leaves 3, and the loop makes (3 << 6) | 0x29 = 0xE9.
  char32_t v = c & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    auto b = static_cast<std::uint8_t>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    v = (v << 6) | (b & 0x3F);
  }
  return v;
}
char32_t cp_before(const std::string& s, std::size_t i) {
  if (i == 0) return 0;
  std::size_t start = i - 1;
  // Steps back over continuation bytes to the lead byte. The distance limit ends the walk at four
  // bytes, the longest UTF-8 sequence, so a long run of broken bytes costs no more.
  while (start > 0 && i - start < 4 && (static_cast<std::uint8_t>(s[start]) & 0xC0) == 0x80) {
    --start;
  }
  return cp_at(s, start);
}

// A word character as a regular expression's \b sees it: a letter or digit of
// any script (general category L or N), or the underscore. Marks, punctuation
// and symbols, the letter-like ones among them, are not.
bool is_word(char32_t c) {
  if (c == '_') return true;
  const auto* end = std::end(WORD_CHAR_RANGES);
  // upper_bound finds the first range that starts after c, so the range before it is the one
  // candidate that can hold c. This relies on the ranges being sorted and not overlapping, with
  // both ends inclusive.
  const auto* it = std::upper_bound(std::begin(WORD_CHAR_RANGES), end, c,
                                    [](char32_t v, const auto& r) { return v < r[0]; });
  return it != std::begin(WORD_CHAR_RANGES) && c <= (*(it - 1))[1];
}

// The ends of the string read as 0, which is not a word character, so a name that starts or ends
// with a letter has a boundary there.
bool boundary(const std::string& s, std::size_t i) {
  return is_word(cp_before(s, i)) != is_word(cp_at(s, i));
}

bool has_word(const std::string& name, const std::string& word) {
  // A rejected hit does not end the search: in "steamworks steam" the hit at 0 fails because "w"
  // follows, and the one at 11 matches. Moving on by one byte also finds overlapping hits.
  for (auto pos = name.find(word); pos != std::string::npos; pos = name.find(word, pos + 1)) {
    if (boundary(name, pos) && boundary(name, pos + word.size())) return true;
  }
  return false;
}

// Builds a new map on each call, so a caller may change its copy. The keys follow the script's
// order, without ram_free_gb, and the software counts are included because _scan counts no
// programs on this branch.
Json simulated_scan_facts() {
  Json f = Json::object();
  f["maker"] = "Demo";
  f["model"] = "Simulated desktop";
  f["pc_type"] = "desktop";
  f["battery"] = false;
  f["domain_joined"] = false;
  f["ram_gb"] = 32;
  f["cpu"] = "AMD Ryzen 7 5800X 8-Core Processor";
  f["cores"] = 8;
  f["threads"] = 16;
  f["gpus"] = Json::array({"NVIDIA GeForce RTX 3070"});
  f["displays_hz"] = Json::array({144});
  Json disk = Json::object();
  disk["media"] = "SSD";
  disk["bus"] = "NVMe";
  disk["size_gb"] = 1000;
  // Json::array keeps the single disk inside a list, the shape the script gives for its disks.
  f["disks"] = Json::array({disk});
  f["system_free_gb"] = 410;
  f["system_size_gb"] = 930;
  f["printers"] = 0;
  f["bluetooth"] = false;
  f["wifi"] = false;
  f["camera"] = false;
  f["touch"] = false;
  f["antivirus"] = Json::array({"Windows Defender"});
  f["power_plan"] = "Balanced";
  f["startup_items"] = 14;
  f["uptime_days"] = 3.2;
  f["secure_boot"] = true;
  f["vbs_running"] = true;
  Json sw = Json::object();
  sw["pc_games"] = 2;
  sw["meetings"] = 1;
  sw["development"] = 3;
  f["software"] = sw;
  return f;
}

bool enabled(const std::map<std::string, std::string>& feats, const std::string& name) {
  auto it = feats.find(name);
  // rfind with position 0 is a starts-with test. "Enabled" and "ENABLED" pass in any letter case,
  // "EnablePending" does not, and a feature that is not listed counts as off.
  return it != feats.end() && ascii_lower(it->second).rfind("enabled", 0) == 0;
}

// Merges the members of the object `from` into the object `into` in their
// order, each replacing a key of the same name in its place. The facts keep
// their keys in insertion order, whose own lookup walks the whole list: with
// an index of the keys, a script output of very many members costs each
// member the same.
void merge_members(Json& into, Json from) {
  // Both values must be objects, or get_ref throws; _scan checks the parsed JSON before it calls.
  // The cast reaches the underlying vector, so appending bypasses the map's own key search.
  auto& members = static_cast<Json::object_t::Container&>(into.get_ref<Json::object_t&>());
  // Holds positions and not pointers, because emplace_back may move the members to new storage.
  std::unordered_map<std::string, std::size_t> at;
  at.reserve(members.size() + from.size());
  for (std::size_t i = 0; i < members.size(); ++i) at.emplace(members[i].first, i);
  for (auto& [k, v] : static_cast<Json::object_t::Container&>(from.get_ref<Json::object_t&>())) {
    // members.size() is the position the member will get if it is appended. For a known key
    // emplace changes nothing and returns the existing position, whose value is then replaced.
    auto [it, fresh] = at.emplace(k, members.size());
    if (fresh) {
      members.emplace_back(k, std::move(v));
    } else {
      members[it->second].second = std::move(v);
    }
  }
}

}  // namespace

Json software_groups(const std::set<std::string>& names) {
  Json out = Json::object();
  for (const auto& [group, words] : SOFTWARE_GROUPS) {
    std::int64_t count = 0;
    for (const auto& name : names) {
      for (const auto& w : words) {
        if (has_word(name, w)) {
          ++count;
          // One matching word is enough, so a program adds at most one to a group. It can still
          // count in several groups: "git for windows (vpn edition)" counts in both vpn and
          // development.
          break;
        }
      }
    }
    if (count > 0) out[group] = count;
  }
  return out;
}

Json _scan(const MachineFacts& info, Backend& b, bool on_windows,
           const std::function<std::set<std::string>()>& installed) {
  Json f = Json::object();
  // These two keys go in first and therefore lead the map, even when the script's output replaces
  // their values.
  f["windows"] = info.product + " " + info.edition + " " + info.display_version;
  f["build"] = info.build;
  if (b.sim() || !on_windows) {
    merge_members(f, simulated_scan_facts());
  } else {
    // Takes the output and ignores the exit code: a script that prints a full object and then
    // returns 5 still supplies its facts.
    std::string out = b.ps(PS_SCAN, 120).out;
    auto open = out.find('{');
    auto close = out.rfind('}');
    // Cutting at the outer braces drops warnings before the object and text after it. A brace in
    // that extra text widens the cut, so "WARNING: {odd}" before the object makes parsing fail.
    // For "} before {" the last closing brace precedes the first opening one, and the raw text
    // becomes the error instead.
    if (open != std::string::npos && close != std::string::npos && close > open) {
      auto parsed = try_parse_json(out.substr(open, close - open + 1));
      if (parsed && parsed->is_object()) {
        merge_members(f, std::move(*parsed));
      } else {
        f["scan_error"] = "could not read scan output";
      }
    } else {
      // The output may come from a tool that was cut off mid-character.
      std::string text = out.empty() ? "no output" : strip_unicode_space(valid_utf8(out));
      // The limit counts characters, not bytes: 300 two-byte letters are cut to 200, which is 400
      // bytes.
      f["scan_error"] = utf8_prefix(text, 200);
    }
    // Runs after the merge, so the scan's own count replaces a "software" member printed by the
    // script, and runs after a failed script too. The test of `installed` matters because calling
    // an empty std::function throws.
    f["software"] = software_groups(installed ? installed() : std::set<std::string>{});
  }
  // Both branches read the features, and setting the flags last lets them override script members
  // of the same names.
  auto feats = b.features();
  f["wsl_or_vm_platform"] = enabled(feats, "Microsoft-Windows-Subsystem-Linux") ||
                            enabled(feats, "VirtualMachinePlatform");
  f["hyperv_enabled"] = enabled(feats, "Microsoft-Hyper-V-All");
  return f;
}

Json scan_pc(Engine& engine) {
  // The registry reader is passed as a function, so it runs only if _scan reaches the branch that
  // counts programs.
  return _scan(engine.info, *engine.b, IS_WIN, [] { return _installed_names(); });
}

namespace {

// A present key is written with its own value; `missing` stands for an
// absent one.
std::string val(const Json& f, const char* key, const char* missing) {
  auto it = f.find(key);
  // The fallback covers absence alone: a key that holds null is written as "None", as in "None
  // cores".
  return it == f.end() ? std::string(missing) : value_text(*it);
}

std::string yes_no(const Json& f, const char* key, const char* yes, const char* no) {
  auto it = f.find(key);
  // An absent key reads the same as a false one, so "no" can also mean that the scan did not learn
  // the answer.
  return it != f.end() && truthy(*it) ? yes : no;
}

// The items of a true list joined by ", ", else `missing`.
std::string items(const Json& f, const char* key, const char* missing) {
  auto it = f.find(key);
  // An empty list is not truthy, so it gives `missing` as an absent key does.
  if (it == f.end() || !truthy(*it)) return missing;
  if (!it->is_array()) return value_text(*it);
  std::string out;
  for (const auto& v : *it) {
    // The separator depends on the text so far, so empty items at the front leave no comma: ""
    // followed by "A" gives "A".
    if (!out.empty()) out += ", ";
    out += value_text(v);
  }
  return out;
}

std::string disk_text(const Json& d) {
  if (!d.is_object()) return value_text(d);
  // An absent bus becomes an empty string between two blanks, so a disk without one reads "SSD
  // 512 GB".
  return val(d, "media", "?") + " " + val(d, "bus", "") + " " + val(d, "size_gb", "?") + " GB";
}

}  // namespace

std::vector<std::string> describe_facts(const Json& f) {
  std::vector<std::string> lines;
  lines.push_back(val(f, "maker", "") + " " + val(f, "model", "") + " (" + val(f, "pc_type", "?") +
                  ") \xE2\x80\x93 " + val(f, "windows", ""));
  lines.push_back("CPU: " + val(f, "cpu", "?") + " (" + val(f, "cores", "?") + " cores / " +
                  val(f, "threads", "?") + " threads)");
  lines.push_back("RAM: " + val(f, "ram_gb", "?") + " GB    GPU: " + items(f, "gpus", "?"));
  // This line is pushed even with no disks to list, which keeps the fixed lines at the same
  // positions.
  std::string disks = "Disks: ";
  auto d = f.find("disks");
  if (d != f.end() && truthy(*d)) {
    if (d->is_array()) {
      // A flag, not the text, decides about the comma, because the string already holds its label.
      bool first = true;
      for (const auto& e : *d) {
        if (!first) disks += ", ";
        first = false;
        disks += disk_text(e);
      }
    } else {
      disks += value_text(*d);
    }
  }
  lines.push_back(disks);
  lines.push_back("System drive: " + val(f, "system_free_gb", "?") + " GB free of " +
                  val(f, "system_size_gb", "?") + " GB");
  lines.push_back("Printers: " + val(f, "printers", "?") + "   Bluetooth: " +
                  yes_no(f, "bluetooth", "yes", "no") + "   Wi-Fi: " +
                  yes_no(f, "wifi", "yes", "no") + "   Camera: " +
                  yes_no(f, "camera", "yes", "no"));
  lines.push_back("Antivirus: " + items(f, "antivirus", "?") + "   Power plan: " +
                  val(f, "power_plan", "?"));
  lines.push_back("Startup items: " + val(f, "startup_items", "?") + "   Hyper-V: " +
                  yes_no(f, "hyperv_enabled", "on", "off") + "   WSL/VM platform: " +
                  yes_no(f, "wsl_or_vm_platform", "on", "off"));
  auto sw = f.find("software");
  // An empty object is not truthy, so a PC without any matched software gets no such line.
  if (sw != f.end() && truthy(*sw)) {
    std::string line = "Software found: ";
    if (sw->is_object()) {
      bool first = true;
      for (const auto& [k, v] : sw->items()) {
        if (!first) line += ", ";
        first = false;
        // Works on a copy because the key belongs to the const map. The group id is shown with
        // blanks for underscores and without its count: pc_games becomes "pc games".
        std::string name = k;
        for (char& c : name) {
          if (c == '_') c = ' ';
        }
        line += name;
      }
    } else {
      line += value_text(*sw);
    }
    lines.push_back(line);
  }
  auto err = f.find("scan_error");
  if (err != f.end() && truthy(*err)) lines.push_back("Scan problem: " + value_text(*err));
  // Names come from the PC (WMI, the registry, a tool's output): each line
  // must stay one printable line wherever it is shown.
  for (auto& line : lines) line = printable(line);
  return lines;
}

}  // namespace vantrel
