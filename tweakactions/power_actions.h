#pragma once
// Power settings of the active plan, and the active power plan itself,
// through powercfg.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "tweakactions/action.h"

namespace vantrel {

// One setting of the active plan, plugged in (ac) and/or on battery (dc).
// Record: {"scheme": GUID or "scheme_current", "ac": n or null, "dc": n or
// null}.
class PowerSetting : public Action {
 public:
  PowerSetting(std::string sub, std::string setting, std::optional<std::int64_t> ac = std::nullopt,
               std::optional<std::int64_t> dc = std::nullopt);

  // The active plan's GUID in lower case, or "scheme_current". Never throws.
  static std::string active(Backend& b);

  std::string_view kind() const override { return "power"; }
  // NotHere when the setting cannot be read; throws BackendError when
  // powercfg cannot be started.
  Check check(Backend& b, const MachineFacts& ctx) const override;
  Record backup(Backend& b, const MachineFacts& ctx) const override;
  // Writes this action's sides into the recorded plan; nothing when the
  // record holds no readable setting.
  void apply(Backend& b, const MachineFacts& ctx, Record& bk) const override;
  // Writes back the recorded sides that this action sets, whatever the plan
  // holds now. Refuses ("Not undone: ...", writing nothing) a record with
  // members other than "scheme", "ac" and "dc", a "scheme" that is no GUID
  // or "scheme_current", and "ac" / "dc" that are no numbers from 0 to
  // 4294967295.
  void revert(Backend& b, const MachineFacts& ctx, const Record& bk) const override;
  // Each side this action sets and the record holds, in the recorded plan.
  std::vector<Target> targets(const Record& bk) const override;
  void revert_except(Backend& b, const MachineFacts& ctx, const Record& bk,
                     const std::set<std::string>& held) const override;
  std::string describe() const override;

  std::string _target_id(const std::string& scheme, const char* side) const;
  // (AC, DC) value indexes of the setting in `scheme`; nullopt when unreadable.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> _read(Backend& b,
                                                               const std::string& scheme) const;
  void _set(Backend& b, const std::string& scheme, std::optional<std::int64_t> ac,
            std::optional<std::int64_t> dc) const;

  const std::string sub;
  const std::string setting;
  const std::optional<std::int64_t> ac;
  const std::optional<std::int64_t> dc;
};

// Switches the active plan to `base`, or copies the hidden plan `base`, names
// the copy `label` and switches to it. Record: {"previous"[, "created"]}.
class PowerPlan : public Action {
 public:
  PowerPlan(const std::string& base_guid, std::string label, bool duplicate = false);

  std::string_view kind() const override { return "powerplan"; }
  Check check(Backend& b, const MachineFacts& ctx) const override;
  Record backup(Backend& b, const MachineFacts& ctx) const override;
  // Adds "created" to `bk` as soon as a copy exists. Throws BackendError
  // "Could not create the <label> plan: ..." or "This PC does not have the
  // <label> plan (common on Modern Standby laptops).".
  void apply(Backend& b, const MachineFacts& ctx, Record& bk) const override;
  // Switches back to "previous", then deletes "created" when "powercfg
  // /list" still shows it named `label` (any letter case); a plan gone
  // already is left at that. Refuses ("Not undone: ...", running nothing) a
  // record with members other than these two, a "previous" that is no GUID
  // or "scheme_current", a "created" that is no GUID, and a "created" that
  // this action cannot have made: any, when `duplicate` is false;
  // "previous", `base` or a plan Windows brings (GUIDs in any letter case).
  // Keeps the plan, after the switch back, with "Not undone: ..." when the
  // listing fails, names no plan at all or names it otherwise, and says
  // "Not undone: ..." with powercfg's output when the deletion fails.
  void revert(Backend& b, const MachineFacts& ctx, const Record& bk) const override;
  // The active plan, when the record names the one before.
  std::vector<Target> targets(const Record& bk) const override;
  // Held, the active plan stays; a created plan is still deleted.
  void revert_except(Backend& b, const MachineFacts& ctx, const Record& bk,
                     const std::set<std::string>& held) const override;
  std::string describe() const override;

  static constexpr std::string_view ACTIVE_PLAN = "plan:active";
  // ("previous", "created") of a record revert accepts ("" for none);
  // refuses as revert does.
  std::pair<std::string, std::string> _checked(const Record& bk) const;
  void _delete_created(Backend& b, const std::string& created) const;

  const std::string base;  // lower case
  const std::string label;
  const bool duplicate;
};

}  // namespace vantrel
