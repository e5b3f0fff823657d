#pragma once
// The simulated PC: the whole backend contract held in memory, for previews,
// tests and every run off Windows.

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "sysaccess/backend.h"

namespace vantrel {

// What the simulated PC starts with.
struct SimSeed {
  std::vector<std::string> appx;                                // store-app package names
  std::vector<std::pair<std::string, std::string>> features;    // name -> state text
  std::vector<std::pair<std::string, std::uint64_t>> services;  // name -> Start value
  std::vector<std::string> tasks;                               // task paths, enabled
};

// A registry key of the store: its stored path (letter case of the call that
// created it) and its values by lower-cased name, in insertion order.
struct SimKey {
  struct Value {
    std::string name;  // letter case of the last reg_set
    RegData data;
    std::uint32_t type;
  };
  std::string path;
  std::vector<std::pair<std::string, Value>> values;
};

class SimBackend : public Backend {
 public:
  static constexpr const char* BALANCED = "381b4222-f694-41f0-9685-ff5bb260df2e";

  explicit SimBackend(const std::optional<SimSeed>& seed = std::nullopt);

  bool sim() const override { return true; }

  // The normalised key path: every letter lower-cased by fold_case (ASCII and
  // the common alphabets, byte length kept), trailing backslashes removed,
  // nothing else changed.
  static std::string _k(const std::string& path);

  bool key_exists(const std::string& path) override;
  void key_create(const std::string& path) override;
  std::optional<RegValue> reg_get(const std::string& path, const std::string& name) override;
  // Throws std::invalid_argument for a hive alone (no key to hold the value).
  void reg_set(const std::string& path, const std::string& name, const RegData& value,
               std::uint32_t rtype) override;
  void reg_del_value(const std::string& path, const std::string& name) override;
  // Removes the key and every key below it (whole components only).
  // Throws BackendError for a hive alone, which would wipe the whole hive.
  void key_delete_tree(const std::string& path) override;
  bool key_is_empty(const std::string& path) override;
  bool tree_has_values(const std::string& path) override;
  std::vector<std::string> subkeys(const std::string& path) override;
  // Writes the snapshot JSON (one line, pure ASCII) of the key's tree; "{}"
  // when nothing matches. Throws std::invalid_argument, writing nothing, when
  // a value has no JSON form (a text that is not UTF-8); file errors pass up.
  void export_key(const std::string& path, const std::filesystem::path& file) override;
  // Merges a snapshot whose member names and "path" texts all pass
  // `allowed` (both name the key to the store): each key in it replaces the
  // store's entry whole and keeps its place, new keys go to the end, nothing
  // is removed. The whole file is read and every member and value converted
  // before the store changes, so a file that is refused (unreadable, no JSON,
  // larger than the bound, any member or value that is no snapshot entry, a
  // member name that is not its "path" normalised by _k, a key refused)
  // changes nothing. Linear in the sizes of the file and the
  // store.
  void import_file(const std::filesystem::path& file, const KeyFilter& allowed) override;
  void check_import(const std::filesystem::path& file, const KeyFilter& allowed) override;

  // Records the command and imitates the schtasks / powercfg / DISM forms the
  // actions send; anything else answers (0, "").
  CmdResult run(const Command& cmd, double timeout = DEFAULT_TIMEOUT) override;
  // Records the script and imitates the store-app removal; always (0, "").
  CmdResult ps(const std::string& script, double timeout = DEFAULT_TIMEOUT) override;

  std::set<std::string> appx_names(bool refresh = false) override;
  std::map<std::string, std::string> features(bool refresh = false) override;
  void invalidate() override {}

  // Appends to `commands` under its lock (the window's Explorer restart may
  // run beside a background job). Every append goes through here; read with
  // commands_copy() while another thread may append.
  void record(const std::string& line);
  std::vector<std::string> commands_copy() const;

  // The simulated PC's state; public so tests and the whole-PC comparisons can
  // read it.
  std::vector<std::pair<std::string, SimKey>> keys;  // normalised path -> key, store order
  std::vector<std::string> commands;
  std::set<std::string> appx;
  std::map<std::string, std::string> feats;
  std::map<std::string, bool> tasks;
  std::map<std::tuple<std::string, std::string, std::string>, std::array<std::uint64_t, 2>> power;
  std::string active_scheme = BALANCED;
  std::map<std::string, std::string> schemes = {{BALANCED, "Balanced"}};
  // Plans deleted in this run: powercfg reads and writes no setting of
  // theirs any more.
  std::set<std::string> deleted_schemes;

 private:
  SimKey* find(const std::string& lp);
  // True when the normalised path `np` is `lp` or lies below it.
  static bool in_tree(const std::string& np, const std::string& lp);

  mutable std::mutex commands_mu_;
};

}  // namespace vantrel
