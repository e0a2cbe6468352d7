// The touch record's ring and velocities, and the angle rule of the rotate
// recogniser, at the default 96 dots per inch.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "runner/input/gesture.h"
#include "runner/input/touch_history.h"

namespace touch_history_tests {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The ring keeps its newest 63 samples in order; each velocity comes from
// the sample before it in inches per second, 0 for the first and when no
// time passed.
TEST(TouchRecord, RingKeepsTheNewestSamplesWithTheirVelocities) {
    Gesture_SetHooks(GestureHooks{});
    TouchRecord record;
    TouchRecord_AddSample(record, 1000, 0, 0);
    EXPECT_EQ(record.Count(), 1);
    EXPECT_EQ(record.Back(0).velocityX, 0.0f);
    TouchRecord_AddSample(record, 1000, 96, 0);
    EXPECT_EQ(record.Back(0).velocityX, 0.0f) << "no time passed";
    TouchRecord_AddSample(record, 501000, 96, 48);
    EXPECT_FLOAT_EQ(record.Back(0).inchY, 0.5f);
    EXPECT_FLOAT_EQ(record.Back(0).velocityY, 1.0f) << "half an inch in half a second";
    EXPECT_FLOAT_EQ(record.Back(0).velocityX, 0.0f);
    for (int32_t i = 0; i < 200; ++i) TouchRecord_AddSample(record, 600000 + i, i, i);
    EXPECT_EQ(record.Count(), TOUCH_RING_SIZE - 1);
    EXPECT_EQ(record.Back(0).x, 199);
    EXPECT_EQ(record.Back(TOUCH_RING_SIZE - 2).x, 199 - (TOUCH_RING_SIZE - 2));
}

TEST(TouchRecord, PixelsToInchesUsesTheDotsPerInch) {
    Gesture_SetHooks(GestureHooks{});
    EXPECT_FLOAT_EQ(Gesture_PixelsToInches(9.6f, 0.0f), 0.1f);
    EXPECT_FLOAT_EQ(Gesture_PixelsToInches(57.6f, 76.8f), 1.0f);
    GestureHooks hooks{};
    hooks.dpiX = [] { return 192.0f; };
    hooks.dpiY = [] { return 0.0f; };  // unknown: 96
    Gesture_SetHooks(hooks);
    EXPECT_FLOAT_EQ(Gesture_PixelsToInches(192.0f, 96.0f), std::sqrt(2.0f));
    Gesture_SetHooks(GestureHooks{});
}

// 0 along positive y, growing towards positive x, in [0, 2*pi); changes
// across the 0 direction wrap both ways.
TEST(GestureAngle, VectorAngleAndItsChanges) {
    struct Case {
        float dx, dy, angle;
    };
    for (const Case& c : {Case{0, 1, 0}, Case{1, 0, kPi / 2}, Case{0, -1, kPi}, Case{-1, 0, 3 * kPi / 2},
                          Case{0, 0, 0}}) {
        EXPECT_NEAR(Gesture_VectorAngle(c.dx, c.dy), c.angle, 1e-5f) << c.dx << "," << c.dy;
    }
    EXPECT_NEAR(Gesture_WrapAngleChange(0.1f - (2 * kPi - 0.1f)), 0.2f, 1e-5f);
    EXPECT_NEAR(Gesture_WrapAngleChange((2 * kPi - 0.1f) - 0.1f), -0.2f, 1e-5f);
    EXPECT_NEAR(Gesture_WrapAngleChange(0.3f), 0.3f, 1e-6f);
    EXPECT_EQ(Gesture_EventSubtype(GESTURE_TAP, false), 0);
    EXPECT_EQ(Gesture_EventSubtype(GESTURE_ROTATE_END, true), 76);
    EXPECT_EQ(Gesture_EventSubtype(13, false), -1);
    EXPECT_EQ(Gesture_EventSubtype(-1, true), -1);
}

}  // namespace

}  // namespace touch_history_tests
