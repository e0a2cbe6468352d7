// Recording end to end through the harness on the runner's own start-up.
// With the fake capture back end as the only substitute (the audio layer, the
// frame tick and the built-ins real; its capture pass run once a frame), a
// game object written with the authoring layer starts recording, reads the
// converted samples out of the buffers of its Other 73 events and stops.
// With no service faked, SDL's back end with no capture device (as on CI)
// finds no recorder and refuses the first index.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/audio/device/al_capture.h"
#include "runner/data/buffer.h"
#include "runner/vm/authoring.h"
#include "runner/vm/console.h"
#include "tests/support/async_load.h"
#include "tests/support/call_registered.h"
#include "tests/support/fake_capture.h"
#include "tests/sound/sound_harness_support.h"
#include "tests/support/one_room_game.h"
#include "tests/support/raised_message.h"
#include "tools/databuild/databuild.h"
#include "tools/databuild/databuild_manifest.h"

#define CAPTURE_MANIFEST(X)                   \
    X(Event, vnl_Object_obj_recorder_Step_0) \
    X(Event, vnl_Object_obj_recorder_Other_73)

VNL_MANIFEST_DECLARE(CAPTURE_MANIFEST)
VNL_MANIFEST_NAMES(kCaptureManifest, CAPTURE_MANIFEST);

namespace sound_capture_harness_tests {

VNL_FUNC(audio_get_recorder_count);
VNL_FUNC(audio_get_recorder_info);
VNL_FUNC(audio_start_recording);
VNL_FUNC(audio_stop_recording);
VNL_FUNC(ds_map_find_value);
VNL_FUNC(buffer_peek);

constexpr int32_t kU8 = buffer_u8;
constexpr int32_t kStartFrame = 1;
constexpr int32_t kFirstStopFrame = 3;  // with two recorders, the first stops here
constexpr int32_t kStopFrame = 6;
constexpr int32_t kPacketFrames = 480;  // 10 ms at 48,000 Hz

struct InputEvent {
    int32_t frame;
    double buffer, channel, length;
    std::vector<int16_t> samples;
};

struct GameState {
    int32_t frame = 0;
    double count = -1, handle = -1, stopped = -1;
    std::string name;
    std::vector<InputEvent> events;
    int32_t recorders = 0;  // how many recorders the game starts (and stops)
    double second = -1, secondStopped = -1;
};
GameState g_game;

}  // namespace sound_capture_harness_tests

void vnl_Object_obj_recorder_Step_0(CInstance* self, CInstance* other) {
    using namespace sound_capture_harness_tests;
    vnl::Frame f("vnl_Object_obj_recorder_Step_0", self, other);
    ++g_game.frame;
    f.Line(1);
    if (g_game.recorders == 0) return;
    if (g_game.frame == kStartFrame) {
        g_game.count = vnl::Call(f, vnl_fn_audio_get_recorder_count).Real();
        const vnl::Value info = vnl::Call(f, vnl_fn_audio_get_recorder_info, 0);
        g_game.name = vnl::Call(f, vnl_fn_ds_map_find_value, info, "name").Text();
        g_game.handle = vnl::Call(f, vnl_fn_audio_start_recording, 0).Real();
        if (g_game.recorders == 2) g_game.second = vnl::Call(f, vnl_fn_audio_start_recording, 1).Real();
    } else if (g_game.frame == kFirstStopFrame && g_game.recorders == 2) {
        g_game.stopped = vnl::Call(f, vnl_fn_audio_stop_recording, g_game.handle).Real();
    } else if (g_game.frame == kStopFrame) {
        if (g_game.recorders == 2)
            g_game.secondStopped = vnl::Call(f, vnl_fn_audio_stop_recording, g_game.second).Real();
        else
            g_game.stopped = vnl::Call(f, vnl_fn_audio_stop_recording, g_game.handle).Real();
    }
}

void vnl_Object_obj_recorder_Other_73(CInstance* self, CInstance* other) {
    using namespace sound_capture_harness_tests;
    vnl::Frame f("vnl_Object_obj_recorder_Other_73", self, other);
    InputEvent event{g_game.frame, AsyncLoadReal("buffer_id", self), AsyncLoadReal("channel_index", self),
                     AsyncLoadReal("data_len", self), {}};
    // A fast buffer reads bytes only: each sample from its two.
    for (int32_t at = 0; at + 1 < int32_t(event.length); at += 2) {
        const int32_t low = vnl::Call(f, vnl_fn_buffer_peek, event.buffer, at, kU8).Int();
        const int32_t high = vnl::Call(f, vnl_fn_buffer_peek, event.buffer, at + 1, kU8).Int();
        event.samples.push_back(int16_t(uint16_t(low | high << 8)));
    }
    g_game.events.push_back(std::move(event));
}

VNL_MANIFEST_TABLE(g_captureTable, CAPTURE_MANIFEST);

namespace sound_capture_harness_tests {

namespace {

void DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_captureTable, int32_t(std::size(g_captureTable)));
}

// Packet p of the fake microphone: 48,000 Hz stereo float.
std::vector<float> PacketAt(int32_t p) {
    std::vector<float> samples(size_t(kPacketFrames) * 2);
    for (int32_t i = 0; i < kPacketFrames; ++i) {
        const double t = double(p * kPacketFrames + i) / 48000.0;
        samples[size_t(2 * i)] = float(0.6 * std::sin(2.0 * M_PI * 440.0 * t));
        samples[size_t(2 * i + 1)] = float(0.2 * std::cos(2.0 * M_PI * 300.0 * t));
    }
    return samples;
}

