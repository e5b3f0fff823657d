#include "tweakactions/substitute.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <variant>

#include "sysaccess/text_util.h"

namespace vantrel {
namespace {

// Thrown inside the filler when a field names no fact: the caller gets the
// whole text back.
struct Unfilled {};

// A width or precision beyond this is no catalog value; refusing it keeps a
// typo from allocating gigabytes.
constexpr std::int64_t kMaxWidth = 1000000;

bool is_cont(unsigned char c) { return (c & 0xC0) == 0x80; }

std::size_t code_points(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += is_cont(c) ? 0 : 1;
  return n;
}

// Byte length of the UTF-8 sequence that starts s (at least 1).
std::size_t first_cp_len(std::string_view s) {
  std::size_t n = 1;
  while (n < s.size() && is_cont(static_cast<unsigned char>(s[n]))) ++n;
  return n;
}

std::string utf8_of(std::uint32_t cp) {
  std::string out;
  encode_utf8(static_cast<char32_t>(cp), out);
  return out;
}

struct Spec {
  std::string fill = " ";
  bool fill_given = false;
  char align = 0;
  char sign = 0;
  bool alt = false;
  std::int64_t width = -1;
  char group = 0;
  std::int64_t precision = -1;
  char type = 0;
};

// What a field whose name no fact holds does.
enum class Missing {
  WholeTextUnchanged,  // _sub: the caller gets the text back unfilled
  KeepField,           // fmt: the field stands for its own text "{name}"
};

class Filler {
 public:
  Filler(const std::string& whole, const MachineFacts& ctx, Missing missing)
      : whole_(whole), ctx_(ctx), missing_(missing) {}

  std::string build(std::string_view s, int depth) {
    if (depth <= 0) bad("Max string recursion exceeded");
    std::string out;
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
      const std::size_t start = i;
      char c = 0;
      bool markup = false;
      while (i < n) {
        c = s[i++];
        if (c == '{' || c == '}') {
          markup = true;
          break;
        }
      }
      const bool at_end = i >= n;
      std::size_t len = i - start;
      if (markup && c == '}' && (at_end || s[i] != '}')) {
        bad("Single '}' encountered in format string");
      }
      if (markup && at_end && c == '{') bad("Single '{' encountered in format string");
      if (markup) {
        if (s[i] == c) {
          ++i;  // a doubled brace: one literal brace, no field
          markup = false;
        } else {
          --len;
        }
      }
      out.append(s.substr(start, len));
      if (markup) out += field(s, i, depth);
    }
    return out;
  }

 private:
  using Value = std::variant<std::int64_t, bool, std::string>;

  [[noreturn]] void bad(const std::string& why) const {
    std::string shown = whole_;
    if (code_points(shown) > 200) {
      std::size_t keep = 0, cps = 0;
      while (keep < shown.size() && cps < 200) {
        keep += first_cp_len(std::string_view(shown).substr(keep));
        ++cps;
      }
      shown = shown.substr(0, keep) + "...";
    }
    throw TemplateError("Bad placeholder template (" + why + ") in: " + shown);
  }

  // Reads one field starting after its "{" at s[i]; leaves i after its "}".
  std::string field(std::string_view s, std::size_t& i, int depth) {
    const std::size_t n = s.size();
    const std::size_t name_start = i;
    char c = 0;
    bool ended = false;
    while (i < n) {
      c = s[i++];
      if (c == '{') bad("unexpected '{' in field name");
      if (c == '[') {
        while (i < n && s[i] != ']') ++i;
        continue;
      }
      if (c == '}' || c == ':' || c == '!') {
        ended = true;
        break;
      }
    }
    if (!ended) bad("expected '}' before end of string");
    const std::string_view name = s.substr(name_start, i - 1 - name_start);
    char conversion = 0;
    std::string_view spec;
    bool spec_has_fields = false;
    if (c == '!' || c == ':') {
      bool closed = false;
      if (c == '!') {
        if (i >= n) bad("end of string while looking for conversion specifier");
        conversion = s[i++];
        if (i < n) {
          const char after = s[i++];
          if (after == '}')
            closed = true;
          else if (after != ':')
            bad("expected ':' after conversion specifier");
        }
      }
      if (!closed) {
        const std::size_t spec_start = i;
        int count = 1;
        while (i < n) {
          const char d = s[i++];
          if (d == '{') {
            spec_has_fields = true;
            ++count;
          } else if (d == '}' && --count == 0) {
            spec = s.substr(spec_start, i - 1 - spec_start);
            closed = true;
            break;
          }
        }
        if (!closed) bad("unmatched '{' in format spec");
      }
    }

    Value value = lookup(name);
    if (conversion != 0) value = convert(value, conversion);
    std::string spec_text(spec);
    if (spec_has_fields) spec_text = build(spec, depth - 1);
    return render(value, spec_text);
  }

