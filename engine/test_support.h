/*
 * Gives the engine tests a registry held in a map and two kinds of action to run against a
 * backend. SetValue really changes the stored values, so a test can compare states, while Scripted
 * ignores the backend it is given, logs its calls and throws where its Script says so. For both
 * kinds backup() comes first: the record it returns is what revert() reads later, and apply() gets
 * it in between. The journal and the clock belong to the test and are held here by reference or
 * pointer, so they must outlive what uses them.
 */
#pragma once
// Test-only helpers of the engine tests: a small in-memory registry backend
// and action kinds whose every step can be scripted.

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "sysaccess/text_util.h"
#include "sysaccess/backend.h"
#include "testing/files.h"
#include "tweakactions/action.h"

namespace vantrel::test {

// Registry values only, names and paths without regard to letter case;
// commands and scripts are recorded and answer (0, "").
class MemBackend : public Backend {
 public:
  explicit MemBackend(bool is_sim = true) : is_sim_(is_sim) {}
  // Keyed by (path, name), both in lower case. A test that fills or reads the map directly must
  // use lower-case keys too, or reg_get() will not find the same entry.
  std::map<std::pair<std::string, std::string>, RegValue> values;
  // Commands and scripts share this list in call order; the prefix "PS> " marks a script.
  std::vector<std::string> commands;

  bool sim() const override { return is_sim_; }
  // A key exists only through a value stored directly under it: with a single value in HKCU\A\B,
  // the answer is true for HKCU\A\B and false for HKCU\A.
  bool key_exists(const std::string& path) override {
    for (const auto& [k, v] : values) {
      if (k.first == ascii_lower(path)) return true;
    }
    return false;
  }
  std::optional<RegValue> reg_get(const std::string& path, const std::string& name) override {
    auto it = values.find({ascii_lower(path), ascii_lower(name)});
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  void reg_set(const std::string& path, const std::string& name, const RegData& value,
               std::uint32_t rtype) override {
    values[{ascii_lower(path), ascii_lower(name)}] = RegValue{value, rtype};
  }
  void reg_del_value(const std::string& path, const std::string& name) override {
    values.erase({ascii_lower(path), ascii_lower(name)});
  }
  // Keys have no state of their own, so creating or deleting one leaves `values` as it is, and the
  // key queries below give fixed answers whatever is stored.
  void key_create(const std::string&) override {}
  void key_delete_tree(const std::string&) override {}
  bool key_is_empty(const std::string&) override { return true; }
  bool tree_has_values(const std::string&) override { return false; }
  std::vector<std::string> subkeys(const std::string&) override { return {}; }
  void export_key(const std::string&, const std::filesystem::path&) override {}
  void import_file(const std::filesystem::path&, const KeyFilter&) override {}
  void check_import(const std::filesystem::path&, const KeyFilter&) override {}
  CmdResult run(const Command& cmd, double) override {
    commands.push_back(cmd.joined());
    return {};
  }
  CmdResult ps(const std::string& script, double) override {
    commands.push_back("PS> " + script);
    return {};
  }
  std::set<std::string> appx_names(bool) override { return {}; }
  std::map<std::string, std::string> features(bool) override { return {}; }
  void invalidate() override {}

 private:
  bool is_sim_;
};

// Sets one DWORD through the backend; its backup holds the value before, so
// a rollback or an undo can be seen on the backend's state.
class SetValue : public Action {
 public:
  SetValue(std::string path, std::string name, std::uint64_t value)
      : path_(std::move(path)), name_(std::move(name)), value_(value) {}
  std::string_view kind() const override { return "setvalue"; }
  Check check(Backend& b, const MachineFacts&) const override {
    auto v = b.reg_get(path_, name_);
    // Compares the data but not the registry type; a missing value counts as not applied. The
    // number is held as a 64-bit integer, so a stored text "1" does not equal 1.
    return v && v->data == RegData(value_) ? Check::Applied : Check::NotApplied;
  }
  Record backup(Backend& b, const MachineFacts&) const override {
    auto v = b.reg_get(path_, name_);
    Record r = Record::object();
    // Null marks a value that did not exist; revert() then does not look at the type.
    r["old"] = v ? _jsonable(v->data, v->type) : Json(nullptr);
    r["type"] = v ? v->type : REG_DWORD_T;
    return r;
  }
  void apply(Backend& b, const MachineFacts&, Record&) const override {
    b.reg_set(path_, name_, value_, REG_DWORD_T);
  }
  void revert(Backend& b, const MachineFacts&, const Record& bk) const override {
    // If the value was 5 before apply() set 7, 5 is written back with its recorded type. If there
    // was none, it is deleted rather than left behind as 0.
    if (bk.at("old").is_null()) {
      b.reg_del_value(path_, name_);
    } else {
      b.reg_set(path_, name_, _from_json(bk.at("old")), bk.at("type").get<std::uint32_t>());
    }
  }
  std::string describe() const override { return "Set " + path_ + "\\" + name_; }

