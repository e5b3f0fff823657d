#include "sysaccess/reg_export.h"

#include <fmt/format.h>

#include <optional>
#include <stdexcept>
#include <utility>

#include "sysaccess/text_util.h"

namespace vantrel {
namespace {

using Line = std::u16string_view;

[[noreturn]] void refuse(const std::string& what) {
  throw std::invalid_argument("A registry export " + what);
}

// The file's text as UTF-16 code units, every surrogate paired and no
// U+0000, at which reg.exe would stop reading a line.
std::u16string decode_utf16le(std::string_view bytes) {
  if (bytes.size() % 2 != 0) refuse("of odd length");
  std::u16string out(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                   (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  }
  for (std::size_t i = 0; i < out.size(); ++i) {
    const char16_t u = out[i];
    if (u == 0) refuse("holding the control character U+0000");
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < out.size() && out[i + 1] >= 0xDC00 &&
        out[i + 1] <= 0xDFFF) {
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      refuse("with broken UTF-16 (a lone surrogate)");
    }
  }
  return out;
}

// Paired surrogates only (decode_utf16le saw to that).
std::string to_utf8(Line text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    encode_utf8(c, out);
  }
  return out;
}

// The code point at `i`, for messages.
char32_t code_point_at(Line line, std::size_t i) {
  const char32_t c = line[i];
  if (c >= 0xD800 && c <= 0xDBFF && i + 1 < line.size()) {
    return 0x10000 + ((c - 0xD800) << 10) + (line[i + 1] - 0xDC00);
  }
  return c;
}

// "HKEY_LOCAL_MACHINE" -> "HKLM"; none for a hive this program never uses.
std::optional<std::string> short_hive(const std::string& long_name) {
  static const std::pair<const char*, const char*> kHives[] = {
      {"hkey_local_machine", "HKLM"},
      {"hkey_current_user", "HKCU"},
      {"hkey_users", "HKU"},
      {"hkey_classes_root", "HKCR"},
  };
  const std::string lower = ascii_lower(long_name);
  for (const auto& [l, s] : kHives) {
    if (lower == l) return std::string(s);
  }
  return std::nullopt;
}

int hex_digit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Reads the lines of one export, keeping the place for messages.
class Parser {
 public:
  explicit Parser(std::vector<Line> lines) : lines_(std::move(lines)) {}

  std::vector<RegExportKey> keys() {
    std::vector<RegExportKey> out;
    for (n_ = 1; n_ < lines_.size(); ++n_) {
      const Line line = lines_[n_];
      if (line.empty()) continue;
      if (line.front() == u'[') {
        out.push_back(RegExportKey{key_path(line), {}});
      } else if (line.front() == u'"' || line.front() == u'@') {
        if (out.empty()) fail("holds a value before its first key");
        out.back().values.push_back(value(line));
      } else {
        unexpected(line, 0);
      }
    }
    return out;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    refuse(fmt::format("{} on line {}", what, n_ + 1));
  }
  [[noreturn]] void unexpected(Line line, std::size_t i) const {
    if (i >= line.size()) fail("ends a line too early");
    fail(fmt::format("holds U+{:04X} where it cannot stand",
                     static_cast<unsigned>(code_point_at(line, i))));
  }

  // "[HKEY_...\\a\\b]": the key's registry path with the short hive name.
  std::string key_path(Line line) const {
    if (line.size() < 2 || line.back() != u']') fail("holds a key line without its closing ]");
    const std::string name = to_utf8(line.substr(1, line.size() - 2));
    const auto cut = name.find('\\');
    const auto hive = short_hive(name.substr(0, cut));
    if (!hive) fail("names a key outside the four registry hives");
    if (cut == std::string::npos) fail("names a whole registry hive");
    const std::string sub = name.substr(cut + 1);
    if (sub.empty() || sub.front() == '\\' || sub.back() == '\\' ||
        sub.find("\\\\") != std::string::npos) {
      fail("names a key with an empty name in its path");
    }
    return *hive + "\\" + sub;
  }

  // A quoted text from `line[i]` (the opening quote); `i` ends behind the
  // closing one.
  std::u16string quoted(Line line, std::size_t& i) const {
    std::u16string out;
    ++i;
    while (true) {
      if (i >= line.size()) fail("holds a quoted text without its closing quote");
      const char16_t c = line[i++];
      if (c == u'"') return out;
      if (c != u'\\') {
        out += c;
        continue;
      }
      if (i >= line.size()) fail("holds a quoted text without its closing quote");
      switch (line[i]) {
        case u'\\':
        case u'"':
          out += line[i];
          break;
        case u'n':
          out += u'\n';
          break;
        case u'r':
          out += u'\r';
          break;
        default:
          fail(fmt::format("holds the escape \\U+{:04X} in a quoted text",
                           static_cast<unsigned>(code_point_at(line, i))));
      }
      ++i;
    }
  }

