#pragma once
// How the advisor reads loosely typed JSON values (the server's replies, the
// scan's output): the truth of a value, its written form, the white space
// around a text taken from one.

#include <cstddef>
#include <optional>
#include <string>

#include "sysaccess/backend.h"
#include "sysaccess/json_reader.h"

namespace vantrel {

// False for null, false, 0, 0.0, "", [] and {}; true for every other value.
bool truthy(const Json& v);

// The document in `text` read with the shared reader (parse_json of
// sysaccess/json_reader.h, which refuses nesting past JSON_MAX_DEPTH); nullopt
// for text that is no JSON or nests too deeply.
std::optional<Json> try_parse_json(const std::string& text);

// How deeply lists and maps nest in `v` (0 for a single value); counted
// without recursion, stopping once past `limit`. The writers below bound
// what they write by the reader's JSON_MAX_DEPTH: they recurse once per
// level, and a reply of a few hundred kilobytes of "[" would otherwise
// overflow the stack.
std::size_t json_depth(const Json& v, std::size_t limit = JSON_MAX_DEPTH);

// One value written into a text: a text unchanged, a whole number in decimal,
// a fraction in its shortest round-trip form (1000.0 and 1e15 keep a ".0";
// from 1e16 on and below 1e-4 with an exponent, as in 1e+16 and 1e-05), the
// flags as "True"/"False", null as "None", a list or map as compact JSON
// ("[...]" or "{...}" when nested deeper than JSON_MAX_DEPTH). Never throws
// (broken UTF-8 inside a list or map is replaced).
std::string value_text(const Json& v);

// `s` without Unicode white space at both ends (the blanks and line ends of
// ASCII, the C0 separators 0x1C-0x1F, U+0085, U+00A0, U+1680, U+2000-U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000); a broken sequence is no white
// space and stays. Wider than strip_ascii_space (sysaccess/text_util.h): a
// reply's text may be framed by any of them.
std::string strip_unicode_space(const std::string& s);

// `v` as JSON text, fractions written as value_text writes them; broken
// UTF-8 in its texts is replaced, never thrown on.
// `indent` as for Json::dump; `ascii` writes every non-ASCII character as a
// \u escape. Throws std::runtime_error "JSON nested too deeply" past
// JSON_MAX_DEPTH.
std::string dump_json(const Json& v, int indent = -1, bool ascii = false);

}  // namespace vantrel
