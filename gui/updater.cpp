#include "gui/updater.h"

#include <QCoreApplication>

namespace vantrel {

UpdateService system_updates() {
  UpdateService s;
  s.find = [] { return find_update(); };
  s.download = [](const UpdateInfo& info, const DownloadProgress& progress) {
    return download(info, progress);
  };
  s.start_installer = [](const std::string& path) { run_installer(path); };
  s.quit = [] { QCoreApplication::quit(); };
  return s;
}

}  // namespace vantrel
