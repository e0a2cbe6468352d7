// A text element's model lookup on the game's data with the null graphics
// device: hits (the key clean, a live model found in the model cache) and
// key rebuilds (the key marked dirty before each call, so that the 29 items
// are written to the scratch buffer and read back; the model still found)
// for a one-line label in the fallback font. Reports lookups per second.
#include <benchmark/benchmark.h>

#include "bench/textlib_bench_run.h"
#include "game/game_code.h"
#include "textlib/font/ruzovazo_font.h"

VNL_VAR(__get_model);
VNL_VAR(__model_cache_name_dirty);

namespace {

constexpr const char* kLabel = "ЗАГРУЗКА";

void Lookups(benchmark::State& state, bool rebuildKey) {
    BenchGameRun run(Game_DescriptorInit);
    const bool started = TextLibBench_StartOnNullDevice(run).Object() != nullptr;
    if (!started) {
        state.SkipWithError("the game's data does not start the text library");
        return;
    }
    vnl::Frame f("textlib_element_models_bench", nullptr, nullptr);
    const vnl::Value element = vnl::New(f, vnl_self_vnl_Script___ruzovazo_class_element, kLabel);
    const vnl::Value model = textlib::CallOn(f, element, vnl_var___get_model, {true});
    if (model.Object() == nullptr) {
        state.SkipWithError("the label builds no model");
        return;
    }
    bool same = true;
    for (auto _ : state) {
        if (rebuildKey) vnl::SetMember(element, vnl_var___model_cache_name_dirty, true);
        same &= textlib::CallOn(f, element, vnl_var___get_model, {true}).Object() == model.Object();
    }
    if (!same) state.SkipWithError("a lookup built a new model");
    state.counters["lookups_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void ModelCacheHit(benchmark::State& state) {
    Lookups(state, false);
}
void KeyRebuild(benchmark::State& state) {
    Lookups(state, true);
}

}  // namespace

BENCHMARK(ModelCacheHit);
BENCHMARK(KeyRebuild);
