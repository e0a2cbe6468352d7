// Play queues and streams end to end through the harness, on the runner's
// own start-up with no service faked (test audio device, fake clock): a game
// object written with the authoring layer splits a tone into three buffers,
// queues and plays them and hears each back in its Other 74 event; a queue
// that gets no voice refuses its buffer; streams of a WAV and an Ogg file
// beside the game play the files and stop at once when destroyed. The test
// device's render is captured after every frame.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "runner/data/buffer.h"
#include "runner/vm/authoring.h"
#include "runner/vm/console.h"
#include "tests/support/async_load.h"
#include "tests/support/call_registered.h"
#include "tests/sound/sound_harness_support.h"
#include "tests/support/one_room_game.h"
#include "tests/support/raised_message.h"
#include "tests/support/temp_path.h"
#include "tools/databuild/databuild.h"
#include "tools/databuild/databuild_audio.h"
#include "tools/databuild/databuild_manifest.h"

#define QUEUE_MANIFEST(X)                  \
    X(Event, vnl_Object_obj_queue_Step_0)  \
    X(Event, vnl_Object_obj_queue_Other_74)

VNL_MANIFEST_DECLARE(QUEUE_MANIFEST)
VNL_MANIFEST_NAMES(kQueueManifest, QUEUE_MANIFEST);

namespace sound_queue_harness_tests {

VNL_FUNC(buffer_create);
VNL_FUNC(buffer_write);
VNL_FUNC(buffer_delete);
VNL_FUNC(buffer_exists);
VNL_FUNC(audio_create_play_queue);
VNL_FUNC(audio_queue_sound);
VNL_FUNC(audio_play_sound);
VNL_FUNC(audio_channel_num);
VNL_FUNC(audio_create_stream);
VNL_FUNC(audio_destroy_stream);
VNL_FUNC(audio_is_playing);

constexpr int32_t kS16 = buffer_s16;
constexpr int32_t kFixed = buffer_fixed;

constexpr int32_t kBlockFrames = 1600;
constexpr int32_t kRate = 48000;
constexpr int32_t kFrameSamples = 800;  // one frame's render at 60 frames a second

// Sample i of the 440 Hz tone the game queues.
int16_t ToneAt(int32_t i) { return int16_t(std::lround(12000.0 * std::sin(2.0 * M_PI * 440.0 * i / kRate))); }

struct QueueEvent {
    int32_t frame;
    double queue, buffer, shutdown;
};

// What the game did and saw; which frames do what.
struct GameState {
    int32_t frame = 0;
    double queue = -1, played = -1;
    double buffers[3] = {-1, -1, -1};
    double queued[3] = {-1, -1, -1};
    std::vector<QueueEvent> events;
    // The no-voice case.
    double spare = -1, spareQueue = -1, refused = 0, spareExists = -1;
    // Streams.
    double wav = -1, ogg = -1, broken = -1, wavPlay = -1, oggPlay = -1, wavPlayingAfterDestroy = -1;
    std::string mode;  // "queue" or "stream"
};
GameState g;

constexpr int32_t kQueueFrame = 1;
constexpr int32_t kNoVoiceFrame = 20;
constexpr int32_t kWavFrame = 1;
constexpr int32_t kOggFrame = 20;
constexpr int32_t kBrokenFrame = 40;
constexpr int32_t kReplayFrame = 41;
constexpr int32_t kDestroyFrame = 45;

void QueueGame(vnl::Frame& f) {
    if (g.frame == kQueueFrame) {
        g.queue = vnl::Call(f, vnl_fn_audio_create_play_queue, kS16, kRate, 0).Real();
        for (int32_t b = 0; b < 3; ++b) {
            const vnl::Value buffer = vnl::Call(f, vnl_fn_buffer_create, kBlockFrames * 2, kFixed, 1);
            g.buffers[b] = buffer.Real();
            for (int32_t i = 0; i < kBlockFrames; ++i)
                vnl::Call(f, vnl_fn_buffer_write, buffer, kS16, double(ToneAt(b * kBlockFrames + i)));
            g.queued[b] = vnl::Call(f, vnl_fn_audio_queue_sound, g.queue, buffer, 0, kBlockFrames * 2).Real();
        }
        g.played = vnl::Call(f, vnl_fn_audio_play_sound, g.queue, 10, false).Real();
    } else if (g.frame == kNoVoiceFrame) {
        // One voice, held by a sound of higher priority than a queue's.
        vnl::Call(f, vnl_fn_audio_channel_num, 1);
        vnl::Call(f, vnl_fn_audio_play_sound, 0, 100, true);
        g.spareQueue = vnl::Call(f, vnl_fn_audio_create_play_queue, kS16, kRate, 0).Real();
        const vnl::Value buffer = vnl::Call(f, vnl_fn_buffer_create, 64, kFixed, 1);
        g.spare = buffer.Real();
        for (int32_t i = 0; i < 32; ++i) vnl::Call(f, vnl_fn_buffer_write, buffer, kS16, double(ToneAt(i)));
        g.refused = vnl::Call(f, vnl_fn_audio_queue_sound, g.spareQueue, buffer, 0, 64).Real();
        vnl::Call(f, vnl_fn_buffer_delete, buffer);
        g.spareExists = vnl::Call(f, vnl_fn_buffer_exists, g.spare).Real();
    }
}

void StreamGame(vnl::Frame& f) {
    switch (g.frame) {
        case kWavFrame:
            g.wav = vnl::Call(f, vnl_fn_audio_create_stream, "tone.wav").Real();
            g.wavPlay = vnl::Call(f, vnl_fn_audio_play_sound, g.wav, 10, false).Real();
            break;
        case kOggFrame:
            g.ogg = vnl::Call(f, vnl_fn_audio_create_stream, "tone.ogg").Real();
            g.oggPlay = vnl::Call(f, vnl_fn_audio_play_sound, g.ogg, 10, false).Real();
            break;
        case kBrokenFrame:
            g.broken = vnl::Call(f, vnl_fn_audio_create_stream, "broken.ogg").Real();
            break;
        case kReplayFrame:
            g.wavPlay = vnl::Call(f, vnl_fn_audio_play_sound, g.wav, 10, false).Real();
            break;
        case kDestroyFrame:
            vnl::Call(f, vnl_fn_audio_destroy_stream, g.wav);
            g.wavPlayingAfterDestroy = vnl::Call(f, vnl_fn_audio_is_playing, g.wavPlay).Real();
            break;
        default:
            break;
    }
}

}  // namespace sound_queue_harness_tests

