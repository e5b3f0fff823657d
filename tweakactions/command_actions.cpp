#include "tweakactions/command_actions.h"

#include <algorithm>
#include <cmath>

#include "tweakactions/substitute.h"
#include "tweakactions/text_util.h"

namespace vantrel {

namespace {

std::string seconds(double t) {
  if (t == std::floor(t)) return std::to_string(static_cast<long long>(t));
  std::string s = std::to_string(t);
  while (!s.empty() && s.back() == '0') s.pop_back();
  return s;
}

std::string output_part(const CmdResult& r) {
  return detail::cut_code_points(detail::trim(r.out), 300);
}

}  // namespace

Cmd::Cmd(std::string apply_cmd_, std::optional<std::string> revert_cmd_, CheckFn check_fn_,
         std::vector<std::int64_t> ok_codes_, double timeout_)
    : apply_cmd(std::move(apply_cmd_)),
      revert_cmd(std::move(revert_cmd_)),
      check_fn(std::move(check_fn_)),
      ok_codes(std::move(ok_codes_)),
      timeout(timeout_) {}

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
