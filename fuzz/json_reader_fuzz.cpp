// The JSON reader against the library's own parse: a text both take is the
// same document; the reader refuses a text the library takes only for the
// reasons it names (nesting, size, number of values), and takes every such
// text within its bounds. The bounds come from the input's first bytes, so
// the refusals are reached with small inputs.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "sysaccess/json_reader.h"

using namespace vantrel;

namespace {

struct Shape {
  std::size_t depth = 0;   // containers open around the deepest value
  std::size_t values = 0;  // every value, containers included
};

// Counted without recursion: the library's document may be of any depth.
Shape shape_of(const Json& doc) {
  Shape s;
  std::vector<std::pair<const Json*, std::size_t>> todo{{&doc, 0}};
  while (!todo.empty()) {
    auto [v, level] = todo.back();
    todo.pop_back();
    ++s.values;
    if (v->is_structured()) {
      if (level + 1 > s.depth) s.depth = level + 1;
      for (const Json& child : *v) todo.emplace_back(&child, level + 1);
    }
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int max_depth = 1 + data[0] % 16;
  const std::size_t max_values = 1 + data[1] % 64;
  const std::string_view text = fuzz::text_of(data + 2, size - 2);

  std::optional<Json> lib;
  try {
    lib = Json::parse(text);
  } catch (const Json::exception&) {
  }

  // With the default bounds, of which a small input reaches only the depth.
  std::optional<Json> ours;
  try {
    ours = parse_json(text);
  } catch (const Json::exception&) {
  }
  if (!lib) {
    FUZZ_CHECK(!ours);
    // Refused by the library, so by the reader at any bounds.
    bool refused = false;
    try {
      parse_json(text, max_depth, text.size(), max_values);
    } catch (const Json::exception&) {
      refused = true;
    }
    FUZZ_CHECK(refused);
    return 0;
  }
  const Shape s = shape_of(*lib);
  FUZZ_CHECK(ours.has_value() ==
             (s.depth <= static_cast<std::size_t>(JSON_MAX_DEPTH) && s.values <= JSON_MAX_VALUES));
  if (ours) {
    FUZZ_CHECK(*ours == *lib);
    FUZZ_CHECK(ours->dump() == lib->dump());
  }

  const bool within = s.depth <= static_cast<std::size_t>(max_depth) && s.values <= max_values;
  std::optional<Json> bounded;
  try {
    bounded = parse_json(text, max_depth, text.size(), max_values);
  } catch (const Json::exception&) {
  }
  FUZZ_CHECK(bounded.has_value() == within);
  if (bounded) FUZZ_CHECK(*bounded == *lib);

  // One byte too few is too large.
  if (!text.empty()) {
    bool refused = false;
    try {
      parse_json(text, JSON_MAX_DEPTH, text.size() - 1);
    } catch (const Json::parse_error&) {
      refused = true;
    }
    FUZZ_CHECK(refused);
  }

  // The stream reader hands parse_json the same text.
  std::istringstream in{std::string(text)};
  FUZZ_CHECK(read_json_text(in) == text);
  return 0;
}
