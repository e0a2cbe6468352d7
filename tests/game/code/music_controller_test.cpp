// The music controller in the real runner, read back from the audio layer
// on the harness's test device: the first track starting at once and fading
// in, the menu track carried into the intro, a room without music fading
// the track out and a return starting it anew, the volume slider, the
// pickup pitch's easing, the block-break cooldown, and the fade state going
// on with audio off.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/game/code/ui_fixture.h"

namespace music_controller_test {

VNL_VAR(current_music);
VNL_VAR(current_inst);
VNL_VAR(target_music);
VNL_VAR(fade_vol);
VNL_VAR(pitch_reset_timer);
VNL_VAR(destroy_sound_cooldown);
VNL_VAR(persistent);
VNL_FUNC(audio_sound_get_gain);
VNL_FUNC(audio_sound_get_asset);

class MusicController : public ui_fixture::UiRun {
protected:
    double Fade() { return Get(Music(), vnl_var_fade_vol); }
    vnl::Value Voice() { return Variable(Music(), vnl_var_current_inst); }
    bool Playing(const vnl::Value& voice) { return Call(vnl_fn_audio_is_playing, {voice}).Bool(); }
    double Gain(const vnl::Value& voice) { return Call(vnl_fn_audio_sound_get_gain, {voice}).Real(); }
    double Track(const vnl::Value& voice) { return Call(vnl_fn_audio_sound_get_asset, {voice}).Real(); }
    double Current() { return Get(Music(), vnl_var_current_music); }
    double Target() { return Get(Music(), vnl_var_target_music); }
    // Steps until the controller's fade stands at 0 with the target chosen
    // (the swap done); the steps that took.
    int32_t UntilSwapped() {
        return StepUntil(200, [this] { return Current() == Target() && Fade() <= 0.021; });
    }
};

// One controller from the boot room on, persistent, all at -1 there.
TEST_F(MusicController, TheControllerIsPersistentAndSilentInTheBootRoom) {
    StartUi();
    const vnl::Value music = Music();
    EXPECT_TRUE(Variable(music, vnl_var_persistent).Bool());
    EXPECT_EQ(Current(), -1);
    EXPECT_EQ(Target(), -1);
    EXPECT_EQ(Get(music, vnl_var_current_inst), -1);
    EXPECT_EQ(Fade(), 0);
    GoTo(game::rm_biome_3);
    EXPECT_EQ(Call(vnl_fn_instance_number, {ObjectRef(game::obj_music_controller)}).Real(), 1);
}

// The first room with music: the track starts in its first step (the fade
// is already at 0), with gain 0, and rises to music_volume over 50 steps.
TEST_F(MusicController, TheFirstTrackStartsAtOnceAndFadesInOver50Steps) {
    StartUi();
    GoTo(game::rm_biome_3);
    StepUntil(2, [this] { return Current() == game::mus_biome_3; });
    ASSERT_EQ(Current(), game::mus_biome_3);
    const vnl::Value voice = Voice();
    ASSERT_TRUE(Playing(voice));
    EXPECT_EQ(Track(voice), game::mus_biome_3);
    EXPECT_EQ(Fade(), 0);
    EXPECT_EQ(Gain(voice), 0) << "gain 0 in the step that starts it";
    const struct {
        int32_t steps;
        double fade;
    } rows[] = {{1, 0.02}, {25, 0.5}, {50, 1}, {60, 1}};
    int32_t at = 0;
    for (const auto& row : rows) {
        Step(row.steps - at);
        at = row.steps;
        SCOPED_TRACE(testing::Message() << row.steps << " steps after the start");
        EXPECT_NEAR(Fade(), row.fade, 1e-9);
        EXPECT_NEAR(Gain(voice), row.fade * 0.5, 1e-6) << "fade times music_volume";
        EXPECT_TRUE(RValue_Equal(Voice().Raw(), voice.Raw()));
    }
}

// The menu and the intro want the same track: one voice plays on.
TEST_F(MusicController, FromTheMenuToTheIntroTheVoicePlaysOn) {
    StartUi();
    GoTo(game::rm_main_menu);
    Step(60);
    const vnl::Value voice = Voice();
    ASSERT_TRUE(Playing(voice));
    ASSERT_EQ(Track(voice), game::mus_menu);
    GoTo(game::rm_intro);
    Step(10);
    EXPECT_TRUE(RValue_Equal(Voice().Raw(), voice.Raw()));
    EXPECT_TRUE(Playing(voice));
    EXPECT_EQ(Fade(), 1);
    EXPECT_NEAR(Gain(voice), 0.5, 1e-6);
}

// A room without music fades the track out over 50 steps and stops it;
// back in a room with music its track starts from the beginning, a new voice.
TEST_F(MusicController, ARoomWithoutMusicStopsTheTrackAndAReturnStartsItAnew) {
    StartUi();
    GoTo(game::rm_biome_3);
    Step(60);
    const vnl::Value first = Voice();
    ASSERT_TRUE(Playing(first));
    GoTo(game::rm_generation);
    EXPECT_EQ(Target(), -1);
    Step(48);
    EXPECT_TRUE(Playing(first)) << "still fading";
    EXPECT_NEAR(Gain(first), (1 - 0.02 * 48) * 0.5, 1e-6);
    Step(2);
    EXPECT_FALSE(Playing(first));
    EXPECT_EQ(Current(), -1);
    Step(20);
    EXPECT_EQ(Fade(), 0) << "no track: the fade stays at 0";
    GoTo(game::rm_biome_3);
    StepUntil(2, [this] { return Current() == game::mus_biome_3; });
    const vnl::Value second = Voice();
    EXPECT_TRUE(Playing(second));
    EXPECT_FALSE(RValue_Equal(second.Raw(), first.Raw()));
    EXPECT_EQ(Track(second), game::mus_biome_3);
}

// The wanted track is compared with the one chosen, not the one pending: a
// room wanting the track still fading out keeps the pending change.
TEST_F(MusicController, RoomStartComparesWithTheCurrentTrack) {
    StartUi();
    GoTo(game::rm_biome_3);
    Step(60);
    GoTo(game::rm_lighthouse);
    Step(10);
    ASSERT_EQ(Target(), game::mus_hub);
    GoTo(game::rm_biome_3);
    EXPECT_EQ(Target(), game::mus_hub) << "the pending change stays";
    ASSERT_GT(UntilSwapped(), 0);
    EXPECT_EQ(Track(Voice()), game::mus_hub);
    // rm_biome_1 draws one of its four tracks.
    GoTo(game::rm_biome_1);
    EXPECT_GE(Target(), game::mus_biome_1_a);
    EXPECT_LE(Target(), game::mus_biome_1_d);
}

// The slider at 0 silences the track without stopping it; the gain comes
// back in the next step.
TEST_F(MusicController, TheVolumeSliderActsInTheNextStep) {
    StartUi();
    GoTo(game::rm_biome_3);
    Step(60);
    const vnl::Value voice = Voice();
    SetGlobal("music_volume", 0);
    Step();
    EXPECT_TRUE(Playing(voice));
    EXPECT_EQ(Gain(voice), 0);
    SetGlobal("music_volume", 0.8);
    Step();
    EXPECT_NEAR(Gain(voice), 0.8, 1e-6);
}

// The pickup pitch waits 45 steps, then eases by a tenth of the way per
// step and snaps to 1 (and the pickup count to 0) at 1.01 or below; at 1 the
// wait is left alone. The cooldown counts down to 0 and stops there.
TEST_F(MusicController, PickupPitchAndBreakCooldown) {
    StartUi();
    const vnl::Value music = Music();
    SetGlobal("pickup_pitch", 1.2);
    SetGlobal("pickup_count", 3);
    Put(music, vnl_var_pitch_reset_timer, 45);
    Put(music, vnl_var_destroy_sound_cooldown, 3);
    Step(45);
    EXPECT_DOUBLE_EQ(Global("pickup_pitch").Real(), 1.2);
    EXPECT_EQ(Get(music, vnl_var_pitch_reset_timer), 0);
    EXPECT_EQ(Get(music, vnl_var_destroy_sound_cooldown), 0) << "never below 0";
    // 0.2 x 0.9^n first comes to 0.01 or below at n = 29.
    Step(28);
    EXPECT_NEAR(Global("pickup_pitch").Real(), 1 + 0.2 * std::pow(0.9, 28), 1e-9);
    EXPECT_EQ(Global("pickup_count").Real(), 3);
    Step();
    EXPECT_EQ(Global("pickup_pitch").Real(), 1);
    EXPECT_EQ(Global("pickup_count").Real(), 0);
    Put(music, vnl_var_pitch_reset_timer, 10);
    Step(5);
    EXPECT_EQ(Get(music, vnl_var_pitch_reset_timer), 10) << "at pitch 1 the wait is not counted";
}

// With audio off no voice starts (-1) and no gain is set, but the fade runs
// and the next room still swaps its track in.
TEST_F(MusicController, WithAudioOffTheFadeStateStillRuns) {
    StartUi(ui_fixture::Bytes(), "-noaudio");
    GoTo(game::rm_biome_3);
    Step(30);
    EXPECT_EQ(Current(), game::mus_biome_3);
    EXPECT_EQ(Get(Music(), vnl_var_current_inst), -1);
    EXPECT_NEAR(Fade(), 0.58, 0.021);
    GoTo(game::rm_lighthouse);
    ASSERT_GT(UntilSwapped(), 0);
    EXPECT_EQ(Current(), game::mus_hub);
    EXPECT_EQ(Get(Music(), vnl_var_current_inst), -1);
    Step(50);
    EXPECT_EQ(Fade(), 1);
}

}  // namespace music_controller_test
