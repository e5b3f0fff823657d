/*
 * Meets every call with an exception, so create_restore_point takes its PowerShell fallback.
 */
#include <stdexcept>

#include "engine/restore_point.h"

namespace vantrel {

bool system_restore_call(const RPInfo&, SMStatus&) {
  throw std::runtime_error("System Restore is not available on this system");
}

}  // namespace vantrel
