#include "tweakactions/system_ops.h"

namespace vantrel {

SystemOps& default_system_ops() {
  static StdSystemOps ops;
  return ops;
}

}  // namespace vantrel
