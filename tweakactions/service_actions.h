#pragma once
// Service start types (through the service's "Start" value) and scheduled
// tasks (through schtasks).

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "tweakactions/action.h"

namespace vantrel {

// Sets a service's start type; stops it when disabling (4) and starts it
// again when undo puts back Automatic (2). Record: {"start": number or null}.
class Service : public Action {
 public:
  static const std::map<std::int64_t, std::string> NAMES;  // 2, 3, 4 -> words

  Service(std::string name, std::int64_t start);

  std::string_view kind() const override { return "service"; }
  // NotHere without a "Start" value.
  Check check(Backend& b, const MachineFacts& ctx) const override;
  Record backup(Backend& b, const MachineFacts& ctx) const override;
  // Nothing when the record's "start" is null (no such service).
  void apply(Backend& b, const MachineFacts& ctx, Record& bk) const override;
  // Refuses ("Not undone: ...", writing nothing) a record with members other
  // than "start", a "start" that is no number from 0 to 4294967295, and a
  // service whose key is gone.
  void revert(Backend& b, const MachineFacts& ctx, const Record& bk) const override;
  // The start type, when apply wrote one.
  std::vector<Target> targets(const Record& bk) const override;
  void revert_except(Backend& b, const MachineFacts& ctx, const Record& bk,
                     const std::set<std::string>& held) const override;
  std::string describe() const override;

  const std::string name;
  const std::int64_t start;
  const std::string path;  // HKLM\SYSTEM\CurrentControlSet\Services\<name>
};

// Disables (or enables) a scheduled task. Record: {"enabled": flag or null}.
class Task : public Action {
 public:
  explicit Task(std::string path, bool enable = false);

  std::string_view kind() const override { return "task"; }
  // NotHere when the task cannot be queried; throws BackendError when
  // schtasks cannot be started.
  Check check(Backend& b, const MachineFacts& ctx) const override;
  Record backup(Backend& b, const MachineFacts& ctx) const override;
  // Throws BackendError with schtasks' trimmed output (or "schtasks failed").
  void apply(Backend& b, const MachineFacts& ctx, Record& bk) const override;
  // Refuses ("Not undone: ...", running nothing) a record with members
  // other than "enabled" and an "enabled" that is not a flag or null.
  void revert(Backend& b, const MachineFacts& ctx, const Record& bk) const override;
  // The task's state, when apply changed it.
  std::vector<Target> targets(const Record& bk) const override;
  void revert_except(Backend& b, const MachineFacts& ctx, const Record& bk,
                     const std::set<std::string>& held) const override;
  std::string describe() const override;

  // The task's enabled state; nullopt when the query fails.
  std::optional<bool> _state(Backend& b) const;

  const std::string path;
  const bool enable;
};

}  // namespace vantrel
