#pragma once
// Placeholder filling: brace templates in the style of Python's str.format,
// filled from the machine facts; _sub for registry values and command texts,
// fmt for the texts shown to the user.

#include <stdexcept>
#include <string>

#include "sysaccess/system_info.h"

namespace vantrel {

// A malformed template. what() names the text and the problem.
class TemplateError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Fills the {name} and {name:spec} fields of `text` from `ctx`.
// - A text without "{" comes back unchanged (a lone "}" starts nothing).
// - "{{" and "}}" stand for single braces.
// - When any field names no fact, or is empty or all digits (positional),
//   the whole text comes back unchanged, its other fields unfilled too.
// - A spec follows the format-spec mini language:
//   [[fill]align][sign][#][0][width][,|_][.precision][type], and may hold
//   fields one level deep.
// - Throws TemplateError for a malformed template or a spec the fact's value
//   does not accept, whichever problem comes first in reading order.
// Accessors ("." or "[...]" after the name) are not supported: a field whose
// first name part is a fact but that has an accessor throws TemplateError.
// Conversions "!s", "!r" and "!a" are.
std::string _sub(const std::string& text, const MachineFacts& ctx);

// Fills the {name} fields of a display text (a tweak name, a description, the
// catalog part of a preview line) from `ctx`, field by field: a field whose
// name no fact holds (exact letter case and blanks) stays as written, so
// "{current}" and class ids such as "{0DB7E03F-...}" pass through. Doubled
// braces give single ones; conversions and specs work as in _sub and apply
// to "{name}" itself for a missing name. Throws TemplateError for a malformed
// text (a lone "}", a "{" at the end or inside a name, an unclosed field), a
// positional field ("{}", "{0}") or an accessor. Never changes `ctx`; any
// thread.
std::string fmt(const std::string& text, const MachineFacts& ctx);

// The quote Python's repr() puts around a text or byte string: '"' when it
// holds a ' and no ", otherwise '\''.
char repr_quote(bool has_single, bool has_double);

// Appends one byte as repr() writes it between `quote`s: a backslash before
// a backslash or the quote, \t \n \r, the printable ASCII bytes as they are,
// and \xNN (lower-case hex) for every other byte.
void append_repr_byte(std::string& out, unsigned char c, char quote);

}  // namespace vantrel