using namespace sound_queue_harness_tests;

void vnl_Object_obj_queue_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_queue_Step_0", self, other);
    ++g.frame;
    f.Line(1);
    if (g.mode == "queue")
        QueueGame(f);
    else
        StreamGame(f);
}

void vnl_Object_obj_queue_Other_74(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_queue_Other_74", self, other);
    g.events.push_back({g.frame, AsyncLoadReal("queue_id", self), AsyncLoadReal("buffer_id", self),
                        AsyncLoadReal("queue_shutdown", self)});
}

VNL_MANIFEST_TABLE(g_queueTable, QUEUE_MANIFEST);

namespace sound_queue_harness_tests {

namespace {

void DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_queueTable, int32_t(std::size(g_queueTable)));
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

RValue Real(double value) {
    RValue v{};
    RValue_InitReal(&v, value);
    return v;
}

// The message buffer_delete raises for the buffer, "" when it deletes it.
std::string DeleteRaises(double buffer) {
    return RaisedMessage([&] {
        std::vector<RValue> args{Real(buffer)};
        RValue result = CallRegistered("buffer_delete", args);
        RValue_Free(&result);
    });
}

size_t FirstSound(const std::vector<float>& samples) {
    size_t at = 0;
    while (at < samples.size() && samples[at] == 0.0f) ++at;
    return at;
}

// The tone's best fit in the samples: lined up at the first sound (or a
// sample either side of it, as a lossy file may begin just off zero) and
// scaled by the least-squares gain; the residual's power over the fit's.
double ResidualOfTone(const std::vector<float>& heard, const std::vector<int16_t>& tone) {
    const size_t first = FirstSound(heard);
    double best = 1e9;
    for (size_t base = first > 0 ? first - 1 : 0; base <= first + 1; ++base) {
        if (base + tone.size() > heard.size()) break;
        double cross = 0, power = 0;
        for (size_t i = 0; i < tone.size(); ++i) {
            cross += double(heard[base + i]) * tone[i];
            power += double(tone[i]) * tone[i];
        }
        const double gain = cross / power;
        double residual = 0;
        for (size_t i = 0; i < tone.size(); ++i) {
            const double e = heard[base + i] - gain * tone[i];
            residual += e * e;
        }
        if (gain > 0) best = std::min(best, residual / (gain * gain * power));
    }
    return best;
}

class QueueHarness : public SoundHarnessTest {
protected:
    void SetUp() override {
        SoundHarnessTest::SetUp();
        g = GameState();
        GameFile_SetDescriptorInit(DescriptorInit);
        folder_ = Test_TempPath("sound_queue_game");
        std::filesystem::create_directories(folder_);
        databuild::ObjectDescription object;
        object.name = "obj_queue";
        object.events = {{3, 0, 0}, {7, 74, 1}};
        databuild::Description game = OneRoomGame({object});
        game.sounds = std::vector<databuild::SoundDescription>{databuild::ToneSound("snd_tone", 2.0f, kRate, false)};
        game.audioGroups = std::vector<databuild::AudioGroupDescription>(1);
        (*game.audioGroups)[0].name = "audiogroup_default";
        databuild::ApplyManifest(kQueueManifest, std::size(kQueueManifest), &game);
        ASSERT_TRUE(databuild::BuildToFile(game, (folder_ + "/game.win").c_str()));
    }
    void TearDown() override {
        SoundHarnessTest::TearDown();
        std::filesystem::remove_all(folder_);
    }
    bool Start(const char* mode) {
        g.mode = mode;
        HarnessOptions options;
        options.gameDataPath = folder_ + "/game.win";
        if (!harness_.Start(options)) return false;
        Harness_SetAudioFrameHook(SoundHarness_KeepRender, nullptr);
        return true;
    }
    // Steps one frame and answers the new frame's number.
    int32_t Step() {
        harness_.StepFrames(1);
        return g.frame;
    }

