// The whole catalog on the seeded simulated PC: the full status check the
// window runs at start, and applying then undoing every fitting tweak that
// can be undone.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "engine/engine.h"
#include "entry/demo_seed.h"
#include "sysaccess/sim_backend.h"
#include "sysaccess/text_util.h"

namespace vantrel {
namespace {

// The data folder of a bench run lives in a folder of its own.
struct BenchDataDir {
  std::filesystem::path dir;
  std::optional<std::string> old;
  BenchDataDir() {
    if (const char* v = std::getenv("TMPDIR")) old = v;
    dir = std::filesystem::temp_directory_path() /
          ("vantrel_catalog_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    setenv("TMPDIR", dir.c_str(), 1);
  }
  ~BenchDataDir() {
    if (old) {
      setenv("TMPDIR", old->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

void BM_StatusOfTheWholeCatalog(benchmark::State& state) {
  BenchDataDir data;
  Engine e(TWEAKS(), std::make_unique<SimBackend>(demo_seed()));
  for (auto _ : state) {
    for (const Tweak* t : e.tweaks) benchmark::DoNotOptimize(e.status(*t));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(e.tweaks.size()));
}
BENCHMARK(BM_StatusOfTheWholeCatalog)->Unit(benchmark::kMillisecond);

void BM_ApplyThenUndoEveryReversibleTweak(benchmark::State& state) {
  BenchDataDir data;
  Engine e(TWEAKS(), std::make_unique<SimBackend>(demo_seed()));
  std::vector<const Tweak*> two_way;
  for (const Tweak* t : e.tweaks) {
    if (t->reversible()) two_way.push_back(t);
  }
  for (auto _ : state) {
    ApplyResult r = e.apply(two_way, {}, false);
    if (r.session_file) {
      e.undo_session(path_from_utf8(*r.session_file));
      state.PauseTiming();
      std::filesystem::remove(path_from_utf8(*r.session_file));
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(two_way.size()));
}
BENCHMARK(BM_ApplyThenUndoEveryReversibleTweak)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantrel

BENCHMARK_MAIN();
