#pragma once
// A registry export file written by reg.exe, read strictly and without the
// registry into the keys and values it holds. This reader is the only one:
// the Windows backend writes what it read itself, with the registry calls,
// and hands the file to no other program, so nothing the check did not see
// can reach the registry.

#include <cstddef>
#include <cstdint>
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

// One value as importing it writes it: RegSetValueEx's name, type and bytes.
struct RegExportValue {
  std::string name;  // UTF-8; "" is the key's default value ("@")
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
  friend bool operator==(const RegExportValue&, const RegExportValue&) = default;
};

// One key section: the key (created when missing, also when it holds
// nothing) and its values, in file order. The path is a registry path with
// the short hive name ("HKLM\\..."), in the registry's 64-bit view as
// "reg export /reg:64" names it: a "Wow6432Node" in it stays part of the
// name and so leads to the 32-bit keys, as it did for the export.
struct RegExportKey {
  std::string path;
  std::vector<RegExportValue> values;
  friend bool operator==(const RegExportKey&, const RegExportKey&) = default;
};

// An export as read: its lines (UTF-8, without their line ends, the header
// first) and its key sections in file order.
struct RegExport {
  std::vector<std::string> lines;
  std::vector<RegExportKey> keys;
};

// The export in `bytes`, which must be what "reg export" writes:
// - at most REG_EXPORT_MAX_BYTES; a UTF-16LE byte-order mark, then UTF-16LE
//   with every surrogate paired and no U+0000 anywhere;
// - lines ended by CR LF, the header the whole first line;
// - then empty lines, key lines "[HKEY_LOCAL_MACHINE\\a\\b]" (one of the four
//   long hive names in any letter case, then non-empty names) and, under a
//   key line, value lines: "name" or @, "=", then "text" (REG_SZ),
//   dword:8 hex digits, hex:bytes (REG_BINARY) or hex(type):bytes, the bytes
//   as comma-separated pairs of hex digits, continued after ",\" on the next
//   line behind its leading blanks.
// Key names and, inside quotes, value names and texts hold any character,
// control characters included, as reg.exe writes them raw there; inside
// quotes a backslash escapes: \\ and \" stand for themselves, \n and \r
// for a line feed and a carriage return (Wine's reg.exe writes those so).
// Elsewhere a control character refuses the file.
// Deletions ("[-key]", "name"=-) are never written by an export and are
// refused like every other line. Throws std::invalid_argument, whose text
// names places by line number and characters by code point, never repeating
// the file.
RegExport read_reg_export(std::string_view bytes);

// The same of what is left in `in`, of which no more than
// REG_EXPORT_MAX_BYTES + 1 bytes are ever read: a longer stream is refused
// without reading the rest. Throws std::ios_base::failure when `in` reports
// a read error.
RegExport read_reg_export(std::istream& in);

// The file text of the lines, as reg.exe writes one: the byte-order mark,
// then UTF-16LE, each line ended by a carriage return and line feed except
// the last. For an export as read, the bytes read.
// Throws std::invalid_argument for a line that is not UTF-8.
std::string reg_export_bytes(const RegExport& exp);

}  // namespace vantrel
