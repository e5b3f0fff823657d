#include "advisor/scan.h"

namespace vantrel {

// No Windows registry here: no installed programs to count.
std::set<std::string> _installed_names() { return {}; }

}  // namespace vantrel
