// Sync groups end to end through the harness, on the runner's own start-up
// with no service faked (test audio device, fake clock): a game object
// written with the authoring layer puts a tone and its inverse in a group,
// and the captured output stays silent through the start and through a pause
// and resume part-way into the tone's period; a tone streamed from an Ogg
// file beside the game and the inverse as a plain WAV cancel to the Ogg
// coding's error, so they start on the same frame; audio_pause_all pauses a
// playing group and audio_resume_all resumes it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/audio/device/al_context.h"
#include "runner/audio/device/al_output.h"
#include "runner/vm/authoring.h"
#include "runner/vm/console.h"
#include "tests/sound/sound_harness_support.h"
#include "tests/support/one_room_game.h"
#include "tests/support/temp_path.h"
#include "tools/databuild/databuild.h"
#include "tools/databuild/databuild_audio.h"
#include "tools/databuild/databuild_manifest.h"

// This one list is expanded into the handler's declaration, the names in kSyncManifest that SetUp
// applies to the game data, and g_syncTable that DescriptorInit gives the runner, so data and code
// agree on the handlers.
#define SYNC_MANIFEST(X) X(Event, vnl_Object_obj_sync_Step_0)

VNL_MANIFEST_DECLARE(SYNC_MANIFEST)
VNL_MANIFEST_NAMES(kSyncManifest, SYNC_MANIFEST);

namespace sound_sync_group_harness_tests {

VNL_FUNC(audio_create_sync_group);
VNL_FUNC(audio_play_in_sync_group);
VNL_FUNC(audio_start_sync_group);
VNL_FUNC(audio_pause_sync_group);
VNL_FUNC(audio_resume_sync_group);
VNL_FUNC(audio_sync_group_is_playing);
VNL_FUNC(audio_sync_group_is_paused);
VNL_FUNC(audio_sync_group_get_track_pos);
VNL_FUNC(audio_play_sound);
VNL_FUNC(audio_is_paused);
VNL_FUNC(audio_pause_all);
VNL_FUNC(audio_resume_all);

constexpr int32_t kRate = 48000;
constexpr int32_t kFrameSamples = 800;  // one frame's render at 60 frames a second
// The sounds' indices in the game data.
constexpr int32_t kTone = 0, kInverse = 1, kStreamed = 2;

// The sign is multiplied in before rounding, and lround treats both signs alike, so the two tones
// are exact negatives: sample 27 is 7999 for sign 1 and -7999 for sign -1. The silence checks
// against exactly 0.0f depend on this.
int16_t ToneAt(int32_t i, double sign) {
    return int16_t(std::lround(sign * 8000.0 * std::sin(2.0 * M_PI * 440.0 * double(i) / kRate)));
}

// The -1 defaults mark readings that were not taken. The checks expect 0 or 1, so a step that did
// not run cannot pass for an answer of 0.
struct GameState {
    int32_t frame = 0;
    std::string mode;  // "cancel", "stream" or "all"
    double group = -1, single = -1;
    double playingAt5 = -1, positionAt5 = -1, pausedAt11 = -1, playingAt11 = -1;
    double groupPausedByAll = -1, singlePausedByAll = -1, groupPausedAfterAll = -1;
};
GameState g_game;

// One step of the game object.
void SyncStep(vnl::Frame& f) {
    GameState& g = g_game;
    // Counted before acting, so the first step is frame 1; the tests pick captured renders by the
    // same numbers.
    ++g.frame;
    if (g.frame == 1) {
        g.group = vnl::Call(f, vnl_fn_audio_create_sync_group, false).Real();
        // Only the first track depends on the mode. The streamed file is encoded from the same
        // samples as the plain tone, so the inverse is the right partner for either.
        const double first = g.mode == "stream" ? kStreamed : kTone;
        vnl::Call(f, vnl_fn_audio_play_in_sync_group, g.group, first, 0, 0);
        vnl::Call(f, vnl_fn_audio_play_in_sync_group, g.group, kInverse, 0, 0);
        // Both tracks are in the group before it starts, so that one call starts them together.
        vnl::Call(f, vnl_fn_audio_start_sync_group, g.group);
        // Played outside the group, because the group cancels itself and would give the pause-all
        // test nothing to hear.
        if (g.mode == "all") g.single = vnl::Call(f, vnl_fn_audio_play_sound, kTone, 1, false).Real();
    } else if (g.frame == 5) {
        g.playingAt5 = vnl::Call(f, vnl_fn_audio_sync_group_is_playing, g.group).Real();
        g.positionAt5 = vnl::Call(f, vnl_fn_audio_sync_group_get_track_pos, g.group).Real();
    } else if (g.frame == 10 && g.mode == "cancel") {
        vnl::Call(f, vnl_fn_audio_pause_sync_group, g.group);
    } else if (g.frame == 11 && g.mode == "cancel") {
        // Both states are read before the resume below, one frame after the pause. The test
        // expects a paused group to answer 1 to both questions.
        g.pausedAt11 = vnl::Call(f, vnl_fn_audio_sync_group_is_paused, g.group).Real();
        g.playingAt11 = vnl::Call(f, vnl_fn_audio_sync_group_is_playing, g.group).Real();
        vnl::Call(f, vnl_fn_audio_resume_sync_group, g.group);
    } else if (g.frame == 10 && g.mode == "all") {
        vnl::Call(f, vnl_fn_audio_pause_all);
        // Read in the same step as the pause, so the new state has to show at once, without
        // waiting for another frame.
        g.groupPausedByAll = vnl::Call(f, vnl_fn_audio_sync_group_is_paused, g.group).Real();
        g.singlePausedByAll = vnl::Call(f, vnl_fn_audio_is_paused, g.single).Real();
    } else if (g.frame == 13 && g.mode == "all") {
        // Resuming in step 13 leaves frames 10 to 12 as the paused stretch that the test expects
        // to be silent.
        vnl::Call(f, vnl_fn_audio_resume_all);
        g.groupPausedAfterAll = vnl::Call(f, vnl_fn_audio_sync_group_is_paused, g.group).Real();
    }
}

}  // namespace sound_sync_group_harness_tests

