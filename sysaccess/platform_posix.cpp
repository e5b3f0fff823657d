/*
 * Answers the platform questions off Windows, mostly with constants, and does real work only for
 * the data folder. PrivateFolderCalls::system wraps the POSIX calls in a table, and
 * secure_own_data_folder passes it to secure_private_folder, which applies the rules.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "sysaccess/platform.h"
#include "sysaccess/private_folder.h"

namespace vantrel::platform {

namespace fs = std::filesystem;

std::uint32_t os_build_number() { return 0; }
std::uint64_t total_physical_memory() { return 0; }
bool is_admin() { return true; }
bool relaunch_as_admin() { return false; }
std::string relaunch_parameters() { return ""; }
fs::path data_base_folder() { return fs::temp_directory_path(); }
void secure_data_folder(const fs::path&) {}

namespace {

// Takes the code from errno, so call it directly after the failed system call, before another call
// can overwrite it.
[[noreturn]] void fail(const char* what, const fs::path& dir) {
  throw fs::filesystem_error(what, dir, std::error_code(errno, std::generic_category()));
}

}  // namespace

PrivateFolderCalls PrivateFolderCalls::system() {
  PrivateFolderCalls c;
  c.user = [] { return static_cast<std::uint32_t>(::geteuid()); };
  c.look = [](const fs::path& dir) {
    struct stat st {};
    // lstat describes a link itself, so a link to a directory fails S_ISDIR below and is reported
    // as other; stat would report the target.
    if (::lstat(dir.c_str(), &st) != 0) {
      if (errno == ENOENT) return PrivateFolderState{};
      fail("Cannot look at the data folder", dir);
    }
    return PrivateFolderState{
        .kind = S_ISDIR(st.st_mode) ? PrivateFolderState::folder : PrivateFolderState::other,
        .owner = static_cast<std::uint32_t>(st.st_uid),
        .mode = static_cast<std::uint32_t>(st.st_mode & 07777)};
  };
  c.create = [](const fs::path& dir) {
    if (::mkdir(dir.c_str(), 0700) == 0) return true;
    // False sends the caller back to look at whatever took the name.
    if (errno == EEXIST) return false;
    fail("Cannot create the data folder", dir);
  };
  c.restrict = [](const fs::path& dir) {
    if (::chmod(dir.c_str(), 0700) != 0) fail("Cannot take others' rights on the data folder", dir);
  };
  return c;
}

void secure_own_data_folder(const fs::path& dir) {
  secure_private_folder(dir, PrivateFolderCalls::system());
}

}  // namespace vantrel::platform
