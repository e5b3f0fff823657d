#pragma once
// The rules for the data folder, apart from the Win32 calls (FolderCalls) so
// that they can be tested with any owner, permissions and elevation.
// Internal to sysaccess.

#include <filesystem>
#include <functional>
#include <string>

namespace vantrel::platform {

// Whether a folder owned by the SID `owner` (string form, "S-1-5-...") may
// be used: SYSTEM, Administrators and TrustedInstaller only. Any other owner,
// the signed-in user included, keeps the right to change the permissions and
// could plant files there for the elevated undo to act on.
bool trusted_data_owner(const std::string& owner);

// The message for a refused data folder.
std::string data_owner_refusal(const std::string& dir, const std::string& owner);

// What lies at a path.
enum class FolderKind { missing, folder, other };

// The Win32 calls behind secure_data_folder, as a table that tests replace
// entry by entry (Wine keeps neither owners nor permissions of files, and a
// test process cannot change its elevation). Failures of the system throw
// std::system_error.
struct FolderCalls {
  // Whether the process runs elevated.
  std::function<bool()> elevated;
  // Whether the file system keeps owners and permissions; false under Wine,
  // which reports every file as the signed-in user's and keeps no
  // permissions, so there only the kinds of the folders are checked.
  std::function<bool()> keeps_security;
  // A plain folder, nothing, or something else (a file, or a folder that is
  // a reparse point: a junction or link could send the writes anywhere).
  std::function<FolderKind(const std::filesystem::path&)> kind;
  // The owner's SID in string form.
  std::function<std::string(const std::filesystem::path&)> owner;
  // Whether the folder's permissions are exactly the protected ones (SYSTEM
  // and Administrators write, users read, nothing inherited).
  std::function<bool(const std::filesystem::path&)> protected_dacl;
  // Creates the folder owned by Administrators, with the protected
  // permissions when `protect`, else inheriting its parent's. False when
  // something already exists there (then nothing was changed).
  std::function<bool(const std::filesystem::path&, bool protect)> create;
  // Makes Administrators the owner and puts the protected permissions on the
  // folder (they spread to what inherits below it).
  std::function<void(const std::filesystem::path&)> protect;

  // The real calls.
  static FolderCalls system();
};

// Makes sure that only administrators can change the data folder `dir`, its
// parent (the company folder) and its "undo", "backups" and "logs" folders,
// and that each is a plain folder with a trusted owner:
// - elevated: creates what is missing, owned by Administrators (`dir` and the
//   company folder with the protected permissions, the three inside
//   inheriting them), and puts owner and protected permissions on an
//   existing `dir` whose permissions differ (the company folder's are left as
//   they are: other programs of the maker may live there);
// - not elevated: creates and changes nothing, only checks; a missing folder
//   is an error telling to run the program once as administrator.
// Throws std::runtime_error with a ready message for a missing folder (not
// elevated), one that is no plain folder or belongs to another owner;
// std::system_error when the system refuses.
void secure_data_folder(const std::filesystem::path& dir, const FolderCalls& calls);

}  // namespace vantrel::platform