  Value lookup(std::string_view name) const {
    const std::size_t cut = name.find_first_of(".[");
    const std::string_view first = name.substr(0, cut);
    bool digits = !first.empty();
    for (char d : first) digits = digits && d >= '0' && d <= '9';
    const bool keep = missing_ == Missing::KeepField;
    if (first.empty() || digits) {
      // There are no positional values to fill from.
      if (keep) bad("Format string contains positional fields");
      throw Unfilled{};
    }
    auto fact = ctx_.lookup(first);
    if (!fact) {
      if (!keep) throw Unfilled{};
      if (cut != std::string_view::npos) {
        bad("field '" + std::string(name) + "' uses an accessor, which is not supported");
      }
      return "{" + std::string(name) + "}";
    }
    if (cut != std::string_view::npos) {
      bad("field '" + std::string(name) + "' uses an accessor, which is not supported");
    }
    if (auto* i = std::get_if<std::int64_t>(&*fact)) return *i;
    if (auto* b = std::get_if<bool>(&*fact)) return *b;
    return std::get<std::string>(*fact);
  }

  static std::string plain(const Value& v) {
    if (auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (auto* b = std::get_if<bool>(&v)) return *b ? "True" : "False";
    return std::get<std::string>(v);
  }

  // The quoted form of a text, as the "r" and "a" conversions give it.
  static std::string quoted(const std::string& s, bool ascii_only) {
    const bool has_single = s.find('\'') != std::string::npos;
    const bool has_double = s.find('"') != std::string::npos;
    const char q = repr_quote(has_single, has_double);
    std::string out(1, q);
    char buf[16];
    for (std::size_t i = 0; i < s.size();) {
      const unsigned char c = static_cast<unsigned char>(s[i]);
      if (c >= 0x80) {
        const std::size_t len = first_cp_len(std::string_view(s).substr(i));
        if (!ascii_only) {
          out.append(s, i, len);
        } else {
          std::uint32_t cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
          for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
          if (cp < 0x100)
            std::snprintf(buf, sizeof buf, "\\x%02x", cp);
          else if (cp < 0x10000)
            std::snprintf(buf, sizeof buf, "\\u%04x", cp);
          else
            std::snprintf(buf, sizeof buf, "\\U%08x", cp);
          out += buf;
        }
        i += len;
        continue;
      }
      append_repr_byte(out, c, q);
      ++i;
    }
    out += q;
    return out;
  }

  Value convert(const Value& v, char conversion) const {
    switch (conversion) {
      case 's':
        return plain(v);
      case 'r':
      case 'a':
        if (auto* t = std::get_if<std::string>(&v)) return quoted(*t, conversion == 'a');
        return plain(v);
      default:
        bad(std::string("Unknown conversion specifier ") + conversion);
    }
  }

  static bool is_align(char c) { return c == '<' || c == '>' || c == '^' || c == '='; }

  std::int64_t read_number(std::string_view spec, std::size_t& pos) const {
    std::int64_t v = 0;
    while (pos < spec.size() && spec[pos] >= '0' && spec[pos] <= '9') {
      v = v * 10 + (spec[pos++] - '0');
      if (v > kMaxWidth) bad("Too many decimal digits in format string");
    }
    return v;
  }

  Spec parse(std::string_view spec, char default_align, const char* tname) const {
    Spec f;
    std::size_t pos = 0;
    const std::size_t n = spec.size();
    bool align_given = false;
    const std::size_t fill_len = n ? first_cp_len(spec) : 0;
    if (n >= fill_len + 1 && fill_len > 0 && is_align(spec[fill_len])) {
      f.fill = std::string(spec.substr(0, fill_len));
      f.fill_given = align_given = true;
      f.align = spec[fill_len];
      pos = fill_len + 1;
    } else if (n >= 1 && is_align(spec[0])) {
      f.align = spec[0];
      align_given = true;
      pos = 1;
    }
    if (pos < n && (spec[pos] == '+' || spec[pos] == '-' || spec[pos] == ' ')) f.sign = spec[pos++];
    if (pos < n && spec[pos] == '#') {
      f.alt = true;
      ++pos;
    }
    if (!f.fill_given && pos < n && spec[pos] == '0') {
      f.fill = "0";
      if (!align_given && default_align == '>') f.align = '=';
      ++pos;
    }
    const std::size_t width_start = pos;
    const std::int64_t width = read_number(spec, pos);
    if (pos > width_start) f.width = width;
    if (pos < n && spec[pos] == ',') {
      f.group = ',';
      ++pos;
    }
    if (pos < n && spec[pos] == '_') {
      if (f.group) bad("Cannot specify both ',' and '_'.");
      f.group = '_';
      ++pos;
    }
    if (pos < n && spec[pos] == ',' && f.group == '_') bad("Cannot specify both ',' and '_'.");
    if (pos < n && spec[pos] == '.') {
      ++pos;
      const std::size_t p_start = pos;
      f.precision = read_number(spec, pos);
      if (pos == p_start) bad("Format specifier missing precision");
    }
    if (n - pos > 1) {
      bad("Invalid format specifier '" + std::string(spec) + "' for object of type '" + tname +
          "'");
    }
    f.type = (n - pos == 1) ? spec[pos] : (default_align == '>' ? 'd' : 's');
    if (!f.align) f.align = default_align;
    if (f.group) {
      switch (f.type) {
        case 'd':
        case 'e':
        case 'f':
        case 'g':
        case 'E':
        case 'G':
        case '%':
        case 'F':
          break;
        case 'b':
        case 'o':
        case 'x':
        case 'X':
          if (f.group == '_') break;
          [[fallthrough]];
        default:
          bad(std::string("Cannot specify '") + f.group + "' with '" + f.type + "'.");
      }
    }
    return f;
  }

  std::string pad(const std::string& fill, std::int64_t count) const {
    std::string out;
    for (std::int64_t k = 0; k < count; ++k) out += fill;
    return out;
  }

  // Places `body` (already signed and prefixed) in the field width.
  std::string align_in(const Spec& f, const std::string& lead, const std::string& body) const {
    const std::int64_t len = static_cast<std::int64_t>(code_points(lead) + code_points(body));
    const std::int64_t total = f.width > len ? f.width - len : 0;
    switch (f.align) {
      case '>':
        return pad(f.fill, total) + lead + body;
      case '^':
        return pad(f.fill, total / 2) + lead + body + pad(f.fill, total - total / 2);
      case '=':
        return lead + pad(f.fill, total) + body;
      default:
        return lead + body + pad(f.fill, total);
    }
  }

  // The digits with separators every `every` digits; when `min_width` is
  // positive, zeros (and separators) are added in front until the digits
  // reach it, never starting with a separator.
  static std::string group_digits(const std::string& digits, char sep, int every,
                                  std::int64_t min_width) {
    std::string rev;  // built right to left
    std::int64_t remaining = static_cast<std::int64_t>(digits.size());
    std::size_t next = digits.size();
    bool use_sep = false;
    while (true) {
      std::int64_t l = every;
      const std::int64_t want = std::max<std::int64_t>(std::max(remaining, min_width), 1);
      l = std::min(l, want);
      const std::int64_t zeros = std::max<std::int64_t>(0, l - remaining);
      const std::int64_t chars = std::max<std::int64_t>(0, std::min(remaining, l));
      if (use_sep) rev += sep;
      for (std::int64_t k = 0; k < chars; ++k) rev += digits[--next];
      rev.append(static_cast<std::size_t>(zeros), '0');
      use_sep = true;
      remaining -= chars;
      min_width -= l;
      if (remaining <= 0 && min_width <= 0) break;
      min_width -= 1;
    }
    return std::string(rev.rbegin(), rev.rend());
  }

  std::string number(const Spec& f, bool negative, const std::string& prefix,
                     const std::string& int_digits, const std::string& rest, int every) const {
    std::string lead;
    if (negative)
      lead = "-";
    else if (f.sign == '+')
      lead = "+";
    else if (f.sign == ' ')
      lead = " ";
    lead += prefix;
    std::string digits = int_digits;
    const bool zero_pad = f.fill == "0" && f.align == '=';
    if (f.group || zero_pad) {
      const std::int64_t min_width =
          zero_pad && f.width >= 0 ? f.width - static_cast<std::int64_t>(lead.size() + rest.size())
                                   : 0;
      if (f.group) {
        digits = group_digits(int_digits, f.group, every, min_width);
      } else if (min_width > static_cast<std::int64_t>(digits.size())) {
        digits.insert(0, static_cast<std::size_t>(min_width) - digits.size(), '0');
      }
    }
    return align_in(f, lead, digits + rest);
  }

  std::string render(const Value& v, const std::string& spec) const {
    if (spec.empty()) return plain(v);
    if (auto* t = std::get_if<std::string>(&v)) return render_text(*t, spec);
    const bool is_flag = std::holds_alternative<bool>(v);
    const std::int64_t n = is_flag ? (std::get<bool>(v) ? 1 : 0) : std::get<std::int64_t>(v);
    return render_int(n, spec, is_flag ? "bool" : "int");
  }

  std::string render_text(const std::string& t, const std::string& spec) const {
    const Spec f = parse(spec, '<', "str");
    if (f.type != 's') {
      bad(std::string("Unknown format code '") + f.type + "' for object of type 'str'");
    }
    if (f.sign) bad("Sign not allowed in string format specifier");
    if (f.alt) bad("Alternate form (#) not allowed in string format specifier");
    if (f.align == '=') bad("'=' alignment not allowed in string format specifier");
    std::string body = t;
    if (f.precision >= 0 && code_points(body) > static_cast<std::size_t>(f.precision)) {
      std::size_t keep = 0;
      for (std::int64_t k = 0; k < f.precision; ++k) {
        keep += first_cp_len(std::string_view(body).substr(keep));
      }
      body.resize(keep);
    }
    return align_in(f, "", body);
  }

  std::string render_int(std::int64_t n, const std::string& spec, const char* tname) const {
    const Spec f = parse(spec, '>', tname);
    const bool negative = n < 0;
    const std::uint64_t mag =
        negative ? ~static_cast<std::uint64_t>(n) + 1 : static_cast<std::uint64_t>(n);
    switch (f.type) {
      case 'b':
      case 'c':
      case 'd':
      case 'o':
      case 'x':
      case 'X':
      case 'n': {
        if (f.precision >= 0) bad("Precision not allowed in integer format specifier");
        if (f.type == 'c') {
          if (f.sign) bad("Sign not allowed with integer format specifier 'c'");
          if (f.alt) bad("Alternate form (#) not allowed with integer format specifier 'c'");
          if (negative || n > 0x10FFFF) bad("%c arg not in range(0x110000)");
          return align_in(f, "", utf8_of(static_cast<std::uint32_t>(n)));
        }
        int base = 10;
        std::string prefix;
        if (f.type == 'b') base = 2, prefix = "0b";
        if (f.type == 'o') base = 8, prefix = "0o";
        if (f.type == 'x') base = 16, prefix = "0x";
        if (f.type == 'X') base = 16, prefix = "0X";
        if (!f.alt) prefix.clear();
        const char* digit_set = f.type == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
        std::string digits;
        std::uint64_t m = mag;
        do {
          digits.insert(digits.begin(), digit_set[m % static_cast<std::uint64_t>(base)]);
          m /= static_cast<std::uint64_t>(base);
        } while (m);
        return number(f, negative, prefix, digits, "", base == 10 ? 3 : 4);
      }
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case '%': {
        double d = static_cast<double>(mag);
        const int prec = static_cast<int>(f.precision < 0 ? 6 : f.precision);
        char conv = f.type == '%' ? 'f' : f.type;
        if (f.type == '%') d *= 100;
        const std::string fmt = std::string("%") + (f.alt ? "#" : "") + ".*" + conv;
        const int len = std::snprintf(nullptr, 0, fmt.c_str(), prec, d);
        std::string text(static_cast<std::size_t>(len) + 1, '\0');
        std::snprintf(text.data(), text.size(), fmt.c_str(), prec, d);
        text.resize(static_cast<std::size_t>(len));
        if (f.type == '%') text += '%';
        std::size_t cut = 0;
        while (cut < text.size() && text[cut] >= '0' && text[cut] <= '9') ++cut;
        return number(f, negative, "", text.substr(0, cut), text.substr(cut), 3);
      }
      default:
        bad(std::string("Unknown format code '") + f.type + "' for object of type '" + tname + "'");
    }
  }

  const std::string& whole_;
  const MachineFacts& ctx_;
  const Missing missing_;
};

}  // namespace

char repr_quote(bool has_single, bool has_double) { return has_single && !has_double ? '"' : '\''; }

void append_repr_byte(std::string& out, unsigned char c, char quote) {
  if (c == '\\' || c == static_cast<unsigned char>(quote)) {
    out += '\\';
    out += static_cast<char>(c);
  } else if (c == '\t') {
    out += "\\t";
  } else if (c == '\n') {
    out += "\\n";
  } else if (c == '\r') {
    out += "\\r";
  } else if (c >= 0x20 && c <= 0x7E) {
    out += static_cast<char>(c);
  } else {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02x", c);
    out += buf;
  }
}

std::string _sub(const std::string& text, const MachineFacts& ctx) {
  if (text.find('{') == std::string::npos) return text;
  try {
    return Filler(text, ctx, Missing::WholeTextUnchanged).build(text, 2);
  } catch (const Unfilled&) {
    return text;
  }
}

std::string fmt(const std::string& text, const MachineFacts& ctx) {
  if (text.find_first_of("{}") == std::string::npos) return text;
  return Filler(text, ctx, Missing::KeepField).build(text, 2);
}

}  // namespace vantrel
