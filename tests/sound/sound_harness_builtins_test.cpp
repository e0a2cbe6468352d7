// End to end through the harness with the runner's own start-up and no
// service faked: a game object written with the authoring layer plays a
// 440 Hz tone with the sound built-ins and pauses, resumes, fades, pitches,
// seeks and stops it frame by frame. The test device's mix, captured after
// every frame, shows each change in its frame's render; the track position
// and audio_is_playing read back in the game follow, and the end events
// arrive.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/audio/device/al_context.h"
#include "runner/audio/device/al_output.h"
#include "runner/vm/authoring.h"
#include "runner/vm/console.h"
#include "tests/support/async_load.h"
#include "tests/support/one_room_game.h"
#include "tools/databuild/databuild.h"
#include "tools/databuild/databuild_manifest.h"

#define PLAYER_MANIFEST(X)                   \
    X(Event, vnl_Object_obj_player_Step_0)   \
    X(Event, vnl_Object_obj_player_Other_80)

VNL_MANIFEST_DECLARE(PLAYER_MANIFEST)
VNL_MANIFEST_NAMES(kPlayerManifest, PLAYER_MANIFEST);

VNL_FUNC(audio_play_sound);
VNL_FUNC(audio_pause_sound);
VNL_FUNC(audio_resume_sound);
VNL_FUNC(audio_sound_gain);
VNL_FUNC(audio_sound_pitch);
VNL_FUNC(audio_sound_set_track_position);
VNL_FUNC(audio_sound_get_track_position);
VNL_FUNC(audio_stop_sound);
VNL_FUNC(audio_is_playing);
VNL_FUNC(audio_is_paused);
VNL_FUNC(audio_exists);
VNL_FUNC(audio_sound_length);

namespace {

constexpr int32_t kTone = 0;  // two seconds of 440 Hz

// The game's frames, counted by its step event from 1.
constexpr int32_t kPlay = 1;
constexpr int32_t kPause = 10;
constexpr int32_t kResume = 16;
constexpr int32_t kFadeOut = 22;  // to 0 over 100 ms, six frames
constexpr int32_t kFadeBack = 32;  // to 1 at once
constexpr int32_t kPitchUp = 36;
constexpr int32_t kPitchBack = 42;
constexpr int32_t kSeek = 46;  // to 1.9 s: a tenth of a second is left
constexpr int32_t kSecond = 70;  // a second instance, stopped three frames later
constexpr int32_t kStop = 73;

// What the game saw in each frame, index 0 for frame 1.
struct FrameSeen {
    double position = -1;
    double playing = -1;
    double paused = -1;
};

struct Ended {
    int32_t frame;
    double sound, asset, wasStopped;
};

int32_t g_frame = 0;
double g_first = -1, g_second = -1, g_length = 0, g_exists = -1;
std::vector<FrameSeen> g_seenFrames;
std::vector<Ended> g_ended;
// Channel 0 of each frame's render, index 0 for frame 1.
std::vector<std::vector<float>> g_renders;

}  // namespace

// The step event of obj_player.
void vnl_Object_obj_player_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_player_Step_0", self, other);
    ++g_frame;
    f.Line(1);
    switch (g_frame) {
        case kPlay:
            g_first = vnl::Call(f, vnl_fn_audio_play_sound, kTone, 10, false).Real();
            g_length = vnl::Call(f, vnl_fn_audio_sound_length, kTone).Real();
            g_exists = vnl::Call(f, vnl_fn_audio_exists, kTone).Real();
            break;
        case kPause:
            vnl::Call(f, vnl_fn_audio_pause_sound, g_first);
            break;
        case kResume:
            vnl::Call(f, vnl_fn_audio_resume_sound, g_first);
            break;
        case kFadeOut:
            vnl::Call(f, vnl_fn_audio_sound_gain, g_first, 0, 100);
            break;
        case kFadeBack:
            vnl::Call(f, vnl_fn_audio_sound_gain, g_first, 1, 0);
            break;
        case kPitchUp:
            vnl::Call(f, vnl_fn_audio_sound_pitch, g_first, 2);
            break;
        case kPitchBack:
            vnl::Call(f, vnl_fn_audio_sound_pitch, g_first, 1);
            break;
        case kSeek:
            vnl::Call(f, vnl_fn_audio_sound_set_track_position, g_first, 1.9);
            break;
        case kSecond:
            g_second = vnl::Call(f, vnl_fn_audio_play_sound, kTone, 10, false).Real();
            break;
        case kStop:
            vnl::Call(f, vnl_fn_audio_stop_sound, g_second);
            break;
        default:
            break;
    }
    f.Line(2);
    FrameSeen seen;
    seen.position = vnl::Call(f, vnl_fn_audio_sound_get_track_position, g_first).Real();
    seen.playing = vnl::Call(f, vnl_fn_audio_is_playing, g_first).Real();
    seen.paused = vnl::Call(f, vnl_fn_audio_is_paused, g_first).Real();
    g_seenFrames.push_back(seen);
}

