#include "entry/cli_advice.h"

#include "advisor/advice_run.h"
#include "advisor/server.h"

namespace vantrel {

int run_advice(Engine& engine, bool simulate, const Sink& out) {
  if (simulate) return advise(engine, DemoClient(), out);
  return advise(engine, ServerClient(), out);
}

}  // namespace vantrel
