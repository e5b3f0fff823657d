#include "sysaccess/text_util.h"

#include <cstdint>
#include <random>

namespace vantrel {
namespace {

// Length of the UTF-8 sequence that starts at s[i], and its code point;
// a broken sequence is one byte standing for U+FFFD.
std::size_t decode(const std::string& s, std::size_t i, char32_t& cp) {
  auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  std::uint8_t c = byte(i);
  std::size_t len = c < 0x80           ? 1
                    : (c >> 5) == 0x6  ? 2
                    : (c >> 4) == 0xE  ? 3
                    : (c >> 3) == 0x1E ? 4
                                       : 0;
  if (len == 0 || i + len > s.size()) {
    cp = 0xFFFD;
    return 1;
  }
  if (len == 1) {
    cp = c;
    return 1;
  }
  char32_t v = c & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      cp = 0xFFFD;
      return 1;
    }
    v = (v << 6) | (byte(i + k) & 0x3F);
  }
  cp = v;
  return len;
}

// Every mapping here stays within one UTF-8 length class.
char32_t lower_cp(char32_t c) {
  auto even_pair = [](char32_t c) { return (c % 2 == 0) ? c + 1 : c; };
  auto odd_pair = [](char32_t c) { return (c % 2 == 1) ? c + 1 : c; };
  if (c >= 'A' && c <= 'Z') return c + 0x20;
  if (c < 0xC0) return c;
  if (c <= 0xDE) return c == 0xD7 ? c : c + 0x20;
  if (c >= 0x100 && c <= 0x12F) return even_pair(c);
  if (c >= 0x132 && c <= 0x137) return even_pair(c);
  if (c >= 0x139 && c <= 0x148) return odd_pair(c);
  if (c >= 0x14A && c <= 0x177) return even_pair(c);
  if (c == 0x178) return 0xFF;
  if (c >= 0x179 && c <= 0x17E) return odd_pair(c);
  if (c >= 0x1CD && c <= 0x1DC) return odd_pair(c);
  if (c >= 0x1DE && c <= 0x1EF) return even_pair(c);
  if (c >= 0x1F8 && c <= 0x21F) return even_pair(c);
  if (c >= 0x222 && c <= 0x233) return even_pair(c);
  if (c == 0x386) return 0x3AC;
  if (c >= 0x388 && c <= 0x38A) return c + 37;
  if (c == 0x38C) return 0x3CC;
  if (c == 0x38E || c == 0x38F) return c + 63;
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  if (c >= 0x460 && c <= 0x481) return even_pair(c);
  if (c >= 0x48A && c <= 0x4BF) return even_pair(c);
  if (c == 0x4C0) return 0x4CF;
  if (c >= 0x4C1 && c <= 0x4CE) return odd_pair(c);
  if (c >= 0x4D0 && c <= 0x52F) return even_pair(c);
  if (c >= 0x531 && c <= 0x556) return c + 0x30;
  if (c >= 0x1E00 && c <= 0x1E95) return even_pair(c);
  if (c >= 0x1EA0 && c <= 0x1EFF) return even_pair(c);
  if (c >= 0xFF21 && c <= 0xFF3A) return c + 0x20;
  return c;
}

}  // namespace

CodePoint decode_utf8(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) return {b0, 1};
  std::size_t len;
  char32_t cp;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return {};
  }
  if (i + len > s.size()) return {};
  for (std::size_t k = 1; k < len; ++k) {
    unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) return {};
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
  return {cp, len};
}

