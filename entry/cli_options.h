#pragma once
// The command line's option table and its long-option parser: unique
// beginnings of names, "--name=value", no positional words, help on standard
// output (exit 0) and one error line after the usage on standard error
// (exit 2).

#include <iosfwd>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vantrel {

// What a parsed argument list asks for. A flag is true when given at least
// once; a value holds the text of its last occurrence, unconverted.
struct CliOptions {
  bool list = false;
  bool status = false;
  std::optional<std::string> cat;
  std::optional<std::string> ids;
  std::optional<std::string> preset;
  std::optional<std::string> profile;
  bool apply = false;
  bool allow_expert = false;
  bool allow_oneway = false;
  bool no_restore_point = false;
  bool sessions = false;
  bool undo_last = false;
  std::optional<std::string> undo;
  std::optional<std::string> undo_ids;
  bool advise = false;
  friend bool operator==(const CliOptions&, const CliOptions&) = default;
};

// A request to end the program with `code` once its text is written (the
// help: 0, a bad argument list: 2). No error: the entry ends the process
// with the code and writes no crash record. Deliberately no std::exception,
// so that no handler for errors takes it for one.
struct ProgramExit {
  int code = 0;
};

// One row of the option table.
struct OptionSpec {
  enum class Kind { Help, Flag, Value };
  std::string name{};        // "--list"
  std::string short_name{};  // "-h" for the help, else empty
  Kind kind = Kind::Flag;
  std::string metavar{};               // the value shown in the help; empty for flags
  std::vector<std::string> choices{};  // the only values allowed, when not empty
  std::string help{};                  // empty: listed bare
  bool CliOptions::*flag = nullptr;
  std::optional<std::string> CliOptions::*value = nullptr;
};

// What parsing a list gave: the options, a help request or an error message
// (without the program name).
struct ParseHelp {};
struct ParseError {
  std::string message;
};
using ParseOutcome = std::variant<CliOptions, ParseHelp, ParseError>;

class OptionParser {
 public:
  std::string prog;
  std::string description;
  std::vector<OptionSpec> options;  // in the order of the usage and the help

  // "usage: VantrelPC [-h] [--list] ...", wrapped, ending with a line end.
  std::string format_usage() const;
  // The usage, the description and the option list.
  std::string format_help() const;
  // Reads `args` left to right. Help wins as soon as it is reached; an
  // ambiguous beginning, a missing value, a refused choice or a value given
  // to a flag ends at once; unknown options and stray words are gathered and
  // reported together at the end. Never throws.
  ParseOutcome parse(const std::vector<std::string>& args) const;
  // parse(), then for help: the help on `out` and ProgramExit{0}; for an
  // error: the usage and "VantrelPC: error: <message>" on `err` and
  // ProgramExit{2}.
  CliOptions parse_args(const std::vector<std::string>& args, std::ostream& out,
                        std::ostream& err) const;
};

// A fresh parser with the command line's program name, description and
// option table; the preset choices come from the catalog's PRESETS.
OptionParser build_parser();

// `parts` with `sep` between each two: the lists in the help and in the
// command line's messages.
std::string join(const std::vector<std::string>& parts, const std::string& sep);

}  // namespace vantrel
