// The text library's line building (generator step 6) on the game's data:
// a three-sentence Russian paragraph in the fallback font wrapped at 300,
// and the same paragraph fit to a box that takes the fit search all seven
// passes. The runner is started once on the game's data (null window and
// graphics device); one model is built to stand as the steps' self, and
// each iteration parses and builds the words again (untimed, since words
// are laid out in place) and times one run of line building. Reports lines
// built per second (for fit-to-box, lines of the final layout).
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "bench/textlib_bench_run.h"
#include "game/game_code.h"
#include "tests/textlib/plain_element.h"
#include "tests/textlib/sample_texts.h"
#include "textlib/layout/ruzovazo_layout_support.h"
#include "textlib/textlib.h"

VNL_VAR(__generator_state);
VNL_VAR(__Reset);
VNL_FUNC(variable_struct_get);
VNL_FUNC(variable_struct_set);

namespace {

int32_t g_passes = 0;
void CountPass(double) { ++g_passes; }

const char* const kParagraph = sample_texts::kKeeperParagraph;

vnl::Value Element(vnl::Frame& f, bool fitToBox, double boxHeight) {
    return plain_element::Make(f, {{"__text", kParagraph},
                                   {"__wrap_max_width", 300.0},
                                   {"__wrap_max_height", boxHeight},
                                   {"__wrap_apply", true},
                                   {"__wrap_no_pages", fitToBox}});
}

// The generator state seeded as the model constructor seeds it, then the
// steps before line building.
void Prepare(vnl::Frame& f, vnl::Frame& asModel, const vnl::Value& generator, const vnl::Value& model,
             const vnl::Value& element) {
    textlib::CallOn(f, generator, vnl_var___Reset);
    vnl::Call(f, vnl_fn_variable_struct_set, generator, "__element", element);
    vnl::Call(f, vnl_fn_variable_struct_set, model, "__valign", vnl::Value());
    vnl::Call(f, vnl_fn_variable_struct_set, model, "__fit_scale", 1.0);
    vnl::Call(f, vnl_fn_variable_struct_set, model, "__wrapped", false);
    for (const LinkRecord* step : {&vnl_self_vnl_Script___ruzovazo_gen_1_model_limits_and_bezier_curves,
                                   &vnl_self_vnl_Script___ruzovazo_gen_2_parser,
                                   &vnl_self_vnl_Script___ruzovazo_gen_4_build_words}) {
        vnl::Call(asModel, *step);
    }
}

void Lines(benchmark::State& state, bool fitToBox) {
    BenchGameRun run(Game_DescriptorInit);
    const vnl::Value system = TextLibBench_StartOnNullDevice(run);
    if (system.Object() == nullptr) {
        state.SkipWithError("the game's data does not start the text library");
        return;
    }
    {
        vnl::Frame f("textlib_lines_bench", nullptr, nullptr);
        const vnl::Value generator = vnl::Member(system, vnl_var___generator_state);
        const vnl::Value model =
            vnl::New(f, vnl_self_vnl_Script___ruzovazo_class_model, Element(f, false, -1), "lines bench");
        vnl::Frame asModel("textlib_lines_bench_model", reinterpret_cast<CInstance*>(model.Object()), nullptr);

        // The box: the first height, from short to tall, whose search runs
        // all seven passes.
        double boxHeight = -1;
        if (fitToBox) {
            textlib::SetLinePassObserver(CountPass);
            for (double height = 10; height < 400 && boxHeight < 0; height += 3) {
                const vnl::Value element = Element(f, true, height);
                Prepare(f, asModel, generator, model, element);
                g_passes = 0;
                vnl::Call(asModel, vnl_self_vnl_Script___ruzovazo_gen_6_build_lines);
                if (g_passes == 7) boxHeight = height;
            }
            textlib::SetLinePassObserver(nullptr);
            if (boxHeight < 0) state.SkipWithError("no box height takes all seven passes");
        }
        const vnl::Value element = Element(f, fitToBox, boxHeight);
        for (auto _ : state) {
            state.PauseTiming();
            Prepare(f, asModel, generator, model, element);
            state.ResumeTiming();
            vnl::Call(asModel, vnl_self_vnl_Script___ruzovazo_gen_6_build_lines);
        }
        const double lines = vnl::Call(f, vnl_fn_variable_struct_get, generator, "__line_count").Real();
        state.counters["lines"] = lines;
        state.counters["lines_per_s"] = benchmark::Counter(lines * double(state.iterations()), benchmark::Counter::kIsRate);
        if (fitToBox) state.counters["box_height"] = boxHeight;
    }
}

void WrappedAt300(benchmark::State& state) { Lines(state, false); }
void FitToBoxSevenPasses(benchmark::State& state) { Lines(state, true); }

}  // namespace

BENCHMARK(WrappedAt300)->Unit(benchmark::kMicrosecond);
BENCHMARK(FitToBoxSevenPasses)->Unit(benchmark::kMicrosecond);
