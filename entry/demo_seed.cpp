#include "entry/demo_seed.h"

namespace vantrel {

SimSeed demo_seed() { return SimSeed{}; }

}  // namespace vantrel