    std::string folder_;
};

TEST_F(QueueHarness, AToneInThreeQueuedBuffersPlaysWithoutGapsAndEachBufferComesBackInOrder) {
    ASSERT_TRUE(Start("queue")) << SoundHarness_Printed();
    Step();
    EXPECT_EQ(g.queue, 200000) << SoundHarness_Printed();
    EXPECT_GE(g.queued[0], 0);
    EXPECT_GT(g.played, 400000);
    for (int32_t b = 0; b < 3; ++b)
        EXPECT_EQ(DeleteRaises(g.buffers[b]), "Cannot delete buffer, it's in use by 1 others") << b;

    // Each buffer is deletable from its event on, and not before.
    size_t reported = 0;
    while (g.frame < 12) {
        Step();
        for (; reported < g.events.size(); ++reported) {
            EXPECT_EQ(DeleteRaises(g.buffers[reported]), "") << reported;
            for (size_t later = reported + 1; later < 3; ++later)
                EXPECT_NE(DeleteRaises(g.buffers[later]), "") << later;
        }
    }
    ASSERT_EQ(g.events.size(), 3u) << SoundHarness_Printed();
    for (int32_t b = 0; b < 3; ++b) {
        EXPECT_EQ(g.events[size_t(b)].queue, g.queue);
        EXPECT_EQ(g.events[size_t(b)].buffer, g.buffers[b]);
        EXPECT_EQ(g.events[size_t(b)].shutdown, 0);
        if (b > 0) {
            EXPECT_GT(g.events[size_t(b)].frame, g.events[size_t(b - 1)].frame);
        }
    }

    // The captured output is the tone, every sample, then silence.
    const std::vector<float> heard = SoundHarness_Heard(1, 12);
    const size_t start = FirstSound(heard);
    ASSERT_LT(start + 3 * kBlockFrames + kFrameSamples, heard.size());
    const float gain = heard[start + 26] / (ToneAt(27) / 32768.0f);
    EXPECT_GT(gain, 0.5f);
    // The tone's sample 0 is silent: the first sound is its sample 1, and
    // its last sample, 3 * kBlockFrames - 1, is heard before the silence.
    for (int32_t i = 0; i < 3 * kBlockFrames - 1; ++i)
        ASSERT_NEAR(heard[start + size_t(i)], gain * ToneAt(i + 1) / 32768.0f, 2e-3f) << "frame " << i;
    ASSERT_NE(heard[start + 3 * kBlockFrames - 2], 0.0f) << "the last sample";
    for (size_t i = start + 3 * kBlockFrames - 1; i < heard.size(); ++i) ASSERT_EQ(heard[i], 0.0f) << i;
}

TEST_F(QueueHarness, WithNoVoiceFreeAQueuedBufferIsRefusedAndCanBeDeletedAtOnce) {
    ASSERT_TRUE(Start("queue")) << SoundHarness_Printed();
    while (g.frame < kNoVoiceFrame) Step();
    EXPECT_EQ(g.refused, -1);
    EXPECT_EQ(g.spareQueue, 200001);
    EXPECT_EQ(g.spareExists, 0) << "buffer_delete took it in the same step";
    EXPECT_NE(SoundHarness_Printed().find("Failed to reserve a voice for an audio queue\n"), std::string::npos) << SoundHarness_Printed();
    Step();
    for (const QueueEvent& e : g.events) EXPECT_NE(e.queue, g.spareQueue);
}

TEST_F(QueueHarness, StreamsOfAWavAndAnOggFileBesideTheGamePlayTheFiles) {
    std::vector<int16_t> tone(size_t(kRate / 4));
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = ToneAt(int32_t(i));
    databuild::WavDescription wav;
    wav.sampleRate = kRate;
    wav.channels = 1;
    wav.samples = databuild::PcmBytes(tone);
    WriteFile(folder_ + "/tone.wav", databuild::WriteWav(wav));
    std::string error;
    WriteFile(folder_ + "/tone.ogg", databuild::EncodeOggVorbis(tone, 1, kRate, 0.6f, &error));
    ASSERT_EQ(error, "");
    WriteFile(folder_ + "/broken.ogg", {'n', 'o', 't', ' ', 'o', 'g', 'g'});
    ASSERT_TRUE(Start("stream")) << SoundHarness_Printed();
    while (g.frame < kDestroyFrame + 2) Step();

    EXPECT_EQ(g.wav, 300000) << SoundHarness_Printed();
    EXPECT_EQ(g.ogg, 300001);
    EXPECT_GT(g.wavPlay, 400000);
    EXPECT_GT(g.oggPlay, 400000);
    // A file that does not open still makes a stream; the log says why.
    EXPECT_EQ(g.broken, 300002);
    EXPECT_NE(SoundHarness_Printed().find("Failed to open file stream: Bitstream/page/packet is not Vorbis data."),
              std::string::npos)
        << SoundHarness_Printed();

    // The renders hold the file's samples at one gain: exactly for the WAV,
    // within a percent of the signal's power for the lossy Ogg.
    for (const auto& [first, bound] : {std::pair{kWavFrame, 1e-5}, std::pair{kOggFrame, 1e-2}}) {
        SCOPED_TRACE(first);
        const std::vector<float> heard = SoundHarness_Heard(first, first + 16);
        EXPECT_LT(ResidualOfTone(heard, tone), bound);
    }
    // Destroyed, the replayed WAV stream is silent in the same frame's render.
    EXPECT_GT(std::fabs(SoundHarness_Heard(kDestroyFrame - 1, kDestroyFrame - 1)[400]), 0.0f);
    for (const float s : SoundHarness_Heard(kDestroyFrame, kDestroyFrame + 1)) ASSERT_EQ(s, 0.0f);
    EXPECT_EQ(g.wavPlayingAfterDestroy, 0);
}

}  // namespace

}  // namespace sound_queue_harness_tests