 private:
  std::string path_, name_;
  std::uint64_t value_;
};

// Every step scripted; each call is appended to `journal` as "<label>.<step>".
struct Script {
  Check answer = Check::NotApplied;
  bool check_throws = false, backup_throws = false, apply_throws = false;
  std::string revert_error{};  // non-empty: revert throws it
  bool one_way = false;
  // Thrown by backup and apply; a throwing check has a fixed text of its own.
  std::string message = "boom";
  std::function<void(Record&)> on_apply{};  // runs inside apply
};

class Scripted : public Action {
 public:
  Scripted(std::string label, std::vector<std::string>& journal, Script s = {})
      : label_(std::move(label)), journal_(journal), s_(std::move(s)) {}
  std::string_view kind() const override { return "scripted"; }
  bool reversible() const override { return !s_.one_way; }
  Check check(Backend&, const MachineFacts&) const override {
    // Logged before the throw, here and in the other steps, so the journal also shows a call that
    // failed.
    journal_.push_back(label_ + ".check");
    if (s_.check_throws) throw BackendError("check failed");
    return s_.answer;
  }
  Record backup(Backend&, const MachineFacts&) const override {
    journal_.push_back(label_ + ".backup");
    if (s_.backup_throws) throw BackendError(s_.message);
    return Record{{"label", label_}};
  }
  void apply(Backend&, const MachineFacts&, Record& bk) const override {
    journal_.push_back(label_ + ".apply");
    // Runs before the throw, so what it wrote into the record is there even when apply fails.
    if (s_.on_apply) s_.on_apply(bk);
    if (s_.apply_throws) throw BackendError(s_.message);
  }
  void revert(Backend&, const MachineFacts&, const Record& bk) const override {
    // The label comes from the record, not from label_: "a.revert(a)" shows that action a got its
    // own record back, "a.revert(?)" that the record has no label.
    journal_.push_back(label_ + ".revert(" + bk.value("label", std::string("?")) + ")");
    if (!s_.revert_error.empty()) throw BackendError(s_.revert_error);
  }
  std::string describe() const override { return "Scripted " + label_; }

 private:
  std::string label_;
  std::vector<std::string>& journal_;
  Script s_;
};

inline std::shared_ptr<const Action> set_value(const std::string& path, const std::string& name,
                                               std::uint64_t v) {
  return std::make_shared<SetValue>(path, name, v);
}

inline std::shared_ptr<const Action> scripted(const std::string& label,
                                              std::vector<std::string>& journal, Script s = {}) {
  return std::make_shared<Scripted>(label, journal, std::move(s));
}

// A clock that reads `now`, which the test moves.
struct FakeClock {
  std::tm now{};
  FakeClock(int y, int mo, int d, int h, int mi, int s) { set(y, mo, d, h, mi, s); }
  void set(int y, int mo, int d, int h, int mi, int s) {
    // Clears the fields not set below, such as the weekday. Year 2026 and month 3 are stored as
    // tm_year 126 and tm_mon 2.
    now = std::tm{};
    now.tm_year = y - 1900;
    now.tm_mon = mo - 1;
    now.tm_mday = d;
    now.tm_hour = h;
    now.tm_min = mi;
    now.tm_sec = s;
  }
  // Seconds added after each read (0: the clock stands still).
  int step = 0;
  // The returned clock points at this object, so a copy of the FakeClock does not steer it. With
  // step 1 and second 0, the reads give 0, 1, 2. Seconds are not carried into minutes.
  Clock fn() {
    return [this] {
      std::tm t = now;
      now.tm_sec += step;
      return t;
    };
  }
};

// Replaces a value already set. An empty `value` removes the variable on Windows, but elsewhere
// leaves it set to an empty text.
inline void set_env(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  setenv(name, value.c_str(), 1);
#endif
}

// Keeps the order and repeats of `ids`; an id the engine lacks makes at() throw. The tweaks are
// not copied.
inline std::vector<const Tweak*> pick(const Engine& e, const std::vector<std::string>& ids) {
  std::vector<const Tweak*> out;
  for (const auto& id : ids) out.push_back(e.by_id.at(id));
  return out;
}

}  // namespace vantrel::test
