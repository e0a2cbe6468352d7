// Whole text models built per second on the game's data with the null
// graphics device: a one-line label, a paragraph wrapped to three lines and
// a HUD-like label of 200 characters with ten tags (colours, effects and the
// game's shard icon as an in-line sprite), all in the fallback font, through the model constructor and every step
// of the generator (vertex writing included). Each built model is flushed
// outside the timed part, so that its pages' buffers are freed and the next
// build under the same key finds no live model. Reports models per second
// and the quads and lines each model holds.
#include <benchmark/benchmark.h>

#include "bench/textlib_bench_run.h"
#include "game/game_code.h"
#include "tests/textlib/plain_element.h"
#include "textlib/font/ruzovazo_font.h"

VNL_VAR(__flush);
VNL_VAR(__pages_array);
VNL_FUNC(variable_struct_get);

namespace {

constexpr const char* kLabel = "ЗАГРУЗКА";
constexpr const char* kParagraph =
    "Хранитель ждёт у ворот, пока ветер не уляжется над холмами и реки не "
    "вернутся в свои берега.";

constexpr const char* kTaggedLabel =
    "[c_orange]Пыльца[/c] 125 | [c_teal]Камень[/c] 40 | [wave]Серебро 12[/wave] | "
    "[spr_gui_icon_shard] Осколок 3 | [pulse]Золото 7[/pulse] | [c_white]Самоцветы 2: "
    "Хранитель ждёт у ворот, пока ветер не уляжется над холмами и реки не вернутся в свои берега до утра. "
    "Путь домой далёк. Ночь.";

vnl::Value Element(vnl::Frame& f, const char* text, double wrapWidth) {
    return plain_element::Make(f, {{"__text", text},
                                   {"__starting_font", "ruzovazo_fallback_font"},
                                   {"__wrap_max_width", wrapWidth},
                                   {"__wrap_apply", wrapWidth > 0}});
}

void Models(benchmark::State& state, const char* text, double wrapWidth) {
    BenchGameRun run(Game_DescriptorInit);
    const bool started = TextLibBench_StartOnNullDevice(run).Object() != nullptr;
    if (!started) {
        state.SkipWithError("the game's data does not start the text library");
    } else {
        vnl::Frame f("textlib_models_bench", nullptr, nullptr);
        const vnl::Value element = Element(f, text, wrapWidth);
        double lines = 0;
        for (auto _ : state) {
            const vnl::Value model =
                vnl::New(f, vnl_self_vnl_Script___ruzovazo_class_model, element, "models bench");
            state.PauseTiming();
            const vnl::Value page = vnl::Index(vnl::Member(model, vnl_var___pages_array), 0);
            lines = vnl::Call(f, vnl_fn_variable_struct_get, page, "__line_count").Real();
            textlib::CallOn(f, model, vnl_var___flush);
            state.ResumeTiming();
        }
        state.counters["lines"] = lines;
        state.counters["models_per_s"] =
            benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    }
}

void OneLineLabel(benchmark::State& state) {
    Models(state, kLabel, -1);
}
void ThreeLineParagraph(benchmark::State& state) {
    Models(state, kParagraph, 400);
}

void TaggedHudLabel(benchmark::State& state) {
    Models(state, kTaggedLabel, -1);
}

}  // namespace

BENCHMARK(OneLineLabel)->Unit(benchmark::kMicrosecond);
BENCHMARK(ThreeLineParagraph)->Unit(benchmark::kMicrosecond);
BENCHMARK(TaggedHudLabel)->Unit(benchmark::kMicrosecond);
