#include "sysaccess/system_info.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "sysaccess/platform.h"
#include "sysaccess/text_util.h"

namespace vantrel {

const std::vector<std::string> FACT_KEYS = {"build",   "ubr",   "win11", "product", "edition",
                                            "display_version", "ram_kb", "admin", "home"};

std::optional<FactValue> MachineFacts::lookup(std::string_view key) const {
  if (key == "build") return build;
  if (key == "ubr") return ubr;
  if (key == "win11") return win11;
  if (key == "product") return product;
  if (key == "edition") return edition;
  if (key == "display_version") return display_version;
  if (key == "ram_kb") return ram_kb;
  if (key == "admin") return admin;
  if (key == "home") return home;
  return std::nullopt;
}

std::optional<std::string> MachineFacts::text(std::string_view key) const {
  auto v = lookup(key);
  if (!v) return std::nullopt;
  if (auto* i = std::get_if<std::int64_t>(&*v)) return std::to_string(*i);
  if (auto* f = std::get_if<bool>(&*v)) return std::string(*f ? "True" : "False");
  return std::get<std::string>(*v);
}

Json MachineFacts::to_json() const {
  Json j = Json::object();
  j["build"] = build;
  j["ubr"] = ubr;
  j["win11"] = win11;
  j["product"] = product;
  j["edition"] = edition;
  j["display_version"] = display_version;
  j["ram_kb"] = ram_kb;
  j["admin"] = admin;
  j["home"] = home;
  return j;
}

namespace {

void derive(MachineFacts& f) {
  f.win11 = f.build >= 22000;
  f.product = f.win11 ? "Windows 11" : "Windows 10";
  std::string lower = f.edition;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  f.home = lower.find("core") != std::string::npos;
}

// The registry may hold any type under these names; take the data as it is.
std::string as_text(const RegData& d) {
  if (auto* s = std::get_if<std::string>(&d)) return *s;
  if (auto* n = std::get_if<std::uint64_t>(&d)) return std::to_string(*n);
  return "";
}

std::int64_t as_int(const RegData& d) {
  if (auto* n = std::get_if<std::uint64_t>(&d)) return static_cast<std::int64_t>(*n);
  if (auto* s = std::get_if<std::string>(&d)) {
    try {
      return std::stoll(*s);
    } catch (const std::exception&) {
      return 0;
    }
  }
  return 0;
}

}  // namespace

MachineFacts simulated_facts() {
  MachineFacts f;
  f.build = 26100;
  f.edition = "Professional";
  f.display_version = "24H2";
  f.ram_kb = 33554432;
  f.admin = true;
  derive(f);
  return f;
}

MachineFacts real_facts(Backend& b, std::uint32_t build, std::uint64_t total_phys, bool admin) {
  static const std::string kCurrent = R"(HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion)";
  MachineFacts f;
  f.build = build;
  if (auto v = b.reg_get(kCurrent, "EditionID")) f.edition = as_text(v->data);
  if (auto v = b.reg_get(kCurrent, "DisplayVersion")) f.display_version = as_text(v->data);
  if (auto v = b.reg_get(kCurrent, "UBR")) f.ubr = as_int(v->data);
  if (f.display_version.empty()) {
    auto v = b.reg_get(kCurrent, "ReleaseId");
    f.display_version = v ? as_text(v->data) : "";
  }
  f.ram_kb = static_cast<std::int64_t>(total_phys / 1024);
  f.admin = admin;
  derive(f);
  return f;
}

MachineFacts system_info(Backend& b) {
  if (!IS_WIN || b.sim()) return simulated_facts();
  return real_facts(b, platform::os_build_number(), platform::total_physical_memory(),
                    is_admin());
}

std::filesystem::path data_dir(bool simulated) {
  // The simulated PC's sessions and exports describe no state of this
  // machine: kept in the user's own temporary folder, a real undo (run as
  // administrator) never finds them, and a simulated run needs neither
  // elevation nor the protection of the real folder.
  const std::filesystem::path base =
      simulated ? std::filesystem::temp_directory_path() : platform::data_base_folder();
  std::filesystem::path dir = base / "Brindlecor" / "VantrelPC";
  // On Windows this also makes and checks the sub-folders, which an
  // unelevated process must not create; elsewhere it does nothing.
  if (!simulated) platform::secure_data_folder(dir);
  // Elsewhere the temporary folder is everyone's: the folders are made, or
  // taken only when they are, the user's own (nothing on Windows).
  platform::secure_own_data_folder(dir);
  for (const char* sub : {"undo", "backups", "logs"}) std::filesystem::create_directories(dir / sub);
  return dir;
}

bool same_folder_resolved(const std::filesystem::path& a, const std::filesystem::path& b) {
  namespace fs = std::filesystem;
  // Where both exist the file system can tell, through every link, junction,
  // short name and letter case; its "no" is not taken as the last word,
  // since the C runtime's file identity under Windows can differ for two
  // spellings of one folder (a trailing "/", for one).
  std::error_code ea, eb, ec;
  if (fs::exists(a, ea) && fs::exists(b, eb) && fs::equivalent(a, b, ec) && !ec) return true;
  // Else by their resolved names; Windows does not tell letter case apart.
  const fs::path ca = fs::weakly_canonical(fs::absolute(a)).lexically_normal();
  const fs::path cb = fs::weakly_canonical(fs::absolute(b)).lexically_normal();
  std::string sa = path_to_utf8(ca), sb = path_to_utf8(cb);
  while (sa.size() > 1 && (sa.back() == '/' || sa.back() == '\\')) sa.pop_back();
  while (sb.size() > 1 && (sb.back() == '/' || sb.back() == '\\')) sb.pop_back();
  return IS_WIN ? ascii_lower(sa) == ascii_lower(sb) : sa == sb;
}

std::optional<std::string> simulated_folder_refusal(const std::filesystem::path& simulated_base,
                                                    const std::filesystem::path& real_base) {
  const auto sim = simulated_base / "Brindlecor" / "VantrelPC";
  const auto real = real_base / "Brindlecor" / "VantrelPC";
  // The deepest level at which both exist decides: a link or junction made
  // further down could join two different bases.
  bool same = false;
  std::error_code es, er;
  if (std::filesystem::exists(sim, es) && std::filesystem::exists(real, er)) {
    same = same_folder_resolved(sim, real);
  } else if (std::filesystem::exists(sim.parent_path(), es) &&
             std::filesystem::exists(real.parent_path(), er)) {
    same = same_folder_resolved(sim.parent_path(), real.parent_path());
  } else {
    same = same_folder_resolved(simulated_base, real_base);
  }
  if (!same) return std::nullopt;
  return "The simulated PC's data folder " + printable(path_to_utf8(sim)) +
         " would be the real PC's data folder, so a simulated run could change the real PC's "
         "undo sessions. Nothing was done. Set TMP and TEMP to a folder of your own to use the "
         "simulated PC.";
}

std::optional<std::string> simulated_run_refusal() {
  // Off Windows there is no real PC, and the one data folder is the
  // simulated PC's; without ProgramData there is no real folder to meet.
  if (!IS_WIN) return std::nullopt;
  std::filesystem::path real;
  try {
    real = platform::data_base_folder();
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return simulated_folder_refusal(std::filesystem::temp_directory_path(), real);
}

bool is_admin() { return platform::is_admin(); }

bool relaunch_as_admin() { return platform::relaunch_as_admin(); }

std::string quote_windows_args(const std::vector<std::string>& args) {
  std::string out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) out += ' ';
    const std::string& a = args[i];
    bool quote = a.empty() || a.find_first_of(" \t") != std::string::npos;
    if (quote) out += '"';
    std::size_t slashes = 0;
    for (char c : a) {
      if (c == '\\') {
        ++slashes;
        continue;
      }
      if (c == '"') {
        out.append(slashes * 2 + 1, '\\');
      } else {
        out.append(slashes, '\\');
      }
      slashes = 0;
      out += c;
    }
    out.append(quote ? slashes * 2 : slashes, '\\');
    if (quote) out += '"';
  }
  return out;
}

}  // namespace vantrel
