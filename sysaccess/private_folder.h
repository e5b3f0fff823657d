#pragma once
// Off Windows the data folder lies in the temporary folder, where every
// local user may make folders: whoever makes the program's folders there
// first could plant undo sessions for the program to act on, or put a link
// where it writes its log so that it writes into a file of the user's own.
// The rules that keep the data folder the user's own, apart from the system
// calls (PrivateFolderCalls) so that they can be tested with any owner.
// Internal to sysaccess.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace vantrel::platform {

// What stands at a path, the path's last component not followed.
struct PrivateFolderState {
  enum Kind { missing, folder, other } kind = missing;  // other: a link, a file, ...
  std::uint32_t owner = 0;                              // user id
  std::uint32_t mode = 0;                               // permission bits
};

// The system calls behind secure_private_folder, as a table that tests
// replace entry by entry (a test running as root cannot make a folder of
// another user's otherwise). Failures of the system throw std::system_error.
struct PrivateFolderCalls {
  // The user the process runs as.
  std::function<std::uint32_t()> user;
  // The state at the path, not following a link there.
  std::function<PrivateFolderState(const std::filesystem::path&)> look;
  // Makes the folder for the user only (0700); false when something already
  // stands there (then nothing was changed).
  std::function<bool(const std::filesystem::path&)> create;
  // Takes every right of others away from the user's own folder (0700).
  std::function<void(const std::filesystem::path&)> restrict;

  // The real calls (off Windows only).
  static PrivateFolderCalls system();
};

// Makes sure that the data folder `dir`, its parent (the company folder) and
// its "undo", "backups" and "logs" folders are plain folders of the user's
// own that no one else may enter: creates what is missing for the user only,
// and takes the rights of others away from an own folder that still grants
// them. Throws std::runtime_error with a ready message for one that is no
// plain folder (a link included) or belongs to another user, having used
// nothing inside it.
void secure_private_folder(const std::filesystem::path& dir, const PrivateFolderCalls& calls);

}  // namespace vantrel::platform