// The sound-ended event of obj_player.
void vnl_Object_obj_player_Other_80(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_player_Other_80", self, other);
    g_ended.push_back({g_frame, AsyncLoadReal("sound_id", self), AsyncLoadReal("asset_id", self),
                       AsyncLoadReal("was_stopped", self)});
}

VNL_MANIFEST_TABLE(g_playerTable, PLAYER_MANIFEST);

namespace sound_harness_builtins_tests {

namespace {

void DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_playerTable, int32_t(std::size(g_playerTable)));
}

std::string g_printed;
void Capture(const char* text) { g_printed += text; }

void CaptureRender(void*) {
    auto* device = dynamic_cast<ALCdevice_test*>(zqalcGetCurrentContext()->device);
    std::vector<float> samples(800);
    for (int32_t i = 0; i < 800; ++i) samples[size_t(i)] = device->Sample(i, 0);
    g_renders.push_back(samples);
}

// Largest magnitude in a frame's render.
float Peak(int32_t frame) {
    float peak = 0;
    for (float s : g_renders[size_t(frame - 1)]) peak = std::max(peak, std::fabs(s));
    return peak;
}

// Sign changes from negative to non-negative in a frame's render: the number
// of whole periods it holds, near enough.
int32_t Rises(int32_t frame) {
    const std::vector<float>& r = g_renders[size_t(frame - 1)];
    int32_t rises = 0;
    for (size_t i = 1; i < r.size(); ++i) rises += r[i - 1] < 0 && r[i] >= 0;
    return rises;
}

const FrameSeen& Seen(int32_t frame) { return g_seenFrames[size_t(frame - 1)]; }

