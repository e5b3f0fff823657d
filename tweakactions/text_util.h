#pragma once
// Small text and path helpers shared by the action kinds (internal).

#include <cstdint>
#include <filesystem>
#include <initializer_list>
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

// `s` as a JSON string literal, quoted, control characters escaped and
// broken UTF-8 replaced: for texts from a file inside a message.
std::string quoted(const std::string& s);

// The JSON type name for messages ("a text", "a number", ...).
std::string json_kind(const Json& j);

// Refuses ("Not undone: ...") a record that is no object or holds a member
// outside `allowed`: the record of another kind, or one edited by hand.
// `what` names the action's target in the message.
void require_shape(const Json& bk, std::initializer_list<std::string_view> allowed,
                   const std::string& what);

}  // namespace vantrel::detail
