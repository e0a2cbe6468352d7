// The mixer on the test device: start offsets inside a period, listener
// masks, the bus stage, the output conversion, the mixing-function choice,
// and the advance after each period (ends, loops, fades, streams, high
// pitch); the clock catch-up of a device opened after a default-device
// change.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "runner/audio/audio_engine.h"
#include "runner/audio/audio_mixer.h"
#include "runner/audio/buffer_queue.h"
#include "runner/audio/device/al_buffer.h"
#include "runner/audio/device/al_output.h"
#include "runner/audio/device/al_source.h"
#include "tests/audio/audio_test_support.h"

namespace {

constexpr int64_t kSecond = 1000000000;

// A GainEffect with a fixed gain, for watching whether a bus ran its effects.
std::shared_ptr<AudioEffect> Halving() {
    const double values[2] = {0.0, 0.5};
    return std::make_shared<GainEffect>(values);
}

class Mixer : public AudioLayerTest {
protected:
    void SetUp() override {
        AudioLayerTest::SetUp();
        InstallLogCapture();
        MixClock_Reset();
        ALC_ResetChangeSignal();
        mixer = AudioMixer_Create();
        AudioMixer_SetCurrent(mixer);
        UseDevice(AL_FORMAT_STEREO_FLOAT32);
    }
    void TearDown() override {
        AudioMixer_Destroy(mixer);
        AudioEngine_Destroy();
        MixClock_Reset();
        ALC_ResetChangeSignal();
        AudioLayerTest::TearDown();
    }
    void UseDevice(ALenum format) {
        device = std::make_unique<ALCdevice_test>(format, 48000);
        context->device = device.get();
    }
    // A static, direct (unpanned) source over a copy of the bytes.
    int32_t StaticSource(const void* bytes, size_t size, ALenum format, int32_t hz = 48000) {
        auto& copy = storage.emplace_back(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
        int32_t buffer = 0;
        zqalGenBuffers(1, &buffer);
        zqalBufferData(buffer, format, copy.data(), int32_t(size), hz);
        int32_t id = 0;
        zqalGenSources(1, &id);
        zqalSourcei(id, AL_BUFFER, buffer);
        zqalSourcei(id, AL_SOURCE_TYPE, AL_STATIC);
        Record(id)->direct = 1;
        EXPECT_EQ(zqalGetError(), AL_NO_ERROR);
        return id;
    }
    // frames mono float frames of one value.
    int32_t ConstantSource(float value, int32_t frames) {
        const std::vector<float> samples(size_t(frames), value);
        return StaticSource(samples.data(), samples.size() * sizeof(float), AL_FORMAT_MONO_FLOAT32);
    }
    ALsource* Record(int32_t id) { return ALsource_Find(context, id); }
    int32_t State(int32_t id) { return Record(id)->state; }

    AudioMixer* mixer = nullptr;
    std::unique_ptr<ALCdevice_test> device;
    std::deque<std::vector<uint8_t>> storage;
};

TEST_F(Mixer, ASourceStartsOnTheFrameOfItsStartTime) {
    const struct {
        int64_t startFrames;  // start time after the last mix, in frames at 48,000 Hz
        int32_t firstFrame, rendered;
        uint32_t position;
    } cases[] = {
        {480, 480, 544, 544},   // part-way: silent before, counted from there
        {0, 0, 0, 1024},        {1100, 0, 0, 1024},     // a whole period ahead starts at once
        {5000, 0, 0, 1024},     {-2000, 0, 0, 1024},    // behind
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.startFrames);
        const int64_t lastMix = 10 * kSecond;
        MixClock_Get().lastMixTime.store(lastMix);
        context->lastTickTime = lastMix + test.startFrames * kSecond / 48000;
        const int32_t id = ConstantSource(0.25f, 4000);
        zqalSourcePlay(id);
        device->Render(1024);
        for (int32_t frame : {0, test.firstFrame - 1, test.firstFrame, 1023}) {
            if (frame < 0) continue;
            const float expected = frame < test.firstFrame ? 0.0f : 0.25f;
            EXPECT_EQ(device->Sample(frame, 0), expected) << frame;
            EXPECT_EQ(device->Sample(frame, 1), expected) << frame;
        }
        EXPECT_EQ(Record(id)->framesRendered, test.rendered);
        EXPECT_EQ(Record(id)->offset, test.position);
        zqalSourceStop(id);
    }
}

TEST_F(Mixer, ASourceOutsideTheListenerMaskIsSilentButMovesOn) {
    const int32_t id = ConstantSource(0.5f, 4000);
    zqalSourcePlay(id);
    device->Render(16);
    EXPECT_EQ(device->Sample(0, 0), 0.5f);
    zqalSourceListenerMask(id, 2);
    device->Render(1024);
    EXPECT_EQ(State(id), AL_PLAYING);
    for (int32_t frame : {0, 500, 1023}) EXPECT_EQ(device->Sample(frame, 0), 0.0f);
    EXPECT_EQ(Record(id)->offset, 16u + 1024u);
}

TEST_F(Mixer, BusesRunTheirEffectsOnlyWhenLiveAndAlwaysReachTheMainBus) {
    const struct {
        bool bypassed, emitter;
        float reaches;
    } cases[] = {{false, true, 0.5f}, {true, true, 1.0f}, {false, false, 1.0f}};
    auto* emitter = reinterpret_cast<AudioEmitter*>(&storage);  // only counted, never read
    for (const auto& test : cases) {
        mixer->buses.clear();
        MixBus& bus = *mixer->buses.emplace_back(std::make_unique<MixBus>());
        bus.Slots()[3] = Halving();
        bus.SetBypass(test.bypassed);
        if (test.emitter) bus.Emitters().push_back(emitter);
        bus.Buffer().Resize(2, 4);
        mixer->mainBus->Buffer().Resize(2, 4);
        for (int32_t frame = 0; frame < 4; ++frame) bus.Buffer().SetSample(0, frame, 1.0f);
        mixer->mainBus->Buffer().SetSample(1, 0, 0.25f);
        std::vector<float> final(8, 0.0f);
        AudioMixer_ProcessBuses(mixer, final.data(), 2, 4);
        EXPECT_FLOAT_EQ(final[6], test.reaches) << test.bypassed << test.emitter;
        EXPECT_FLOAT_EQ(final[1], 0.25f);  // the main bus's own frames, at unit gain
    }
    mixer->buses.clear();

    // The main bus runs its effects without emitters, unless bypassed.
    mixer->mainBus->Slots()[0] = Halving();
    for (bool bypassed : {false, true}) {
        mixer->mainBus->SetBypass(bypassed);
        mixer->mainBus->Buffer().Resize(1, 1);
        mixer->mainBus->Buffer().SetSample(0, 0, 1.0f);
        float final = 0.0f;
        AudioMixer_ProcessBuses(mixer, &final, 1, 1);
        EXPECT_FLOAT_EQ(final, bypassed ? 1.0f : 0.5f);
    }
}

TEST_F(Mixer, OutputIsClampedAndTruncatedTo16BitsOrCopiedAsFloats) {
    const struct {
        float value;
        int16_t sixteen;
    } cases[] = {{1.0f, 32767}, {-1.0f, -32768}, {0.99999f, 32767}, {1.5f, 32767},
                 {-3.0f, -32768}, {0.5f, 16384}, {-0.00002f, 0}};
    for (ALenum format : {AL_FORMAT_STEREO16, AL_FORMAT_STEREO_FLOAT32}) {
        UseDevice(format);
        for (const auto& test : cases) {
            const int32_t id = ConstantSource(test.value, 64);
            zqalSourcePlay(id);
            device->Render(16);
            if (format == AL_FORMAT_STEREO16)
                EXPECT_EQ(device->Sample16(5, 1), test.sixteen) << test.value;
            else
                EXPECT_EQ(device->Sample(5, 1), test.value);
            zqalSourceStop(id);
        }
    }
}

TEST_F(Mixer, TheMixingFunctionFollowsTheSourceFormat) {
    UseDevice(AL_FORMAT_STEREO16);
    const uint8_t stereo8[8] = {192, 64, 192, 64, 192, 64, 192, 64};  // +0.5 left, -0.5 right
    const int32_t stereo = StaticSource(stereo8, sizeof stereo8, AL_FORMAT_STEREO8);
    zqalSourcePlay(stereo);
    device->Render(2);
    EXPECT_EQ(device->Sample16(0, 0), 16384);
    EXPECT_EQ(device->Sample16(0, 1), -16384);
    zqalSourceStop(stereo);

    const double doubles[16] = {};
    const int32_t wide = StaticSource(doubles, sizeof doubles, AL_FORMAT_MONO_DOUBLE_EXT);
    Record(wide)->currentBuffer->format = AL_FORMAT_MONO_DOUBLE_EXT;
    zqalSourcePlay(wide);
    CapturedLogLines().clear();
    device->Render(4);
    device->Render(4);
    const std::string line = "2:no mixing function for 1 source channels 8 source bytes\n";
    EXPECT_EQ(CapturedLogLines(), (std::vector<std::string>{line, line}));
    EXPECT_EQ(State(wide), AL_PLAYING);  // the mixer neither renders nor stops it
}

TEST_F(Mixer, AStaticSourceEndingInAPeriodPlaysTheRestAndStops) {
    const int32_t id = ConstantSource(0.5f, 300);
    zqalSourcePlay(id);
    device->Render(1024);
    // Every frame of the data is heard, the last one too.
    EXPECT_EQ(device->Sample(298, 0), 0.5f);
    EXPECT_EQ(device->Sample(299, 0), 0.5f);
    EXPECT_EQ(device->Sample(300, 0), 0.0f);
    EXPECT_EQ(State(id), AL_STOPPED);
    EXPECT_EQ(Record(id)->offset, 0u);
    EXPECT_EQ(context->stoppedIds, std::vector<int32_t>{id});
}

// A static buffer of N frames of one value, at the device rate or another,
// rendered in periods of any length: exactly the output frames whose
// positions fall inside the data sound (N at the device rate), then silence
// and a stop; looping, every frame of every period sounds.
TEST_F(Mixer, AStaticBufferOfNFramesSoundsForExactlyItsFrames) {
    const struct {
        int32_t hz, frames;
        bool looping;
        int32_t period, periods;
        int32_t sounding;  // output frames
    } cases[] = {
        {48000, 1, false, 64, 1, 1},      {48000, 300, false, 1024, 1, 300}, {48000, 300, false, 100, 4, 300},
        {48000, 300, false, 128, 3, 300}, {24000, 150, false, 128, 3, 300},  {44100, 101, false, 64, 3, 110},
        {96000, 101, false, 64, 1, 51},   {48000, 300, true, 1024, 2, 2048}, {44100, 101, true, 64, 5, 320},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(::testing::Message() << test.frames << " frames at " << test.hz << " Hz in periods of "
                                          << test.period << (test.looping ? ", looping" : ""));
        MixClock_Reset();
        const std::vector<float> samples(size_t(test.frames), 0.5f);
        const int32_t id =
            StaticSource(samples.data(), samples.size() * sizeof(float), AL_FORMAT_MONO_FLOAT32, test.hz);
        if (test.looping) zqalSourcei(id, AL_LOOPING, 1);
        zqalSourcePlay(id);
        int32_t sounding = 0;
        bool silent = false;  // once silent, silent to the end
        for (int32_t p = 0; p < test.periods; ++p) {
            device->Render(test.period);
            for (int32_t i = 0; i < test.period; ++i) {
                const float sample = device->Sample(i, 0);
                if (sample == 0.5f) {
                    EXPECT_FALSE(silent) << "period " << p << " frame " << i;
                    ++sounding;
                } else {
                    EXPECT_EQ(sample, 0.0f) << "period " << p << " frame " << i;
                    silent = true;
                }
            }
        }
        EXPECT_EQ(sounding, test.sounding);
        EXPECT_EQ(State(id), test.looping ? AL_PLAYING : AL_STOPPED);
        zqalSourceStop(id);
    }
}

TEST_F(Mixer, LoopsWrapByTheirOvershootAndALoopEndBehindThePositionPlaysOut) {
    const struct {
        uint32_t from;
        int32_t frames;
        ALenum state;
        uint32_t position;
    } cases[] = {
        {590, 13, AL_PLAYING, 103},  // loop end + 3 -> loop start + 3
        {599, 1001, AL_PLAYING, 100},  // two whole laps
        {700, 200, AL_PLAYING, 900},   // past the loop end: no wrap
        {700, 400, AL_STOPPED, 0},     // ... and on to the end
    };
    for (const auto& test : cases) {
        const int32_t id = ConstantSource(0.5f, 1000);
        zqalSourcei(id, AL_LOOPING, 1);
        ALbuffer* buffer = Record(id)->currentBuffer;
        buffer->loopStart = 100;
        buffer->loopEnd = 600;
        zqalSourcePlay(id);
        device->Render(1);
        Record(id)->offset = test.from;
        device->Render(test.frames);
        EXPECT_EQ(State(id), test.state) << test.from << "+" << test.frames;
        EXPECT_EQ(Record(id)->offset, test.position) << test.from << "+" << test.frames;
        zqalSourceStop(id);
    }
}

TEST_F(Mixer, AFadingStopRampsToSilenceOverOnePeriodThenStops) {
    const int32_t id = ConstantSource(0.5f, 10000);
    zqalSourcePlay(id);
    device->Render(256);
    int32_t atOnce = -1;
    zqalSourceFadeStop(id, &atOnce);
    ASSERT_EQ(atOnce, 0);
    const uint32_t position = Record(id)->offset;
    device->Render(256);
    EXPECT_FLOAT_EQ(device->Sample(0, 0), 0.5f);
    EXPECT_LT(device->Sample(128, 0), 0.26f);
    EXPECT_LT(device->Sample(255, 0), 0.01f);
    EXPECT_EQ(State(id), AL_STOPPED);
    EXPECT_NE(position, 0u);
}

TEST_F(Mixer, HighPitchOverALongPeriodKeepsItsPlace) {
    // 256 x 16384 x 1600 passes 2^32.
    const std::vector<uint8_t> silence(500000, 128);
    const int32_t id = StaticSource(silence.data(), silence.size(), AL_FORMAT_MONO8);
    zqalSourcePlay(id);
    device->Render(1);
    Record(id)->pitch = 256.0f;
    const uint32_t before = Record(id)->offset;
    device->Render(1600);
    EXPECT_EQ(Record(id)->offset - before, 1600u * 256u);
    EXPECT_EQ(State(id), AL_PLAYING);
}

TEST_F(Mixer, ADeviceOpenedAfterAChangeCatchesUpOnce) {
    const int32_t id = ConstantSource(0.5f, 48000);
    zqalSourcePlay(id);
    device->Render(16);
    ASSERT_EQ(device->catchUp, 0);
    MixClock_Get().periodEnd.store(kSecond);
    ALC_SignalDefaultDeviceChanged();
    EXPECT_EQ(ALC_ChangePending().load(), 0);
    EXPECT_EQ(ALC_FirstDevice().load(), 0);
    UseDevice(AL_FORMAT_STEREO_FLOAT32);
    ASSERT_EQ(device->catchUp, 1);
    fake.nanoseconds = kSecond + 100000000;  // 4,800 frames since the last period ended
    const uint32_t before = Record(id)->offset;
    device->Render(1024);
    EXPECT_EQ(Record(id)->offset - before, 4800u);  // 3,776 caught up + 1,024 played
    EXPECT_EQ(device->catchUp, 0);
    device->Render(1024);
    EXPECT_EQ(Record(id)->offset - before, 4800u + 1024u);

    // A clock that stands still ends the wait instead of hanging the device.
    UseDevice(AL_FORMAT_STEREO_FLOAT32);
    ASSERT_EQ(device->catchUp, 1);
    MixClock_Get().periodEnd.store(fake.nanoseconds + kSecond);
    const uint32_t still = Record(id)->offset;
    device->Render(48);
    EXPECT_EQ(Record(id)->offset - still, 48u);
    EXPECT_EQ(device->catchUp, 0);
}

// Streaming through a buffer queue: the advance moves into the next queued
// buffer, waits when the queue runs dry, and only stops once the stream is
// over and nothing filled waits.
class MixerStream : public Mixer {
protected:
    void SetUp() override {
        Mixer::SetUp();
        UseDevice(AL_FORMAT_MONO_FLOAT32);
        pool = std::make_unique<BufferQueuePool>(1);
        queue = pool->Acquire();
        zqalGenSources(1, &id);
        zqalSourcei(id, AL_SOURCE_TYPE, AL_STREAMING);
        zqalSourcep(id, AL_BUFFER_QUEUE_ZQ, queue);
        Record(id)->direct = 1;
    }
    void TearDown() override {
        pool.reset();
        Mixer::TearDown();
    }
    void Fill(int32_t frames, float value) {
        BufferChunk* chunk = queue->PopFree();
        ASSERT_NE(chunk, nullptr);
        chunk->SetFormat(48000, 1, 4);
        auto* samples = reinterpret_cast<float*>(chunk->GetWritePointer());
        for (int32_t i = 0; i < frames; ++i) samples[i] = value;
        chunk->Advance(uint64_t(frames) * 4);
        queue->PushFilled(chunk);
    }