void vnl_Object_obj_sync_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_sync_Step_0", self, other);
    f.Line(1);
    sound_sync_group_harness_tests::SyncStep(f);
}

VNL_MANIFEST_TABLE(g_syncTable, SYNC_MANIFEST);

namespace sound_sync_group_harness_tests {

namespace {

void DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_syncTable, int32_t(std::size(g_syncTable)));
}

// One second is 48000 samples, or 60 renders of 800. The longest run here is 20 frames, so the
// tone does not end during a test.
std::vector<int16_t> Tone(double sign) {
    std::vector<int16_t> samples(static_cast<size_t>(kRate));
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = ToneAt(int32_t(i), sign);
    return samples;
}

std::vector<uint8_t> Wav(const std::vector<int16_t>& samples) {
    databuild::WavDescription wav;
    wav.sampleRate = kRate;
    wav.channels = 1;
    wav.samples = databuild::PcmBytes(samples);
    return databuild::WriteWav(wav);
}

// A sum of squares, not a mean: it grows with the number of samples, so compare only ranges of
// equal length or use a bound that allows for it.
double Power(const std::vector<float>& samples) {
    double power = 0;
    for (const float s : samples) power += double(s) * s;
    return power;
}

class SyncGroupHarness : public SoundHarnessTest {
protected:
    void SetUp() override {
        SoundHarnessTest::SetUp();
        // The state is global and outlives a test, so it is cleared before Run sets the mode and
        // starts the game.
        g_game = GameState();
        GameFile_SetDescriptorInit(DescriptorInit);
        folder_ = Test_TempPath("sound_sync_game");
        std::filesystem::create_directories(folder_);
        databuild::ObjectDescription object;
        object.name = "obj_sync";
        object.events = {{3, 0, 0}};
        databuild::Description game = OneRoomGame({object});
        // The positions in this vector are the indices SyncStep passes to the audio functions, so
        // the order must follow kTone, kInverse and kStreamed.
        std::vector<databuild::SoundDescription> sounds(3);
        sounds[kTone].name = "snd_tone";
        sounds[kTone].duration = 1.0f;
        sounds[kTone].image = Wav(Tone(1));
        sounds[kInverse].name = "snd_inverse";
        sounds[kInverse].duration = 1.0f;
        sounds[kInverse].image = Wav(Tone(-1));
        // This entry has no image; it names the Ogg file written beside game.win at the end of
        // SetUp.
        sounds[kStreamed].name = "snd_streamed";
        sounds[kStreamed].typeCode = 100;
        sounds[kStreamed].fileName = "tone.ogg";
        sounds[kStreamed].duration = 1.0f;
        game.sounds = sounds;
        game.audioGroups = std::vector<databuild::AudioGroupDescription>(1);
        (*game.audioGroups)[0].name = "audiogroup_default";
        databuild::ApplyManifest(kSyncManifest, std::size(kSyncManifest), &game);
        ASSERT_TRUE(databuild::BuildToFile(game, (folder_ + "/game.win").c_str()));
        std::string error;
        const std::vector<uint8_t> ogg = databuild::EncodeOggVorbis(Tone(1), 1, kRate, 0.6f, &error);
        ASSERT_EQ(error, "");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the runner starts.
        std::ofstream(folder_ + "/tone.ogg", std::ios::binary)
            .write(reinterpret_cast<const char*>(ogg.data()), std::streamsize(ogg.size()));
    }
    void TearDown() override {
        // The base class tears down first, and only then does the folder holding the game data and
        // the streamed file go.
        SoundHarnessTest::TearDown();
        std::filesystem::remove_all(folder_);
    }
    // The mode must be set before the first step, which reads it to choose the tracks, and the
    // render hook goes in before any frame is stepped so that frame 1 is captured. The loop counts
    // the object's own steps, not harness frames.
    void Run(const char* mode, int32_t frames) {
        g_game.mode = mode;
        HarnessOptions options;
        options.gameDataPath = folder_ + "/game.win";
        ASSERT_TRUE(harness_.Start(options)) << SoundHarness_Printed();
        Harness_SetAudioFrameHook(SoundHarness_KeepRender, nullptr);
        while (g_game.frame < frames) harness_.StepFrames(1);
    }

