#pragma once
// Store-app removal (one-way) and optional Windows features (DISM).

#include <optional>
#include <string>

#include "tweakactions/action.h"

namespace vantrel {

// Removes the store-app packages whose names match `pattern` ("*" = any run
// of characters, letter case ignored), for the user and as provisioned
// packages. Cannot be undone.
class Appx : public Action {
 public:
  explicit Appx(std::string pattern);

  std::string_view kind() const override { return "appx"; }
  bool reversible() const override { return false; }
  // Applied when no installed name matches; Unknown for an empty listing on
  // the real PC (the listing failed).
  Check check(Backend& b, const MachineFacts& ctx) const override;
  // Runs the removal script (its result is not looked at), then invalidates
  // the backend's listings.
  void apply(Backend& b, const MachineFacts& ctx, Record& bk) const override;
  std::string describe() const override;

  // The whole-name, case-insensitive wildcard expression of `pattern`.
  bool _matches(const std::string& name) const;

  const std::string pattern;
};

// Turns an optional feature on or off. Record: {"was_enabled": flag or null}.
class Feature : public Action {
 public:
  Feature(std::string name, bool enable);

  std::string_view kind() const override { return "feature"; }
  // NotHere when a non-empty listing lacks the feature; Unknown when the
  // listing is empty (it failed).
  Check check(Backend& b, const MachineFacts& ctx) const override;
  Record backup(Backend& b, const MachineFacts& ctx) const override;
  // Throws BackendError "DISM <verb> <name> failed (<code>): <output>".
  void apply(Backend& b, const MachineFacts& ctx, Record& bk) const override;
  // Puts back the recorded state. Refuses ("Not undone: ...") a
  // "was_enabled" that is not a flag or null.
  void revert(Backend& b, const MachineFacts& ctx, const Record& bk) const override;
  std::string describe() const override;

  std::optional<std::string> _state(Backend& b) const;
  // Runs DISM; success is exit code 0 or 3010. Throws BackendError.
  void _do(Backend& b, bool on) const;

  const std::string name;
  const bool enable;
};

}  // namespace vantrel
