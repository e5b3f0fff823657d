// The window face of a build with the window.
#include <QString>
#include <QtGlobal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "advisor/server.h"
#include "catalog/catalog.h"
#include "engine/engine.h"
#include "entry/demo_seed.h"
#include "entry/program.h"
#include "gui/main_window.h"
#include "sysaccess/sim_backend.h"
#include "sysaccess/system_info.h"

namespace vantrel {
namespace {

QtMessageHandler g_previous = nullptr;
// Whether the window runs on the simulated PC, for the crash record's folder.
bool g_simulated = false;

// Qt aborts the process right after a fatal message (no platform plugin
// could start, a display that does not answer), which would leave no crash
// record. The process ends the way the crash handler ends any escaped error
// instead; Qt is in no state to go on, so it ends here.
void fatal_ends_through_crash_handler(QtMsgType type, const QMessageLogContext& where,
                                      const QString& message) {
  if (type != QtFatalMsg) {
    if (g_previous != nullptr) g_previous(type, where, message);
    return;
  }
  // One line: the record's last line names the error and its message.
  const std::string text = "The window failed: " + message.simplified().toStdString();
  std::_Exit(
      report_crash(std::make_exception_ptr(std::runtime_error(text)), std::cerr, g_simulated));
}

// Installed for the window's life, the previous handler back afterwards.
struct FatalMessagesReported {
  explicit FatalMessagesReported(bool simulated) {
    g_simulated = simulated;
    g_previous = qInstallMessageHandler(fatal_ends_through_crash_handler);
  }
  ~FatalMessagesReported() {
    qInstallMessageHandler(g_previous);
    g_previous = nullptr;
  }
  FatalMessagesReported(const FatalMessagesReported&) = delete;
  FatalMessagesReported& operator=(const FatalMessagesReported&) = delete;
};

}  // namespace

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
  FatalMessagesReported fatal(simulate);
  const ProcessArgv raw = process_argv();
  return run_gui(std::move(engine), std::move(client), raw.argc, raw.argv);
}

}  // namespace vantrel
