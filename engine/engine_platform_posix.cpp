#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "engine/engine_platform.h"
#include "sysaccess/sim_backend.h"
#include "sysaccess/text_util.h"

namespace vantrel::engine_platform {

bool create_new_file(const std::filesystem::path& path) {
  // The user's own, like every file of the data folder; O_EXCL already
  // refuses a link in its place.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    throw std::filesystem::filesystem_error("cannot create", path,
                                            std::error_code(errno, std::generic_category()));
  }
  ::close(fd);
  return true;
}

std::optional<std::string> env_utf8(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  // Only bytes here, in whatever the environment holds; a session file can
  // hold only UTF-8.
  return valid_utf8(v);
}

std::unique_ptr<Backend> default_backend() { return std::make_unique<SimBackend>(); }

}  // namespace vantrel::engine_platform
