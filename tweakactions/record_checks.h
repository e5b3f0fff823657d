#pragma once
// How the action kinds check a backup record read back from a file before an
// undo changes anything (internal): its shape and member types, the keys and
// GUIDs it names compared as Windows compares them, and the refusal they
// raise.

#include <initializer_list>
#include <string>
#include <string_view>

#include "sysaccess/backend.h"

namespace vantrel::detail {

// Equal once both are folded by fold_case (sysaccess/text_util.h), so that a
// record check and the simulated PC agree on which names are one.
bool iequal(std::string_view a, std::string_view b);
// True when `top` is `path` or a key above it, compared component by
// component without regard to letter case, and `top` is at least two
// components deep (never a hive alone).
bool is_key_prefix(const std::string& top, const std::string& path);
// True when `child` is a direct subkey of `parent` (same comparison).
bool is_direct_child(const std::string& child, const std::string& parent);
// A GUID of 8-4-4-4-12 hexadecimal digits, nothing around it.
bool is_guid(std::string_view s);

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
