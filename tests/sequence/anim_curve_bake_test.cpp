// Baking and evaluating curve channels, and the change stamps that decide
// when a channel bakes again.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/sequence/anim_curve_test_support.h"

namespace anim_curve_bake_tests {
namespace {

using AnimCurveBake = AnimCurveTest;

// Nothing here calls Bake: Evaluate bakes the channel itself when it has to. The position is
// clamped to 0..1 first, then read between neighbouring samples, as 0.25 on the line gives 0 +
// 0.25 * 10 = 2.5.
TEST_F(AnimCurveBake, EvaluationClampsInterpolatesAndHandlesDegenerateSampleLists) {
    struct Case {
        const char* what;
        CAnimCurveChannel* channel;
        float position;
        float expected;
    };
    CAnimCurveChannel* line = Channel(ANIMCURVE_LINEAR, 16, {{0, 0}, {1, 10}});
    // In the extrapolated case the first two samples have slope (2 - 1) / (0.5 - 0.25) = 4, so
    // position 0 gives 1 - 0.25 * 4 = 0. With equal x, position 1 meets both 5 and 9 and the
    // earlier sample wins.
    const Case cases[] = {
        {"inside", line, 0.25f, 2.5f},
        {"before 0 clamps to 0", line, -3.0f, 0.0f},
        {"after 1 clamps to 1", line, 7.0f, 10.0f},
        {"equal x answers the first sample", Channel(ANIMCURVE_LINEAR, 16, {{0, 0}, {1, 5}, {1, 9}}), 1.0f, 5.0f},
        {"no samples", Channel(ANIMCURVE_LINEAR, 16, {}), 0.5f, 0.0f},
        {"one sample", Channel(ANIMCURVE_LINEAR, 16, {{0.3f, 4}}), 0.9f, 4.0f},
        // Samples that do not span 0..1 extrapolate along the end segments.
        {"extrapolated", Channel(ANIMCURVE_LINEAR, 16, {{0.25f, 1}, {0.5f, 2}}), 0.0f, 0.0f},
        {"catmull-rom of one point", Channel(ANIMCURVE_CATMULL_ROM, 16, {{0.5f, 3}}), 0.5f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FLOAT_EQ(c.channel->Evaluate(c.position), c.expected);
    }
    // Only the one-point catmull-rom channel reports a problem; the linear channels with no sample
    // or a single one answer without a message.
    ASSERT_EQ(debugLines().size(), 1u);
    EXPECT_EQ(debugLines()[0], "Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required\n");
}

TEST_F(AnimCurveBake, SampleCountsAndSegmentStarts) {
    const std::initializer_list<std::pair<float, float>> points{{0, 0}, {0.4f, 3}, {1, -2}};
    struct Case {
        int32_t type;
        int32_t iterations;
        size_t samples;
        size_t perSegment;
    };
    // With three points there are two segments. Bezier takes 2 * iterations samples per segment
    // and catmull-rom takes iterations, plus one closing sample: 2 * 32 + 1 = 65 and 2 * 16 + 1 =
    // 33. Linear keeps one sample per point whatever the iterations. A count of zero or less
    // leaves the closing sample alone.
    const Case cases[] = {
        {ANIMCURVE_BEZIER, 16, 65, 32},
        {ANIMCURVE_CATMULL_ROM, 16, 33, 16},
        {ANIMCURVE_LINEAR, 16, 3, 1},
        {7, 16, 3, 1},  // unknown types bake as linear
        {ANIMCURVE_BEZIER, 0, 1, 0},
        {ANIMCURVE_CATMULL_ROM, -4, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", iterations " << c.iterations);
        CAnimCurveChannel* channel = Channel(c.type, c.iterations, points);
        // The samples are read directly below, so the bake has to be asked for.
        channel->Bake();
        ASSERT_EQ(channel->samples.size(), c.samples);
        EXPECT_FLOAT_EQ(channel->samples.back().x, 1.0f);
        EXPECT_FLOAT_EQ(channel->samples.back().y, -2.0f);
        // Each segment begins exactly on its point: for bezier, sample 32 is the point at 0.4.
        // Rows with perSegment 0 have no segment starts to look at.
        for (size_t segment = 0; c.perSegment > 0 && segment < 2; ++segment) {
            const CurveSample& first = channel->samples[segment * c.perSegment];
            EXPECT_NEAR(first.x, channel->points[segment]->posx, 1e-6);
            EXPECT_NEAR(first.y, channel->points[segment]->value, 1e-5);
        }
        for (size_t i = 1; i < channel->samples.size(); ++i) {
            EXPECT_GE(channel->samples[i].x, channel->samples[i - 1].x) << "sample " << i;
        }
    }
}

TEST_F(AnimCurveBake, BezierFollowsItsHandles) {
    // One segment from (0, 0) to (1, 0) pulled up by both handles: the
    // middle sample is the curve at t = 0.5, 3/4 of the handles' height.
    CAnimCurveChannel* channel = Channel(ANIMCURVE_BEZIER, 2, {{0, 0}, {1, 0}});
    // Handles are offsets from their own point, so the control points lie at x 0.25 and 1 - 0.25 =
    // 0.75. At t = 0.5 that gives x = (3 * 0.25 + 3 * 0.75 + 1) / 8 = 0.5 and y = (3 * 4 + 3 * 4)
    // / 8 = 3.
    channel->points[0]->outHandleX = 0.25f;
    channel->points[0]->outHandleY = 4;
    channel->points[1]->inHandleX = -0.25f;
    channel->points[1]->inHandleY = 4;
    channel->Bake();
    // Two iterations make 2 * 2 + 1 = 5 samples, which puts t = 0.5 at index 2.
    ASSERT_EQ(channel->samples.size(), 5u);
    EXPECT_FLOAT_EQ(channel->samples[2].x, 0.5f);
    EXPECT_FLOAT_EQ(channel->samples[2].y, 3.0f);
    EXPECT_FLOAT_EQ(channel->Evaluate(0.5f), 3.0f);
}

// Values are normalised by their range while sampling only when the range is
// wider than 1, so a curve and its shifted or widened copy bake the same
// shape; a range of 1 or less is sampled as it stands.
TEST_F(AnimCurveBake, CatmullRomNormalisesWideValueRanges) {
    struct Case {
        const char* what;
        std::initializer_list<std::pair<float, float>> base;
        std::initializer_list<std::pair<float, float>> other;
        float factor;
        float offset;
    };
    // Each other curve is its base times factor plus offset. For the three points the range is 4 -
    // (-8) = 12, and (-5 + 8) / 12 = 0.25 is the base's last value.
    const Case cases[] = {
        {"values 0 and 5 sample as 0 and 1, scaled back by 5", {{0, 0}, {1, 1}}, {{0, 0}, {1, 5}}, 5, 0},
        {"values 0 and 0.5 keep scale 1: a shift moves them only", {{0, 0}, {1, 0.5f}}, {{0, 10}, {1, 10.5f}}, 1, 10},
        {"three points", {{0, 0}, {0.5f, 1}, {1, 0.25f}}, {{0, -8}, {0.5f, 4}, {1, -5}}, 12, -8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAnimCurveChannel* base = Channel(ANIMCURVE_CATMULL_ROM, 8, c.base);
        CAnimCurveChannel* other = Channel(ANIMCURVE_CATMULL_ROM, 8, c.other);
        base->Bake();
        other->Bake();
        ASSERT_EQ(base->samples.size(), other->samples.size());
        for (size_t i = 0; i < base->samples.size(); ++i) {
            EXPECT_FLOAT_EQ(other->samples[i].x, base->samples[i].x) << i;
            EXPECT_NEAR(other->samples[i].y, base->samples[i].y * c.factor + c.offset, 1e-4) << i;
        }
    }
    // The 0 .. 0.5 curve is not the 0 .. 1 curve halved: it was not normalised.
    CAnimCurveChannel* half = Channel(ANIMCURVE_CATMULL_ROM, 8, {{0, 0}, {1, 0.5f}});
    // Were the narrow range normalised too, half would sample as 0 to 1 and every sample would be
    // exactly half of unit's. One clear difference is enough to rule that out.
    CAnimCurveChannel* unit = Channel(ANIMCURVE_CATMULL_ROM, 8, {{0, 0}, {1, 1}});
    half->Bake();
    unit->Bake();
    float largest = 0;
    for (size_t i = 0; i < half->samples.size(); ++i) {
        largest = std::max(largest, std::fabs(half->samples[i].y - unit->samples[i].y * 0.5f));
    }
    EXPECT_GT(largest, 1e-4f);
}

TEST_F(AnimCurveBake, TheInventoryBounceCurvePassesThroughItsPoints) {
    CAnimCurveChannel* bounce =
        Channel(ANIMCURVE_CATMULL_ROM, 16, {{0, 1}, {0.2f, 0.88f}, {0.45f, 1.08f}, {0.7f, 0.97f}, {1, 1}});
    for (const CCurvePoint* point : bounce->points) {
        SCOPED_TRACE(point->posx);
        EXPECT_NEAR(bounce->Evaluate(point->posx), point->value, 1e-5);
    }
    // Four segments of 16 samples and the closing one; the first Evaluate above has already baked
    // them.
    EXPECT_EQ(bounce->samples.size(), 65u);
}

TEST_F(AnimCurveBake, ChangeStampsSeeChangesMadeAfterTheStampOnly) {
    // A new point takes the counter's present value as its stamp and then moves the counter on by
    // one. IsChangedSince is a strict comparison, so asking with the point's own stamp answers no.
    const int32_t before = Sequence_CurrentChangeStamp();
    auto* point = new CCurvePoint();
    EXPECT_EQ(point->changeStamp, before);
    EXPECT_EQ(Sequence_CurrentChangeStamp(), before + 1);
    EXPECT_TRUE(point->IsChangedSince(before - 1));
    EXPECT_FALSE(point->IsChangedSince(before));
    EXPECT_FALSE(point->IsChangedSince(before + 1));

    // MarkChanged stamps with the value just read, not the one after it. Code that wants to notice
    // changes made from now on must therefore compare with the counter less one.
    const int32_t read = Sequence_CurrentChangeStamp();
    point->MarkChanged();
    EXPECT_FALSE(point->IsChangedSince(read)) << "a stamp read just before the change does not see it";
    EXPECT_TRUE(point->IsChangedSince(read - 1));

    // A channel asks its points once per counter value: a point changed
    // behind its back (no stamp) goes unseen, a stamped change is baked.
    CAnimCurveChannel* channel = Channel(ANIMCURVE_LINEAR, 16, {{0, 0}, {1, 10}});
    EXPECT_FLOAT_EQ(channel->Evaluate(0.5f), 5.0f);
    channel->points[1]->value = 20;
    EXPECT_FLOAT_EQ(channel->Evaluate(0.5f), 5.0f);
    channel->points[1]->MarkChanged();
    EXPECT_FLOAT_EQ(channel->Evaluate(0.5f), 10.0f);

    // A curve takes the newest stamp of its changed channels.
    auto* curve = new CAnimCurve();
    curve->AppendChannel(channel);
    // Read after AppendChannel, so that only the point's change below can make the curve look
    // newer.
    const int32_t curveStamp = curve->changeStamp;
    channel->points[0]->MarkChanged();
    EXPECT_TRUE(curve->IsChangedSince(curveStamp));
    EXPECT_EQ(curve->changeStamp, channel->points[0]->changeStamp);
    EXPECT_EQ(channel->changeStamp, channel->points[0]->changeStamp);
    // The curve carries the point's stamp itself rather than a fresh one from the counter, so a
    // reader that remembers it sees no further change.
    EXPECT_FALSE(curve->IsChangedSince(curve->changeStamp));
}

TEST_F(AnimCurveBake, AHugeIterationCountMakesNoSamplesInsteadOfGigabytes) {
    // Two segments need 2 * 2 * 2^30 + 1 = 4294967297 samples, which would wrap to 1 in 32 bits.
    // The bake is refused with a message, the list stays empty and Evaluate answers 0 instead of
    // the middle point's 1.
    CAnimCurveChannel* channel = Channel(ANIMCURVE_BEZIER, 1 << 30, {{0, 0}, {0.5f, 1}, {1, 2}});
    EXPECT_FLOAT_EQ(channel->Evaluate(0.5f), 0.0f);
    EXPECT_TRUE(channel->samples.empty());
    ASSERT_EQ(debugLines().size(), 1u);
    EXPECT_NE(debugLines()[0].find("4294967297 samples"), std::string::npos) << debugLines()[0];
    // Counted in 64 bits: 2^31 iterations on one segment do not wrap.
    debugLines().clear();
    // One segment needs 2147483647 + 1 samples, one more than a signed 32-bit count can hold.
    CAnimCurveChannel* catmull = Channel(ANIMCURVE_CATMULL_ROM, INT32_MAX, {{0, 0}, {1, 2}});
    EXPECT_FLOAT_EQ(catmull->Evaluate(1.0f), 0.0f);
    ASSERT_EQ(debugLines().size(), 1u);
    EXPECT_NE(debugLines()[0].find("2147483648 samples"), std::string::npos) << debugLines()[0];
}

}  // namespace
}  // namespace anim_curve_bake_tests
