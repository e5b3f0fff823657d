#pragma once
// A backend wrapper for tests: forwards every call to an inner backend,
// records the kind of each call in order, and can make the Nth call of a kind
// throw, so one test can drive a failure at an exact step.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sysaccess/backend.h"

namespace vantrel::test {

class FaultBackend : public Backend {
 public:
  // Owns `inner`; `inner_ref()` reaches it (e.g. to inspect a SimBackend).
  explicit FaultBackend(std::unique_ptr<Backend> inner);

  // The Nth (1-based, counted from now on) call of `kind` ("reg_set",
  // "ps", ...) throws BackendError(message) before it reaches the inner
  // backend. Several may be armed; each fires once.
  void fail_nth(const std::string& kind, int n, const std::string& message);
  // When set, sim() answers this instead of the inner backend.
  std::optional<bool> sim_answer;
  // When set, ps() returns this (after recording) instead of forwarding.
  std::optional<CmdResult> ps_answer;

  // Every call made, by kind, in order.
  std::vector<std::string> calls;
  // The scripts ps() received, in order.
  std::vector<std::string> scripts;
  int count(const std::string& kind) const;
  Backend& inner_ref() { return *inner_; }

  bool sim() const override;
  bool key_exists(const std::string& path) override;
  std::optional<RegValue> reg_get(const std::string& path, const std::string& name) override;
  void reg_set(const std::string& path, const std::string& name, const RegData& value,
               std::uint32_t rtype) override;
  void reg_del_value(const std::string& path, const std::string& name) override;
  void key_create(const std::string& path) override;
  void key_delete_tree(const std::string& path) override;
  bool key_is_empty(const std::string& path) override;
  bool tree_has_values(const std::string& path) override;
  std::vector<std::string> subkeys(const std::string& path) override;
  void export_key(const std::string& path, const std::filesystem::path& file) override;
  void import_file(const std::filesystem::path& file, const KeyFilter& allowed) override;
  void check_import(const std::filesystem::path& file, const KeyFilter& allowed) override;
  CmdResult run(const Command& cmd, double timeout = DEFAULT_TIMEOUT) override;
  CmdResult ps(const std::string& script, double timeout = DEFAULT_TIMEOUT) override;
  std::set<std::string> appx_names(bool refresh = false) override;
  std::map<std::string, std::string> features(bool refresh = false) override;
  void invalidate() override;

 private:
  void hit(const std::string& kind);

  std::unique_ptr<Backend> inner_;
  std::map<std::string, int> seen_;
  // kind -> (call number at which to fail, message)
  std::multimap<std::string, std::pair<int, std::string>> armed_;
};

}  // namespace vantrel::test
