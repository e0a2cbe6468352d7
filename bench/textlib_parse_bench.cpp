// The text library's markup parser (generator step 2) on the game's data,
// what every new text model pays before its layout: a 1,000-character
// Russian paragraph with a formatting tag every 20 characters, and a
// one-line menu label. The runner is started once on the game's data (null
// window and graphics device, fake clock); one model is built to stand as
// the parser's self, and each iteration seeds the generator state as the
// model constructor does (untimed) and times one parse. Reports glyphs
// parsed per second.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/textlib_bench_run.h"
#include "game/game_code.h"
#include "tests/textlib/plain_element.h"
#include "textlib/textlib.h"

VNL_VAR(__generator_state);
VNL_FUNC(variable_struct_get);
VNL_FUNC(variable_struct_set);

namespace {

vnl::Value Element(vnl::Frame& f, const std::string& text) { return plain_element::Make(f, {{"__text", text}}); }

// 1,000 characters of Russian words and spaces, "[b]" or "[/b]" after every 20.
std::string Paragraph() {
    const char* words[] = {"\xD0\xBC\xD0\xB0\xD1\x8F\xD0\xBA", "\xD0\xB2\xD0\xBE\xD0\xBB\xD0\xBD\xD0\xB0",
                           "\xD0\xB1\xD0\xB0\xD0\xB1\xD0\xBE\xD1\x87\xD0\xBA\xD0\xB0",
                           "\xD0\xBA\xD0\xB0\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x8C", "\xD1\x81\xD0\xB2\xD0\xB5\xD1\x82,"};
    std::string text;
    int32_t characters = 0;
    int32_t tags = 0;
    for (int32_t w = 0; characters < 1000; ++w) {
        std::string word = std::string(words[w % 5]) + " ";
        for (size_t i = 0; i < word.size() && characters < 1000;) {
            const size_t length = (uint8_t(word[i]) & 0x80) ? 2 : 1;
            text.append(word, i, length);
            i += length;
            if (++characters % 20 == 0) text += (tags++ % 2 == 0) ? "[b]" : "[/b]";
        }
    }
    return text;
}

void Parse(benchmark::State& state, const std::string& text) {
    BenchGameRun run(Game_DescriptorInit);
    const vnl::Value system = TextLibBench_StartOnNullDevice(run);
    if (system.Object() == nullptr) {
        state.SkipWithError("the game's data does not start the text library");
        return;
    }
    {
        vnl::Frame f("textlib_parse_bench", nullptr, nullptr);
        const vnl::Value element = Element(f, text);
        const vnl::Value model = vnl::New(f, vnl_self_vnl_Script___ruzovazo_class_model, element, "parse bench");
        const vnl::Value generator = vnl::Member(system, vnl_var___generator_state);
        vnl::Frame asModel("textlib_parse_bench_model", reinterpret_cast<CInstance*>(model.Object()), nullptr);
        for (auto _ : state) {
            state.PauseTiming();
            vnl::Call(f, vnl_fn_variable_struct_set, generator, "__element", element);
            vnl::Call(f, vnl_fn_variable_struct_set, generator, "__overall_bidi", vnl::Value());
            vnl::Call(f, vnl_fn_variable_struct_set, model, "__valign", vnl::Value());
            state.ResumeTiming();
            vnl::Call(asModel, vnl_self_vnl_Script___ruzovazo_gen_2_parser);
        }
        const int64_t written = vnl::Call(f, vnl_fn_variable_struct_get, generator, "__glyph_count").Int() - 1;
        state.counters["glyphs"] = double(written);
        state.counters["glyphs_per_s"] =
            benchmark::Counter(double(written) * double(state.iterations()), benchmark::Counter::kIsRate);
    }
}

void RussianParagraph(benchmark::State& state) { Parse(state, Paragraph()); }

// The main menu's "ПРОДОЛЖИТЬ".
void MenuLabel(benchmark::State& state) {
    Parse(state, "\xD0\x9F\xD0\xA0\xD0\x9E\xD0\x94\xD0\x9E\xD0\x9B\xD0\x96\xD0\x98\xD0\xA2\xD0\xAC");
}

}  // namespace

BENCHMARK(RussianParagraph)->Unit(benchmark::kMicrosecond);
BENCHMARK(MenuLabel)->Unit(benchmark::kMicrosecond);
