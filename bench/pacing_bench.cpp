// Pacing accuracy: the runner started through the test harness on a game at
// 60 frames per second runs its frames on the real clock for the given
// number of seconds; the interval between the ends of successive pacing
// waits is reported as median, 5th and 95th percentile, standard deviation
// and largest, in microseconds (the ideal is 16,666). Run by hand:
//   pacing_bench --benchmark_filter=BM_Pacing60/10
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "runner/app/run_frame.h"
#include "runner/app/test_harness.h"
#include "runner/core/log.h"
#include "runner/core/platform.h"
#include "runner/vm/console.h"
#include "tools/databuild/databuild.h"

namespace {

void Quiet(const char*) {}
void QuietLog(LogLevel, const char*, const char*, void*) {}

double Percentile(const std::vector<int64_t>& sorted, double fraction) {
    const size_t at = static_cast<size_t>(fraction * static_cast<double>(sorted.size() - 1));
    return static_cast<double>(sorted[at]);
}

void BM_Pacing60(benchmark::State& state) {
    const int64_t duration = state.range(0) * 1000000;
    const ConsoleTextHook previousSink = Console_SetStdoutSink(Quiet);
    Log_SetSink(QuietLog, nullptr);
    databuild::Description game;
    game.header->roomOrder = {0};
    game.header->gameSpeed = 60.0f;
    HarnessOptions options;
    options.gameData = databuild::Build(game);
    options.fakeClock = false;

    std::vector<int64_t> intervals;
    for (auto _ : state) {
        RunnerHarness harness;
        if (!harness.Start(options)) {
            state.SkipWithError("the runner did not start");
            break;
        }
        const int64_t start = Platform_TimeMicroseconds();
        int64_t previous = -1;
        while (Platform_TimeMicroseconds() - start < duration && harness.StepFrames(1) == 1) {
            if (previous >= 0) intervals.push_back(g_RunFrame.endOfPacing - previous);
            previous = g_RunFrame.endOfPacing;
        }
        harness.Stop();
    }
    Log_SetSink(nullptr, nullptr);
    Console_SetStdoutSink(previousSink);
    if (intervals.empty()) return;

    std::vector<int64_t> sorted = intervals;
    std::sort(sorted.begin(), sorted.end());
    const double mean =
        std::accumulate(sorted.begin(), sorted.end(), 0.0) / static_cast<double>(sorted.size());
    double squares = 0.0;
    for (int64_t interval : sorted)
        squares += (static_cast<double>(interval) - mean) * (static_cast<double>(interval) - mean);
    state.counters["frames"] = static_cast<double>(sorted.size() + 1);
    state.counters["median_us"] = Percentile(sorted, 0.5);
    state.counters["p05_us"] = Percentile(sorted, 0.05);
    state.counters["p95_us"] = Percentile(sorted, 0.95);
    state.counters["stddev_us"] = std::sqrt(squares / static_cast<double>(sorted.size()));
    state.counters["max_us"] = static_cast<double>(sorted.back());
}

}  // namespace

BENCHMARK(BM_Pacing60)->Arg(1)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
