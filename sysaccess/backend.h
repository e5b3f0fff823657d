#pragma once
// The contract every caller holds a PC through: the real Windows registry and
// tools (WinBackend) or the simulated PC in memory (SimBackend).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace vantrel {

using Json = nlohmann::ordered_json;
using Bytes = std::vector<std::uint8_t>;

#ifdef _WIN32
inline constexpr bool IS_WIN = true;
#else
inline constexpr bool IS_WIN = false;
#endif

// Windows process-creation flag: the child gets no console window.
// <windows.h> defines a macro of this name (same value); keep it out of the
// way so that this header may come after it.
#pragma push_macro("CREATE_NO_WINDOW")
#undef CREATE_NO_WINDOW
inline constexpr std::uint32_t CREATE_NO_WINDOW = 0x08000000;
#pragma pop_macro("CREATE_NO_WINDOW")

inline constexpr std::uint32_t REG_SZ_T = 1;
inline constexpr std::uint32_t REG_EXPAND_SZ_T = 2;
inline constexpr std::uint32_t REG_BINARY_T = 3;
inline constexpr std::uint32_t REG_DWORD_T = 4;
inline constexpr std::uint32_t REG_MULTI_SZ_T = 7;
inline constexpr std::uint32_t REG_QWORD_T = 11;

// Registry type name -> Windows type number, in the documented order.
extern const std::vector<std::pair<std::string, std::uint32_t>> REG_TYPES;
// The inverse of REG_TYPES.
extern const std::map<std::uint32_t, std::string> REG_TYPE_NAMES;
// Looks a name of REG_TYPES up; throws std::invalid_argument for any other.
std::uint32_t reg_type(std::string_view name);

// The data of a registry value: none, an integer (DWORD, QWORD), a text (SZ,
// EXPAND_SZ), a list of texts (MULTI_SZ) or a byte string (BINARY and every
// other type number).
using RegData =
    std::variant<std::monostate, std::uint64_t, std::string, std::vector<std::string>, Bytes>;

// A registry value pair: its data and its type number.
struct RegValue {
  RegData data;
  std::uint32_t type = REG_DWORD_T;
  friend bool operator==(const RegValue&, const RegValue&) = default;
};

// The error of this layer and of the action kinds; what() is ready to show.
class BackendError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SplitPath {
  std::string hive;  // "HKLM", "HKCU", "HKU" or "HKCR"
  std::string sub;   // subkey path, letter case kept, possibly empty
};
// Splits a registry path at its first backslash. Throws std::invalid_argument
// "Unknown hive in <path>" when the hive is not one of the four short names.
SplitPath split_path(std::string_view path);
// A registry path's parts: split at every backslash; "" gives one empty part.
std::vector<std::string> key_components(const std::string& path);

// The JSON form of a registry value: a byte string becomes {"hex": "..."}
// (lower-case digits). Every byte string is written that way, whatever its
// type number, since a backup holding one must survive a JSON round trip.
Json _jsonable(const RegData& value, std::uint32_t rtype);
// The value back from its JSON form. A {"hex": ...} object gives bytes (digits
// in either case, ASCII white space between byte pairs skipped). Throws
// std::invalid_argument for a document that is no registry value form (a
// negative or fractional number, an object without "hex", a list holding
// anything but texts, bad hex digits).
RegData _from_json(const Json& value);

// What import_file asks about each key of a file before it imports any.
using KeyFilter = std::function<bool(const std::string& key)>;

// What import_file throws for a file it will not import; what() is ready to
// show.
class ImportRefused : public BackendError {
 public:
  // `key`: the key that the filter refused; none for a file that cannot be
  // read or is not in the backend's export form.
  explicit ImportRefused(const std::string& what, std::optional<std::string> key = std::nullopt)
      : BackendError(what), key_(std::move(key)) {}
  const std::optional<std::string>& key() const { return key_; }

 private:
  std::optional<std::string> key_;
};

// A command for run(): either one text for the command interpreter, or a
// program with its arguments, started directly.
class Command {
 public:
  Command(std::string text) : text_(std::move(text)), is_text_(true) {}
  Command(const char* text) : text_(text), is_text_(true) {}
  static Command list(std::vector<std::string> argv) {
    Command c("");
    c.is_text_ = false;
    c.argv_ = std::move(argv);
    return c;
  }
  bool is_text() const { return is_text_; }
  const std::string& text() const { return text_; }
  const std::vector<std::string>& argv() const { return argv_; }
  // The text, or the words joined with single blanks.
  std::string joined() const;

 private:
  std::string text_;
  std::vector<std::string> argv_;
  bool is_text_;
};

