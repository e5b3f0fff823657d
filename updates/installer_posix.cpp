// Off Windows the installer start exists for the tests: the same checks and
// the same detached start with fork and exec.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "updates/installer.h"

namespace vantrel {

std::FILE* create_new_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    throw std::filesystem::filesystem_error("Can't create the installer file", path,
                                            std::error_code(errno, std::generic_category()));
  }
  std::FILE* f = ::fdopen(fd, "wb");
  if (f == nullptr) {
    int e = errno;
    ::close(fd);
    throw std::filesystem::filesystem_error("Can't create the installer file", path,
                                            std::error_code(e, std::generic_category()));
  }
  return f;
}

void start_verified_installer(const std::string& path, std::int64_t size, const std::string& sha256) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "Can't open the installer " + path);
  Sha256 digest;
  std::vector<unsigned char> buf(DOWNLOAD_CHUNK);
  std::int64_t total = 0;
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0) {
      int e = errno;
      ::close(fd);
      throw std::system_error(e, std::generic_category(), "Can't read the installer " + path);
    }
    if (n == 0) break;
    digest.update(buf.data(), static_cast<std::size_t>(n));
    total += n;
  }
  if (total != size || sha256 != digest.hex()) {
    ::close(fd);
    throw UpdateError("The installer changed after it was verified - nothing was started.");
  }
  // Run the very file that was checked, through the open descriptor.
  std::string dir = std::filesystem::path(path).parent_path().string();
  int err_pipe[2];
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    ::close(fd);
    throw std::system_error(errno, std::generic_category(), "Can't start the installer");
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::fork() != 0) ::_exit(0);  // the grandchild runs on, owned by nobody here
    ::setsid();
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (::chdir(dir.c_str()) != 0) {
      int e = errno;
      (void)!::write(err_pipe[1], &e, sizeof e);
      ::_exit(127);
    }
    std::string fd_path = "/proc/self/fd/" + std::to_string(fd);
    ::fcntl(fd, F_SETFD, 0);
    char* const argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("/S"),
                          const_cast<char*>("/RELAUNCH"), nullptr};
    ::execv(fd_path.c_str(), argv);
    int e = errno;
    (void)!::write(err_pipe[1], &e, sizeof e);
    ::_exit(127);
  }
  ::close(err_pipe[1]);
  int child_errno = 0;
  ssize_t got = pid > 0 ? ::read(err_pipe[0], &child_errno, sizeof child_errno) : -1;
  ::close(err_pipe[0]);
  int fork_errno = errno;
  if (pid > 0) ::waitpid(pid, nullptr, 0);
  ::close(fd);
  if (pid < 0) throw std::system_error(fork_errno, std::generic_category(), "Can't start the installer");
  if (got == static_cast<ssize_t>(sizeof child_errno)) {
    throw std::system_error(child_errno, std::generic_category(), "Can't start the installer " + path);
  }
}

}  // namespace vantrel
