// The simulated PC's key snapshots: an import of many keys, over a store
// that already holds them (each replaced in its place) and over an empty one
// (each added at the end).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench_data_dir.h"
#include "sysaccess/sim_backend.h"

namespace vantrel {
namespace {

bool any_key(const std::string&) { return true; }

void BM_ImportSnapshot(benchmark::State& state) {
  BenchDataDir data("vantrel_sim_bench_");
  const auto n = static_cast<int>(state.range(0));
  const bool over_them = state.range(1) != 0;
  SimBackend source;
  for (int i = 0; i < n; ++i) {
    source.reg_set(R"(HKCU\Software\Bench\K)" + std::to_string(i), "V", std::uint64_t(i),
                   REG_DWORD_T);
  }
  const auto file = data.dir / "snapshot.reg";
  source.export_key(R"(HKCU\Software\Bench)", file);
  for (auto _ : state) {
    state.PauseTiming();
    SimBackend b;
    if (over_them) b.keys = source.keys;
    state.ResumeTiming();
    b.import_file(file, any_key);
    benchmark::DoNotOptimize(b.keys.size());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ImportSnapshot)
    ->ArgsProduct({{5000, 50000}, {0, 1}})
    ->ArgNames({"keys", "over_them"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantrel

BENCHMARK_MAIN();
