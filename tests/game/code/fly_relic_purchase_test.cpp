// The flight relic's zone, chime and hold-E purchase in the real start-up on
// the game's data (the hub with the keeper and the relic): the zone's edge
// at exactly 150 pixels, the count of held steps that buys on the 60th and
// falls back by 2 once released, no progress and no decay with too few
// shards, flight opening only when the assembly ends, the chime once per
// entry in every state, and a new relic that sells flight again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/code/fly_relic_fixture.h"

namespace fly_relic_purchase_test {

using fly_relic_fixture::CallsOf;
using fly_relic_fixture::kEdgeX;
using fly_relic_fixture::Recorded;
using fly_relic_fixture::RelicRun;

class FlyRelicPurchase : public RelicRun {};

TEST_F(FlyRelicPurchase, AtExactly150PixelsHoldingEBuysOnThe60thStep) {
    ASSERT_TRUE(StartHub(kEdgeX)) << AllText();
    SetGlobal("res_shards", 3);
    SetGlobal("sfx_volume", 0.25);
    EXPECT_TRUE(Var("player_in_zone").Bool()) << "150 pixels away is inside";
    EXPECT_EQ(State(), "idle");
    ASSERT_GE(HoldFirstStep(), 0) << "E seen";
    for (int32_t held = 2; held < 60; ++held) {
        Frame();
        ASSERT_EQ(Real("hold_timer"), held);
        ASSERT_EQ(State(), "idle");
    }
    Frame();
    EXPECT_EQ(State(), "animating") << "bought on the 60th held step";
    EXPECT_EQ(Real("hold_timer"), 0);
    EXPECT_EQ(Real("anim_timer"), 0);
    EXPECT_EQ(Global("res_shards").Real(), 2) << "one shard paid";
    EXPECT_FALSE(Global("can_fly").Bool()) << "not at the purchase";
    const auto plays = fly_relic_fixture::PlaysOf(game::snd_flight_buy);
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].Arg(1), 1);
    EXPECT_FALSE(plays[0].args[2].Bool());
    EXPECT_EQ(plays[0].Arg(3), 0.25) << "at the effects volume";
    ReleaseE();

    // One step past the shake and the flight: flight opens on the step the
    // clock reaches 221, and the panel is to be laid out.
    for (int32_t step = 1; step <= 220; ++step) {
        Step();
        ASSERT_EQ(Real("anim_timer"), step);
        ASSERT_FALSE(Global("can_fly").Bool()) << step;
    }
    Step();
    EXPECT_EQ(Real("anim_timer"), 221);
    EXPECT_TRUE(Global("can_fly").Bool());
    EXPECT_EQ(State(), "active");
    EXPECT_EQ(Real("hover_timer"), 0);
    EXPECT_TRUE(Var("ui_dirty").Bool());
}

TEST_F(FlyRelicPurchase, OneStepFurtherIsOutsideAndTheCountDecays) {
    ASSERT_TRUE(StartHub(kEdgeX + 1)) << AllText();
    SetGlobal("res_shards", 3);
    EXPECT_FALSE(Var("player_in_zone").Bool());
    EXPECT_EQ(Real("ui_smooth_x"), -1);
    Set("hold_timer", 7);
    HoldE();
    const double expected[] = {5, 3, 1, 0, 0};
    for (double count : expected) {
        Step();
        EXPECT_EQ(Real("hold_timer"), count);
    }
    EXPECT_EQ(Global("res_shards").Real(), 3);
}

TEST_F(FlyRelicPurchase, ReleasedAfter30StepsTheCountFallsBy2ToZero) {
    ASSERT_TRUE(StartHub()) << AllText();
    SetGlobal("res_shards", 1);
    const int32_t lag = HoldFirstStep();
    ASSERT_GE(lag, 0);
    // Let go so that the relic sees E held for 30 steps, no more.
    Step(29 - lag);
    ReleaseE();
    Step(lag);
    ASSERT_EQ(Real("hold_timer"), 30);
    std::vector<double> seen;
    for (int32_t i = 0; i < 15; ++i) {
        Step();
        seen.push_back(Real("hold_timer"));
    }
    std::vector<double> falling;
    for (double count = 28; count >= 0; count -= 2) falling.push_back(count);
    EXPECT_EQ(seen, falling);
    Step(3);
    EXPECT_EQ(Real("hold_timer"), 0) << "not below 0";
    EXPECT_EQ(State(), "idle");
    EXPECT_EQ(Global("res_shards").Real(), 1);
}

