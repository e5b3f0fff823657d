#pragma once
// The one way the program reads a JSON document that comes from a file or
// the network (undo sessions, profiles, key snapshots, settings, the update
// feed): with a bound on nesting, since writing, copying and comparing a
// document recurse once per level and a few tens of kilobytes of brackets
// would otherwise overflow the stack.

#include <string_view>

#include "sysaccess/backend.h"

namespace vantrel {

// Deeper than any document the program writes or reads (a session file
// nests about eight levels), and far below what a 1 MiB stack survives.
inline constexpr int JSON_MAX_DEPTH = 64;

// The document in `text`, keys in file order. Throws Json::parse_error (a
// Json::exception, so callers treat it like any text that is no JSON) for
// text that is no JSON and for arrays and objects nested more than
// `max_depth` levels deep; the deep document is never built.
Json parse_json(std::string_view text, int max_depth = JSON_MAX_DEPTH);

}  // namespace vantrel
