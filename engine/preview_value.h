#pragma once
// The preview's view of a registry value's current data.

#include <optional>
#include <string>
#include <utility>

#include "sysaccess/backend.h"
#include "tweakactions/action.h"

namespace vantrel {

// The text the preview shows after "now: ": decimal numbers, texts as they
// are, byte strings as b'...' literals, text lists as ['a', 'b'], and "None"
// for no data.
std::string preview_value_text(const RegData& data);

// (path, value name) when `a` is the single-value registry kind, whose
// current value the preview shows; nullopt for every other kind.
std::optional<std::pair<std::string, std::string>> reg_value_target(const Action& a);

}  // namespace vantrel
