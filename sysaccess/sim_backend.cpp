#include "sysaccess/sim_backend.h"

#include <array>
#include <cerrno>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include <fmt/format.h>

#include "sysaccess/data_file.h"
#include "sysaccess/json_reader.h"
#include "sysaccess/text_util.h"

namespace vantrel {

namespace {

// The snapshot layout: one line, ", " and ": " separators, pure ASCII.
void write_string(const std::string& s, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  auto u_escape = [&](unsigned v) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(v >> shift) & 0xF];
  };
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    CodePoint c = decode_utf8(s, i);
    if (c.len == 0) {
      throw std::invalid_argument("Cannot save a registry text that is not UTF-8: " +
                                  Json(std::string(s.substr(0, i))).dump() + "...");
    }
    i += c.len;
    switch (c.cp) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\b':
        out += "\\b";
        continue;
      case '\f':
        out += "\\f";
        continue;
      default:
        break;
    }
    if (c.cp >= 0x20 && c.cp <= 0x7E) {
      out += static_cast<char>(c.cp);
    } else if (c.cp < 0x10000) {
      u_escape(c.cp);
    } else {
      char32_t v = c.cp - 0x10000;
      u_escape(0xD800 + (v >> 10));
      u_escape(0xDC00 + (v & 0x3FF));
    }
  }
  out += '"';
}

void write_json(const Json& j, std::string& out) {
  switch (j.type()) {
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = j.begin(); it != j.end(); ++it) {
        if (!first) out += ", ";
        first = false;
        write_string(it.key(), out);
        out += ": ";
        write_json(it.value(), out);
      }
      out += '}';
      return;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& item : j) {
        if (!first) out += ", ";
        first = false;
        write_json(item, out);
      }
      out += ']';
      return;
    }
    case Json::value_t::string:
      write_string(j.get_ref<const std::string&>(), out);
      return;
    case Json::value_t::number_unsigned:
      out += std::to_string(j.get<std::uint64_t>());
      return;
    case Json::value_t::number_integer:
      out += std::to_string(j.get<std::int64_t>());
      return;
    default:  // null, booleans and floats have only one spelling
      out += j.dump();
      return;
  }
}

std::uint32_t type_number(const Json& j) {
  if (j.is_number_unsigned() &&
      j.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()) {
    return static_cast<std::uint32_t>(j.get<std::uint64_t>());
  }
  if (j.is_number_integer() && j.get<std::int64_t>() >= 0 &&
      j.get<std::int64_t>() <= std::numeric_limits<std::uint32_t>::max()) {
    return static_cast<std::uint32_t>(j.get<std::int64_t>());
  }
  throw std::invalid_argument("Not a registry type number in a key snapshot: " + j.dump());
}

}  // namespace

SimBackend::SimBackend(const std::optional<SimSeed>& seed) {
  if (!seed) return;
  appx.insert(seed->appx.begin(), seed->appx.end());
  for (const auto& [name, state] : seed->features) feats[name] = state;
  for (const auto& [name, start] : seed->services) {
    reg_set(R"(HKLM\SYSTEM\CurrentControlSet\Services\)" + name, "Start", start, REG_DWORD_T);
  }
  for (const auto& t : seed->tasks) tasks[t] = true;
}

std::string SimBackend::_k(const std::string& path) {
  std::string k = fold_case(path);
  while (!k.empty() && k.back() == '\\') k.pop_back();
  return k;
}

SimKey* SimBackend::find(const std::string& lp) {
  for (auto& [k, entry] : keys) {
    if (k == lp) return &entry;
  }
  return nullptr;
}

bool SimBackend::in_tree(const std::string& np, const std::string& lp) {
  return np == lp ||
         (np.size() > lp.size() && np.compare(0, lp.size(), lp) == 0 && np[lp.size()] == '\\');
}

bool SimBackend::key_exists(const std::string& path) { return find(_k(path)) != nullptr; }

