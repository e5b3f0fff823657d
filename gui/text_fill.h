#pragma once
// Fills display texts (tweak names, descriptions, preview lines) from the
// machine facts.

#include <stdexcept>
#include <string>

#include "sysaccess/system_info.h"

namespace vantrel {

// `text` with every {name} field that `ctx` holds replaced by the fact's text
// ("True"/"False", decimal numbers) and every other field kept exactly as
// written, braces included; "{{" and "}}" stand for single braces. Throws
// std::invalid_argument for a positional field ("{}", "{0}") or a malformed
// text (a lone "}", a "{" at the end, a field without its "}", a "{" inside a
// field).
std::string fmt(const std::string& text, const MachineFacts& ctx);

}  // namespace vantrel