// What run() and ps() give back. A time-out gives (1, "timed out") with
// timed_out set; a program that cannot start gives LAUNCH_FAILED with
// "could not start <program>: <error>" and launch_failed set.
struct CmdResult {
  std::int64_t code = 0;  // the process's own exit code, 0..2^32-1, or -1
  std::string out;        // standard output, then standard error
  bool timed_out = false;
  bool launch_failed = false;
};

inline constexpr double DEFAULT_TIMEOUT = 600;

// The backend contract. Paths are registry paths ("HKLM\\SOFTWARE\\X"); the
// real backend works in the 64-bit view. Absence is an answer: a missing key
// or value reads as none / false / empty, and removing it does nothing.
// Not thread-safe: one caller at a time (SimBackend guards `commands`).
class Backend {
 public:
  static constexpr std::int64_t LAUNCH_FAILED = -1;

  virtual ~Backend() = default;

  // True for the simulated PC.
  virtual bool sim() const = 0;

  // True when the key exists (on the real PC, also when it refuses reading).
  virtual bool key_exists(const std::string& path) = 0;
  // The value, or nullopt when the key or value is missing. The empty name is
  // the key's default value.
  virtual std::optional<RegValue> reg_get(const std::string& path, const std::string& name) = 0;
  // Creates the key and its missing parents, then writes the value, replacing
  // one of that name (type included). Real PC: BackendError "Access denied
  // writing <path>\<name>" when refused.
  virtual void reg_set(const std::string& path, const std::string& name, const RegData& value,
                       std::uint32_t rtype) = 0;
  virtual void reg_del_value(const std::string& path, const std::string& name) = 0;
  virtual void key_create(const std::string& path) = 0;
  // Deletes the key and everything below it. Throws BackendError for a hive
  // alone (a path of fewer than two components), never wiping a hive.
  virtual void key_delete_tree(const std::string& path) = 0;
  virtual bool key_is_empty(const std::string& path) = 0;
  virtual bool tree_has_values(const std::string& path) = 0;
  // Names (not paths) of the direct subkeys; empty for a missing key.
  virtual std::vector<std::string> subkeys(const std::string& path) = 0;
  // Saves the key tree to `file` in this backend's own form. Real PC:
  // BackendError "reg export failed: <output>".
  virtual void export_key(const std::string& path, const std::filesystem::path& file) = 0;
  // Loads a file that this kind of backend's export_key wrote, when every
  // key in it passes `allowed`. The file is read once (one larger than
  // JSON_MAX_BYTES is refused without being read whole) and checked whole,
  // `allowed` is asked about the registry path of every key that the import
  // would write or delete, in file order, and then exactly what was read is
  // imported: the check and the import are one step, so a file that reads
  // one way to the check and another to an importer, or that changes in
  // between, gains nothing.
  // Throws ImportRefused, having changed nothing, for a file that cannot be
  // read or is not in this backend's export form, and for a key that
  // `allowed` refuses. Real PC: the backend writes the keys and values
  // itself, through the registry calls, and starts no program; a refused or
  // failed write throws BackendError "reg import failed: <what failed>",
  // what was written before it staying written.
  virtual void import_file(const std::filesystem::path& file, const KeyFilter& allowed) = 0;
  // Reads and checks the file exactly as import_file does and throws what
  // import_file would throw before it writes anything; writes nothing. So a
  // caller can tell, before it deletes a key, that the key's export will be
  // taken back.
  virtual void check_import(const std::filesystem::path& file, const KeyFilter& allowed) = 0;

  // Runs a command; never throws for a time-out or a start failure.
  virtual CmdResult run(const Command& cmd, double timeout = DEFAULT_TIMEOUT) = 0;
  // Runs a PowerShell script (non-interactive, no profile).
  virtual CmdResult ps(const std::string& script, double timeout = DEFAULT_TIMEOUT) = 0;

  // Installed store-app package names; empty when the listing failed.
  virtual std::set<std::string> appx_names(bool refresh = false) = 0;
  // Optional feature name -> state ("Enabled", "Disabled", ...); empty when
  // the listing failed.
  virtual std::map<std::string, std::string> features(bool refresh = false) = 0;
  // Drops the cached listings.
  virtual void invalidate() = 0;
};

// The topmost key of `path`, at depth two or more, that does not exist on `b`,
// exactly as written; nullopt when all exist or the path is a hive alone.
// Asks key_exists from depth two downwards and stops at the first miss.
std::optional<std::string> first_missing(Backend& b, const std::string& path);

}  // namespace vantrel