    std::string folder_;
};

// Exact zero is a strict test of alignment: tracks one sample apart would leave a tone of about
// 461 out of 32768 at full gain.
TEST_F(SyncGroupHarness, AToneAndItsInverseCancelFromTheStartAndAfterAPauseAndResume) {
    Run("cancel", 20);
    EXPECT_EQ(g_game.group, 0) << SoundHarness_Printed();
    EXPECT_EQ(g_game.playingAt5, 1);
    EXPECT_GT(g_game.positionAt5, 0.0);
    EXPECT_EQ(g_game.pausedAt11, 1);
    EXPECT_EQ(g_game.playingAt11, 1);
    for (int32_t frame = 1; frame <= 20; ++frame) {
        for (const float s : SoundHarness_Heard(frame, frame)) ASSERT_EQ(s, 0.0f) << "frame " << frame << SoundHarness_Printed();
    }
}

TEST_F(SyncGroupHarness, AStreamedOggTrackAndAPlainWavTrackStartOnTheSameFrame) {
    Run("stream", 12);
    EXPECT_EQ(g_game.playingAt5, 1) << SoundHarness_Printed();
    // The inverse alone would leave all its power; together only the Ogg
    // coding's error is left.
    const std::vector<float> heard = SoundHarness_Heard(1, 12);
    std::vector<float> inverse(heard.size());
    // Only power is compared, so this reference need not line up with the captured sound. At equal
    // gain, a track starting one render late (800 samples, 7 1/3 periods) would leave nearly three
    // times this power, far over the 1% bound.
    for (size_t i = 0; i < inverse.size(); ++i) inverse[i] = float(ToneAt(int32_t(i), -1)) / 32768.0f;
    EXPECT_LT(Power(heard), 1e-2 * Power(inverse)) << SoundHarness_Printed();
}

TEST_F(SyncGroupHarness, PauseAllPausesAPlayingGroupAndResumeAllResumesIt) {
    Run("all", 20);
    EXPECT_EQ(g_game.groupPausedByAll, 1) << SoundHarness_Printed();
    EXPECT_EQ(g_game.singlePausedByAll, 1);
    EXPECT_EQ(g_game.groupPausedAfterAll, 0);
    // While all is paused nothing sounds; before and after, the single tone
    // alone is heard (the group cancels itself).
    for (const float s : SoundHarness_Heard(10, 12)) ASSERT_EQ(s, 0.0f);
    // The ranges skip the first render and the two from the resume on. At full gain the single
    // tone's power over these eight renders would be about 190, so 1.0 tells sound from silence
    // without fixing the mix gain.
    EXPECT_GT(Power(SoundHarness_Heard(2, 9)), 1.0);
    EXPECT_GT(Power(SoundHarness_Heard(15, 20)), 1.0);
    EXPECT_EQ(SoundHarness_Printed().find("Cannot"), std::string::npos) << SoundHarness_Printed();
}

}  // namespace

}  // namespace sound_sync_group_harness_tests
