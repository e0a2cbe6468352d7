// The effect base (ids, bypass) and the gain stage every mixer bus runs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "runner/audio/audio_effect.h"
#include "runner/audio/mix_bus.h"

namespace {

// Only differences are checked, since the counter's start depends on what was made earlier in the
// process. If first gets 5, the bus's gain stage gets 6 and after gets 7.
TEST(AudioEffect, IdsCountUpAcrossClassesAndBusesTakeTheirs) {
    GainEffect first;
    MixBus bus;  // its gain stage takes an id too
    GainEffect after;
    EXPECT_EQ(bus.Gain().GetId(), first.GetId() + 1);
    EXPECT_EQ(after.GetId(), first.GetId() + 2);
    MixBus next;
    // The effect made between the two buses leaves no gap, so bus handles are counted apart from
    // effect ids.
    EXPECT_EQ(next.GetHandle(), bus.GetHandle() + 1);
}

TEST(AudioEffect, BypassClampsToZeroOrOne) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double value;
        // 0.3 already bypasses, so the value is not cut down to an integer first.
        bool bypassed;
    } cases[] = {{0.3, true}, {-2.0, false}, {0.0, false}, {5.0, true}, {nan, false}};
    GainEffect effect;
    for (const auto& test : cases) {
        effect.SetBypass(test.value);
        EXPECT_EQ(effect.IsBypassed(), test.bypassed) << test.value;
    }
}

TEST(GainEffect, ScalesEveryChannelAndChangesAtOnce) {
    // Parameter 0 is the bypass and parameter 1 the gain.
    const double values[2] = {0.0, 0.5};
    GainEffect effect(values);
    std::vector<float> block(8 * 3, 1.0f);  // 8 channels, 3 frames
    effect.Process(block.data(), 8, 3);
    for (float sample : block) EXPECT_FLOAT_EQ(sample, 0.5f);

    effect.UpdateParameters(1, 0.0);
    std::vector<float> one(2, 1.0f);
    effect.Process(one.data(), 2, 1);
    EXPECT_EQ(one[0], 0.0f);  // no glide

    effect.UpdateParameters(1, -4.0);
    // A negative gain is held at zero.
    EXPECT_EQ(effect.GetGain(), 0.0);
    effect.UpdateParameters(1, 2.0);
    effect.UpdateParameters(0, 1.0);
    one = {1.0f, 1.0f};
    effect.Process(one.data(), 2, 1);
    EXPECT_EQ(one[0], 1.0f);  // bypassed
}

}  // namespace
