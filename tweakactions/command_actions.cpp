/*
 * Runs command lines and PowerShell scripts as tweak actions and turns a bad result of the change
 * into a BackendError. Both kinds fill placeholders on each run, pass the stored time-out to the
 * backend and judge the result with the same ok(); they differ in the backend call and the
 * wording. The backup record goes unused, since undo rests on the stored undo command alone.
 */
#include "tweakactions/command_actions.h"

#include <algorithm>
#include <cmath>

#include "sysaccess/text_util.h"
#include "tweakactions/substitute.h"

namespace vantrel {

namespace {

std::string seconds(double t) {
  if (t == std::floor(t)) return std::to_string(static_cast<long long>(t));
  // to_string gives six decimals, so 2.5 arrives as 2.500000 and loses its trailing zeros.
  std::string s = std::to_string(t);
  while (!s.empty() && s.back() == '0') s.pop_back();
  return s;
}

// Trims before cutting, so leading blanks do not use up the 300.
std::string output_part(const CmdResult& r) {
  return utf8_prefix(strip_ascii_space(r.out), 300);
}

}  // namespace

double timeout_for(std::string_view command) {
  const auto begin = command.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return DEFAULT_TIMEOUT;
  command.remove_prefix(begin);
  std::string_view word;
  if (command.front() == '"') {
    // For `"C:\Windows\System32\chkdsk.exe" C: /scan` the closing quote is at index 31, so 30
    // characters are taken; without a closing quote the count is huge and substr stops at the end.
    word = command.substr(1, command.find('"', 1) - 1);
  } else {
    word = command.substr(0, command.find_first_of(" \t"));
  }
  if (const auto slash = word.find_last_of("\\/"); slash != std::string_view::npos) {
    word.remove_prefix(slash + 1);
  }
  std::string name = fold_case(word);
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0)
    name.resize(name.size() - 4);
  for (const char* slow : {"sfc", "dism", "compact", "chkdsk"}) {
    if (name == slow) return MAINTENANCE_TIMEOUT;
  }
  return DEFAULT_TIMEOUT;
}

// The default time-out reads the member apply_cmd, already filled because it is declared before
// timeout; the parameter has been moved from by then.
Cmd::Cmd(std::string apply_cmd_, std::optional<std::string> revert_cmd_, CheckFn check_fn_,
         std::vector<std::int64_t> ok_codes_, std::optional<double> timeout_)
    : apply_cmd(std::move(apply_cmd_)),
      revert_cmd(std::move(revert_cmd_)),
      check_fn(std::move(check_fn_)),
      ok_codes(std::move(ok_codes_)),
      timeout(timeout_.value_or(timeout_for(apply_cmd))) {}

Check Cmd::check(Backend& b, const MachineFacts& ctx) const {
  return check_fn ? check_fn(b, ctx) : Check::Unknown;
}

bool Cmd::ok(const CmdResult& r) const {
  // A time-out reports exit code 1, which some commands accept as success.
  if (r.timed_out) return false;
  return std::find(ok_codes.begin(), ok_codes.end(), r.code) != ok_codes.end();
}

void Cmd::apply(Backend& b, const MachineFacts& ctx, Record&) const {
  const CmdResult r = b.run(_sub(apply_cmd, ctx), timeout);
  // Tested ahead of ok(), which also refuses a time-out but would lead to the message with an exit
  // code.
  if (r.timed_out) {
    throw BackendError("'" + apply_cmd + "' timed out after " + seconds(timeout) + " seconds");
  }
  if (!ok(r)) {
    throw BackendError("'" + apply_cmd + "' failed (" + std::to_string(r.code) +
                       "): " + output_part(r));
  }
}

void Cmd::revert(Backend& b, const MachineFacts& ctx, const Record&) const {
  if (revert_cmd) b.run(_sub(*revert_cmd, ctx), timeout);
}

std::string Cmd::endings() const {
  return revert_cmd ? "   | undo: " + *revert_cmd : std::string("   | one-way");
}

std::string Cmd::describe() const { return "Command: " + apply_cmd + endings(); }

void PS::apply(Backend& b, const MachineFacts& ctx, Record&) const {
  const CmdResult r = b.ps(_sub(apply_cmd, ctx), timeout);
  if (r.timed_out)
    throw BackendError("PowerShell timed out after " + seconds(timeout) + " seconds");
  if (!ok(r)) {
    throw BackendError("PowerShell failed (" + std::to_string(r.code) + "): " + output_part(r));
  }
}

void PS::revert(Backend& b, const MachineFacts& ctx, const Record&) const {
  if (revert_cmd) b.ps(_sub(*revert_cmd, ctx), timeout);
}

std::string PS::describe() const { return "PowerShell: " + apply_cmd + endings(); }

}  // namespace vantrel
