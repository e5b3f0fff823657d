#pragma once
// The preview's view of a registry value's current data.

#include <optional>
#include <string>
#include <utility>

#include "sysaccess/backend.h"
#include "sysaccess/system_info.h"
#include "tweakactions/action.h"

namespace vantrel {

// The text the preview shows after "now: ": decimal numbers, texts as they
// are, byte strings as b'...' literals, text lists as ['a', 'b'], and "None"
// for no data.
std::string preview_value_text(const RegData& data);

// (path, value name) when `a` is the single-value registry kind, whose
// current value the preview shows; nullopt for every other kind.
std::optional<std::pair<std::string, std::string>> reg_value_target(const Action& a);

// What stands between a registry action's line and the value the PC holds
// now, in the preview's lines.
inline constexpr const char* PREVIEW_NOW = "   now: ";

// A preview line as shown: the catalog's part (everything before the first
// PREVIEW_NOW) filled by fmt from `ctx`, the PC's current value after it kept
// as it is, since a value holding braces is no template. Throws what fmt
// throws for a malformed catalog part.
std::string fill_preview_line(const std::string& line, const MachineFacts& ctx);

}  // namespace vantrel
