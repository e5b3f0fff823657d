#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "sysaccess/data_file.h"

namespace vantrel {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const char* what, const fs::path& file) {
  throw fs::filesystem_error(what, file, std::error_code(errno, std::generic_category()));
}

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

void write_data_file(const fs::path& file, std::string_view bytes, DataWrite mode, bool) {
  const int how = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC |
                  (mode == DataWrite::append ? O_APPEND : O_TRUNC);
  Fd f{::open(file.c_str(), how, 0600)};
  if (f.fd < 0) fail("Cannot open for writing", file);
  // One write for an append where the system allows it, so that lines of
  // other processes appending to the same file do not interleave with it.
  while (!bytes.empty()) {
    const ssize_t n = ::write(f.fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("Cannot write", file);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::close(f.fd) != 0) {
    f.fd = -1;
    fail("Cannot write", file);
  }
  f.fd = -1;
}

std::string read_data_file(const fs::path& file, std::size_t limit) {
  Fd f{::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK)};
  if (f.fd < 0) fail("Cannot read", file);
  // Only a file: a pipe or a device there would block the read or never end.
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) fail("Cannot read", file);
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    fail("Cannot read (not a file)", file);
  }
  std::string out;
  char chunk[1 << 14];
  while (out.size() < limit) {
    const ssize_t n = ::read(f.fd, chunk, std::min(sizeof chunk, limit - out.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("Cannot read", file);
    }
    if (n == 0) break;
    out.append(chunk, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace vantrel