TEST_F(FlyRelicPurchase, WithNoShardsHoldingNeitherRaisesNorLowersTheCount) {
    ASSERT_TRUE(StartHub()) << AllText();
    SetGlobal("res_shards", 0);
    Set("hold_timer", 10);
    HoldE();
    for (int32_t i = 0; i < 80; ++i) {
        Step();
        ASSERT_EQ(Real("hold_timer"), 10) << i;
    }
    EXPECT_EQ(State(), "idle");
    EXPECT_EQ(Global("res_shards").Real(), 0);
    // Away from the relic the held key no longer counts: the count decays.
    PlaceKeeper(kEdgeX + 300);
    Step(2);
    EXPECT_LT(Real("hold_timer"), 10);
}

// The chime sounds on every entry into the zone, once, whatever the state,
// at a pitch between 0.85 and 1.15; never again while the keeper stays.
TEST_F(FlyRelicPurchase, TheChimeSoundsOncePerEntryInEveryState) {
    ASSERT_TRUE(StartHub(kEdgeX + 200)) << AllText();
    for (const char* state : {"idle", "animating", "active"}) {
        SCOPED_TRACE(state);
        Set("state", state);
        Set("anim_timer", 0);
        Recorded().clear();
        PlaceKeeper(kEdgeX);
        Step(5);
        const auto plays = fly_relic_fixture::PlaysOf(game::snd_relic_near);
        ASSERT_EQ(plays.size(), 1u);
        EXPECT_EQ(plays[0].args.size(), 3u) << "priority 1, not looped";
        EXPECT_EQ(plays[0].Arg(1), 1);
        std::vector<double> pitches;
        for (const auto& call : CallsOf("audio_sound_pitch")) {
            if (call.Arg(0) == plays[0].result.Real()) pitches.push_back(call.Arg(1));
        }
        ASSERT_EQ(pitches.size(), 1u) << "the voice's pitch";
        EXPECT_GE(pitches[0], 0.85);
        EXPECT_LT(pitches[0], 1.15);
        PlaceKeeper(kEdgeX + 200);
        Step(2);
        EXPECT_FALSE(Var("player_in_zone").Bool());
    }
}

// The relic lights up in the zone and dims away from it, and its anchor is
// -1 outside.
TEST_F(FlyRelicPurchase, TheGlowEasesInAndOutWithTheZone) {
    ASSERT_TRUE(StartHub(kEdgeX + 200)) << AllText();
    EXPECT_EQ(Real("cutout_radius"), 0);
    PlaceKeeper(kEdgeX);
    Step();
    EXPECT_NEAR(Real("cutout_radius"), 250 * 0.08, 1e-9);
    EXPECT_NEAR(Real("bloom_intensity"), 0.08, 1e-9);
    EXPECT_NE(Real("ui_smooth_x"), -1);
    Step(200);
    EXPECT_NEAR(Real("cutout_radius"), 250, 0.01);
    PlaceKeeper(kEdgeX + 200);
    Step();
    EXPECT_NEAR(Real("cutout_radius"), 250 * 0.92, 0.01);
    EXPECT_EQ(Real("ui_smooth_x"), -1);
    EXPECT_EQ(Real("ui_smooth_y"), -1);
}

// What was bought lives in the relic: a relic made after flight was bought
// starts broken and "idle" and sells flight again.
TEST_F(FlyRelicPurchase, ANewRelicAfterFlightWasBoughtStartsIdle) {
    ASSERT_TRUE(StartHub()) << AllText();
    SetGlobal("can_fly", true);
    Set("state", "active");
    const vnl::Value second = MenuRun::Call(fly_relic_fixture::vnl_fn_instance_create_layer,
                                            {300, 1200, "Instances", game::AssetRef(game::AssetType::Object, game::obj_fly_relic)});
    EXPECT_EQ(VarOf(second, "state").Text(), "idle");
    EXPECT_EQ(VarOf(second, "gold_required").Real(), 1);
    EXPECT_EQ(VarOf(second, "c_gold").Real(), 55295);
    const vnl::Value rest = VarOf(second, "shards_rest");
    const vnl::Value current = VarOf(second, "shards_current");
    for (int32_t i = 0; i < 10; ++i) {
        for (int32_t k = 0; k < 3; ++k) {
            EXPECT_EQ(vnl::Index(vnl::Index(current, i), k).Real(), vnl::Index(vnl::Index(rest, i), k).Real());
        }
    }
}

}  // namespace fly_relic_purchase_test
