#pragma once
// Small text and path helpers shared by the layers. Texts are UTF-8; cuts go
// by code points so a cut text stays valid UTF-8.

#include <cstddef>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// One code point read from UTF-8; len 0 when the bytes at `i` are no
// well-formed sequence (overlong forms, surrogates and code points beyond
// U+10FFFF included, or cut short).
struct CodePoint {
  char32_t cp = 0;
  std::size_t len = 0;
};
// The code point that begins at `s[i]` (`i` < `s.size()`).
CodePoint decode_utf8(std::string_view s, std::size_t i);

// The first `n` code points of `s` (a broken sequence counts as one byte).
std::string utf8_prefix(const std::string& s, std::size_t n);
// `s` as UTF-16, cut to at most `units` code units without splitting a
// surrogate pair; broken UTF-8 becomes U+FFFD.
std::u16string utf16_prefix(const std::string& s, std::size_t units);
// `s` without ASCII white space at both ends (blank, tab, line feed,
// carriage return, vertical tab, form feed).
std::string strip_ascii_space(std::string_view s);
// ASCII lower case.
std::string ascii_lower(std::string s);
// Lower-cases every letter of ASCII and of the common Latin, Greek, Cyrillic
// and Armenian alphabets, each to a letter of the same UTF-8 length (so
// offsets into the folded text fit the original). Bytes that are no UTF-8
// stay as they are. The one fold for names that compare without regard to
// letter case: registry paths and value names, services, power schemes.
std::string fold_case(std::string_view text);

std::string path_to_utf8(const std::filesystem::path& p);
std::filesystem::path path_from_utf8(const std::string& s);

// `s` with every byte that does not begin a well-formed UTF-8 sequence
// (overlong forms, surrogates and code points beyond U+10FFFF included)
// replaced by U+FFFD; valid text comes back unchanged. For outside bytes that
// should be UTF-8 but may not be, before they reach a JSON writer.
std::string valid_utf8(const std::string& s);

// `s` made safe to print, show or log as one line: broken UTF-8 replaced as
// by valid_utf8, and every control character (C0 with the line ends and the
// tab, DEL, C1), the line and paragraph separators U+2028 and U+2029 and the
// bidirectional marks, embeddings, overrides and isolates (U+061C, U+200E,
// U+200F, U+202A-U+202E, U+2066-U+2069) replaced by a blank. Text read from files, the PC or the
// network goes through this before it reaches the console, the window or a
// log, so it can neither move the cursor, clear the console, forge a line nor
// turn the rest of a line around.
std::string printable(const std::string& s);
// The same for a text of several lines that keeps its shape, such as a
// server's message: its line feeds, CR LF pairs and tabs stay; every other
// control character, a carriage return on its own included, becomes a blank.
std::string printable_text(const std::string& s);
// The lines of `s` (split at each line feed; a carriage return right before
// it belongs to the break), each made printable. A text ending in a line
// feed ends with an empty line; the empty text is one empty line. For the
// few texts that are several lines on purpose, such as a command's output.
std::vector<std::string> printable_lines(const std::string& s);

// Appends the UTF-8 form of the code point `cp` (at most U+10FFFF).
void encode_utf8(char32_t cp, std::string& out);

// A fresh random (version 4) UUID: 8-4-4-4-12 lower-case hexadecimal digits.
std::string random_uuid();

// The message of a caught error, "unknown error" for one that is no
// std::exception.
std::string error_text(const std::exception_ptr& e);

// Whether the store-app package `name` matches `pattern`: "*" stands for any
// run of characters, every other character for itself, the whole name must
// match, ASCII letters in any case. The simulated PC's removal script and the
// store-app check use this one rule. Linear in practice; no expression is
// compiled (the status check runs it for every package of every app tweak).
bool package_matches(std::string_view pattern, std::string_view name);

}  // namespace vantrel
