// Cached text draws on the game's data: 30 labels, each obtained with
// ruzovazo and drawn with its draw method, every model already built (each
// draw a cache hit: the element and model lookups, the uniforms, the two
// matrix changes and the page's submit), on the null graphics device and on
// the OpenGL device in an offscreen window. Reports draws per second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/textlib_bench_run.h"
#include "game/game_code.h"
#include "textlib/font/ruzovazo_font.h"

VNL_VAR(draw);
VNL_VAR(__mcache_name_array);
VNL_VAR(__cache_state);
VNL_FUNC(array_length);

namespace {

constexpr int32_t kLabels = 30;

int32_t ModelsBuilt(vnl::Frame& f) {
    const vnl::Value cache =
        vnl::Member(vnl::Call(f, vnl_self_vnl_Script___ruzovazo_system), vnl_var___cache_state);
    return vnl::Call(f, vnl_fn_array_length, vnl::Member(cache, vnl_var___mcache_name_array)).Int();
}

// One pass: every label looked up and drawn.
bool DrawAll(vnl::Frame& f, const std::vector<std::string>& labels) {
    bool drawn = true;
    for (int32_t i = 0; i < kLabels; ++i) {
        const vnl::Value element = vnl::Call(f, vnl_self_vnl_Script_ruzovazo, labels[size_t(i)]);
        drawn &= !textlib::CallOn(f, element, vnl_var_draw, {8.0, 12.0 * i}).IsUndefined();
    }
    return drawn;
}

void CachedDraws(benchmark::State& state, bool gl) {
    BenchGameRun run(Game_DescriptorInit);
    const bool started =
        (gl ? TextLibBench_StartOnGl(run) : TextLibBench_StartOnNullDevice(run)).Object() != nullptr;
    if (!started) {
        state.SkipWithError(gl ? "the text library did not start on the OpenGL device"
                               : "the game's data does not start the text library");
        return;
    }
    std::vector<std::string> labels;
    for (int32_t i = 0; i < kLabels; ++i) labels.push_back("Метка " + std::to_string(i));
    vnl::Frame f("textlib_element_draw_bench", nullptr, nullptr);
    if (!DrawAll(f, labels)) {
        state.SkipWithError("a label draws nothing");
        return;
    }
    const int32_t built = ModelsBuilt(f);
    for (auto _ : state) DrawAll(f, labels);
    if (ModelsBuilt(f) != built) state.SkipWithError("a draw built a new model");
    state.counters["draws_per_s"] =
        benchmark::Counter(double(state.iterations()) * kLabels, benchmark::Counter::kIsRate);
}

void NullDevice(benchmark::State& state) {
    CachedDraws(state, false);
}
void OpenGl(benchmark::State& state) {
    CachedDraws(state, true);
}

}  // namespace

BENCHMARK(NullDevice);
BENCHMARK(OpenGl)->UseRealTime();
