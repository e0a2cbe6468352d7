// The text library's markdown formatter on the game's data: markdown of
// 1, 8 and 64 KiB, each line a header, quote, bullet or numbered item with
// bold, italic, escapes, a link and a "[" that opens none, formatted by
// ruzovazo_markdown_format. The runner is started once (null window and
// graphics device, fake clock). Reports input bytes formatted per second,
// which stays level as the text grows while the pass is linear.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/textlib_bench_run.h"
#include "game/game_code.h"
#include "textlib/textlib.h"

namespace {

std::string Markdown(size_t bytes) {
    const char* const lines[] = {
        "# A header with **bold** text\n",
        "> a quote of *italic* words and a \\* star\n",
        "- an item with a [link](https://example.org/page) in it\n",
        "12. a numbered item, [not a link, _underlined_ words\n",
        "plain words **bold *both* bold** and a_snake_name\n",
    };
    std::string text;
    for (size_t i = 0; text.size() < bytes; ++i) text += lines[i % 5];
    text.resize(bytes);
    return text;
}

void Format(benchmark::State& state) {
    BenchGameRun run(Game_DescriptorInit);
    if (TextLibBench_StartOnNullDevice(run).Object() == nullptr) {
        state.SkipWithError("the game's data does not start the text library");
        return;
    }
    const std::string text = Markdown(size_t(state.range(0)));
    vnl::Frame f("textlib_markdown_bench", nullptr, nullptr);
    const vnl::Value input = text;
    size_t out = 0;
    for (auto _ : state) {
        const vnl::Value result = vnl::Call(f, vnl_self_vnl_Script_ruzovazo_markdown_format, input);
        out = result.Text().size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["output_bytes"] = double(out);
    state.counters["bytes_per_s"] = benchmark::Counter(
        double(text.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(Format)->Arg(1 << 10)->Arg(8 << 10)->Arg(64 << 10)->Unit(benchmark::kMicrosecond);
