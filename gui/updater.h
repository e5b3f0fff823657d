#pragma once
// The self-update as the window drives it: the feed check, the download, the
// installer start and the quit, each one replaceable function so that the
// window's tests run the whole flow without a server, an installer or an
// ending event loop. The results of the two jobs are values of their own, so
// a failed check can never pass for "up to date".

#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "updates/download.h"
#include "updates/feed.h"

namespace vantrel {

struct UpdateService {
  // The newer release, nullopt when there is none; throws with a message
  // ready to show. Runs on the job thread.
  std::function<std::optional<UpdateInfo>()> find;
  // The verified installer's path; throws with a message ready to show.
  // Runs on the job thread; `progress` gets (bytes so far, signed size).
  std::function<std::string(const UpdateInfo&, const DownloadProgress& progress)> download;
  // Starts the installer detached; throws when it cannot. Window thread.
  std::function<void(const std::string& path)> start_installer;
  // Ends the application's event loop. Window thread.
  std::function<void()> quit;
};

// find_update, download, run_installer and QCoreApplication::quit.
UpdateService system_updates();

// What one feed check came to.
struct UpToDate {};
struct CheckFailed {
  std::string message;
};
using UpdateCheck = std::variant<UpToDate, UpdateInfo, CheckFailed>;

// What one download came to: the verified installer's path, or why not.
struct DownloadFailed {
  std::string message;
};
using DownloadOutcome = std::variant<std::string, DownloadFailed>;

}  // namespace vantrel
