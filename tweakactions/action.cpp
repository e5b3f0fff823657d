#include "tweakactions/action.h"

#include <stdexcept>

namespace vantrel {

Check Action::check(Backend&, const MachineFacts&) const { return Check::Unknown; }

Record Action::backup(Backend&, const MachineFacts&) const { return Record::object(); }

void Action::apply(Backend&, const MachineFacts&, Record&) const { throw std::logic_error(""); }

void Action::revert(Backend&, const MachineFacts&, const Record&) const {}

std::string Action::describe() const { return std::string(kind()); }

}  // namespace vantrel
