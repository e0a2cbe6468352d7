// Resource chunks in the real runner: the scatter slowing by 0.86 a step to
// the homing state, the spin in both states, the homing speed and shrink,
// the pickup within 10 pixels with its climbing pitch and the music
// controller's hold, and a chunk with no player to home on parked at once.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/game/code/level_fixture.h"

namespace resource_chunk_test {

VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(vx);
VNL_VAR(vy);
VNL_VAR(in_use);
VNL_VAR(visible);
VNL_VAR(state);
VNL_VAR(timer);
VNL_VAR(rot_speed);
VNL_VAR(image_angle);
VNL_VAR(image_xscale);
VNL_VAR(image_yscale);
VNL_VAR(pitch_reset_timer);
VNL_FUNC(audio_sound_get_pitch);
VNL_GLOBAL(spawn_particle);

using level_fixture::AssetIndex;
using level_fixture::CallsOf;
using level_fixture::LevelRun;

class ResourceChunk : public LevelRun {
protected:
    // A chunk launched, then set to a known place, state and velocity.
    vnl::Value Chunk(double x, double y, double state, double vx = 0, double vy = 0, double spin = 0) {
        const vnl::Value chunk = Method(vnl_global_spawn_particle, {0, 0, 1});
        Put(chunk, vnl_var_x, x);
        Put(chunk, vnl_var_y, y);
        Put(chunk, vnl_var_state, state);
        Put(chunk, vnl_var_vx, vx);
        Put(chunk, vnl_var_vy, vy);
        Put(chunk, vnl_var_rot_speed, spin);
        Put(chunk, vnl_var_image_angle, 0);
        return chunk;
    }
    vnl::Value Player() { return First(game::obj_player); }
    void StartWithPlayer() {
        level_fixture::Keep keep;
        keep.player = true;
        StartLevel(keep);
        EnterBiome();
        ASSERT_NE(Player().Real(), -4);
    }
};

// Launched at 4 pixels a step to the right the chunk moves 4, 3.44, 2.96 ...
// and turns to homing in the step where both components fall below 0.2 (the
// 20th); the spin goes on at one rate; with no player the homing step parks
// it at once, silently.
TEST_F(ResourceChunk, TheScatterSlowsToHomingAndWithoutAPlayerItIsParked) {
    StartLevel();
    EnterBiome();
    const vnl::Value chunk = Chunk(500, 300, 0, 4, 0, 7);
    double x = 500, speed = 4;
    for (int32_t step = 1; step <= 20; ++step) {
        Step();
        SCOPED_TRACE(testing::Message() << "step " << step);
        ASSERT_NEAR(Get(chunk, vnl_var_x) - x, speed, 1e-4) << "positions are single precision";
        x = Get(chunk, vnl_var_x);
        speed *= 0.86;
        EXPECT_EQ(Get(chunk, vnl_var_y), 300);
        EXPECT_EQ(Get(chunk, vnl_var_image_angle), 7 * step);
        EXPECT_EQ(Get(chunk, vnl_var_image_xscale), 1) << "no shrink while scattering";
        EXPECT_EQ(Get(chunk, vnl_var_state), step < 20 ? 0 : 1);
        EXPECT_EQ(Get(chunk, vnl_var_timer), step < 20 ? step : 0);
    }
    const double count = Global("pickup_count").Real();
    Step();
    EXPECT_FALSE(Variable(chunk, vnl_var_in_use).Bool());
    EXPECT_FALSE(Variable(chunk, vnl_var_visible).Bool());
    EXPECT_EQ(Get(chunk, vnl_var_x), -100);
    EXPECT_EQ(Get(chunk, vnl_var_y), -100);
    EXPECT_TRUE(CallsOf("audio_sound_pitch").empty());
    EXPECT_EQ(Global("pickup_count").Real(), count);
}

// A slow scatter ends after 100 steps at the latest.
TEST_F(ResourceChunk, TheScatterEndsAfter100Steps) {
    StartLevel();
    EnterBiome();
    // 0.86^n x 1e6 stays above 0.2 far past 100 steps.
    const vnl::Value chunk = Chunk(0, 0, 0, 1e6, 0);
    Step(99);
    EXPECT_EQ(Get(chunk, vnl_var_state), 0);
    Step();
    EXPECT_EQ(Get(chunk, vnl_var_state), 1);
}

// Homing: 2.11 pixels towards the player on the first step and 3.1 on the
// tenth, shrinking by 0.05 a step to a tenth, spinning on.
TEST_F(ResourceChunk, HomingSpeedsUpAndShrinks) {
    StartWithPlayer();
    const double px = Get(Player(), vnl_var_x), py = Get(Player(), vnl_var_y);
    const vnl::Value chunk = Chunk(px + 300, py, 1, 0, 0, -3);
    Step();
    EXPECT_NEAR(Get(chunk, vnl_var_x), px + 300 - 2.11, 1e-3);
    EXPECT_NEAR(Get(chunk, vnl_var_y), py, 1e-3);
    EXPECT_NEAR(Get(chunk, vnl_var_image_xscale), 0.95, 1e-6);
    EXPECT_EQ(Get(chunk, vnl_var_image_yscale), Get(chunk, vnl_var_image_xscale));
    EXPECT_EQ(Get(chunk, vnl_var_image_angle), -3);
    Step(8);
    const double before = Get(chunk, vnl_var_x);
    Step();
    EXPECT_NEAR(before - Get(chunk, vnl_var_x), 3.1, 1e-3);
    Step(10);
    EXPECT_NEAR(Get(chunk, vnl_var_image_xscale), 0.1, 1e-6) << "no smaller than a tenth";
    EXPECT_TRUE(Variable(chunk, vnl_var_in_use).Bool());
}

// Six chunks picked up one after another, each on its first homing step:
// the pitch runs 1.05 to 1.25 and starts over on the sixth; each pickup sets
// the music controller's hold to 45 and plays one of the three pickup sounds
// at that pitch.
TEST_F(ResourceChunk, PickupsClimbInPitchAndStartOverOnTheSixth) {
    StartWithPlayer();
    const double px = Get(Player(), vnl_var_x), py = Get(Player(), vnl_var_y);
    const double expected[] = {1.05, 1.10, 1.15, 1.20, 1.25, 1.05};
    for (double pitch : expected) {
        SCOPED_TRACE(testing::Message() << "pitch " << pitch);
        const vnl::Value chunk = Chunk(px + 11, py + 1, 1);
        Step();
        EXPECT_FALSE(Variable(chunk, vnl_var_in_use).Bool());
        EXPECT_EQ(Get(chunk, vnl_var_x), -100);
        EXPECT_NEAR(Global("pickup_pitch").Real(), pitch, 1e-9);
        EXPECT_EQ(Get(First(game::obj_music_controller), vnl_var_pitch_reset_timer), 45);
    }
    std::vector<level_fixture::SoundCall> plays;
    for (const auto& call : CallsOf("audio_play_sound")) {
        const int32_t sound = AssetIndex(call.args[0]);
        if (sound >= game::snd_pickup_1 && sound <= game::snd_pickup_3) plays.push_back(call);
    }
    const auto pitches = CallsOf("audio_sound_pitch");
    ASSERT_EQ(plays.size(), 6u);
    ASSERT_EQ(pitches.size(), 6u);
    for (size_t i = 0; i < plays.size(); ++i) {
        EXPECT_EQ(plays[i].args[1].Real(), 1);
        EXPECT_EQ(plays[i].args[3].Real(), Global("sfx_volume").Real());
        EXPECT_NEAR(pitches[i].args[1].Real(), expected[i], 1e-9);
        EXPECT_TRUE(RValue_Equal(pitches[i].args[0].Raw(), plays[i].result.Raw()));
    }
    EXPECT_NEAR(Call(vnl_fn_audio_sound_get_pitch, {plays[5].result}).Real(), 1.05, 1e-6);
}

// A chunk out of reach on its homing step is not picked up.
TEST_F(ResourceChunk, AChunkOutOfReachFliesOn) {
    StartWithPlayer();
    const double px = Get(Player(), vnl_var_x), py = Get(Player(), vnl_var_y);
    const vnl::Value chunk = Chunk(px, py + 12.2, 1);
    Step();
    EXPECT_TRUE(Variable(chunk, vnl_var_in_use).Bool()) << "10.09 pixels away after the move";
    Step();
    EXPECT_FALSE(Variable(chunk, vnl_var_in_use).Bool());
}

}  // namespace resource_chunk_test
