// The markup reader's cost against its text: each shape of markup, at N and
// at 4N, builds its model with at most about four times the heap and the
// blocks (the heap meter of tests/support, never a time): plain words, colour
// and scale tags, effect tags nested ever deeper (left open, or closed after
// the text), no-break spaces, and words wider than a line that are split over
// many.
#include <cstdio>
#include <functional>
#include <string>

#include "runner/core/gc.h"
#include "tests/support/collector_room.h"
#include "tests/support/heap_peak.h"
#include "tests/textlib/layout_test_support.h"

namespace markup_growth_test {

using layout_test_support::LayoutTest;
using layout_test_support::Wrap;

std::string Times(int32_t n, const std::string& piece) {
    std::string out;
    for (int32_t i = 0; i < n; ++i) out += piece;
    return out;
}

class MarkupGrowth : public LayoutTest {};

TEST_F(MarkupGrowth, EveryShapeOfMarkupGrowsLinearlyWithItsText) {
    const struct {
        const char* name;
        std::function<std::string(int32_t n)> text;
        bool wrapped;
    } shapes[] = {
        {"plain words", [](int32_t n) { return Times(n, "word "); }, false},
        {"colour tags", [](int32_t n) { return Times(n, "[c_red]a[/c]"); }, false},
        {"scale tags", [](int32_t n) { return Times(n, "[scale,2]b[/s]"); }, false},
        {"nested effects", [](int32_t n) { return Times(n / 4, "[wave][shake]") + Times(n, "c"); }, false},
        {"nested effects closed",
         [](int32_t n) { return Times(n / 4, "[wave][shake]") + Times(n, "c") + Times(n / 4, "[/shake][/wave]"); },
         false},
        {"no-break spaces", [](int32_t n) { return Times(n / 8, "[nbsp,8]d"); }, false},
        {"split words", [](int32_t n) { return Times(n / 16, std::string(16, 'e') + " "); }, true},
    };
    constexpr int32_t kN = 300;
    for (const auto& shape : shapes) {
        const int32_t sizes[2] = {kN, 4 * kN};
        const std::string texts[2] = {shape.text(sizes[0]), shape.text(sizes[1])};
        // The models the builds make wait for a collection that never runs:
        // room for five builds' objects (one unmeasured, four measured), so
        // the slot table does not grow during a measured one.
        const int32_t registeredBefore = GC_Slots().usedCount;
        Build(texts[1], shape.wrapped ? Wrap(40) : layout_test_support::Fields{});
        collector_room::Reserve(5 * (GC_Slots().usedCount - registeredBefore) + 64);
        const heap_peak::Growth growth = heap_peak::MeasureGrowth([&](int k) {
            Build(texts[k], shape.wrapped ? Wrap(40) : layout_test_support::Fields{});
            return uint64_t(0);
        });
        for (int k = 0; k < 2; ++k) {
            std::printf("%s at %d: peak %lld bytes, %lld blocks\n", shape.name, sizes[k],
                        static_cast<long long>(growth.figures[k].peakBytes),
                        static_cast<long long>(growth.figures[k].allocations));
        }
        EXPECT_LE(growth.figures[1].peakBytes, 6 * growth.figures[0].peakBytes + 65536) << shape.name;
        EXPECT_LE(growth.figures[1].allocations, 6 * growth.figures[0].allocations + 256) << shape.name;
    }
}

}  // namespace markup_growth_test
