/*
 * Builds and compares folded registry key paths, and gives the base action its fallbacks, so a
 * kind overrides just the steps it needs.
 */
#include "tweakactions/action.h"

#include <stdexcept>

#include "sysaccess/text_util.h"

namespace vantrel {

std::string target_key(const std::string& path) {
  std::string out;
  for (const auto& c : key_components(path)) out += (out.empty() ? "" : "\\") + fold_case(c);
  return out;
}

// The character after `top` must be a backslash: with top `hklm\a`, `hklm\a\b` and `hklm\a` itself
// match, `hklm\ab` does not.
bool in_tree(const std::string& key, const std::string& top) {
  return !top.empty() && key.starts_with(top) &&
         (key.size() == top.size() || key[top.size()] == '\\');
}

Check Action::check(Backend&, const MachineFacts&) const { return Check::Unknown; }

Record Action::backup(Backend&, const MachineFacts&) const { return Record::object(); }

void Action::apply(Backend&, const MachineFacts&, Record&) const { throw std::logic_error(""); }

void Action::revert(Backend&, const MachineFacts&, const Record&) const {}

std::vector<Target> Action::targets(const Record&) const { return {}; }

// Ignores the held ids and hands the whole record to the virtual revert.
void Action::revert_except(Backend& b, const MachineFacts& ctx, const Record& bk,
                           const std::set<std::string>&) const {
  revert(b, ctx, bk);
}

std::string Action::describe() const { return std::string(kind()); }

}  // namespace vantrel
