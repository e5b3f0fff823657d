#include "updates/installer.h"

namespace vantrel {

void default_installer_stream(const std::string&, const std::function<void(long)>&,
                              const std::function<void(std::string_view)>&) {
  throw UpdateError("HTTPS is not available in this build.");
}

std::string download(const UpdateInfo& info, const DownloadProgress& progress, const StreamFn& stream) {
  return download_to("", install_dir(), info, progress, stream);
}

}  // namespace vantrel
