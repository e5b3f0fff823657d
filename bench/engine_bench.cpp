// The engine's hot paths on the simulated PC: the status check the window
// runs over every tweak, and a large apply followed by its undo.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_data_dir.h"
#include "engine/engine.h"
#include "sysaccess/text_util.h"
#include "sysaccess/sim_backend.h"
#include "tweakactions/registry_actions.h"

namespace vantrel {
namespace {

std::vector<Tweak> registry_tweaks(int n) {
  std::vector<Tweak> list;
  for (int i = 0; i < n; ++i) {
    std::string key = R"(HKCU\Software\VantrelBench\Group)" + std::to_string(i % 10);
    std::string id = "t" + std::to_string(i);
    list.push_back(
        {.id = id,
         .cat = "bench",
         .name = "Tweak " + id,
         .desc = "",
         .actions = {std::make_shared<Reg>(key, "V" + std::to_string(i), i),
                     std::make_shared<Reg>(key + R"(\Sub)", "S" + std::to_string(i), "on", "SZ")}});
  }
  return list;
}

void BM_StatusOfEveryTweak(benchmark::State& state) {
  BenchDataDir data("vantrel_bench_");
  Engine e(registry_tweaks(static_cast<int>(state.range(0))), std::make_unique<SimBackend>());
  for (const Tweak* t : e.tweaks) {
    if (std::stoi(t->id.substr(1)) % 2) e.apply({t}, {}, false);  // half of them applied
  }
  for (auto _ : state) {
    for (const Tweak* t : e.tweaks) benchmark::DoNotOptimize(e.status(*t));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StatusOfEveryTweak)->Arg(463);

void BM_ApplyThenUndo(benchmark::State& state) {
  BenchDataDir data("vantrel_bench_");
  Engine e(registry_tweaks(static_cast<int>(state.range(0))), std::make_unique<SimBackend>());
  for (auto _ : state) {
    ApplyResult r = e.apply(e.tweaks, {}, false);
    e.undo_session(path_from_utf8(*r.session_file));
    state.PauseTiming();
    std::filesystem::remove(path_from_utf8(*r.session_file));
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ApplyThenUndo)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantrel

BENCHMARK_MAIN();
