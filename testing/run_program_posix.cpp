/*
 * Spawns the program with its three standard streams redirected by file actions, then polls for
 * its end until a deadline. The test's own streams stay untouched, because the redirections take
 * effect in the child alone.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "testing/run_program.h"
#include "testing/run_program_platform.h"

// POSIX leaves this declaration to the program; passing it on gives the child this process's
// environment.
extern char** environ;

namespace vantrel::test {

namespace run_program_platform {

std::uint64_t this_process_id() { return static_cast<std::uint64_t>(::getpid()); }

std::int64_t run_captured(const std::filesystem::path& exe, const std::vector<std::string>& words,
                          const std::filesystem::path& out_file,
                          const std::filesystem::path& err_file, double timeout_seconds) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // posix_spawn wants mutable char pointers, so they point into this copy, which must outlive the
  // call and must not be resized once they are taken.
  std::vector<std::string> argv_words = words;
  std::vector<char*> argv;
  for (auto& w : argv_words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // Plain posix_spawn takes the path as given and does not search PATH. It returns the error
  // number itself instead of setting errno.
  const int rc = posix_spawn(&pid, argv_words[0].c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    ADD_FAILURE() << "cannot start " << exe << ": " << rc;
    return -1;
  }
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
  int status = 0;
  // With WNOHANG, 0 means still running. After a kill, the second, blocking waitpid reaps the
  // child so that no zombie stays behind.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << exe << " did not end in time";
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A death by signal is reported as shells do: SIGSEGV (11) gives 139.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace run_program_platform

std::filesystem::path beside_this_program(const std::string& name) {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
}

}  // namespace vantrel::test
