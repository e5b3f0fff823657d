// The window face of the real executable as it starts (Linux): which image
// files it reads, and how it ends when there is no display to open.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "testing/files.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

extern char** environ;

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using test::slurp;

// This process's environment without the display settings, plus `extra`.
std::vector<std::string> environment_without_display(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string kv = *e;
    const std::string name = kv.substr(0, kv.find('='));
    if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "QT_QPA_PLATFORM") continue;
    env.push_back(kv);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// A started program; killed and reaped at the end unless it ended itself.
class Started {
 public:
  // Starts `exe` in `cwd` as `words` (words[0] is what the program sees as
  // its own name), with `env`; standard output and error into `out`.
  Started(const fs::path& exe, std::vector<std::string> words, const fs::path& cwd,
          std::vector<std::string> env, const fs::path& out) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    std::vector<char*> argv, envp;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, exe.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
  }
  ~Started() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return pid_ > 0; }
  // The exit code once it has ended by itself (128 + the signal when a
  // signal ended it), waiting up to `seconds`; -1 while it still runs.
  int wait(double seconds) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (!ended_) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      } else if (Clock::now() >= until) {
        break;
      } else {
        usleep(20000);
      }
    }
    return code_;
  }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
  int code_ = -1;
};

// Which files in the watched folders were opened, by folder.
class Opens {
 public:
  Opens() : fd_(inotify_init1(IN_NONBLOCK)) {}
  ~Opens() {
    if (fd_ >= 0) close(fd_);
  }
  void watch(const fs::path& dir) { dirs_[inotify_add_watch(fd_, dir.c_str(), IN_OPEN)] = dir; }
  // Collects the events that have come in within `ms`.
  void collect(int ms) {
    pollfd p{fd_, POLLIN, 0};
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    for (auto now = Clock::now(); now < until; now = Clock::now()) {
      const int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count());
      if (poll(&p, 1, left) <= 0) continue;
      alignas(inotify_event) char buf[4096];
      for (ssize_t n; (n = read(fd_, buf, sizeof buf)) > 0;) {
        for (char* at = buf; at < buf + n;) {
          auto* ev = reinterpret_cast<inotify_event*>(at);
          if (ev->len > 0) seen_[dirs_[ev->wd]].insert(ev->name);
          at += sizeof(inotify_event) + ev->len;
        }
      }
    }
  }
  std::set<std::string> in(const fs::path& dir) { return seen_[dir]; }

 private:
  int fd_;
  std::map<int, fs::path> dirs_;
  std::map<fs::path, std::set<std::string>> seen_;
};

// The program copied into a folder of its own, without its assets beside it:
// whoever starts it decides the current folder and the name it is started
// as. Its parent folder, one of the program's own, holds the icon; the
// current folder holds a planted icon and logo. The icon's lookup comes
// before the logo's, so once the program has opened its own icon it is about
// to look for the logo.
TEST(WindowStart, ImagesAreReadOnlyFromTheProgramsOwnFolders) {
  test::TempDir tmp;
  const fs::path bin = tmp.path() / "bin", own = tmp.path() / "assets",
                 cwd = tmp.path() / "cwd", planted = cwd / "assets";
  for (const auto& d : {bin, own, planted}) fs::create_directories(d);
  const fs::path shipped = test::beside_this_program("assets");
  fs::copy_file(test::beside_this_program(VANTREL_EXE_NAME), bin / "VantrelPC");
  fs::permissions(bin / "VantrelPC", fs::perms::owner_all);
  fs::copy_file(shipped / "vantrelpc.ico", own / "vantrelpc.ico");
  for (const char* f : {"vantrelpc.ico", "vantrelpc_logo.png"}) {
    fs::copy_file(shipped / f, planted / f);
  }
  // As a shell starts it by its path, and by a bare name found on PATH.
  for (const std::string& as : {(bin / "VantrelPC").string(), std::string("VantrelPC")}) {
    SCOPED_TRACE(as);
    Opens opens;
    opens.watch(own);
    opens.watch(planted);
    Started p(bin / "VantrelPC", {as, "--simulate"}, cwd,
              environment_without_display({"QT_QPA_PLATFORM=offscreen"}), tmp.path() / "out.txt");
    ASSERT_TRUE(p.started());
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (opens.in(own).empty() && Clock::now() < until && p.wait(0) == -1) opens.collect(100);
    ASSERT_EQ(opens.in(own), std::set<std::string>{"vantrelpc.ico"})
        << "the window did not open: " << slurp(tmp.path() / "out.txt");
    opens.collect(2000);
    EXPECT_EQ(p.wait(0), -1) << "the window closed: " << slurp(tmp.path() / "out.txt");
    EXPECT_EQ(opens.in(planted), std::set<std::string>{});
  }
}

// Qt itself would abort (134) with no crash record when no display can be
// opened; the program ends through its crash handler instead.
TEST(WindowStart, WithoutADisplayItEndsThroughTheCrashHandler) {
  const std::string no_display =
      "The window can't open: there is no display (DISPLAY and WAYLAND_DISPLAY are not set). "
      "Start Vantrel PC on a desktop, or use its command line (VantrelPC --help).";
  struct Case {
    std::string name;
    std::vector<std::string> env;
    std::string message;  // the end of the report's last line
  } cases[] = {
      {"no display at all", {}, no_display},
      {"a display that is not there", {"DISPLAY=:4127"}, ""},
      {"a platform Qt does not have", {"QT_QPA_PLATFORM=nosuch"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir tmp;
    const fs::path out = tmp.path() / "out.txt";
    Started p(test::beside_this_program(VANTREL_EXE_NAME), {"VantrelPC", "--simulate"}, tmp.path(),
              environment_without_display(c.env), out);
    ASSERT_TRUE(p.started());
    EXPECT_EQ(p.wait(60), 1) << slurp(out);
    const std::string record = slurp(tmp.data() / "logs" / "VantrelPC_crash.log");
    if (!record.ends_with("\r\n\r\n")) {
      ADD_FAILURE() << "no crash record: " << record;
      continue;
    }
    const std::string report = record.substr(0, record.size() - 4);
    const std::string last = report.substr(report.rfind('\n') + 1);
    if (!c.message.empty()) {
      EXPECT_TRUE(last.ends_with(": " + c.message)) << last;
    } else {
      EXPECT_NE(last.find(": The window failed: "), std::string::npos) << last;
    }
    // The same report on standard error.
    EXPECT_NE(slurp(out).find(last.substr(last.find(": ") + 2)), std::string::npos) << slurp(out);
  }
}

}  // namespace
}  // namespace vantrel
