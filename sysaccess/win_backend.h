#pragma once
// The real Windows PC: the registry in its 64-bit view, commands started
// without a window, reg.exe for key exports, PowerShell for the store-app and
// optional-feature listings. Built only on Windows.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sysaccess/backend.h"
#include "sysaccess/reg_export.h"

namespace vantrel {

// The Win32 registry calls that WinBackend makes, as a table that tests can
// replace entry by entry (Wine does not enforce registry permissions, so a
// refusal can only be shown through here). Every entry returns the Win32
// error code (0 on success). Names and subkey paths are UTF-8; `Key` is an
// HKEY.
struct RegCalls {
  using Key = void*;
  // RegOpenKeyExW / RegCreateKeyExW (non-volatile, default security).
  std::function<long(Key root, const std::string& sub, std::uint32_t access, Key* out)> open;
  std::function<long(Key root, const std::string& sub, std::uint32_t access, Key* out)> create;
  // RegQueryValueExW with a buffer grown until the whole value fits.
  std::function<long(Key key, const std::string& name, std::uint32_t* type, Bytes* data)> query;
  // RegSetValueExW.
  std::function<long(Key key, const std::string& name, std::uint32_t type, const Bytes& data)> set;
  // RegDeleteValueW.
  std::function<long(Key key, const std::string& name)> delete_value;
  // RegEnumKeyExW: the subkey name at `index`.
  std::function<long(Key key, std::uint32_t index, std::string* name)> enum_key;
  // RegQueryInfoKeyW: the numbers of subkeys and of values.
  std::function<long(Key key, std::uint32_t* subkeys, std::uint32_t* values)> info;
  // RegDeleteKeyExW.
  std::function<long(Key root, const std::string& sub, std::uint32_t view)> delete_key;
  // RegCloseKey.
  std::function<long(Key key)> close;
  // RegOpenKeyExW with REG_OPTION_OPEN_LINK: a registry link is opened as
  // itself, not as the key it points to.
  std::function<long(Key root, const std::string& sub, std::uint32_t access, Key* out)> open_link;
  // Whether the open key is a registry link (its "SymbolicLinkValue" is of
  // type REG_LINK).
  std::function<long(Key key, bool* link)> is_link;
  // NtDeleteKey: deletes the open key itself; for a link, the link.
  std::function<long(Key key)> delete_open;

  // The real calls.
  static RegCalls system();
};

// The path of `relative` under the system folder (GetSystemDirectoryW,
// normally C:\Windows\System32). The tools that the backend starts itself
// are named by such full paths: an elevated process must not take a
// program of that name from the current folder.
std::string system_tool(const std::string& relative);

struct WinBackendOptions {
  RegCalls reg = RegCalls::system();
  // Where the commands' programs come from (see run()): the system folder;
  // tests put a folder of scripted fake tools here.
  std::string tools = system_tool("");
  // The PowerShell program that ps() starts; tests put a scripted fake here.
  std::string powershell = system_tool(R"(WindowsPowerShell\v1.0\powershell.exe)");
  // The registry tool of export_key.
  std::string reg_exe = system_tool("reg.exe");
  // Starts a process and collects its result, as run() describes; tests put
  // a recorder here to see the commands and time-outs.
  std::function<CmdResult(const Command&, double timeout)> start;
};

class WinBackend : public Backend {
 public:
  WinBackend();
  explicit WinBackend(WinBackendOptions options);

  bool sim() const override { return false; }

