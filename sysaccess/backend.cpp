/*
 * Converts registry type names, paths and values between the forms that callers, backends and JSON
 * files use. _jsonable and _from_json are a pair: bytes leave as hex digits and return through
 * bytes_from_hex. first_missing cuts a path with key_components and is the only function here that
 * asks a backend anything. Input that fits no known form throws std::invalid_argument.
 */
#include "sysaccess/backend.h"

#include <cctype>

namespace vantrel {

const std::vector<std::pair<std::string, std::uint32_t>> REG_TYPES = {
    {"DWORD", REG_DWORD_T}, {"QWORD", REG_QWORD_T},   {"SZ", REG_SZ_T},
    {"EXPAND_SZ", REG_EXPAND_SZ_T}, {"BINARY", REG_BINARY_T}, {"MULTI_SZ", REG_MULTI_SZ_T},
};

// Has to stay below REG_TYPES, since globals of one file are initialised in the order of their
// definitions.
const std::map<std::uint32_t, std::string> REG_TYPE_NAMES = [] {
  std::map<std::uint32_t, std::string> m;
  for (const auto& [name, number] : REG_TYPES) m.emplace(number, name);
  return m;
}();

std::uint32_t reg_type(std::string_view name) {
  for (const auto& [n, number] : REG_TYPES) {
    if (n == name) return number;
  }
  throw std::invalid_argument("Unknown registry type " + std::string(name));
}

SplitPath split_path(std::string_view path) {
  SplitPath out;
  auto cut = path.find('\\');
  // Without a backslash cut is npos and substr takes the whole text, so "HKLM" gives that hive and
  // an empty sub.
  out.hive = std::string(path.substr(0, cut));
  if (cut != std::string_view::npos) out.sub = std::string(path.substr(cut + 1));
  // Only the hive is upper-cased: "hklm\Software\X" gives "HKLM" and "Software\X". The cast to
  // unsigned char is needed because toupper is undefined for negative values.
  for (char& c : out.hive) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (out.hive != "HKLM" && out.hive != "HKCU" && out.hive != "HKU" && out.hive != "HKCR") {
    throw std::invalid_argument("Unknown hive in " + std::string(path));
  }
  return out;
}

Json _jsonable(const RegData& value, std::uint32_t /*rtype*/) {
  struct Visit {
    Json operator()(std::monostate) const { return nullptr; }
    Json operator()(std::uint64_t v) const { return v; }
    Json operator()(const std::string& v) const { return v; }
    Json operator()(const std::vector<std::string>& v) const { return v; }
    Json operator()(const Bytes& v) const {
      static constexpr char kDigits[] = "0123456789abcdef";
      std::string hex;
      hex.reserve(v.size() * 2);
      for (auto byte : v) {
        // High half first, and always two digits: 0x1f gives "1f" and 0x05 gives "05".
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xf];
      }
      return Json{{"hex", hex}};
    }
  };
  return std::visit(Visit{}, value);
}

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Blanks are skipped only before a pair: "0a 1F" gives 10 and 31, while "0 a" is refused because
// its first pair is "0" and a blank.
Bytes bytes_from_hex(const std::string& text) {
  Bytes out;
  std::size_t i = 0;
  while (true) {
    while (i < text.size() && ascii_space(text[i])) ++i;
    if (i == text.size()) break;
    // Keeps text[i + 1] in range: for "abc" the second round starts at 2 and finds no partner.
    if (i + 1 >= text.size()) throw std::invalid_argument("Odd number of hex digits: " + text);
    int hi = hex_digit(text[i]);
    int lo = hex_digit(text[i + 1]);
    if (hi < 0 || lo < 0) throw std::invalid_argument("Not hex digits: " + text);
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

}  // namespace

RegData _from_json(const Json& value) {
  if (value.is_null()) return std::monostate{};
  // Comes before the signed test, which is also true for unsigned numbers; values above the signed
  // 64-bit maximum would not survive that branch.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) {
    auto v = value.get<std::int64_t>();
    if (v < 0) throw std::invalid_argument("Not a registry value: " + value.dump());
    return static_cast<std::uint64_t>(v);
  }
  if (value.is_string()) return value.get<std::string>();
  if (value.is_array()) {
    std::vector<std::string> list;
    for (const auto& item : value) {
      if (!item.is_string()) throw std::invalid_argument("Not a registry value: " + value.dump());
      list.push_back(item.get<std::string>());
    }
    return list;
  }
  if (value.is_object() && value.contains("hex") && value["hex"].is_string()) {
    return bytes_from_hex(value["hex"].get<std::string>());
  }
  throw std::invalid_argument("Not a registry value: " + value.dump());
}

std::string Command::joined() const {
  if (is_text_) return text_;
  std::string out;
  for (const auto& word : argv_) {
    // Comparing addresses recognises the first word even when it is empty, so the words "" and "a"
    // give " a" and keep their separator.
    if (!out.empty() || &word != &argv_.front()) out += ' ';
    out += word;
  }
  return out;
}

std::vector<std::string> key_components(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    auto cut = path.find('\\', start);
    // For "HKCU\A" the parts start at 0 and 5. A trailing backslash adds an empty last part.
    parts.push_back(path.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
    if (cut == std::string::npos) break;
    start = cut + 1;
  }
  return parts;
}

std::optional<std::string> first_missing(Backend& b, const std::string& path) {
  const std::vector<std::string> parts = key_components(path);
  std::string prefix = parts.empty() ? "" : parts[0];
  // Starts at 1, so the backend is never asked about the hive alone.
  for (std::size_t n = 1; n < parts.size(); ++n) {
    prefix += '\\';
    prefix += parts[n];
    if (!b.key_exists(prefix)) return prefix;
  }
  return std::nullopt;
}

}  // namespace vantrel
