#pragma once
// Helpers for the action tests: the simulated registry as one comparable
// document, the record as undo reads it back, and a backend whose command
// answers a test decides.

#include <functional>
#include <string>
#include <vector>

#include "sysaccess/sim_backend.h"
#include "tweakactions/action.h"

namespace vantrel::test {

// Every key of the store with its stored path, values, data and types.
inline Json registry_state(const SimBackend& b) {
  Json out = Json::array();
  for (const auto& [norm, key] : b.keys) {
    Json values = Json::array();
    for (const auto& [lname, v] : key.values) {
      values.push_back({v.name, _jsonable(v.data, v.type), v.type});
    }
    out.push_back({key.path, values});
  }
  return out;
}

// The record as an undo session file stores it and undo reads it back.
inline Record reread(const Record& r) { return Record::parse(r.dump(1, ' ', true)); }

// A SimBackend whose run() and ps() answers can be replaced; every command
// is still recorded, and `real` can be set false to act as the real PC.
class ScriptedBackend : public SimBackend {
 public:
  using Answer = std::function<std::optional<CmdResult>(const std::string& cmd)>;
  using SimBackend::SimBackend;

  bool sim() const override { return simulated; }
  CmdResult run(const Command& cmd, double timeout = DEFAULT_TIMEOUT) override {
    timeouts.push_back(timeout);
    if (answer) {
      if (auto r = answer(cmd.joined())) {
        record(cmd.joined());
        return *r;
      }
    }
    return SimBackend::run(cmd, timeout);
  }
  CmdResult ps(const std::string& script, double timeout = DEFAULT_TIMEOUT) override {
    timeouts.push_back(timeout);
    if (answer) {
      if (auto r = answer("PS> " + script)) {
        record("PS> " + script);
        return *r;
      }
    }
    return SimBackend::ps(script, timeout);
  }
  std::set<std::string> appx_names(bool refresh = false) override {
    ++listings;
    return SimBackend::appx_names(refresh);
  }
  std::map<std::string, std::string> features(bool refresh = false) override {
    ++listings;
    return SimBackend::features(refresh);
  }
  void invalidate() override { ++invalidations; }

  bool simulated = true;
  Answer answer;
  std::vector<double> timeouts;
  int invalidations = 0;
  int listings = 0;
};

}  // namespace vantrel::test
