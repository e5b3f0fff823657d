// The whole catalog on the seeded simulated PC: the full status check the
// window runs at start, and applying then undoing every fitting tweak that
// can be undone.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_data_dir.h"
#include "catalog/catalog.h"
#include "engine/engine.h"
#include "entry/demo_seed.h"
#include "sysaccess/sim_backend.h"
#include "sysaccess/text_util.h"

namespace vantrel {
namespace {

void BM_StatusOfTheWholeCatalog(benchmark::State& state) {
  BenchDataDir data("vantrel_catalog_bench_");
  Engine e(TWEAKS(), std::make_unique<SimBackend>(demo_seed()));
  for (auto _ : state) {
    for (const Tweak* t : e.tweaks) benchmark::DoNotOptimize(e.status(*t));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(e.tweaks.size()));
}
BENCHMARK(BM_StatusOfTheWholeCatalog)->Unit(benchmark::kMillisecond);

void BM_ApplyThenUndoEveryReversibleTweak(benchmark::State& state) {
  BenchDataDir data("vantrel_catalog_bench_");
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
