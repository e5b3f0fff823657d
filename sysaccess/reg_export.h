#pragma once
// What a registry export file written by reg.exe names, read without the
// registry: undo checks an export before it hands it to "reg import".

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// The keys that importing the export text `bytes` would write or delete, in
// file order, as registry paths with the short hive names ("HKLM\\..."); a
// hive name this program does not use stays as written. The text must be
// what "reg export" writes: UTF-16LE after a byte-order mark. Every line that
// begins with "[" (after blanks) counts as a key, its name running to the
// line's last "]" ("[-name]", a deletion, counts as "name"), so a value that
// merely looks like a key line is counted too, never the other way round.
// Throws std::invalid_argument for a text without the mark, of odd length or
// with a broken surrogate pair.
std::vector<std::string> reg_export_keys(std::string_view bytes);

// reg_export_keys of the file's bytes. Throws std::filesystem::filesystem_error
// when it cannot be read.
std::vector<std::string> reg_export_file_keys(const std::filesystem::path& file);

}  // namespace vantrel
