#pragma once
// A registry export file written by reg.exe, read strictly and without the
// registry, and written again from what was read: undo imports only a copy
// made from the lines it checked, never the file itself, so that reg.exe,
// which reads a file by its own rules, cannot find anything the check did
// not see.

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "sysaccess/json_reader.h"

namespace vantrel {

// The first line of every export that reg.exe writes.
inline constexpr std::string_view REG_EXPORT_HEADER = "Windows Registry Editor Version 5.00";

// The bound on an export file, as on every other file from outside; a key
// tree the catalog deletes exports to a few kilobytes.
inline constexpr std::size_t REG_EXPORT_MAX_BYTES = JSON_MAX_BYTES;

// An export as read: its lines (UTF-8, without their line ends, the header
// first) and the keys that importing them would write or delete, in file
// order, as registry paths with the short hive names ("HKLM\\..."); a hive
// name this program does not use stays as written. Every line that begins
// with "[" (after blanks and tabs) counts as a key, its name running to the
// line's last "]" ("[-name]", a deletion, counts as "name"), so a value that
// merely looks like a key line is counted too, never the other way round.
struct RegExport {
  std::vector<std::string> lines;
  std::vector<std::string> keys;
};

// The export in `bytes`, which must be what "reg export" writes: at most
// REG_EXPORT_MAX_BYTES, UTF-16LE after a byte-order mark, the header as the
// first line, and no control character but tab, carriage return and line
// feed (no U+0000 either, at which reg.exe may stop reading a line). A line
// ends at a carriage return and line feed, or at either alone. Throws
// std::invalid_argument for any other text.
RegExport read_reg_export(std::string_view bytes);

// The same of what is left in `in`, of which no more than
// REG_EXPORT_MAX_BYTES + 1 bytes are ever read: a longer stream is refused
// without reading the rest. Throws std::ios_base::failure when `in` reports
// a read error.
RegExport read_reg_export(std::istream& in);

// The file text of the lines, as reg.exe writes one: the byte-order mark,
// then UTF-16LE, each line ended by a carriage return and line feed except
// the last. For an export as read, the lines read, none more, none other.
// Throws std::invalid_argument for a line that is not UTF-8.
std::string reg_export_bytes(const RegExport& exp);

}  // namespace vantrel