std::string valid_utf8(const std::string& s) {
  auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::uint8_t c = byte(i);
    std::size_t len = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
    if (c < 0x80) {
      len = 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;  // overlong
      if (c == 0xED) hi = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;  // overlong
      if (c == 0xF4) hi = 0x8F;  // beyond U+10FFFF
    }
    bool ok = len > 0 && i + len <= s.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
      std::uint8_t b = byte(i + k);
      ok = k == 1 ? b >= lo && b <= hi : (b & 0xC0) == 0x80;
    }
    if (ok) {
      out.append(s, i, len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

namespace {

// What an outside text must not bring to a console, a window or a log line:
// the control characters, the line and paragraph separators, and every
// character of the bidirectional algorithm that moves the text around it
// (the marks, the embeddings and overrides, the isolates). Other invisible
// characters (joiners, the no-break spaces, the soft hyphen) stay: they
// belong to names and neither break nor turn a line.
struct Range {
  char32_t lo, hi;
};
constexpr Range kBlanked[] = {
    {0x00, 0x1F},      // C0, the line ends and the tab among them
    {0x7F, 0x9F},      // DEL, C1
    {0x061C, 0x061C},  // Arabic letter mark
    {0x200E, 0x200F},  // left-to-right and right-to-left marks
    {0x2028, 0x2029},  // line and paragraph separators
    {0x202A, 0x202E},  // embeddings, pop, overrides
    {0x2066, 0x2069},  // isolates
};

bool blanked(char32_t cp) {
  for (const Range& r : kBlanked) {
    if (cp >= r.lo && cp <= r.hi) return true;
  }
  return false;
}

std::string replace_controls(const std::string& s, bool keep_breaks) {
  const std::string valid = valid_utf8(s);
  std::string out;
  out.reserve(valid.size());
  for (std::size_t i = 0; i < valid.size();) {
    char32_t cp;
    const std::size_t n = decode(valid, i, cp);
    const bool kept = keep_breaks && (cp == '\n' || cp == '\t' ||
                                      (cp == '\r' && i + 1 < valid.size() && valid[i + 1] == '\n'));
    if (blanked(cp) && !kept) {
      out += ' ';
    } else {
      out.append(valid, i, n);
    }
    i += n;
  }
  return out;
}

}  // namespace

std::string printable(const std::string& s) { return replace_controls(s, false); }

std::string printable_text(const std::string& s) { return replace_controls(s, true); }

std::vector<std::string> printable_lines(const std::string& s) {
  std::vector<std::string> lines;
  for (std::size_t start = 0;;) {
    const std::size_t lf = s.find('\n', start);
    std::size_t end = lf == std::string::npos ? s.size() : lf;
    if (lf != std::string::npos && end > start && s[end - 1] == '\r') --end;
    lines.push_back(printable(s.substr(start, end - start)));
    if (lf == std::string::npos) return lines;
    start = lf + 1;
  }
}

std::string utf8_prefix(const std::string& s, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t count = 0; i < s.size() && count < n; ++count) {
    char32_t cp;
    i += decode(s, i, cp);
  }
  return s.substr(0, i);
}

std::u16string utf16_prefix(const std::string& s, std::size_t units) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp;
    i += decode(s, i, cp);
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp >= 0x10000) {
      if (out.size() + 2 > units) break;
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      if (out.size() + 1 > units) break;
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string strip_ascii_space(std::string_view s) {
  static constexpr std::string_view kSpace = " \t\n\r\v\f";
  auto first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return "";
  auto last = s.find_last_not_of(kSpace);
  return std::string(s.substr(first, last - first + 1));
}

std::string ascii_lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

std::string fold_case(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    CodePoint c = decode_utf8(text, i);
    if (c.len == 0) {
      out += text[i++];
      continue;
    }
    if (c.len == 1) {
      out += static_cast<char>(lower_cp(c.cp));
    } else {
      encode_utf8(lower_cp(c.cp), out);
    }
    i += c.len;
  }
  return out;
}

std::string path_to_utf8(const std::filesystem::path& p) {
  auto u = p.u8string();
  return std::string(u.begin(), u.end());
}

std::filesystem::path path_from_utf8(const std::string& s) {
  return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

void encode_utf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Straight from the system's random source each time: backup files are named
// by it and must not meet a name of an earlier run.
std::string random_uuid() {
  std::random_device rd;
  std::uint8_t bytes[16];
  for (int i = 0; i < 16; i += 4) {
    const std::uint32_t r = rd();
    for (int k = 0; k < 4; ++k) bytes[i + k] = static_cast<std::uint8_t>(r >> (8 * k));
  }
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0xF];
  }
  return out;
}

std::string error_text(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "unknown error";
  }
}

bool package_matches(std::string_view pattern, std::string_view name) {
  auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  std::size_t p = 0, n = 0;
  // The last star seen and the name position it was tried at: on a mismatch
  // the star takes one more character.
  std::size_t star = std::string_view::npos, star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_n = n;
    } else if (p < pattern.size() && fold(pattern[p]) == fold(name[n])) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace vantrel