  // Registry operations. A missing key or value reads as none / false /
  // empty; an unknown hive throws split_path's std::invalid_argument before
  // anything is touched. Refused access and other failures throw
  // std::system_error (category win32, "[WinError n] message"), except that
  // key_exists answers true for a key that refuses reading and reg_set
  // throws BackendError "Access denied writing <path>\<name>" (the
  // system_error nested as its cause). reg_set throws std::invalid_argument
  // for a value whose form does not fit the type (keys it created stay).
  bool key_exists(const std::string& path) override;
  std::optional<RegValue> reg_get(const std::string& path, const std::string& name) override;
  void reg_set(const std::string& path, const std::string& name, const RegData& value,
               std::uint32_t rtype) override;
  void reg_del_value(const std::string& path, const std::string& name) override;
  void key_create(const std::string& path) override;
  // Depth first, key by key; a failure stops at once and what was deleted
  // stays deleted. Throws BackendError for a hive alone. A registry link in
  // the tree (the top included) is deleted itself; what it points to, which
  // lies outside the tree, is never entered.
  void key_delete_tree(const std::string& path) override;
  bool key_is_empty(const std::string& path) override;
  // Looks at the keys of the tree as they are: a link counts by its own
  // link value (so a tree holding one has values) and is not followed.
  bool tree_has_values(const std::string& path) override;
  std::vector<std::string> subkeys(const std::string& path) override;

  // reg.exe (the system's, by full path) export <path> <file> /y /reg:64;
  // BackendError "reg export failed: <trimmed output>" on any failure.
  void export_key(const std::string& path, const std::filesystem::path& file) override;
  // Reads the file once with read_reg_export and, when every key in it
  // passes `allowed`, writes its keys and values itself in file order: each
  // key created (in the 64-bit view, as the export names it), each value
  // set with its type and bytes as read. No other program is started and the
  // file is not opened again. A refused or failed write throws BackendError
  // "reg import failed: Cannot open|write <path>: [WinError n] ...", leaving
  // what was written before it.
  void import_file(const std::filesystem::path& file, const KeyFilter& allowed) override;
  void check_import(const std::filesystem::path& file, const KeyFilter& allowed) override;

  // Starts the command in a job object (no child may leave it), without a
  // window, a command text through the system folder's cmd.exe; stdin on
  // NUL, stdout and stderr through pipes; inherits only those three handles.
  // Nothing is taken from a search that an elevated process must not trust:
  // a program named without a folder is the one of that name (".exe" added
  // when it has no extension) in the `tools` folder; every child runs in
  // that folder, with `tools` first on its PATH and
  // NoDefaultCurrentDirectoryInExePath set, so that neither the caller's
  // current folder nor the interpreter's own reaches the program search.
  // Output: stdout then stderr, each decoded from the ANSI code page to
  // UTF-8, line ends as "\n". Once the started program has ended, what it
  // left running on purpose (a background process that still holds the
  // output) gets a short grace to finish writing and is then left alone; the
  // result is the program's own. A time-out before the program ends ends the
  // whole job and gives (1, "timed out"); a start failure gives LAUNCH_FAILED
  // with "could not start <program>: [WinError n] message". Never throws for
  // either. Blocks the calling thread; keeps no state.
  CmdResult run(const Command& cmd, double timeout = DEFAULT_TIMEOUT) override;
  CmdResult ps(const std::string& script, double timeout = DEFAULT_TIMEOUT) override;

  // Cached until invalidate(); a failed listing is cached as empty.
  std::set<std::string> appx_names(bool refresh = false) override;
  std::map<std::string, std::string> features(bool refresh = false) override;
  void invalidate() override;

  // The path as reg.exe takes it: hive in capitals, subkey path unchanged.
  static std::string _reg_exe_path(const std::string& path);

 private:
  // A handle to the key, closed by the destructor.
  class Key;
  Key _open(const std::string& path, bool write, bool create);
  // The open key, or nullopt when it (or a key above it) is missing; other
  // failures pass up.
  std::optional<Key> _open_existing(const std::string& path, bool write);
  // The same, a registry link opened as itself.
  std::optional<Key> _open_existing_link(const std::string& path, bool write);
  // Deletes the tree; false when the key was not there.
  bool delete_tree(const std::string& path);
  // The export read from `file` once all its keys passed `allowed`; throws
  // ImportRefused otherwise.
  RegExport _read_import(const std::filesystem::path& file, const KeyFilter& allowed);

  WinBackendOptions opt_;
  std::optional<std::set<std::string>> _appx;
  std::optional<std::map<std::string, std::string>> _features;
};

}  // namespace vantrel
