#pragma once
// How the advisor reads loosely typed JSON values and outside text: the truth
// of a value, its written form, white space, and texts made safe to print.

#include <cstddef>
#include <optional>
#include <string>

#include "sysaccess/backend.h"
#include "sysaccess/json_text.h"
#include "sysaccess/text_util.h"  // printable, for outside text

namespace vantrel {

// False for null, false, 0, 0.0, "", [] and {}; true for every other value.
bool truthy(const Json& v);

// Lists and maps nested deeper than this are not written out: the writer
// recurses once per level, and a reply of a few hundred kilobytes of "["
// would otherwise overflow the stack.
inline constexpr std::size_t MAX_JSON_DEPTH = JSON_MAX_DEPTH;

// The document in `text` read with the shared reader (parse_json of
// sysaccess/json_text.h, which refuses nesting past JSON_MAX_DEPTH); nullopt
// for text that is no JSON or nests too deeply.
std::optional<Json> try_parse_json(const std::string& text);

// How deeply lists and maps nest in `v` (0 for a single value); counted
// without recursion, stopping once past `limit`.
std::size_t json_depth(const Json& v, std::size_t limit = MAX_JSON_DEPTH);

// One value written into a text: a text unchanged, a whole number in decimal,
// a fraction in its shortest round-trip form (1000.0 and 1e15 keep a ".0";
// from 1e16 on and below 1e-4 with an exponent, as in 1e+16 and 1e-05), the
// flags as "True"/"False", null as "None", a list or map as compact JSON
// ("[...]" or "{...}" when nested deeper than MAX_JSON_DEPTH). Never throws
// (broken UTF-8 inside a list or map is replaced).
std::string value_text(const Json& v);

// `s` with every byte that is not part of a well-formed UTF-8 sequence
// replaced by U+FFFD.
std::string clean_utf8(const std::string& s);

// `s` without Unicode white space at both ends (the blanks and line ends of
// ASCII, the C0 separators 0x1C-0x1F, U+0085, U+00A0, U+1680, U+2000-U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000).
std::string strip_space(const std::string& s);

// The first `n` characters (code points) of `s`, never cutting a sequence.
std::string cut_chars(const std::string& s, std::size_t n);

// `v` as JSON text, fractions written as value_text writes them; broken
// UTF-8 in its texts is replaced, never thrown on.
// `indent` as for Json::dump; `ascii` writes every non-ASCII character as a
// \u escape. Throws std::runtime_error "JSON nested too deeply" past
// MAX_JSON_DEPTH.
std::string dump_json(const Json& v, int indent = -1, bool ascii = false);

}  // namespace vantrel
