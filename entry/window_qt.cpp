// The window face of a build with the window.
#include <memory>

#include "advisor/server.h"
#include "catalog/catalog.h"
#include "engine/engine.h"
#include "entry/demo_seed.h"
#include "entry/program.h"
#include "gui/main_window.h"
#include "sysaccess/sim_backend.h"
#include "sysaccess/system_info.h"

namespace vantrel {

int run_window(bool simulate) {
  // The manifest asks for elevation already; this only matters when the
  // process still runs without it. A declined prompt opens the window
  // unelevated, where changes are refused.
  if (IS_WIN && !simulate && !is_admin() && relaunch_as_admin()) return 0;
  std::unique_ptr<Backend> backend;
  if (simulate) backend = std::make_unique<SimBackend>(demo_seed());
  auto engine = std::make_unique<Engine>(TWEAKS(), std::move(backend));
  // The simulated PC's advisor gets the fixed answer, never the network.
  auto client = simulate ? std::make_shared<ChatClient>(DemoClient{})
                         : std::make_shared<ChatClient>(ServerClient{});
  return run_gui(std::move(engine), std::move(client));
}

}  // namespace vantrel