TEST(SoundBuiltinsHarness, AGameObjectPlaysPausesFadesPitchesSeeksAndStopsATone) {
    const ConsoleTextHook previous = Console_SetStdoutSink(Capture);
    g_printed.clear();
    g_frame = 0;
    g_seenFrames.clear();
    g_ended.clear();
    g_renders.clear();
    Run_ResetServices();
    GameFile_SetDescriptorInit(DescriptorInit);
    databuild::ObjectDescription player;
    player.name = "obj_player";
    player.events = {{3, 0, 0}, {7, 80, 1}};
    databuild::Description game = OneRoomGame({player});
    game.sounds = std::vector<databuild::SoundDescription>{databuild::ToneSound("snd_tone", 2.0f, 48000, false)};
    game.audioGroups = std::vector<databuild::AudioGroupDescription>(1);
    (*game.audioGroups)[0].name = "audiogroup_default";
    databuild::ApplyManifest(kPlayerManifest, std::size(kPlayerManifest), &game);

    RunnerHarness harness;
    HarnessOptions options;
    options.gameData = databuild::Build(game);
    ASSERT_TRUE(harness.Start(options)) << g_printed;
    Harness_SetAudioFrameHook(CaptureRender, nullptr);
    EXPECT_EQ(harness.StepFrames(80), 80);
    Harness_SetAudioFrameHook(nullptr, nullptr);
    EXPECT_EQ(harness.Stop(), 0);
    GameFile_SetDescriptorInit(nullptr);
    Run_ResetServices();
    Console_SetStdoutSink(previous);

    ASSERT_EQ(g_renders.size(), 80u);
    ASSERT_EQ(g_seenFrames.size(), 80u);
    EXPECT_GE(g_first, 400001) << g_printed;
    EXPECT_NEAR(g_length, 2.0, 1e-6);
    EXPECT_EQ(g_exists, 1);
    const float loud = Peak(kPlay);
    EXPECT_GT(loud, 0.1f) << "the tone sounds from the frame it was played in";
    // One frame is 800 samples at 48,000 Hz: a 440 Hz tone rises 7 times in
    // it, twice as often at pitch 2.
    EXPECT_EQ(Rises(kPlay + 1), 7);

    for (int32_t frame = kPause; frame < kResume; ++frame) {
        EXPECT_EQ(Peak(frame), 0) << "paused in frame " << frame;
        EXPECT_EQ(Seen(frame).paused, 1) << frame;
        EXPECT_NEAR(Seen(frame).position, Seen(kPause).position, 1e-6) << "the position holds " << frame;
    }
    EXPECT_GT(Peak(kPause - 1), 0.1f);
    EXPECT_FLOAT_EQ(Peak(kResume), loud) << "resumed";
    EXPECT_EQ(Seen(kResume).paused, 0);

    // A 100 ms fade: six renders, each quieter than the one before, then silence.
    for (int32_t frame = kFadeOut + 1; frame <= kFadeOut + 6; ++frame) {
        EXPECT_LT(Peak(frame), Peak(frame - 1)) << "fading in frame " << frame;
        EXPECT_GT(Peak(frame), 0) << frame;
    }
    EXPECT_LT(Peak(kFadeOut + 6), loud / 4);
    for (int32_t frame = kFadeOut + 7; frame < kFadeBack; ++frame) EXPECT_EQ(Peak(frame), 0) << frame;
    EXPECT_GT(Peak(kFadeBack), 0.1f) << "back at once";
    EXPECT_FLOAT_EQ(Peak(kFadeBack + 1), loud);

    for (int32_t frame = kPitchUp; frame < kPitchBack; ++frame) {
        EXPECT_GE(Rises(frame), 14) << "period halved in frame " << frame;
        EXPECT_LE(Rises(frame), 15) << frame;
    }
    EXPECT_EQ(Rises(kPitchBack), 7);
    EXPECT_EQ(Rises(kPitchUp - 1), 7);

    // The track position moves on by the frames played: a frame's worth at
    // pitch 1, two at pitch 2, none while paused; the seek moves it.
    const double frameSeconds = 800.0 / 48000.0;
    for (int32_t frame = kPlay + 1; frame < kSeek; ++frame) {
        double step = frameSeconds;
        if (frame > kPause && frame <= kResume) step = 0;
        if (frame > kPitchUp && frame <= kPitchBack) step = 2 * frameSeconds;
        EXPECT_NEAR(Seen(frame).position - Seen(frame - 1).position, step, 1e-4) << "frame " << frame;
    }
    EXPECT_NEAR(Seen(kSeek).position, 1.9, 1e-4);

    // A tenth of a second after the seek the tone has ended: silent, no
    // longer playing, and its end event arrives in the frame that first
    // sees it ended.
    const int32_t endFrame = kSeek + 7;
    EXPECT_GT(Peak(endFrame - 2), 0.1f);
    // 1.9 s reaches the source in single precision (91199.9988 frames): the
    // seek lands on frame 91199, so 4801 frames are left and the tone's last
    // sample (-461 of 8000) is the only sound of the next render.
    const std::vector<float>& last = g_renders[size_t(endFrame - 2)];
    EXPECT_NEAR(last[0], loud * -461.0f / 8000.0f, 2e-4f);
    for (size_t i = 1; i < last.size(); ++i) ASSERT_EQ(last[i], 0.0f) << i;
    EXPECT_EQ(Seen(endFrame - 1).playing, 1);
    EXPECT_EQ(Seen(endFrame).playing, 0);
    ASSERT_EQ(g_ended.size(), 2u);
    EXPECT_EQ(g_ended[0].frame, endFrame);
    EXPECT_EQ(g_ended[0].sound, g_first);
    EXPECT_EQ(g_ended[0].asset, kTone);
    EXPECT_EQ(g_ended[0].wasStopped, 0);

    // The second instance sounds until it is stopped; its event says so.
    EXPECT_FLOAT_EQ(Peak(kSecond + 1), loud);
    EXPECT_GT(Peak(kStop), 0);
    EXPECT_EQ(Peak(kStop + 1), 0);
    EXPECT_EQ(g_ended[1].frame, kStop + 1);
    EXPECT_EQ(g_ended[1].sound, g_second);
    EXPECT_EQ(g_ended[1].wasStopped, 1);
}

}  // namespace

}  // namespace sound_harness_builtins_tests

#undef PLAYER_MANIFEST
