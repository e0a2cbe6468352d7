// The keeper's postures in the real runner on the tiled fixture room, whose
// posture sprites advance one frame a step: the sit tapped and held, walking
// and jumping while seated, landing into the sit-down, the sprite of each
// state, the sit sounds on every step of the sit-down and stand-up, and the
// footsteps.
#include <gtest/gtest.h>

#include <map>

#include "tests/game/code/player_fixture.h"

namespace player_posture_test {

using namespace player_fixture;

class PlayerPosture : public PlayerRun {
protected:
    void SetUp() override {
        PlayerRun::SetUp();
        ASSERT_TRUE(StartFixture()) << AllText();
        Step();
    }
    int64_t State() {
        const vnl::Value state = Variable(Player(), player_var_state);
        EXPECT_EQ(state.Kind(), VALUE_INT64);
        return state.Raw()->v64;
    }
    // One step; its state, with the sprite the state must show and the sit
    // sounds the step's starting state must play.
    int64_t StepState() {
        const int64_t before = State();
        Recorded().clear();
        Step();
        const int64_t after = State();
        static const std::map<int64_t, int32_t> sprites = {{0, 169}, {1, 171}, {2, 175}, {3, 167},
                                                           {4, 166}, {5, 165}, {6, 164}};
        EXPECT_EQ(AssetIndex(Variable(Player(), player_var_sprite_index)), sprites.at(after)) << after;
        int32_t sits = 0, stands = 0;
        for (const RecordedCall& play : CallsOf("audio_play_sound")) {
            const int32_t sound = AssetIndex(play.args[0]);
            sits += sound == game::snd_sit;
            stands += sound == game::snd_stand;
            if (sound == game::snd_sit || sound == game::snd_stand) {
                EXPECT_EQ(play.Arg(1), 10);
            }
        }
        const bool grounded = after != 2 && after != 3;
        EXPECT_EQ(sits, grounded && before == 4 ? 1 : 0) << before << " to " << after;
        EXPECT_EQ(stands, grounded && before == 6 ? 1 : 0) << before << " to " << after;
        return after;
    }
    std::vector<int64_t> Trace(int32_t steps) {
        std::vector<int64_t> states;
        for (int32_t i = 0; i < steps; ++i) states.push_back(StepState());
        return states;
    }
};

TEST_F(PlayerPosture, ATapOfDownSitsAndStandsStraightUp) {
    Press(kDown);
    EXPECT_EQ(StepState(), 4);
    Release(kDown);
    // Sit-down and stand-up each run once (the animation steps before the
    // Step, so each leaves on the step its last frame comes); never seated.
    const std::vector<int64_t> expected = {4, 4, 6, 6, 6, 0, 0, 0};
    EXPECT_EQ(Trace(8), expected);
}

TEST_F(PlayerPosture, HoldingDownStaysSeatedWithoutWalkingButJumps) {
    Press(kDown);
    const std::vector<int64_t> expected = {4, 4, 4, 5, 5, 5, 5};
    EXPECT_EQ(Trace(7), expected);
    const double x = Get(player_var_x);
    Press(kRight);
    EXPECT_EQ(Trace(3), std::vector<int64_t>(3, 5));
    EXPECT_EQ(Get(player_var_x), x);
    Release(kRight);
    // The jump step shows the seated state (ground was sensed before the
    // move), the next one rises.
    Press(kJump);
    EXPECT_EQ(StepState(), 5);
    EXPECT_EQ(Get(player_var_vsp), -6);
    EXPECT_EQ(StepState(), 2);
    Release(kJump);
    Release(kDown);
}

TEST_F(PlayerPosture, WalkingKeysMoveDuringTheSitDownAndStandUp) {
    Press(kDown);
    StepState();
    Release(kDown);
    const double x = Get(player_var_x);
    Press(kRight);
    EXPECT_EQ(StepState(), 4);
    EXPECT_DOUBLE_EQ(Get(player_var_x), x + 2.5);
    // The stand-up ends walking.
    std::vector<int64_t> rest = Trace(6);
    EXPECT_EQ(rest.back(), 1);
    Release(kRight);
}

TEST_F(PlayerPosture, LandingWithDownPressedSitsDown) {
    // Dropped from above; down pressed on the step that senses the floor.
    Put(player_var_y, 120);
    Put(player_var_vsp, 0);
    int32_t landing = 0;
    while (State() == 3 || State() == 2 || landing == 0) {
        StepState();
        ++landing;
        ASSERT_LT(landing, 100);
    }
    Put(player_var_y, 120);
    Put(player_var_vsp, 0);
    for (int32_t step = 1; step < landing; ++step) EXPECT_EQ(StepState(), 3);
    Press(kDown);
    EXPECT_EQ(StepState(), 4);
    Release(kDown);
}

TEST_F(PlayerPosture, FootstepsAtOnceThenEveryTwentyThirdWalkingStep) {
    std::vector<int32_t> steps;
    Press(kLeft);
    for (int32_t step = 1; step <= 50; ++step) {
        EXPECT_EQ(StepState(), 1);
        for (const RecordedCall& play : CallsOf("audio_play_sound")) {
            if (AssetIndex(play.args[0]) != game::snd_footstep) continue;
            steps.push_back(step);
            EXPECT_EQ(play.Arg(1), 1);
            // The pitch goes on the voice the call returned, within 0.85..1.15.
            const std::vector<RecordedCall> pitches = CallsOf("audio_sound_pitch");
            ASSERT_EQ(pitches.size(), 1u);
            EXPECT_EQ(pitches[0].args[0].Real(), play.result.Real());
            EXPECT_GE(pitches[0].Arg(1), 0.85);
            EXPECT_LE(pitches[0].Arg(1), 1.15);
        }
    }
    Release(kLeft);
    EXPECT_EQ(steps, (std::vector<int32_t>{1, 24, 47}));
    // The timer keeps its count while standing.
    const double timer = Get(player_var_footstep_timer);
    Step(5);
    EXPECT_EQ(Get(player_var_footstep_timer), timer);
}

}  // namespace player_posture_test
