/*
 * Ranks restart needs and judges a tweak by its fields and actions, folding the answers of the
 * actions' checks into one status text.
 */
#include "engine/tweak.h"

#include <stdexcept>

namespace vantrel {

std::size_t reboot_rank(const std::string& need) {
  for (std::size_t i = 0; i < REBOOT.size(); ++i) {
    if (REBOOT[i] == need) return i;
  }
  throw std::invalid_argument("Unknown restart need " + need);
}

bool Tweak::fits(const MachineFacts& info) const {
  if (os == "10") return !info.win11;
  if (os == "11") return info.win11;
  // Any other text, not just "both", fits every generation.
  return true;
}

bool Tweak::reversible() const {
  if (oneshot) return false;
  for (const auto& a : actions) {
    if (!a->reversible()) return false;
  }
  return true;
}

std::string Tweak::status(Backend& b, const MachineFacts& ctx) const {
  if (oneshot) return STATUS_ACTION;
  std::vector<Check> answers;
  answers.reserve(actions.size());
  for (const auto& a : actions) {
    try {
      answers.push_back(a->check(b, ctx));
    } catch (...) {
      answers.push_back(Check::Unknown);
    }
  }
  bool any = false, unknown = false;
  for (Check c : answers) {
    if (c == Check::NotHere) continue;
    any = true;
    // Outranks Unknown wherever it stands: {Unknown, NotApplied} gives "Not applied".
    if (c == Check::NotApplied) return STATUS_NOT_APPLIED;
    if (c == Check::Unknown) unknown = true;
  }
  // Reached with no actions at all, or when every answer was NotHere.
  if (!any) return STATUS_NA;
  return unknown ? STATUS_UNKNOWN : STATUS_APPLIED;
}

}  // namespace vantrel