void SimBackend::key_create(const std::string& path) {
  std::size_t cut = path.find('\\');
  while (cut != std::string::npos) {
    std::size_t next = path.find('\\', cut + 1);
    std::string prefix = path.substr(0, next);
    std::string np = _k(prefix);
    // A prefix that folds to a hive alone ("HKLM\", "HKLM\\x") is never a key.
    if (np.find('\\') != std::string::npos && !find(np)) {
      keys.emplace_back(np, SimKey{prefix, {}});
    }
    cut = next;
  }
}

std::optional<RegValue> SimBackend::reg_get(const std::string& path, const std::string& name) {
  SimKey* key = find(_k(path));
  if (!key) return std::nullopt;
  std::string ln = fold_case(name);
  for (const auto& [n, v] : key->values) {
    if (n == ln) return RegValue{v.data, v.type};
  }
  return std::nullopt;
}

void SimBackend::reg_set(const std::string& path, const std::string& name, const RegData& value,
                         std::uint32_t rtype) {
  key_create(path);
  SimKey* key = find(_k(path));
  if (!key) throw std::invalid_argument("No registry key to hold a value in " + path);
  std::string ln = fold_case(name);
  for (auto& [n, v] : key->values) {
    if (n == ln) {
      v = SimKey::Value{name, value, rtype};
      return;
    }
  }
  key->values.emplace_back(ln, SimKey::Value{name, value, rtype});
}

void SimBackend::reg_del_value(const std::string& path, const std::string& name) {
  SimKey* key = find(_k(path));
  if (!key) return;
  std::string ln = fold_case(name);
  for (auto it = key->values.begin(); it != key->values.end(); ++it) {
    if (it->first == ln) {
      key->values.erase(it);
      return;
    }
  }
}

void SimBackend::key_delete_tree(const std::string& path) {
  std::string lp = _k(path);
  if (lp.find('\\') == std::string::npos) {
    throw BackendError("Refusing to delete a whole registry hive: " + path);
  }
  std::erase_if(keys, [&](const auto& entry) { return in_tree(entry.first, lp); });
}

bool SimBackend::key_is_empty(const std::string& path) {
  std::string lp = _k(path);
  SimKey* key = find(lp);
  if (!key || !key->values.empty()) return false;
  for (const auto& [np, entry] : keys) {
    if (np != lp && in_tree(np, lp)) return false;
  }
  return true;
}

bool SimBackend::tree_has_values(const std::string& path) {
  std::string lp = _k(path);
  for (const auto& [np, entry] : keys) {
    if (in_tree(np, lp) && !entry.values.empty()) return true;
  }
  return false;
}

std::vector<std::string> SimBackend::subkeys(const std::string& path) {
  std::string lp = _k(path);
  std::vector<std::string> out;
  for (const auto& [np, entry] : keys) {
    if (np == lp || !in_tree(np, lp)) continue;
    if (np.find('\\', lp.size() + 1) != std::string::npos) continue;
    auto cut = entry.path.rfind('\\');
    out.push_back(cut == std::string::npos ? entry.path : entry.path.substr(cut + 1));
  }
  return out;
}

void SimBackend::export_key(const std::string& path, const std::filesystem::path& file) {
  std::string lp = _k(path);
  Json doc = Json::object();
  for (const auto& [np, entry] : keys) {
    if (!in_tree(np, lp)) continue;
    Json values = Json::object();
    for (const auto& [ln, v] : entry.values) {
      values[ln] = Json::array({v.name, _jsonable(v.data, v.type), v.type});
    }
    doc[np] = Json{{"path", entry.path}, {"values", std::move(values)}};
  }
  std::string text;
  write_json(doc, text);

  // Into the data folder's backups: never through a link in its place.
  write_data_file(file, text, DataWrite::replace);
}