    std::unique_ptr<BufferQueuePool> pool;
    BufferQueue* queue = nullptr;
    int32_t id = 0;
};

TEST_F(MixerStream, ARunDryStreamWaitsAndResumesWhenAChunkArrives) {
    Fill(100, 0.25f);
    zqalSourcePlay(id);
    device->Render(64);
    EXPECT_EQ(State(id), AL_PLAYING);
    device->Render(64);  // 36 frames left of 64
    EXPECT_EQ(device->Sample(34, 0), 0.25f);
    EXPECT_EQ(device->Sample(35, 0), 0.25f);
    EXPECT_EQ(device->Sample(36, 0), 0.0f);
    EXPECT_EQ(State(id), AL_WAITING_ZQ);
    device->Render(64);
    EXPECT_EQ(State(id), AL_WAITING_ZQ);
    Fill(100, 0.75f);
    device->Render(64);
    EXPECT_EQ(State(id), AL_PLAYING);
    EXPECT_EQ(device->Sample(0, 0), 0.75f);
}

TEST_F(MixerStream, TheLastChunkOfAnEndedStreamIsPlayedBeforeTheStop) {
    Fill(100, 0.25f);
    zqalSourcePlay(id);
    device->Render(64);
    // The decoder hands in its last chunk and ends the stream within the same
    // period; the refill has already run.
    Fill(50, 0.75f);
    queue->SetFlags(BUFFER_QUEUE_ENDED);
    ALsource* source = Record(id);
    ASSERT_EQ(source->currentBuffer->queueNext, nullptr);
    AudioMixer_AdvanceSources(device.get(), 64);
    EXPECT_EQ(State(id), AL_WAITING_ZQ);
    device->Render(64);
    EXPECT_EQ(device->Sample(0, 0), 0.75f);
    // It goes on 28 frames in: the overshoot of the last advance.
    EXPECT_EQ(device->Sample(20, 0), 0.75f);
    EXPECT_EQ(device->Sample(21, 0), 0.75f);
    EXPECT_EQ(device->Sample(22, 0), 0.0f);
    EXPECT_EQ(State(id), AL_STOPPED);
}

TEST_F(Mixer, TheSilentDeviceRendersWholePeriodsOnTheAudioClock) {
    ALCdevice_null silent;
    SetSpeakerLayout(&silent);
    context->device = &silent;
    const int32_t id = ConstantSource(0.5f, 48000);  // one second
    zqalSourcePlay(id);
    silent.BeginPeriods();
    fake.nanoseconds = 100000000;  // a 100 ms stall: three periods at once
    EXPECT_TRUE(silent.RunDuePeriods());
    EXPECT_EQ(Record(id)->offset, 4800u);
    fake.nanoseconds += 33000000;  // the kept 1,000 ns + 33 ms fall short of a period
    EXPECT_FALSE(silent.RunDuePeriods());
    fake.nanoseconds += 1000000;
    EXPECT_TRUE(silent.RunDuePeriods());
    EXPECT_EQ(Record(id)->offset, 6400u);
    while (fake.nanoseconds < kSecond) {
        fake.nanoseconds += 1000000;
        silent.RunDuePeriods();
        if (fake.nanoseconds < 999000000) {
            EXPECT_EQ(State(id), AL_PLAYING) << fake.nanoseconds;
        }
    }
    EXPECT_EQ(State(id), AL_STOPPED);
    context->device = nullptr;
}

}  // namespace
