// The wing-flap effect and its pool in the real runner on the tiled fixture
// room: the idle wing the keeper starts with, reuse of the lowest idle one
// and growth while one plays, the wings following a keeper facing left, the
// return to the pool at the animation's end, and the glow's uniforms set on
// every draw of a playing wing only.
#include <gtest/gtest.h>

#include "tests/game/code/player_fixture.h"

namespace player_wing_test {

using namespace player_fixture;

class PlayerWing : public PlayerRun {
protected:
    void SetUp() override {
        PlayerRun::SetUp();
        ASSERT_TRUE(StartFixture()) << AllText();
        Step();
    }
    vnl::Value Pool() { return Variable(Player(), player_var_wing_pool); }
    int32_t PoolSize() { return Call(player_fn_array_length, {Pool()}).Int(); }
    vnl::Value Wing(int32_t i) { return vnl::Index(Pool(), i); }
    double WingVar(int32_t i, const LinkRecord& variable) { return Variable(Wing(i), variable).Real(); }
    void Spawn(double facing) {
        vnl::Frame f("player_wing_test", nullptr, nullptr);
        vnl::CallMethod(f, Variable(Player(), player_var_spawn_wing_from_pool), Get(player_var_x), Get(player_var_y),
                        Get(player_var_depth) - 1, facing);
    }
    // Steps until wing i is idle again; the steps taken, or -1.
    int32_t UntilIdle(int32_t i) {
        return StepUntil(600, [&] { return !Variable(Wing(i), player_var_active).Bool(); });
    }
};

TEST_F(PlayerWing, TheKeeperStartsWithOneIdleWingInFrontOfIt) {
    ASSERT_EQ(PoolSize(), 1);
    EXPECT_EQ(Count(game::obj_wing_effect), 1);
    EXPECT_EQ(WingVar(0, player_var_x), -1000);
    EXPECT_EQ(WingVar(0, player_var_y), -1000);
    EXPECT_EQ(WingVar(0, player_var_depth), Get(player_var_depth) - 1);
    EXPECT_FALSE(Variable(Wing(0), player_var_active).Bool());
    EXPECT_FALSE(Variable(Wing(0), player_var_visible).Bool());
    EXPECT_EQ(WingVar(0, player_var_image_speed), 0);
    // Its own light after obj_light_source's; idle, no bloom.
    EXPECT_EQ(WingVar(0, player_var_bloom_radius), 0);
    EXPECT_EQ(WingVar(0, player_var_cutout_radius), 0);
    EXPECT_EQ(WingVar(0, player_var_bloom_intensity), 1);
    EXPECT_EQ(WingVar(0, player_var_bloom_softness), 5.1);
    EXPECT_EQ(Variable(Wing(0), player_var_light_color).Kind(), VALUE_INT64);
    EXPECT_EQ(WingVar(0, player_var_light_fov), 360);
}

TEST_F(PlayerWing, AFlapWhileOnePlaysGrowsThePoolAndTheLowestIdleOneIsTaken) {
    Spawn(1);
    EXPECT_TRUE(Variable(Wing(0), player_var_active).Bool());
    Spawn(1);
    ASSERT_EQ(PoolSize(), 2);
    EXPECT_EQ(Count(game::obj_wing_effect), 2);
    EXPECT_TRUE(Variable(Wing(1), player_var_active).Bool());
    // The later one goes idle first; the next flap still takes the first.
    ASSERT_GT(UntilIdle(1), 0);
    ASSERT_GT(UntilIdle(0), -1);
    Spawn(1);
    EXPECT_TRUE(Variable(Wing(0), player_var_active).Bool());
    EXPECT_FALSE(Variable(Wing(1), player_var_active).Bool());
    EXPECT_EQ(PoolSize(), 2);
}

TEST_F(PlayerWing, AFlapFacingLeftMirrorsTheWingsAndTheyFollowUntilTheirEnd) {
    SetGlobal("can_fly", true);
    Put(player_var_facing, -1);
    Put(player_var_x, 16);
    Put(player_var_y, 10);
    Put(player_var_vsp, 0);
    Put(player_var_coyote_timer, 0);
    Press(kJump);
    ASSERT_GT(StepUntil(30, [&] { return Variable(Wing(0), player_var_active).Bool(); }), 0);
    Release(kJump);
    for (int32_t step = 0; step < 3; ++step) {
        Step();
        ASSERT_TRUE(Variable(Wing(0), player_var_active).Bool());
        EXPECT_NEAR(WingVar(0, player_var_x), Get(player_var_x) + 7, 1e-4);
        EXPECT_NEAR(WingVar(0, player_var_y), Get(player_var_y) - 35, 1e-4);
        EXPECT_EQ(WingVar(0, player_var_image_xscale), -1);
        EXPECT_EQ(WingVar(0, player_var_bloom_radius), 100);
        EXPECT_TRUE(Variable(Wing(0), player_var_visible).Bool());
        EXPECT_EQ(AssetIndex(Variable(Wing(0), player_var_target_player)), AssetIndex(Player()));
    }
    // Animation End returns it to the pool; its next Step takes the bloom.
    ASSERT_GT(UntilIdle(0), 0);
    EXPECT_FALSE(Variable(Wing(0), player_var_visible).Bool());
    EXPECT_EQ(WingVar(0, player_var_image_speed), 0);
    Step();
    EXPECT_EQ(WingVar(0, player_var_bloom_radius), 0);
}

TEST_F(PlayerWing, APlayingWingSetsTheGlowUniformsOnEveryDrawAndAnIdleOneDrawsNothing) {
    Recorded().clear();
    Step(2);
    EXPECT_TRUE(CallsOf("shader_get_uniform").empty());
    EXPECT_TRUE(CallsOf("shader_set_uniform_f").empty());

    Spawn(1);
    Recorded().clear();
    Step();
    const std::vector<RecordedCall> lookups = CallsOf("shader_get_uniform");
    const std::vector<RecordedCall> sets = CallsOf("shader_set_uniform_f");
    ASSERT_EQ(lookups.size(), 4u);
    ASSERT_EQ(sets.size(), 4u);
    const char* names[] = {"u_uvs", "u_texel", "u_glow_color", "u_time"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(AssetIndex(lookups[i].args[0]), game::shd_wing_glow);
        EXPECT_EQ(lookups[i].args[1].Text(), names[i]);
        // Each set goes to the handle its lookup answered.
        EXPECT_EQ(sets[i].args[0].Real(), lookups[i].result.Real());
        EXPECT_GE(lookups[i].result.Real(), 0) << names[i];
    }
    ASSERT_EQ(sets[0].args.size(), 5u);
    for (size_t i = 1; i <= 4; ++i) {
        EXPECT_GE(sets[0].Arg(i), 0);
        EXPECT_LE(sets[0].Arg(i), 1);
    }
    EXPECT_LT(sets[0].Arg(1), sets[0].Arg(3));
    ASSERT_EQ(sets[1].args.size(), 3u);
    EXPECT_GT(sets[1].Arg(1), 0);
    EXPECT_GT(sets[1].Arg(2), 0);
    ASSERT_EQ(sets[2].args.size(), 5u);
    EXPECT_EQ(sets[2].Arg(1), 6.5);
    EXPECT_EQ(sets[2].Arg(2), 6.5);
    EXPECT_EQ(sets[2].Arg(3), 6.5);
    EXPECT_EQ(sets[2].Arg(4), 1);
    ASSERT_EQ(sets[3].args.size(), 2u);
    const double firstTime = sets[3].Arg(1);
    EXPECT_GT(firstTime, 0);
    // Looked up again on the next draw, the clock moved on.
    Recorded().clear();
    Step();
    ASSERT_TRUE(Variable(Wing(0), player_var_active).Bool());
    ASSERT_EQ(CallsOf("shader_get_uniform").size(), 4u);
    EXPECT_GT(CallsOf("shader_set_uniform_f")[3].Arg(1), firstTime);
}

}  // namespace player_wing_test
