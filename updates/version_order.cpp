/*
 * Turns version texts into keys and decides which of two is later. is_newer reads both sides
 * through _vkey, which strips leading zeros; compare_numbers relies on that to order digit texts
 * of any length without converting them to integers, so no number can overflow. Tags matter only
 * when all four numbers tie.
 */
#include "updates/version_order.h"

#include <string_view>

namespace vantrel {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Compares two digit texts without leading zeros by value.
int compare_numbers(const std::string& a, const std::string& b) {
  // Without leading zeros the longer text is the larger number: "10" beats "9", which plain
  // character order would reverse.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

}  // namespace

std::optional<VersionKey> _vkey(const std::string& text) {
  std::string_view s = text;
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  if (!s.empty() && s.front() == 'v') s.remove_prefix(1);

  VersionKey key;
  key.numbers.fill("0");
  std::size_t count = 0;
  std::size_t i = 0;
  while (true) {
    std::size_t start = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    // No digit here rejects "", "1..2" and "1."; a count of 4 means a fifth number has begun.
    if (i == start || count == 4) return std::nullopt;
    std::string_view digits = s.substr(start, i - start);
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    key.numbers[count++] = std::string(digits);
    if (i < s.size() && s[i] == '.') {
      ++i;
      continue;
    }
    break;
  }
  if (i == s.size()) return key;
  // Only a dash with something after it may follow the numbers, so "1.2.x" and "1.2.0-" both fail.
  if (s[i] != '-' || i + 1 == s.size()) return std::nullopt;
  std::string_view tag = s.substr(i + 1);
  if (tag.find('\n') != std::string_view::npos) return std::nullopt;
  key.tag = std::string(tag);
  return key;
}

bool is_newer(const std::string& new_version, const std::string& current) {
  auto a = _vkey(new_version);
  auto b = _vkey(current);
  if (!a || !b) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    int c = compare_numbers(a->numbers[i], b->numbers[i]);
    if (c != 0) return c > 0;
  }
  if (a->tag == b->tag) return false;
  if (a->tag.empty()) return true;
  if (b->tag.empty()) return false;
  // char_traits<char> compares as unsigned bytes, and the byte order of
  // UTF-8 is code point order.
  return a->tag.compare(b->tag) > 0;
}

}  // namespace vantrel