namespace {

// A key snapshot as the simulated PC writes it, converted whole: each
// member's name with its key entry, in file order. Throws as the file system
// or the JSON reader does, or std::invalid_argument for a document of
// another shape.
std::vector<std::pair<std::string, SimKey>> read_key_snapshot(const std::filesystem::path& file) {
  const Json doc = parse_json(read_data_file(file, JSON_MAX_BYTES + 1));
  if (!doc.is_object()) {
    throw std::invalid_argument("Not a registry key snapshot: " + file.string());
  }
  std::vector<std::pair<std::string, SimKey>> out;
  out.reserve(doc.size());
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    const Json& member = it.value();
    const auto path = member.is_object() ? member.find("path") : member.end();
    const auto values = member.is_object() ? member.find("values") : member.end();
    if (path == member.end() || !path->is_string() || values == member.end() ||
        !values->is_object()) {
      throw std::invalid_argument("Not a registry key entry in " + file.string() + ": " + it.key());
    }
    SimKey entry;
    entry.path = path->get<std::string>();
    for (auto v = values->begin(); v != values->end(); ++v) {
      const Json& triple = v.value();
      if (!triple.is_array() || triple.size() != 3 || !triple[0].is_string()) {
        throw std::invalid_argument("Not a registry value entry in " + file.string() + ": " +
                                    triple.dump());
      }
      entry.values.emplace_back(v.key(),
                                SimKey::Value{triple[0].get<std::string>(), _from_json(triple[1]),
                                              type_number(triple[2])});
    }
    out.emplace_back(it.key(), std::move(entry));
  }
  return out;
}

// The snapshot's entries once every key in it has passed `allowed`; throws
// ImportRefused otherwise.
std::vector<std::pair<std::string, SimKey>> read_import(const std::filesystem::path& file,
                                                        const KeyFilter& allowed) {
  std::vector<std::pair<std::string, SimKey>> entries;
  try {
    entries = read_key_snapshot(file);
  } catch (const std::exception&) {
    // The reader's words may repeat the file's bytes.
    throw ImportRefused("The key snapshot " + path_to_utf8(file) + " cannot be read as one");
  }
  for (const auto& [name, entry] : entries) {
    for (const std::string* key : {&name, &entry.path}) {
      if (!allowed(*key)) {
        throw ImportRefused(
            "The key snapshot " + path_to_utf8(file) + " holds a key that may not be imported",
            *key);
      }
    }
  }
  // The store finds a key by its name, which the export writes as the
  // normalised path: any other name would make a key that no call finds
  // under its path, or a second entry for one key. Checked after the filter,
  // so that a key from elsewhere is named as such.
  for (const auto& [name, entry] : entries) {
    if (name != SimBackend::_k(entry.path)) {
      throw ImportRefused("The key snapshot " + path_to_utf8(file) + " cannot be read as one");
    }
  }
  return entries;
}

}  // namespace

void SimBackend::check_import(const std::filesystem::path& file, const KeyFilter& allowed) {
  read_import(file, allowed);
}

void SimBackend::import_file(const std::filesystem::path& file, const KeyFilter& allowed) {
  std::vector<std::pair<std::string, SimKey>> entries = read_import(file, allowed);
  // Where each key sits in the store, so that a snapshot of many keys costs
  // one pass rather than one search of the store per key. The index holds
  // views of the store's names, which move when the store grows (a short
  // name lives inside its entry): it ends before any key is added. A
  // snapshot names each key once (member names are unique), so the new keys
  // need no place in it.
  std::vector<std::size_t> fresh;  // entries not in the store, in file order
  {
    std::unordered_map<std::string_view, std::size_t> at;
    at.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) at.emplace(keys[i].first, i);
    for (std::size_t e = 0; e < entries.size(); ++e) {
      if (auto it = at.find(entries[e].first); it != at.end()) {
        keys[it->second].second = std::move(entries[e].second);
      } else {
        fresh.push_back(e);
      }
    }
  }
  keys.reserve(keys.size() + fresh.size());
  for (std::size_t e : fresh) keys.push_back(std::move(entries[e]));
}

