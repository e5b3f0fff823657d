// The window face of a build with the window.
#include <memory>

#include "advisor/server.h"
#include "catalog/catalog.h"
#include "entry/demo_seed.h"
#include "entry/program.h"
#include "gui/main_window.h"
#include "sysaccess/sim_backend.h"
#include "sysaccess/system_info.h"

namespace vantrel {

int run_window(bool simulate) {
  // When the elevated copy cannot start (the user said no), this one goes on
  // without rights: the window refuses to apply and says why.
  if (!simulate && !is_admin() && relaunch_as_admin()) return 0;
  std::unique_ptr<Backend> backend;
  if (simulate) backend = std::make_unique<SimBackend>(demo_seed());
  auto engine = std::make_unique<Engine>(TWEAKS(), std::move(backend));
  auto client = simulate ? std::make_shared<ChatClient>(DemoClient{})
                         : std::make_shared<ChatClient>(ServerClient{});
  return run_gui(std::move(engine), std::move(client));
}

}  // namespace vantrel
