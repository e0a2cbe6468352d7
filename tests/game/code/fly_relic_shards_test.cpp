// The flight relic's shard figure in the real start-up on the game's data:
// the broken figure held still while "idle" and drawn shard by shard at its
// poses in the stated order, the shake that starts with shard 0 alone, the
// flight's start poses kept as drawn on the shake's last step, the
// assembled figure (angles one turn on) on the flight's last, the two
// shards that share a spot, and a hover that starts without a jump.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/game/code/fly_relic_fixture.h"

namespace fly_relic_shards_test {

using fly_relic_fixture::AssetIndex;
using fly_relic_fixture::CallsOf;
using fly_relic_fixture::kRelicX;
using fly_relic_fixture::kRelicY;
using fly_relic_fixture::RelicRun;

// Shard i's sprite, broken pose and assembled pose.
struct Shard {
    int32_t sprite;
    double rest[3];
    double active[3];
};
constexpr Shard kShards[10] = {
    {68, {-100, 15, 0}, {-10, -100, 0}}, {70, {85, 35, -90}, {30, -110, 0}}, {71, {-90, 15, 180}, {-20, -60, 0}},
    {72, {30, 25, 180}, {-20, -30, 0}},  {73, {-20, 20, 90}, {-20, -30, 0}},  {74, {15, 25, 90}, {10, -30, 0}},
    {75, {-60, 5, 0}, {40, -30, 0}},     {76, {70, 20, 270}, {60, -60, 0}},  {77, {-5, 34, 90}, {60, -30, 0}},
    {69, {8, 30, 0}, {30, -60, 0}},
};

class FlyRelicShards : public RelicRun {
protected:
    // The relic's shard draws of the last frame: [sprite, x, y, angle].
    std::vector<std::vector<double>> ShardDraws() {
        std::vector<std::vector<double>> out;
        for (const auto& call : CallsOf("draw_sprite_ext")) {
            const int32_t sprite = AssetIndex(call.args[0]);
            if (sprite < 68 || sprite > 77) continue;
            EXPECT_EQ(call.Arg(1), 0);
            EXPECT_EQ(call.Arg(4), 1);
            EXPECT_EQ(call.Arg(5), 1);
            EXPECT_EQ(call.Arg(7), 0xFFFFFF);
            EXPECT_EQ(call.Arg(8), 1);
            out.push_back({double(sprite), call.Arg(2), call.Arg(3), call.Arg(6)});
        }
        return out;
    }
    // Starts the assembly as the purchase does, the keeper away.
    void StartAssembly() {
        Set("state", "animating");
        Set("anim_timer", 0);
    }
};

TEST_F(FlyRelicShards, IdleShardsLieStillAtTheirBrokenPosesDrawnInOrder) {
    ASSERT_TRUE(StartHub()) << AllText();
    for (int32_t frame = 0; frame < 3; ++frame) {
        Frame();
        const auto draws = ShardDraws();
        ASSERT_EQ(draws.size(), 10u);
        for (int32_t i = 0; i < 10; ++i) {
            SCOPED_TRACE(i);
            const Shard& s = kShards[i];
            EXPECT_EQ(draws[size_t(i)], (std::vector<double>{double(s.sprite), kRelicX + s.rest[0],
                                                             kRelicY + s.rest[1], s.rest[2]}));
        }
    }
}

TEST_F(FlyRelicShards, OnTheFirstAnimatingStepOnlyShard0MovesAndByLittle) {
    ASSERT_TRUE(StartHub(kRelicX + 600)) << AllText();
    StartAssembly();
    Frame();
    ASSERT_EQ(Real("anim_timer"), 1);
    const std::vector<double> moved = Triple("shards_current", 0);
    EXPECT_LE(std::abs(moved[0] - kShards[0].rest[0]), 0.08);
    EXPECT_LE(std::abs(moved[1] - kShards[0].rest[1]), 0.08);
    EXPECT_LE(std::abs(moved[2] - kShards[0].rest[2]), 0.12);
    EXPECT_NE(moved, (std::vector<double>(kShards[0].rest, kShards[0].rest + 3))) << "shard 0 shakes";
    for (int32_t i = 1; i < 10; ++i) {
        EXPECT_EQ(Triple("shards_current", i), (std::vector<double>(kShards[i].rest, kShards[i].rest + 3))) << i;
    }
    // Shard i joins on step i x 12 with no amplitude yet, then shakes
    // around its rest pose, up to 2.5.
    Step(107);
    ASSERT_EQ(Real("anim_timer"), 108);
    EXPECT_EQ(Triple("shards_current", 9), (std::vector<double>(kShards[9].rest, kShards[9].rest + 3)));
    Step();
    EXPECT_NE(Triple("shards_current", 9), (std::vector<double>(kShards[9].rest, kShards[9].rest + 3)));
    for (int32_t i = 0; i < 10; ++i) {
        const std::vector<double> pose = Triple("shards_current", i);
        EXPECT_LE(std::abs(pose[0] - kShards[i].rest[0]), 2.5) << i;
        EXPECT_LE(std::abs(pose[2] - kShards[i].rest[2]), 3.75) << i;
    }
}

TEST_F(FlyRelicShards, TheFlightStartsFromThePosesDrawnOnTheLastShakeStepAndLandsAssembled) {
    ASSERT_TRUE(StartHub(kRelicX + 600)) << AllText();
    StartAssembly();
    Step(119);
    Frame();
    ASSERT_EQ(Real("anim_timer"), 120);
    const auto drawn = ShardDraws();
    ASSERT_EQ(drawn.size(), 10u);
    for (int32_t i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const std::vector<double> start = Triple("shards_start_flight", i);
        EXPECT_EQ(start, Triple("shards_current", i));
        // Drawn at single precision positions: the room's coordinates.
        EXPECT_NEAR(drawn[size_t(i)][1], kRelicX + start[0], 1e-3);
        EXPECT_NEAR(drawn[size_t(i)][2], kRelicY + start[1], 1e-3);
        EXPECT_EQ(drawn[size_t(i)][3], start[2]);
    }
    Step(99);
    ASSERT_EQ(Real("anim_timer"), 219);
    EXPECT_NE(Triple("shards_current", 0)[0], kShards[0].active[0]) << "still flying";
    Step();
    ASSERT_EQ(Real("anim_timer"), 220);
    for (int32_t i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const std::vector<double> pose = Triple("shards_current", i);
        EXPECT_NEAR(pose[0], kShards[i].active[0], 1e-9);
        EXPECT_NEAR(pose[1], kShards[i].active[1], 1e-9);
        EXPECT_NEAR(pose[2], kShards[i].active[2] + 360, 1e-9) << "one full turn on";
    }
    for (int32_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(Triple("shards_current", 3)[size_t(k)], Triple("shards_current", 4)[size_t(k)], 1e-9)
            << "the wing and its cover share a spot";
    }
    EXPECT_EQ(State(), "animating");

    // Turned "active" on the next step, the hover leaves the landing pose
    // smoothly: its fade starts at 0.
    const std::vector<double> landed = Triple("shards_current", 5);
    Step(2);
    ASSERT_EQ(State(), "active");
    EXPECT_NEAR(Real("hover_timer"), 0.03, 1e-12);
    const std::vector<double> hovering = Triple("shards_current", 5);
    EXPECT_NEAR(hovering[0], landed[0], 5 * 0.015 + 1e-9);
    EXPECT_NEAR(hovering[1], landed[1], 12 * 0.015 + 1e-9);
    EXPECT_NEAR(hovering[2], landed[2] - 360, 3 * 0.015 + 1e-9) << "the same drawing angle";
    // Full hover: within the amplitudes around the assembled pose.
    Step(100);
    for (int32_t i = 0; i < 10; ++i) {
        const std::vector<double> pose = Triple("shards_current", i);
        EXPECT_LE(std::abs(pose[0] - kShards[i].active[0]), 5 + 1e-9) << i;
        EXPECT_LE(std::abs(pose[1] - kShards[i].active[1]), 12 + 1e-9) << i;
        EXPECT_LE(std::abs(pose[2] - kShards[i].active[2]), 3 + 1e-9) << i;
    }
}

// The hover phases are drawn once, in Create, one after the other per
// shard: phase i x 1.35 give or take 0.5, the rates in their ranges.
TEST_F(FlyRelicShards, HoverPhasesAndRatesFromCreate) {
    ASSERT_TRUE(StartHub()) << AllText();
    for (int32_t i = 0; i < 10; ++i) {
        const std::vector<double> h = Triple("hover_offsets", i);
        EXPECT_GE(h[0], i * 1.35 - 0.5);
        EXPECT_LT(h[0], i * 1.35 + 0.5);
        EXPECT_GE(h[1], 0.8);
        EXPECT_LT(h[1], 1.2);
        EXPECT_GE(h[2], 0.7);
        EXPECT_LT(h[2], 1.3);
    }
}

}  // namespace fly_relic_shards_test
