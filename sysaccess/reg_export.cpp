#include "sysaccess/reg_export.h"

#include <fmt/format.h>

#include <stdexcept>
#include <utility>

#include "sysaccess/text_util.h"

namespace vantrel {
namespace {

// Tab, carriage return and line feed are the only control characters an
// export holds; every other one, C0, DEL and C1 alike, is refused.
bool is_refused_control(char32_t c) {
  if (c == '\t' || c == '\r' || c == '\n') return false;
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

std::string utf16le_to_utf8(std::string_view bytes) {
  if (bytes.size() % 2 != 0) throw std::invalid_argument("A registry export of odd length");
  auto unit = [&](std::size_t i) -> char16_t {
    return static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                 (static_cast<unsigned char>(bytes[i + 1]) << 8));
  };
  std::string out;
  out.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    const char16_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 2 >= bytes.size()) throw std::invalid_argument("A registry export with broken UTF-16");
      const char16_t lo = unit(i + 2);
      if (lo < 0xDC00 || lo > 0xDFFF) {
        throw std::invalid_argument("A registry export with broken UTF-16");
      }
      encode_utf8(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (lo - 0xDC00), out);
      i += 2;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      throw std::invalid_argument("A registry export with broken UTF-16");
    } else if (is_refused_control(u)) {
      throw std::invalid_argument(fmt::format(
          "A registry export holding the control character U+{:04X}", static_cast<unsigned>(u)));
    } else {
      encode_utf8(u, out);
    }
  }
  return out;
}

// "HKEY_LOCAL_MACHINE\\X" -> "HKLM\\X"; other first parts stay.
std::string short_hive(const std::string& key) {
  static const std::pair<const char*, const char*> kHives[] = {
      {"hkey_local_machine", "HKLM"},
      {"hkey_current_user", "HKCU"},
      {"hkey_users", "HKU"},
      {"hkey_classes_root", "HKCR"},
  };
  const auto cut = key.find('\\');
  const std::string first = ascii_lower(key.substr(0, cut));
  for (const auto& [long_name, short_name] : kHives) {
    if (first == long_name) {
      return short_name + (cut == std::string::npos ? std::string() : key.substr(cut));
    }
  }
  return key;
}

void append_utf16le(char16_t u, std::string& out) {
  out += static_cast<char>(u & 0xFF);
  out += static_cast<char>(u >> 8);
}

}  // namespace

RegExport read_reg_export(std::string_view bytes) {
  if (bytes.size() > REG_EXPORT_MAX_BYTES) {
    throw std::invalid_argument(
        fmt::format("A registry export larger than {} bytes", REG_EXPORT_MAX_BYTES));
  }
  if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
      static_cast<unsigned char>(bytes[1]) != 0xFE) {
    throw std::invalid_argument("Not a registry export: no UTF-16 byte-order mark");
  }
  const std::string text = utf16le_to_utf8(bytes.substr(2));
  RegExport out;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find_first_of("\r\n", start);
    out.lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) break;
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  if (out.lines.front() != REG_EXPORT_HEADER) {
    throw std::invalid_argument("Not a registry export: the first line is not the header");
  }
  for (const auto& whole : out.lines) {
    std::string_view line = whole;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (!line.starts_with('[')) continue;
    line.remove_prefix(1);
    const auto close = line.rfind(']');
    if (close != std::string_view::npos) line = line.substr(0, close);
    if (line.starts_with('-')) line.remove_prefix(1);
    out.keys.push_back(short_hive(std::string(line)));
  }
  return out;
}

RegExport read_reg_export(std::istream& in) {
  const std::string bytes = read_json_text(in);
  if (in.bad()) throw std::ios_base::failure("Cannot read the registry export");
  return read_reg_export(bytes);
}

std::string reg_export_bytes(const RegExport& exp) {
  std::string out = "\xFF\xFE";
  for (std::size_t n = 0; n < exp.lines.size(); ++n) {
    if (n > 0) {
      append_utf16le(u'\r', out);
      append_utf16le(u'\n', out);
    }
    const std::string& line = exp.lines[n];
    for (std::size_t i = 0; i < line.size();) {
      const CodePoint c = decode_utf8(line, i);
      if (c.len == 0) throw std::invalid_argument("A registry export line that is not UTF-8");
      char32_t cp = c.cp;
      i += c.len;
      if (cp >= 0x10000) {
        cp -= 0x10000;
        append_utf16le(static_cast<char16_t>(0xD800 + (cp >> 10)), out);
        append_utf16le(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)), out);
      } else {
        append_utf16le(static_cast<char16_t>(cp), out);
      }
    }
  }
  return out;
}

}  // namespace vantrel