  bool takes(Line line, std::size_t& i, std::u16string_view word) const {
    if (line.substr(i).starts_with(word)) {
      i += word.size();
      return true;
    }
    return false;
  }

  RegExportValue value(Line line) {
    RegExportValue v;
    std::size_t i = 0;
    if (line[0] == u'@') {
      i = 1;
    } else {
      v.name = to_utf8(quoted(line, i));
    }
    if (i >= line.size() || line[i] != u'=') unexpected(line, i);
    ++i;
    if (i < line.size() && line[i] == u'"') {
      v.type = 1;  // REG_SZ
      const std::u16string text = quoted(line, i);
      for (char16_t u : text) {
        v.data.push_back(static_cast<std::uint8_t>(u & 0xFF));
        v.data.push_back(static_cast<std::uint8_t>(u >> 8));
      }
      v.data.push_back(0);
      v.data.push_back(0);
      if (i != line.size()) unexpected(line, i);
    } else if (takes(line, i, u"dword:")) {
      v.type = 4;  // REG_DWORD
      if (line.size() - i != 8) fail("holds a dword that is not 8 hexadecimal digits");
      std::uint32_t n = 0;
      for (; i < line.size(); ++i) {
        const int d = hex_digit(line[i]);
        if (d < 0) unexpected(line, i);
        n = (n << 4) | static_cast<std::uint32_t>(d);
      }
      for (int b = 0; b < 4; ++b) v.data.push_back(static_cast<std::uint8_t>(n >> (8 * b)));
    } else if (takes(line, i, u"hex:")) {
      v.type = 3;  // REG_BINARY
      v.data = hex_bytes(line, i);
    } else if (takes(line, i, u"hex(")) {
      std::uint64_t type = 0;
      const std::size_t start = i;
      for (int d; i < line.size() && (d = hex_digit(line[i])) >= 0; ++i) {
        type = (type << 4) | static_cast<std::uint64_t>(d);
        if (i - start >= 8) fail("holds a value type beyond 32 bits");
      }
      if (i == start) unexpected(line, i);
      if (!takes(line, i, u"):")) unexpected(line, i);
      v.type = static_cast<std::uint32_t>(type);
      v.data = hex_bytes(line, i);
    } else {
      unexpected(line, i);
    }
    return v;
  }

  // Pairs of hex digits from `line[i]` to the end of the value, which goes
  // on over the next lines after each ",\" at a line's end.
  std::vector<std::uint8_t> hex_bytes(Line line, std::size_t i) {
    std::vector<std::uint8_t> out;
    if (i == line.size()) return out;
    while (true) {
      const int hi = i < line.size() ? hex_digit(line[i]) : -1;
      if (hi < 0) unexpected(line, i);
      const int lo = i + 1 < line.size() ? hex_digit(line[i + 1]) : -1;
      if (lo < 0) unexpected(line, i + 1);
      out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
      i += 2;
      if (i == line.size()) return out;
      if (line[i] != u',') unexpected(line, i);
      ++i;
      if (i + 1 == line.size() && line[i] == u'\\') {
        if (n_ + 1 >= lines_.size()) fail("ends inside a value continued on the next line");
        line = lines_[++n_];
        i = 0;
        while (i < line.size() && line[i] == u' ') ++i;
        if (i == 0) fail("holds a continued value whose next line does not begin with blanks");
      }
    }
  }

  std::vector<Line> lines_;
  std::size_t n_ = 0;
};

void append_utf16le(char16_t u, std::string& out) {
  out += static_cast<char>(u & 0xFF);
  out += static_cast<char>(u >> 8);
}

}  // namespace

RegExport read_reg_export(std::string_view bytes) {
  if (bytes.size() > REG_EXPORT_MAX_BYTES) {
    refuse(fmt::format("larger than {} bytes", REG_EXPORT_MAX_BYTES));
  }
  if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
      static_cast<unsigned char>(bytes[1]) != 0xFE) {
    throw std::invalid_argument("Not a registry export: no UTF-16 byte-order mark");
  }
  const std::u16string text = decode_utf16le(bytes.substr(2));
  std::vector<Line> lines;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find_first_of(u"\r\n", start);
    if (end == std::u16string::npos) {
      lines.push_back(Line(text).substr(start));
      break;
    }
    if (text.compare(end, 2, u"\r\n") != 0) {
      refuse(fmt::format("with a line break other than CR LF on line {}", lines.size() + 1));
    }
    lines.push_back(Line(text).substr(start, end - start));
    start = end + 2;
  }
  if (lines.front() != u"Windows Registry Editor Version 5.00") {
    throw std::invalid_argument("Not a registry export: the first line is not the header");
  }
  RegExport out;
  out.lines.reserve(lines.size());
  for (const Line line : lines) out.lines.push_back(to_utf8(line));
  out.keys = Parser(std::move(lines)).keys();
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
