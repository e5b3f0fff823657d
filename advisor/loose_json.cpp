#include "advisor/loose_json.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "sysaccess/text_util.h"

namespace vantrel {
namespace {

bool is_space(char32_t c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F) || c == 0x85 ||
         c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// A fraction as Python writes one: fmt's shortest round-trip form switches to
// the exponent at the same places (below 1e-4, from 1e16 on), but leaves a
// whole number without its ".0". JSON holds no NaN or infinity; they are
// written as null, as the JSON library would.
std::string fraction_text(double d) {
  if (!std::isfinite(d)) return "null";
  std::string s = fmt::format("{}", d);
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

// The JSON library's layout (its indentation, separators and escapes), with
// fractions written by fraction_text: the library itself writes every
// fraction from 1e15 on with an exponent. Callers have bounded the depth.
void write_json(std::string& out, const Json& v, int indent, bool ascii, int level) {
  const bool pretty = indent >= 0;
  auto line_start = [&](int depth) {
    out += '\n';
    out.append(static_cast<std::size_t>(indent) * static_cast<std::size_t>(depth), ' ');
  };
  auto scalar = [&](const Json& s) { out += s.dump(-1, ' ', ascii, Json::error_handler_t::replace); };
  if (v.is_number_float()) {
    out += fraction_text(v.get<double>());
  } else if (v.is_object() && !v.empty()) {
    out += '{';
    bool first = true;
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (!first) out += ',';
      first = false;
      if (pretty) line_start(level + 1);
      scalar(Json(it.key()));
      out += pretty ? ": " : ":";
      write_json(out, it.value(), indent, ascii, level + 1);
    }
    if (pretty) line_start(level);
    out += '}';
  } else if (v.is_array() && !v.empty()) {
    out += '[';
    bool first = true;
    for (const auto& item : v) {
      if (!first) out += ',';
      first = false;
      if (pretty) line_start(level + 1);
      write_json(out, item, indent, ascii, level + 1);
    }
    if (pretty) line_start(level);
    out += ']';
  } else {
    scalar(v);
  }
}

}  // namespace

bool truthy(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      return false;
    case Json::value_t::boolean:
      return v.get<bool>();
    case Json::value_t::number_integer:
      return v.get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned:
      return v.get<std::uint64_t>() != 0;
    case Json::value_t::number_float:
      return v.get<double>() != 0.0;
    case Json::value_t::string:
      return !v.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object:
    case Json::value_t::binary:
      return !v.empty();
  }
  return true;
}

std::optional<Json> try_parse_json(const std::string& text) {
  try {
    return parse_json(text);
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

std::size_t json_depth(const Json& v, std::size_t limit) {
  std::size_t deepest = 0;
  std::vector<std::pair<const Json*, std::size_t>> todo = {{&v, 0}};
  while (!todo.empty()) {
    auto [j, d] = todo.back();
    todo.pop_back();
    if (!j->is_structured()) continue;
    deepest = std::max(deepest, d + 1);
    if (deepest > limit) return deepest;
    for (const auto& child : *j) todo.emplace_back(&child, d + 1);
  }
  return deepest;
}

std::string value_text(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "True" : "False";
  if (v.is_null()) return "None";
  if (json_depth(v) > JSON_MAX_DEPTH) return v.is_array() ? "[...]" : "{...}";
  return dump_json(v);
}

std::string strip_unicode_space(const std::string& s) {
  std::size_t begin = 0, end = s.size();
  // Forward over leading space.
  while (begin < end) {
    const CodePoint c = decode_utf8(s, begin);
    if (c.len == 0 || !is_space(c.cp)) break;
    begin += c.len;
  }
  // Backward: find the start of the last sequence each time.
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 &&
           (static_cast<std::uint8_t>(s[start]) & 0xC0) == 0x80) {
      --start;
    }
    const CodePoint c = decode_utf8(s, start);
    if (c.len == 0 || start + c.len != end || !is_space(c.cp)) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

std::string dump_json(const Json& v, int indent, bool ascii) {
  if (json_depth(v) > JSON_MAX_DEPTH) throw std::runtime_error("JSON nested too deeply");
  std::string out;
  write_json(out, v, indent, ascii, 0);
  return out;
}

}  // namespace vantrel
