// The keeper's movement in the real runner on a small tiled fixture room,
// keys handed over as the window hands them: walking and facing, the jump
// buffer and coyote time at their limits, the cut jump, flaps and their
// energy, the terminal speed, ceilings, the room's bounds and bottom row,
// and the refill.
#include <gtest/gtest.h>

#include "tests/game/code/player_fixture.h"

namespace player_movement_test {

using namespace player_fixture;

class PlayerMovement : public PlayerRun {
protected:
    void SetUp() override {
        PlayerRun::SetUp();
        ASSERT_TRUE(StartFixture()) << AllText();
        Step();  // the first step settles the keeper on the floor
    }
    // The keeper at rest at (x, y), its timers cleared.
    void Place(double x, double y) {
        Put(player_var_x, x);
        Put(player_var_y, y);
        Put(player_var_vsp, 0);
        Put(player_var_coyote_timer, 0);
        Put(player_var_jump_buffer_timer, 0);
        Put(player_var_fall_timer, 0);
    }
    bool Grounded() { return Get(player_var_coyote_timer) == 10; }
};

TEST_F(PlayerMovement, WalksAtItsSpeedAndBothKeysStopItKeepingItsFacing) {
    const double start = Get(player_var_x);
    Press(kRight);
    Step(2);
    EXPECT_DOUBLE_EQ(Get(player_var_x), start + 5);
    Press(kLeft);
    Step(2);
    EXPECT_DOUBLE_EQ(Get(player_var_x), start + 5);
    EXPECT_EQ(Get(player_var_facing), 1);
    Release(kRight);
    Step();
    EXPECT_DOUBLE_EQ(Get(player_var_x), start + 2.5);
    EXPECT_EQ(Get(player_var_facing), -1);
    // The mask never flips: the turn is only drawn.
    EXPECT_EQ(Get(player_var_image_xscale), 1);
}

// Dropped from above the floor with no coyote time, jump pressed a number
// of steps before the landing step: 7 still jumps on landing, 8 does not.
TEST_F(PlayerMovement, JumpBufferHoldsAPressSevenStepsBeforeLanding) {
    Place(168, 120);
    int32_t landing = 0;
    while (!Grounded() && landing < 100) {
        Step();
        ++landing;
    }
    ASSERT_LT(landing, 100);
    for (const int32_t early : {7, 8}) {
        SCOPED_TRACE(early);
        Place(168, 120);
        for (int32_t step = 1; step <= landing; ++step) {
            if (step == landing - early) Press(kJump);
            if (step == landing - early + 1) Release(kJump);
            Step();
        }
        EXPECT_TRUE(Grounded() || Get(player_var_vsp) == -6);
        EXPECT_EQ(Get(player_var_vsp) == -6, early == 7) << Get(player_var_vsp);
        Step(60);
    }
}

// Walking off the ledge: a jump on the 9th airborne step is accepted, on
// the 10th it is not.
TEST_F(PlayerMovement, CoyoteTimeAcceptsAJumpNineAirborneStepsAfterALedge) {
    for (const int32_t late : {9, 10}) {
        SCOPED_TRACE(late);
        Place(240, 144);
        Step();
        ASSERT_TRUE(Grounded());
        Press(kLeft);
        int32_t airborne = 0;
        for (int32_t step = 0; step < 40 && airborne == 0; ++step) {
            Step();
            if (Get(player_var_coyote_timer) < 10) airborne = 1;
        }
        Release(kLeft);
        ASSERT_EQ(airborne, 1);
        // Steps 2 .. late - 1 in the air, then the press on step late.
        Step(late - 2);
        Press(kJump);
        Step();
        Release(kJump);
        EXPECT_EQ(Get(player_var_vsp) == -6, late == 9) << Get(player_var_vsp);
        Step(90);
    }
}

TEST_F(PlayerMovement, ReleasingJumpHalvesTheRiseOnlyWhileRising) {
    Press(kJump);
    Step();
    EXPECT_EQ(Get(player_var_vsp), -6);
    Step(3);
    const double rising = Get(player_var_vsp);
    Release(kJump);
    Step();
    EXPECT_NEAR(Get(player_var_vsp), rising * 0.5 + 0.2, 1e-9);
    // Once falling, a release changes nothing but gravity does.
    Press(kJump);
    while (Get(player_var_vsp) <= 0) Step();
    Step();
    const double falling = Get(player_var_vsp);
    Release(kJump);
    Step();
    EXPECT_NEAR(Get(player_var_vsp), falling + 0.2, 1e-9);
}

TEST_F(PlayerMovement, FlapsComeOnTheTenthFallingStepAndArePaidFromTheEnergy) {
    struct Case {
        bool canFly;
        double energy;
        std::vector<double> energies;  // after each flap
    };
    const Case cases[] = {{false, 100, {}}, {true, 44, {}}, {true, 100, {55, 10}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.canFly << " " << c.energy);
        SetGlobal("can_fly", c.canFly);
        Place(16, 10);  // over the pit, to the room's bottom
        Put(player_var_fly_energy, c.energy);
        Press(kJump);
        std::vector<double> flaps;
        int32_t firstFlap = -1;
        for (int32_t step = 1; step <= 120; ++step) {
            const double before = Get(player_var_vsp);
            Step();
            if (Get(player_var_vsp) == -6.8) {
                EXPECT_GT(before, 0);
                if (firstFlap < 0) firstFlap = step;
                flaps.push_back(Get(player_var_fly_energy));
            }
            if (!c.canFly) {
                EXPECT_EQ(Get(player_var_fall_timer), 0);
            }
        }
        Release(kJump);
        EXPECT_EQ(flaps, c.energies);
        // The first step is the fall's first (vsp 0 at its start): the
        // tenth step starting with vsp above 0 is the eleventh.
        if (!c.energies.empty()) {
            EXPECT_EQ(firstFlap, 11);
        }
        Step(30);
    }
}

TEST_F(PlayerMovement, FallsAtMostEightAndACeilingStopsTheRise) {
    Place(16, 10);
    double fastest = 0;
    int32_t atTerminal = 0;
    for (int32_t step = 0; step < 60; ++step) {
        Step();
        fastest = std::max(fastest, Get(player_var_vsp));
        atTerminal += Get(player_var_vsp) == 8;
    }
    EXPECT_EQ(fastest, 8);
    EXPECT_GT(atTerminal, 1);

    // Under the ceiling block (its bottom at y 80): the rise ends with the
    // head at the block and vsp 0, then gravity pulls the keeper down.
    Place(56, 192);
    Step();
    Press(kJump);  // held, so the rise is not cut
    int32_t stopped = -1;
    for (int32_t step = 0; step < 40 && stopped < 0; ++step) {
        Step();
        if (Get(player_var_vsp) == 0) stopped = step;
    }
    Release(kJump);
    ASSERT_GE(stopped, 0);
    EXPECT_NEAR(Get(player_var_y) - 28, 80, 1e-4);  // positions are single precision
    Step();
    EXPECT_NEAR(Get(player_var_vsp), 0.2, 1e-9);
}

// The jump pitches its sound asset (read back from the audio layer), a
// flap the voice it started; both at the sound-effect volume.
TEST_F(PlayerMovement, TheJumpPitchesItsSoundAndAFlapItsVoice) {
    Recorded().clear();
    Press(kJump);
    Step();
    std::vector<RecordedCall> plays = CallsOf("audio_play_sound");
    std::vector<RecordedCall> pitches = CallsOf("audio_sound_pitch");
    ASSERT_EQ(plays.size(), 1u);
    ASSERT_EQ(pitches.size(), 1u);
    const int32_t jump = AssetIndex(plays[0].args[0]);
    EXPECT_TRUE(jump == game::snd_jump_1 || jump == game::snd_jump_2) << jump;
    EXPECT_EQ(plays[0].Arg(1), 1);
    EXPECT_FALSE(plays[0].args[2].Bool());
    EXPECT_EQ(plays[0].Arg(3), 0.5);
    EXPECT_EQ(pitches[0].args[0].Kind(), VALUE_REF);
    EXPECT_EQ(AssetIndex(pitches[0].args[0]), jump);
    const double pitch = Call(player_fn_audio_sound_get_pitch, {pitches[0].args[0]}).Real();
    EXPECT_NEAR(pitch, pitches[0].Arg(1), 1e-6);
    EXPECT_GE(pitch, 0.9);
    EXPECT_LE(pitch, 1.1);
    EXPECT_TRUE(Call(vnl_fn_audio_is_playing, {plays[0].result}).Bool());

    SetGlobal("can_fly", true);
    Recorded().clear();
    ASSERT_GT(StepUntil(80, [&] { return Get(player_var_vsp) == -6.8; }), 0);
    Release(kJump);
    plays = CallsOf("audio_play_sound");
    pitches = CallsOf("audio_sound_pitch");
    ASSERT_EQ(plays.size(), 1u);
    ASSERT_EQ(pitches.size(), 1u);
    const int32_t flap = AssetIndex(plays[0].args[0]);
    EXPECT_TRUE(flap >= game::snd_flap_1 && flap <= game::snd_flap_3) << flap;
    EXPECT_EQ(pitches[0].args[0].Real(), plays[0].result.Real());
    EXPECT_GE(pitches[0].Arg(1), 0.9);
    EXPECT_LE(pitches[0].Arg(1), 1.1);
}

TEST_F(PlayerMovement, RoomBoundsClampAndTheBottomRowIsGround) {
    Place(-30, 100);
    Step();
    EXPECT_EQ(Get(player_var_x), 0);
    Place(500, 300);
    Step();
    EXPECT_EQ(Get(player_var_x), 320);
    EXPECT_EQ(Get(player_var_y), 240);

    // The pit holds no tiles down to the room's bottom: the keeper lands on
    // the bottom row and can jump from it.
    Place(16, 150);
    Step(40);
    EXPECT_EQ(Get(player_var_y), 240);
    EXPECT_TRUE(Grounded());
    EXPECT_EQ(Get(player_var_vsp), 0);
    Press(kSpace);
    Step();
    EXPECT_EQ(Get(player_var_vsp), -6);
}

TEST_F(PlayerMovement, EnergyRefillsOnTheGroundOnlyAlsoWhileFlightIsLocked) {
    SetGlobal("can_fly", false);
    Put(player_var_fly_energy, 10);
    Step();
    EXPECT_DOUBLE_EQ(Get(player_var_fly_energy), 10.5);
    Put(player_var_fly_energy, 99.8);
    Step();
    EXPECT_DOUBLE_EQ(Get(player_var_fly_energy), 100);
    Place(16, 10);
    Put(player_var_fly_energy, 10);
    Step(5);
    EXPECT_DOUBLE_EQ(Get(player_var_fly_energy), 10);
}

}  // namespace player_movement_test
