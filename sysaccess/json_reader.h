#pragma once
// The one way the program reads a JSON document that comes from a file or
// the network (undo sessions, profiles, key snapshots, settings, the update
// feed, the scan's output, the relay's replies): with a bound on nesting,
// since writing, copying and comparing a document recurse once per level and
// a few tens of kilobytes of brackets would otherwise overflow the stack;
// with a bound on size and one on the number of values, since a value costs
// far more in memory than the few bytes that write it (a file of 16 MiB of
// "[]," would become hundreds of megabytes); and in time that grows linearly
// with the text, also for objects with very many keys.

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>

#include "sysaccess/backend.h"

namespace vantrel {

// Deeper than any document the program writes or reads (a session file
// nests about eight levels), and far below what a 1 MiB stack survives.
inline constexpr int JSON_MAX_DEPTH = 64;

// Far larger than any document the program writes (a session of the whole
// catalog stays well below one megabyte) or reads from the network.
inline constexpr std::size_t JSON_MAX_BYTES = std::size_t{16} << 20;

// Far more values (every text, number, flag, null, list and object counts
// one) than any document the program writes or reads holds (a session of the
// whole catalog holds some four thousand), and few enough that the largest
// document stays near a hundred megabytes in memory.
inline constexpr std::size_t JSON_MAX_VALUES = std::size_t{1} << 21;

// The document in `text`, keys in file order (of a key written twice, the
// first place and the last value). Throws Json::parse_error (a
// Json::exception, so callers treat it like any text that is no JSON) for
// text that is no JSON, for text longer than `max_bytes`, for arrays and
// objects nested more than `max_depth` levels deep, and for a document of
// more than `max_values` values; the deep or large document is never built
// whole. Numbers too large for a double throw Json::out_of_range, also a
// Json::exception.
Json parse_json(std::string_view text, int max_depth = JSON_MAX_DEPTH,
                std::size_t max_bytes = JSON_MAX_BYTES, std::size_t max_values = JSON_MAX_VALUES);

// What is left in `in`, but never more than JSON_MAX_BYTES + 1 bytes: all
// that parse_json needs to take the text or to refuse it as too large, so a
// huge file is neither read whole nor held in memory. The caller checks the
// stream's state for read errors.
std::string read_json_text(std::istream& in);

}  // namespace vantrel
