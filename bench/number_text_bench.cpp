// Speed of number-to-text (against printf's 17 significant digits) and of the
// three-way value comparison for the common kind pairs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

#include "runner/core/number_text.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_ops.h"

namespace {

// A mix of short decimals, integers, tiny and huge magnitudes.
std::vector<double> SampleNumbers() {
    // The fixed seed gives both text benchmarks the same numbers.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> numbers;
    for (int i = 0; i < 1024; ++i) {
        // The remainder spreads the 1024 values evenly, 256 of each kind, and interleaves them so
        // that neighbouring calls take different kinds.
        switch (i % 4) {
            case 0:
                // The cast drops the fraction before the division, leaving at most two decimals:
                // 0.1234567 becomes 12345 and then 123.45.
                numbers.push_back(static_cast<double>(static_cast<int>(unit(random) * 100000)) /
                                  100);
                break;
            case 1:
                // Whole values of up to 15 digits, which a double holds exactly.
                numbers.push_back(static_cast<double>(static_cast<int64_t>(unit(random) * 1e15)));
                break;
            case 2:
                numbers.push_back(unit(random) * 1e-9);
                break;
            default:
                numbers.push_back(unit(random) * 1e300);
                break;
        }
    }
    return numbers;
}

void BM_NumberToText(benchmark::State& state) {
    std::vector<double> numbers = SampleNumbers();
    char buffer[256];
    size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index from 1023 back to 0. It works only while the sample count is
        // 1024, a power of two.
        char* end = NumberToText(buffer, &numbers[i++ & 1023], 0, sizeof buffer);
        benchmark::DoNotOptimize(end);
    }
}
BENCHMARK(BM_NumberToText);

void BM_Snprintf17g(benchmark::State& state) {
    std::vector<double> numbers = SampleNumbers();
    char buffer[256];
    size_t i = 0;
    for (auto _ : state) {
        int length = std::snprintf(buffer, sizeof buffer, "%.17g", numbers[i++ & 1023]);
        benchmark::DoNotOptimize(length);
        // The text itself must count as used too, or the formatting could be dropped as dead work.
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_Snprintf17g);

// Takes both values by reference and frees neither, so callers that build strings release them
// after the loop.
void CompareLoop(benchmark::State& state, const RValue& left, const RValue& right) {
    for (auto _ : state) {
        int32_t order = RValue_Compare(&left, &right, Math_Epsilon, false);
        benchmark::DoNotOptimize(order);
    }
}

void BM_CompareRealReal(benchmark::State& state) {
    RValue a{}, b{};
    RValue_InitReal(&a, 1.5);
    // About 1e-8 above the left value, a near tie and not a clear ordering.
    RValue_InitReal(&b, 1.50000001);
    CompareLoop(state, a, b);
}
BENCHMARK(BM_CompareRealReal);

void BM_CompareInt32Int32(benchmark::State& state) {
    RValue a{}, b{};
    RValue_InitInt32(&a, 12);
    RValue_InitInt32(&b, 13);
    CompareLoop(state, a, b);
}
BENCHMARK(BM_CompareInt32Int32);

void BM_CompareRealInt32(benchmark::State& state) {
    RValue a{}, b{};
    RValue_InitReal(&a, 12);
    RValue_InitInt32(&b, 13);
    CompareLoop(state, a, b);
}
BENCHMARK(BM_CompareRealInt32);

void BM_CompareStringString(benchmark::State& state) {
    RValue a{}, b{};
    RValue_InitUndefined(&a);
    RValue_InitUndefined(&b);
    Value_SetString(&a, "player_score");
    // Both strings share the first eight characters, player_s, so the difference shows only at the
    // ninth.
    Value_SetString(&b, "player_speed");
    CompareLoop(state, a, b);
    RValue_Free(&a);
    RValue_Free(&b);
}
BENCHMARK(BM_CompareStringString);

void BM_CompareStringReal(benchmark::State& state) {
    RValue a{}, b{};
    RValue_InitUndefined(&a);
    // The text spells the same number as the real on the right, so this pair mixes kinds but has
    // equal numeric values.
    Value_SetString(&a, "125.5");
    RValue_InitReal(&b, 125.5);
    CompareLoop(state, a, b);
    // Only the left value holds a string; the real on the right owns nothing to release.
    RValue_Free(&a);
}
BENCHMARK(BM_CompareStringReal);

}  // namespace