// What the ring holds of packet p: every third frame's mean, its last
// sample dropped.
std::vector<int16_t> ConvertedAt(int32_t p) {
    const std::vector<float> samples = PacketAt(p);
    std::vector<int16_t> out;
    for (int32_t frame = 0; frame + 3 < kPacketFrames; frame += 3) {
        out.push_back(int16_t(std::trunc(
            (samples[size_t(2 * frame)] * 32767.0f + samples[size_t(2 * frame + 1)] * 32767.0f) * 0.5f)));
    }
    return out;
}

// After each frame, one packet that every open device hears, and the
// capture pass.
int32_t g_packets = 0;
void CapturePass(void*) {
    if (FakeCapture::Get().OpenStreams() > 0) FakeCapture::Get().QueueFloats(PacketAt(g_packets++), 2);
    ALC_RunCaptureDevices();
}

class CaptureHarness : public SoundHarnessTest {
protected:
    void SetUp() override {
        SoundHarnessTest::SetUp();
        g_game = GameState();
        g_packets = 0;
        GameFile_SetDescriptorInit(DescriptorInit);
    }
    void TearDown() override {
        SoundHarnessTest::TearDown();
        FakeCapture::Get().Uninstall();
        zqalcSetCaptureThreaded(true);
    }
    bool Start() {
        databuild::ObjectDescription object;
        object.name = "obj_recorder";
        object.events = {{3, 0, 0}, {7, 73, 1}};
        databuild::Description game = OneRoomGame({object});
        databuild::ApplyManifest(kCaptureManifest, std::size(kCaptureManifest), &game);
        HarnessOptions options;
        options.gameData = databuild::Build(game);
        return harness_.Start(options);
    }
};

TEST_F(CaptureHarness, RecordingBringsTheConvertedSamplesInOther73EventsUntilItStops) {
    FakeCapture::Get().Install();
    FakeCapture::Get().format = {48000, 2, 32};
    zqalcSetCaptureThreaded(false);
    g_game.recorders = 1;
    ASSERT_TRUE(Start()) << SoundHarness_Printed();
    Harness_SetAudioFrameHook(CapturePass, nullptr);
    while (g_game.frame < kStopFrame + 4) harness_.StepFrames(1);

    EXPECT_EQ(g_game.count, 1);
    EXPECT_EQ(g_game.name, "Fake Microphone");
    EXPECT_EQ(g_game.handle, 0) << SoundHarness_Printed();
    EXPECT_EQ(g_game.stopped, 0);
    EXPECT_EQ(FakeCapture::Get().OpenStreams(), 0) << "stopping closed the device";

    // One event a frame from the frame after the start, the last one in the
    // stop's own frame (its tick ran before the step that stopped).
    ASSERT_EQ(g_game.events.size(), size_t(kStopFrame - kStartFrame)) << SoundHarness_Printed();
    for (size_t e = 0; e < g_game.events.size(); ++e) {
        SCOPED_TRACE(e);
        const InputEvent& event = g_game.events[e];
        EXPECT_EQ(event.frame, kStartFrame + 1 + int32_t(e));
        EXPECT_EQ(event.channel, 0);
        const std::vector<int16_t> expected = ConvertedAt(int32_t(e));
        EXPECT_EQ(event.length, double(expected.size() * 2));
        EXPECT_EQ(event.samples, expected);
        EXPECT_GE(event.buffer, 0);
    }
}

// Handles need not run from 0: once the first of two recorders stops, the
// second one's data still comes every frame.
TEST_F(CaptureHarness, TheSecondRecorderKeepsItsEventsOnceTheFirstStops) {
    FakeCapture::Get().Install();
    FakeCapture::Get().devices = {"Fake Microphone", "Line In"};
    FakeCapture::Get().format = {48000, 2, 32};
    zqalcSetCaptureThreaded(false);
    g_game.recorders = 2;
    ASSERT_TRUE(Start()) << SoundHarness_Printed();
    Harness_SetAudioFrameHook(CapturePass, nullptr);
    while (g_game.frame < kStopFrame + 4) harness_.StepFrames(1);

    EXPECT_EQ(g_game.count, 2);
    EXPECT_EQ(g_game.handle, 0);
    EXPECT_EQ(g_game.second, 1);
    EXPECT_EQ(g_game.stopped, 0);
    EXPECT_EQ(g_game.secondStopped, 0);
    std::vector<std::pair<int32_t, double>> seen;
    for (const InputEvent& event : g_game.events) {
        seen.emplace_back(event.frame, event.channel);
        EXPECT_EQ(event.length, double(ConvertedAt(0).size() * 2));
    }
    const std::vector<std::pair<int32_t, double>> expected = {{2, 0}, {2, 1}, {3, 0}, {3, 1}, {4, 1}, {5, 1}, {6, 1}};
    EXPECT_EQ(seen, expected) << SoundHarness_Printed();
}

TEST_F(CaptureHarness, WithoutACaptureDeviceThereIsNoRecorderAndIndexZeroIsRefused) {
    ASSERT_TRUE(Start()) << SoundHarness_Printed();
    harness_.StepFrames(1);
    RValue count = CallRegisteredTaking("audio_get_recorder_count", {});
    ASSERT_EQ(RValue_Kind(&count), uint32_t(VALUE_INT32));
    if (count.v32 != 0) GTEST_SKIP() << "this machine has a recording device";
    std::vector<RValue> args(1);
    RValue_InitReal(&args[0], 0);
    EXPECT_EQ(RaisedMessage([&] {
                  RValue result = CallRegistered("audio_start_recording", args);
                  RValue_Free(&result);
              }),
              "Index does not map to an existing audio input device\n");
}

}  // namespace

}  // namespace sound_capture_harness_tests
