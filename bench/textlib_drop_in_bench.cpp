// The drop-in scripts on the game's data, frames stepped through the
// harness: string_width_ruzovazo of one string measured once a frame for
// 600 frames (the measuring element is never drawn, so the cache evicts it
// and its model is built again now and then), on the null graphics device;
// and draw_text_ruzovazo of ten strings a frame, every model built before
// the timing starts, on the null and the OpenGL device. Only the calls are
// timed (manual time), the frames between them are not. Reports calls per
// second with the models built over all the frames, and draws per second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/textlib_bench_run.h"
#include "game/game_code.h"
#include "game/game_manifest.h"
#include "textlib/font/ruzovazo_font.h"

VNL_VAR(__model);
VNL_VAR(__pages_array);
VNL_VAR(__created_frame);
VNL_VAR(__cache_state);
VNL_VAR(__mcache_name_array);
VNL_FUNC(array_length);
VNL_FUNC(draw_set_font);
VNL_FUNC(is_struct);

namespace {

constexpr int32_t kFrames = 600;
constexpr int32_t kStrings = 10;
constexpr const char* kMeasured = "[c_orange]Осколок[/c] 125";

using Clock = std::chrono::steady_clock;

// The frame the first page of the text's id-less element's model was made
// in; -1 without one. A new value means a new model.
double ModelFrame(vnl::Frame& f, const char* text) {
    const vnl::Value element = vnl::Call(f, vnl_self_vnl_Script_ruzovazo, text);
    const vnl::Value model = vnl::Member(element, vnl_var___model);
    if (!vnl::Call(f, vnl_fn_is_struct, model).Bool()) return -1;
    return vnl::Member(vnl::Index(vnl::Member(model, vnl_var___pages_array), 0), vnl_var___created_frame).Real();
}

int32_t ModelsCached(vnl::Frame& f) {
    const vnl::Value cache =
        vnl::Member(vnl::Call(f, vnl_self_vnl_Script___ruzovazo_system), vnl_var___cache_state);
    return vnl::Call(f, vnl_fn_array_length, vnl::Member(cache, vnl_var___mcache_name_array)).Int();
}

void MeasureEveryFrame(benchmark::State& state) {
    BenchGameRun run(Game_DescriptorInit);
    if (TextLibBench_StartOnNullDevice(run).Object() == nullptr) {
        state.SkipWithError("the game's data does not start the text library");
        return;
    }
    vnl::Frame f("textlib_drop_in_bench", nullptr, nullptr);
    int64_t built = 0;
    double lastFrame = -1;
    double width = 0;
    for (auto _ : state) {
        std::chrono::duration<double> timed{0};
        for (int32_t frame = 0; frame < kFrames; ++frame) {
            run.harness.StepFrames(1);
            // The game's own drawing sets the draw font as it goes.
            vnl::Call(f, vnl_fn_draw_set_font, game::fnt_main);
            const Clock::time_point start = Clock::now();
            width = vnl::Call(f, vnl_self_vnl_Script_string_width_ruzovazo, kMeasured).Real();
            timed += Clock::now() - start;
            const double made = ModelFrame(f, kMeasured);
            if (made != lastFrame) ++built;
            lastFrame = made;
        }
        state.SetIterationTime(timed.count());
    }
    if (!(width > 0)) state.SkipWithError("the string measures nothing");
    state.counters["width"] = width;
    state.counters["calls_per_s"] =
        benchmark::Counter(double(state.iterations()) * kFrames, benchmark::Counter::kIsRate);
    state.counters["models_built"] = double(built);
    state.counters["frames"] = double(state.iterations()) * kFrames;
}

void TenCachedDraws(benchmark::State& state, bool gl) {
    BenchGameRun run(Game_DescriptorInit);
    const bool started =
        (gl ? TextLibBench_StartOnGl(run) : TextLibBench_StartOnNullDevice(run)).Object() != nullptr;
    if (!started) {
        state.SkipWithError(gl ? "the text library did not start on the OpenGL device"
                               : "the game's data does not start the text library");
        return;
    }
    std::vector<std::string> texts;
    for (int32_t i = 0; i < kStrings; ++i) texts.push_back("[c_white]Камень [pulse]" + std::to_string(10 * i));
    vnl::Frame f("textlib_drop_in_bench", nullptr, nullptr);
    const auto drawAll = [&] {
        for (int32_t i = 0; i < kStrings; ++i) {
            vnl::Call(f, vnl_self_vnl_Script_draw_text_ruzovazo, 8.0, 20.0 * i, texts[size_t(i)]);
        }
    };
    vnl::Call(f, vnl_fn_draw_set_font, game::fnt_main);
    drawAll();
    run.harness.StepFrames(1);
    const int32_t cached = ModelsCached(f);
    for (auto _ : state) {
        run.harness.StepFrames(1);
        vnl::Call(f, vnl_fn_draw_set_font, game::fnt_main);
        const Clock::time_point start = Clock::now();
        drawAll();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    if (ModelsCached(f) != cached) state.SkipWithError("a draw built a new model");
    state.counters["draws_per_s"] =
        benchmark::Counter(double(state.iterations()) * kStrings, benchmark::Counter::kIsRate);
}

void TenCachedDrawsNullDevice(benchmark::State& state) {
    TenCachedDraws(state, false);
}
void TenCachedDrawsOpenGl(benchmark::State& state) {
    TenCachedDraws(state, true);
}

}  // namespace

BENCHMARK(MeasureEveryFrame)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(TenCachedDrawsNullDevice)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(TenCachedDrawsOpenGl)->UseManualTime()->Unit(benchmark::kMicrosecond);
