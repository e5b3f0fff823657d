#pragma once
// Commands (through the command interpreter) and PowerShell scripts as
// actions, undone by their own undo command; one without is one-way.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tweakactions/action.h"

namespace vantrel {

// Tells whether a command's change is in effect.
using CheckFn = std::function<Check(Backend&, const MachineFacts&)>;

// For the long maintenance commands (sfc, DISM, compact, chkdsk), which can
// run far beyond the backend's default ten minutes on a slow disk.
inline constexpr double MAINTENANCE_TIMEOUT = 4 * 3600;

// MAINTENANCE_TIMEOUT when the command's first word (its folder and quotes
// left off) is sfc, dism, compact or chkdsk, in any letter case, with or
// without ".exe"; DEFAULT_TIMEOUT otherwise.
double timeout_for(std::string_view command);

class Cmd : public Action {
 public:
  // `apply_cmd` and `revert_cmd` may hold {placeholders}, filled at each run.
  // `ok_codes`: the exit codes that mean success. `timeout` in seconds,
  // without one timeout_for(apply_cmd).
  explicit Cmd(std::string apply_cmd, std::optional<std::string> revert_cmd = std::nullopt,
               CheckFn check_fn = nullptr, std::vector<std::int64_t> ok_codes = {0},
               std::optional<double> timeout = std::nullopt);

  std::string_view kind() const override { return "cmd"; }
  // True exactly when an undo command is given.
  bool reversible() const override { return revert_cmd.has_value(); }
  // The check function's answer, or Unknown without one. Its errors pass up.
  Check check(Backend& b, const MachineFacts& ctx) const override;
  // Throws BackendError "'<apply_cmd>' failed (<code>): <output>" for an exit
  // code outside ok_codes, and "'<apply_cmd>' timed out after <n> seconds"
  // for a run that hit the time-out, whatever ok_codes holds. A template
  // error leaves before anything runs.
  void apply(Backend& b, const MachineFacts& ctx, Record& bk) const override;
  // Runs the undo command, if any; its result is not looked at.
  void revert(Backend& b, const MachineFacts& ctx, const Record& bk) const override;
  std::string describe() const override;

  const std::string apply_cmd;
  const std::optional<std::string> revert_cmd;
  const CheckFn check_fn;
  const std::vector<std::int64_t> ok_codes;
  const double timeout;

 protected:
  bool ok(const CmdResult& r) const;
  std::string endings() const;
};

// The same with PowerShell scripts: "PowerShell failed (<code>): <output>",
// "PowerShell timed out after <n> seconds".
class PS : public Cmd {
 public:
  using Cmd::Cmd;

  std::string_view kind() const override { return "ps"; }
  void apply(Backend& b, const MachineFacts& ctx, Record& bk) const override;
  void revert(Backend& b, const MachineFacts& ctx, const Record& bk) const override;
  std::string describe() const override;
};

}  // namespace vantrel
