// How long `VantrelPC --simulate --status` takes from start to end over the
// whole catalog, beside the start of a program that does nothing; the ratio
// is printed at the end. Both are started the same way, output dropped.
//
// When the Windows build (VANTREL_WINDOWS_BUILD, or the environment variable
// of that name) holds VantrelPC.exe and its trivial program, the same pair
// is timed under Wine, in that build's prefix. Their output goes to a file
// rather than the null device, so that the timing includes writing it, as a
// real run's does.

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
#include <string_view>
#include <vector>

extern char** environ;

namespace {

double g_trivial = 0, g_status = 0;            // seconds per start
double g_wine_trivial = 0, g_wine_status = 0;  // the same under Wine

// The file in the benchmark's own folder that the runs under Wine write to.
std::string g_out = "/dev/null";
std::vector<std::string> g_wine_env;  // environ plus the Wine settings

void start_and_wait(std::vector<std::string> words, const std::string& out = "/dev/null",
                    char** env = environ) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), env) != 0) std::abort();
  posix_spawn_file_actions_destroy(&fa);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
}

std::vector<char*> wine_env() {
  std::vector<char*> env;
  for (auto& e : g_wine_env) env.push_back(e.data());
  env.push_back(nullptr);
  return env;
}

void timed(benchmark::State& state, const std::vector<std::string>& words, double& per_start,
           bool under_wine = false) {
  std::vector<char*> env = under_wine ? wine_env() : std::vector<char*>{};
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (under_wine) {
      start_and_wait(words, g_out, env.data());
    } else {
      start_and_wait(words);
    }
  }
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

const char* const WINE = "/usr/bin/wine";

// The Windows build's two programs, or nothing when that build or Wine is
// missing.
std::vector<std::string> windows_programs() {
  const char* from_env = std::getenv("VANTREL_WINDOWS_BUILD");
  const std::filesystem::path dir = from_env && *from_env ? from_env : VANTREL_WINDOWS_BUILD;
  const auto exe = dir / "entry" / "VantrelPC.exe";
  const auto trivial = dir / "bench" / "trivial_program.exe";
  if (!std::filesystem::exists(exe) || !std::filesystem::exists(trivial) ||
      access(WINE, X_OK) != 0) {
    return {};
  }
  const char* prefix = std::getenv("WINEPREFIX");
  g_wine_env.clear();
  for (char** e = environ; *e; ++e) {
    const std::string_view v(*e);
    if (!v.starts_with("WINEPREFIX=") && !v.starts_with("WINEDEBUG=") &&
        !v.starts_with("WINEDLLOVERRIDES=")) {
      g_wine_env.emplace_back(v);
    }
  }
  g_wine_env.push_back("WINEPREFIX=" +
                       (prefix && *prefix ? std::string(prefix) : (dir / "wineprefix").string()));
  g_wine_env.push_back("WINEDEBUG=-all");
  g_wine_env.push_back("WINEDLLOVERRIDES=winemenubuilder.exe,mscoree,mshtml=d");
  return {exe.string(), trivial.string()};
}

}  // namespace

int main(int argc, char** argv) {
  // The data folder of the runs lives in a folder of its own.
  const auto dir =
      std::filesystem::temp_directory_path() / ("vantrel_startup_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  setenv("TMPDIR", dir.c_str(), 1);
  g_out = (dir / "output.txt").string();
  const auto win = windows_programs();
  if (!win.empty()) {
    const std::string exe = win[0], trivial = win[1];
    // Once each before timing: the first start in a prefix boots it and
    // starts the wineserver.
    auto env = wine_env();
    start_and_wait({WINE, trivial}, g_out, env.data());
    start_and_wait({WINE, exe, "--simulate", "--status"}, g_out, env.data());
    benchmark::RegisterBenchmark("BM_WineTrivialProgramStart", [trivial](benchmark::State& st) {
      timed(st, {WINE, trivial}, g_wine_trivial, true);
    })->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
    benchmark::RegisterBenchmark("BM_WineSimulatedStatusOfWholeCatalog",
                                 [exe](benchmark::State& st) {
                                   timed(st, {WINE, exe, "--simulate", "--status"},
                                         g_wine_status, true);
                                 })
        ->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
  } else {
    std::printf("No Windows build with VantrelPC.exe and trivial_program.exe (or no Wine): "
                "the timings under Wine are left out\n");
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_trivial > 0 && g_status > 0) {
    std::printf("VantrelPC --simulate --status takes %.2fx the start of a trivial program\n",
                g_status / g_trivial);
  }
  if (g_wine_trivial > 0 && g_wine_status > 0) {
    std::printf("Under Wine, VantrelPC.exe --simulate --status takes %.2fs, %.2fx the %.2fs "
                "start of a trivial Windows program\n",
                g_wine_status, g_wine_status / g_wine_trivial, g_wine_trivial);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