std::set<std::string> SimBackend::appx_names(bool) { return appx; }

std::map<std::string, std::string> SimBackend::features(bool) { return feats; }

void SimBackend::record(const std::string& line) {
  std::lock_guard lock(commands_mu_);
  commands.push_back(line);
}

std::vector<std::string> SimBackend::commands_copy() const {
  std::lock_guard lock(commands_mu_);
  return commands;
}

// ---------------------------------------------------------------------------
// The command and script interpreter: the simulated answers to the schtasks,
// powercfg and DISM texts and the store-app removal script that the action
// kinds send. Those texts and the forms here are one contract: a change to one
// side needs the other.

namespace {

bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

char ascii_lower_char(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The forms are matched by hand, each at the start of its text: a regular
// expression recurses once per character and overflows a thread's stack on a
// long command text that begins like one of them. Whatever follows a match
// is ignored.
class Cursor {
 public:
  explicit Cursor(std::string_view s) : s_(s) {}
  std::size_t at() const { return i_; }
  // The literal next, exactly.
  bool lit(std::string_view w) {
    if (s_.substr(i_, w.size()) != w) return false;
    i_ += w.size();
    return true;
  }
  // The literal next, ASCII letters in any case (`w` in lower case).
  bool ilit(std::string_view w) {
    if (s_.size() - i_ < w.size()) return false;
    for (std::size_t k = 0; k < w.size(); ++k) {
      if (ascii_lower_char(s_[i_ + k]) != w[k]) return false;
    }
    i_ += w.size();
    return true;
  }
  // One of the words next; its index, or -1.
  int one_of(std::initializer_list<std::string_view> words) {
    int n = 0;
    for (std::string_view w : words) {
      if (lit(w)) return n;
      ++n;
    }
    return -1;
  }
  // A run of one or more characters other than white space ("\S+").
  std::optional<std::string> word() {
    return run([](char c) { return !is_ascii_space(c); });
  }
  // A run of one or more decimal digits ("\d+").
  std::optional<std::string> digits() {
    return run([](char c) { return c >= '0' && c <= '9'; });
  }

 private:
  template <class Pred>
  std::optional<std::string> run(Pred keep) {
    std::size_t j = i_;
    while (j < s_.size() && keep(s_[j])) ++j;
    if (j == i_) return std::nullopt;
    std::string out(s_.substr(i_, j - i_));
    i_ = j;
    return out;
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

// `head` "(.+?)" `tail`: the text after `head` up to the first `tail` that
// follows at least one character, no line feed between. The captured text
// itself is cut from the command as written by the caller.
bool lazy_quoted(std::string_view low, std::string_view head, std::string_view tail) {
  Cursor c(low);
  if (!c.lit(head)) return false;
  std::size_t start = c.at();
  if (start >= low.size()) return false;
  std::size_t pos = low.find(tail, start + 1);
  std::size_t nl = low.find('\n', start);
  return pos != std::string_view::npos && (nl == std::string_view::npos || pos < nl);
}

// The task change form: its "enable" or "disable", or nullopt.
std::optional<std::string> task_change(std::string_view low) {
  Cursor c(low);
  if (!c.lit(R"(schtasks /change /tn ")")) return std::nullopt;
  std::size_t start = c.at();
  std::size_t nl = low.find('\n', start);
  if (start >= low.size()) return std::nullopt;
  for (std::size_t pos = low.find(R"(" /)", start + 1);
       pos != std::string_view::npos && (nl == std::string_view::npos || pos < nl);
       pos = low.find(R"(" /)", pos + 1)) {
    std::string_view rest = low.substr(pos + 3);
    if (rest.starts_with("enable")) return "enable";
    if (rest.starts_with("disable")) return "disable";
  }
  return std::nullopt;
}

constexpr const char* NO_SUCH_SCHEME = "Invalid Parameters -- try \"/?\" for help";

struct SettingKey {
  std::string scheme, sub, setting;
};

// "(\S+) (\S+) (\S+)" from the cursor on.
std::optional<SettingKey> three_words(Cursor& c) {
  auto a = c.word();
  if (!a || !c.lit(" ")) return std::nullopt;
  auto b = c.word();
  if (!b || !c.lit(" ")) return std::nullopt;
  auto d = c.word();
  if (!d) return std::nullopt;
  return SettingKey{*a, *b, *d};
}

// One word after `head`.
std::optional<std::string> word_after(std::string_view low, std::string_view head) {
  Cursor c(low);
  if (!c.lit(head)) return std::nullopt;
  return c.word();
}

// The text between the first and the second double quote.
std::string quoted(const std::string& text) {
  auto open = text.find('"');
  auto close = text.find('"', open + 1);
  return text.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
}

// A setting index of any size is stored; beyond 64 bits it stays at the top.
std::uint64_t parse_index(const std::string& digits) {
  std::uint64_t v = 0;
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  for (char c : digits) {
    auto d = static_cast<std::uint64_t>(c - '0');
    if (v > (kMax - d) / 10) return kMax;
    v = v * 10 + d;
  }
  return v;
}

// The package pattern of the first "Get-AppxPackage -Name '<pattern>'" that
// "Remove-AppxPackage" follows on the same line. Matched by hand: a regular
// expression here recurses once per character and overflows the stack on the
// long one-line scripts that the catalog may send.
std::optional<std::string> removal_pattern(const std::string& script) {
  static constexpr std::string_view kGet = "Get-AppxPackage -Name '";
  static constexpr std::string_view kRemove = "Remove-AppxPackage";
  for (auto at = script.find(kGet); at != std::string::npos; at = script.find(kGet, at + 1)) {
    std::size_t start = at + kGet.size();
    std::size_t close = script.find('\'', start);
    if (close == std::string::npos) break;  // no later start has a closing quote either
    if (close == start) continue;
    std::size_t line_end = script.find('\n', close);
    std::size_t remove = script.find(kRemove, close + 1);
    if (remove != std::string::npos &&
        (line_end == std::string::npos || remove + kRemove.size() <= line_end)) {
      return script.substr(start, close - start);
    }
  }
  return std::nullopt;
}

}  // namespace

CmdResult SimBackend::run(const Command& cmd, double /*timeout*/) {
  const std::string text = cmd.joined();
  record(text);
  const std::string low = fold_case(text);

  if (lazy_quoted(low, R"(schtasks /query /tn ")", R"(" /xml)")) {
    auto it = tasks.find(quoted(text));
    if (it == tasks.end()) return {1, "ERROR: The system cannot find the file specified."};
    return {0, std::string("<Task><Settings><Enabled>") + (it->second ? "true" : "false") +
                   "</Enabled></Settings></Task>"};
  }
  if (auto how = task_change(low)) {
    tasks[quoted(text)] = *how == "enable";
    return {0, "SUCCESS"};
  }
  if (low.starts_with("powercfg /getactivescheme")) {
    std::string out = "Power Scheme GUID: " + active_scheme;
    // A plan without a name (a built-in one switched to by its GUID, or one
    // deleted while active) shows its GUID alone.
    if (auto it = schemes.find(active_scheme); it != schemes.end()) {
      out += "  (" + it->second + ")";
    }
    return {0, out};
  }
  if (low == "powercfg /list" || low.starts_with("powercfg /list ")) {
    // As powercfg lays it out: a heading, then one line per plan, the active
    // one marked.
    std::string out = "\nExisting Power Schemes (* Active)\n-----------------------------------";
    for (const auto& [guid, name] : schemes) {
      out += "\nPower Scheme GUID: " + guid + "  (" + name + ")" +
             (guid == active_scheme ? " *" : "");
    }
    return {0, out};
  }
  {
    Cursor c(low);
    if (c.lit("powercfg /q ")) {
      if (auto k = three_words(c)) {
        if (deleted_schemes.count(k->scheme)) return {1, NO_SUCH_SCHEME};
        std::array<std::uint64_t, 2> v{1, 1};
        if (auto it = power.find({k->scheme, k->sub, k->setting}); it != power.end())
          v = it->second;
        return {0, fmt::format("Possible Setting Index: 000\n"
                               "  Current AC Power Setting Index: 0x{:08x}\n"
                               "  Current DC Power Setting Index: 0x{:08x}",
                               v[0], v[1])};
      }
    }
  }
  {
    Cursor c(low);
    int side = -1;
    std::optional<SettingKey> k;
    std::optional<std::string> index;
    if (c.lit("powercfg /set") && (side = c.one_of({"ac", "dc"})) >= 0 &&
        c.lit("valueindex ") && (k = three_words(c)) && c.lit(" ") && (index = c.digits())) {
      if (deleted_schemes.count(k->scheme)) return {1, NO_SUCH_SCHEME};
      auto [it, added] = power.try_emplace({k->scheme, k->sub, k->setting},
                                           std::array<std::uint64_t, 2>{1, 1});
      it->second[static_cast<std::size_t>(side)] = parse_index(*index);
      return {0, ""};
    }
  }
  {
    Cursor c(low);
    int how = -1;
    if (c.lit("dism /online /") && (how = c.one_of({"enable", "disable"})) >= 0 &&
        c.lit("-feature /featurename:") && c.word()) {
      // The name as written; "/FeatureName:" in another letter case is found
      // in the folded text, whose offsets are those of the original.
      auto at = text.find("/FeatureName:");
      if (at == std::string::npos) at = low.find("/featurename:");
      std::size_t start = at + std::string_view("/FeatureName:").size();
      std::size_t end = start;
      while (end < text.size() && !is_ascii_space(text[end])) ++end;
      feats[text.substr(start, end - start)] = how == 0 ? "Enabled" : "Disabled";
      return {0, ""};
    }
  }
  if (word_after(low, "powercfg /duplicatescheme ")) {
    std::string guid = random_uuid();
    schemes[guid] = "copy";
    return {0, "Power Scheme GUID: " + guid + "  (Ultimate Performance)"};
  }
  {
    // Matched against the text as written: the new name keeps its case.
    Cursor c(text);
    std::optional<std::string> guid;
    if (c.ilit("powercfg /changename ") && (guid = c.word()) && c.lit(R"( ")")) {
      std::size_t open = c.at();
      std::size_t line_end = text.find('\n', open);
      std::string_view line = std::string_view(text).substr(
          0, line_end == std::string::npos ? text.size() : line_end);
      std::size_t close = line.rfind('"');
      if (close != std::string_view::npos && close > open) {
        schemes[fold_case(*guid)] = text.substr(open, close - open);
        return {0, ""};
      }
    }
  }
  if (auto plan = word_after(low, "powercfg /setactive ")) {
    if (*plan != "scheme_current") active_scheme = *plan;
    return {0, ""};
  }
  if (auto plan = word_after(low, "powercfg /delete ")) {
    schemes.erase(*plan);
    // Its settings go with it, and nothing writes them again.
    std::erase_if(power, [&](const auto& entry) { return std::get<0>(entry.first) == *plan; });
    deleted_schemes.insert(*plan);
    return {0, ""};
  }
  return {0, ""};
}

CmdResult SimBackend::ps(const std::string& script, double /*timeout*/) {
  record("PS> " + script);
  if (auto pattern = removal_pattern(script)) {
    std::set<std::string> kept;
    for (const auto& n : appx) {
      if (!package_matches(*pattern, n)) kept.insert(n);
    }
    appx = std::move(kept);
  }
  return {0, ""};
}

}  // namespace vantrel
