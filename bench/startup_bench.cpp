// How long `VantrelPC --simulate --status` takes from start to end over the
// whole catalog, beside the start of a program that does nothing; the ratio
// is printed at the end. Both are started the same way, output dropped.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

double g_trivial = 0, g_status = 0;  // seconds per start

void start_and_wait(std::vector<std::string> words) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) std::abort();
  posix_spawn_file_actions_destroy(&fa);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
}

void timed(benchmark::State& state, const std::vector<std::string>& words, double& per_start) {
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) start_and_wait(words);
  const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
  per_start = d.count() / static_cast<double>(state.iterations());
}

void BM_TrivialProgramStart(benchmark::State& state) {
  timed(state, {TRIVIAL_EXE}, g_trivial);
}
BENCHMARK(BM_TrivialProgramStart)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

void BM_SimulatedStatusOfWholeCatalog(benchmark::State& state) {
  timed(state, {VANTREL_EXE, "--simulate", "--status"}, g_status);
}
BENCHMARK(BM_SimulatedStatusOfWholeCatalog)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The data folder of the runs lives in a folder of its own.
  const auto dir =
      std::filesystem::temp_directory_path() / ("vantrel_startup_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  setenv("TMPDIR", dir.c_str(), 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_trivial > 0 && g_status > 0) {
    std::printf("VantrelPC --simulate --status takes %.2fx the start of a trivial program\n",
                g_status / g_trivial);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
