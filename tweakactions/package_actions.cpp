/*
 * Removes Store apps through one PowerShell script and switches optional Windows features through
 * DISM. Appx offers no undo, while Feature works from its record: backup notes whether the feature
 * was on, and both apply and revert compare that note with the wanted state before running
 * anything. Checks read the backend's listings, so a completed change is followed by invalidate();
 * without it a later check could still see the old names and states.
 */
#include "tweakactions/package_actions.h"

#include "sysaccess/text_util.h"
#include "tweakactions/command_actions.h"
#include "tweakactions/record_checks.h"

namespace vantrel {

using detail::refuse_undo;

// ---- Appx ----

Appx::Appx(std::string pattern_) : pattern(std::move(pattern_)) {}

bool Appx::_matches(const std::string& name) const { return package_matches(pattern, name); }

Check Appx::check(Backend& b, const MachineFacts&) const {
  const auto names = b.appx_names();
  if (names.empty() && !b.sim()) return Check::Unknown;
  for (const auto& n : names) {
    if (_matches(n)) return Check::NotApplied;
  }
  return Check::Applied;
}

void Appx::apply(Backend& b, const MachineFacts&, Record&) const {
  std::string p;
  // The script puts the pattern between single quotes, where a quote of its own would end the
  // string early, so it's* goes in as its*.
  for (char c : pattern) {
    if (c != '\'') p += c;
  }
  b.ps("Get-AppxPackage -Name '" + p +
       "' | Remove-AppxPackage -ErrorAction SilentlyContinue; Get-AppxProvisionedPackage -Online "
       "| Where-Object { $_.DisplayName -like '" +
       p + "' } | Remove-AppxProvisionedPackage -Online -ErrorAction SilentlyContinue | Out-Null");
  b.invalidate();
}

std::string Appx::describe() const {
  return "Remove app package " + pattern + " (reinstall from Microsoft Store to undo)";
}

// ---- Feature ----

Feature::Feature(std::string name_, bool enable_) : name(std::move(name_)), enable(enable_) {}

std::optional<std::string> Feature::_state(Backend& b) const {
  const auto feats = b.features();
  auto it = feats.find(name);
  if (it == feats.end()) return std::nullopt;
  return it->second;
}

namespace {
// A prefix test on the folded text: "Enabled" is on, but "Enable Pending" lacks the final d and
// counts as off, like "Disabled".
bool is_on(const std::string& state) { return fold_case(state).rfind("enabled", 0) == 0; }
}  // namespace

Check Feature::check(Backend& b, const MachineFacts&) const {
  auto s = _state(b);
  if (!s) return b.features().empty() ? Check::Unknown : Check::NotHere;
  return is_on(*s) == enable ? Check::Applied : Check::NotApplied;
}

Record Feature::backup(Backend& b, const MachineFacts&) const {
  auto s = _state(b);
  Record r = Record::object();
  // Null keeps "no state was listed" apart from false; apply and revert treat the two differently.
  r["was_enabled"] = s ? Json(is_on(*s)) : Json(nullptr);
  return r;
}

void Feature::_do(Backend& b, bool on) const {
  const std::string verb = on ? "/Enable-Feature" : "/Disable-Feature";
  const CmdResult r = b.run(
      "DISM /Online " + verb + " /FeatureName:" + name + (on ? " /All" : "") + " /NoRestart /Quiet",
      MAINTENANCE_TIMEOUT);
  // A timeout is a failure whatever the code. 3010 is the Windows code for success that still
  // needs a restart, which /NoRestart leaves pending.
  if (r.timed_out || (r.code != 0 && r.code != 3010)) {
    throw BackendError("DISM " + verb + " " + name + " failed (" + std::to_string(r.code) +
                       "): " + utf8_prefix(strip_ascii_space(r.out), 300));
  }
}

void Feature::apply(Backend& b, const MachineFacts&, Record& bk) const {
  std::optional<bool> was;
  if (bk.is_object() && bk.contains("was_enabled") && bk["was_enabled"].is_boolean()) {
    was = bk["was_enabled"].get<bool>();
  }
  if (was && *was == enable) return;
  // With no recorded state, a listing that has entries now stops the run; an empty one proves no
  // absence, so DISM is tried.
  if (!was && !b.features().empty()) return;
  _do(b, enable);
  b.invalidate();
}

void Feature::revert(Backend& b, const MachineFacts&, const Record& bk) const {
  if (!bk.is_object()) {
    refuse_undo("the backup record for the Windows feature " + name + " is not an object.");
  }
  if (!bk.contains("was_enabled") || bk["was_enabled"].is_null()) return;
  if (!bk["was_enabled"].is_boolean()) {
    refuse_undo("the backup record for the Windows feature " + name + " holds " +
                detail::json_kind(bk["was_enabled"]) + " as its state, not a flag.");
  }
  const bool was = bk["was_enabled"].get<bool>();
  // Equal states mean that apply returned without running DISM, so there is nothing to switch
  // back.
  if (was == enable) return;
  _do(b, was);
  b.invalidate();
}

std::string Feature::describe() const {
  return "Windows feature " + name + ": " + (enable ? "turn on" : "turn off");
}

}  // namespace vantrel
