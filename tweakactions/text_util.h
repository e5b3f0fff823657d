#pragma once
// Small text and path helpers shared by the action kinds (internal).

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "sysaccess/backend.h"
#include "sysaccess/text_util.h"

namespace vantrel::detail {

std::string lower(std::string_view s);
bool iequal(std::string_view a, std::string_view b);
std::string trim(std::string_view s);
// The first `n` code points of a UTF-8 text.
inline std::string cut_code_points(const std::string& s, std::size_t n) {
  return utf8_prefix(s, n);
}
// Splits at every backslash; "" gives one empty component.
std::vector<std::string> components(const std::string& path);
// True when `top` is `path` or a key above it, compared component by
// component without regard to letter case, and `top` is at least two
// components deep (never a hive alone).
bool is_key_prefix(const std::string& top, const std::string& path);
// True when `child` is a direct subkey of `parent` (same comparison).
bool is_direct_child(const std::string& child, const std::string& parent);
// A GUID of 8-4-4-4-12 hexadecimal digits, nothing around it.
bool is_guid(std::string_view s);

using ::vantrel::path_from_utf8;
using ::vantrel::path_to_utf8;

// "Not undone: " + why. The engine shows revert errors as undo warnings.
[[noreturn]] void refuse_undo(const std::string& why);

// The JSON type name for messages ("a text", "a number", ...).
std::string json_kind(const Json& j);

}  // namespace vantrel::detail
