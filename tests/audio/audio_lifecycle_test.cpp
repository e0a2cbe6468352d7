// The audio layer's start-up, tick and shutdown on the test device: results
// before start-up, the engine functions, sound-instance ids across a
// restart, the re-open after a default-device change, a sound started
// mid-frame and repeated start-up and shutdown.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "runner/audio/audio_engine.h"
#include "runner/audio/audio_listener.h"
#include "tests/audio/audio_layer_support.h"

namespace {

// Drives the engine functions through start-up, ticks and shutdown, and checks return codes, last
// error text, device open and close counts, and single rendered samples. The plain TEST cases need
// a layer that is not running, while the AudioLayer cases find one already started by their
// fixture. Those mostly play a sound, let a frame tick and render, then read the voice, the
// context or the device output. Sound-instance ids come from a counter that outlives a restart, so
// tests must not assume where it stands.
TEST(AudioLayerBeforeStart, EngineFunctionsReportTheLayerIsNotStarted) {
    InstallDefaultHostTables();
    int32_t value = 0;
    ZQALSourceDebugInfo record;
    ZQALDebugSignal signal;
    const struct {
        const char* name;
        // Captureless lambdas convert to this plain function pointer. Each one receives all three
        // outputs and passes on only what its function takes, so calls with different parameters
        // fit one table.
        int32_t (*call)(int32_t*, ZQALSourceDebugInfo*, ZQALDebugSignal*);
        const char* text;
    } cases[] = {
        {"Tick", [](int32_t*, ZQALSourceDebugInfo*, ZQALDebugSignal*) { return ZQAL_Tick(); },
         "Audio engine is in an uninitialised state\n"},
        {"SubTick", [](int32_t*, ZQALSourceDebugInfo*, ZQALDebugSignal*) { return ZQAL_SubTick(); },
         "Audio engine is in an uninitialised state\n"},
        {"SetDebugMode", [](int32_t*, ZQALSourceDebugInfo*, ZQALDebugSignal*) { return ZQAL_EngineSetDebugMode(1); },
         "Audio engine is in an uninitialised state\n"},
        {"AcquireDebugSignal",
         [](int32_t*, ZQALSourceDebugInfo*, ZQALDebugSignal* s) { return ZQAL_EngineAcquireDebugSignal(s); },
         "Audio engine is in an uninitialised state\n"},
        {"SetNumVoices", [](int32_t*, ZQALSourceDebugInfo*, ZQALDebugSignal*) { return ZQAL_EngineSetNumVoices(8); },
         "Audio engine is in an uninitialised state\n"},
        {"GetNumSources", [](int32_t* v, ZQALSourceDebugInfo*, ZQALDebugSignal*) { return ZQAL_EngineGetNumSources(v); },
         "Audio context has not been initialised\n"},
        {"GetDebugInfo", [](int32_t*, ZQALSourceDebugInfo* r, ZQALDebugSignal*) { return ZQAL_EngineGetDebugInfo(r); },
         "The audio context has not been initialised\n"},
        {"GetSampleRate", [](int32_t* v, ZQALSourceDebugInfo*, ZQALDebugSignal*) { return ZQAL_EngineGetSampleRate(v); },
         "Audio output device has not been initialised\n"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Plants a marker text first. Five rows expect the same message, so without it a call that
        // set no error could pass on the text left by the row before.
        ZQAL_SetLastError(0, "unchanged");
        EXPECT_EQ(test.call(&value, &record, &signal), ZQAL_NOT_INITIALISED);
        EXPECT_STREQ(ZQAL_GetLastError(), test.text);
    }
}

TEST(AudioLayerBeforeStart, DecibelConversionsAndNullArguments) {
    double linear = 0.0;
    // 10^(-6/20) is about 0.5012, inside the 0.001 tolerance around 0.501.
    ASSERT_EQ(ZQAL_DbToLin(-6.0, &linear), ZQAL_OK);
    EXPECT_NEAR(linear, 0.501, 0.001);
    double decibels = 0.0;
    ASSERT_EQ(ZQAL_LinToDb(0.0, &decibels), ZQAL_OK);
    // Silence has no finite level: the logarithm of zero must come back as minus infinity with an
    // OK result, not as an error or a clamped floor.
    EXPECT_EQ(decibels, -std::numeric_limits<double>::infinity());
    ASSERT_EQ(ZQAL_LinToDb(10.0, &decibels), ZQAL_OK);
    // 20 * log10(10) = 20, so the conversion treats the value as an amplitude, not as a power,
    // which would give 10.
    EXPECT_DOUBLE_EQ(decibels, 20.0);

    EXPECT_EQ(ZQAL_DbToLin(0.0, nullptr), ZQAL_NULL_ARGUMENT);
    EXPECT_STREQ(ZQAL_GetLastError(), "A given parameter was nullptr\n");
    EXPECT_EQ(ZQAL_LinToDb(1.0, nullptr), ZQAL_NULL_ARGUMENT);
    EXPECT_EQ(ZQAL_EngineIsAvailable(nullptr), ZQAL_NULL_ARGUMENT);
    int32_t available = 0;
    // Unlike the functions in the table above, this query succeeds while the layer is not started.
    EXPECT_EQ(ZQAL_EngineIsAvailable(&available), ZQAL_OK);
    EXPECT_EQ(available, 1);
}

TEST_F(AudioLayer, StartUpMakesSourcesListenerAndDistanceModel) {
    EXPECT_EQ(TestDeviceOpens(), 1);
    int32_t sources = 0;
    ASSERT_EQ(ZQAL_EngineGetNumSources(&sources), ZQAL_OK);
    EXPECT_EQ(sources, 128);
    int32_t rate = 0;
    ASSERT_EQ(ZQAL_EngineGetSampleRate(&rate), ZQAL_OK);
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(Context()->distanceModel, AL_INVERSE_DISTANCE);
    EXPECT_EQ(Audio_FalloffModel(), 0);
    ASSERT_NE(AudioEngine_Get(), nullptr);
    EXPECT_EQ(AudioEngine_Get()->State(), AUDIO_ENGINE_RUNNING);
    EXPECT_NE(AudioMixer_GetCurrent(), nullptr);
    EXPECT_NE(PlaybackEndRegistry_Get(), nullptr);
    EXPECT_TRUE(Audio_Voices().empty());

    // The listener reaches the context at the first tick.
    ASSERT_EQ(ZQAL_Tick(), ZQAL_OK);
    // The listener faces positive z, whereas the OpenAL standard's default orientation faces
    // negative z.
    const float at[3] = {0.0f, 0.0f, 1.0f};
    const float up[3] = {0.0f, 1.0f, 0.0f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Context()->listenerPosition[i], 0.0f);
        EXPECT_EQ(Context()->listenerAt[i], at[i]);
        EXPECT_EQ(Context()->listenerUp[i], up[i]);
    }
    EXPECT_TRUE(CapturedLogLines().empty());
}

TEST_F(AudioLayer, FirstInstancesOfARunAre400001And400002) {
    // The exact numbers hold only if nothing has played yet in this process, so a run with earlier
    // tests skips instead of failing. Reading the next id does not use it up: the first Play below
    // still gets 400001.
    if (Audio_NextInstanceId() != 400001) GTEST_SKIP() << "an earlier test in this process took ids";
    const int32_t quiet = BufferSound();
    const int32_t loud = BufferSound(1.0, 0.75f);
    // The sound created second is played first, which shows that ids follow the order of playing,
    // not the order of creating sounds.
    EXPECT_EQ(Play(loud)->instanceId, 400001u);
    EXPECT_EQ(Play(quiet)->instanceId, 400002u);
}

TEST_F(AudioLayer, ARestartKeepsCountingInstanceIds) {
    const uint32_t first = Play(BufferSound())->instanceId;
    ASSERT_EQ(ZQAL_Quit(), ZQAL_OK);
    EXPECT_EQ(AudioEngine_Get(), nullptr);
    EXPECT_EQ(Context(), nullptr);
    ASSERT_EQ(ZQAL_Init(), ZQAL_OK);
    // Compared with the id saved before the quit, because earlier tests may have moved the counter
    // on.
    EXPECT_EQ(Play(BufferSound())->instanceId, first + 1);
}

TEST_F(AudioLayer, DebugSignalNeedsDebugMode) {
    ZQALDebugSignal signal;
    EXPECT_EQ(ZQAL_EngineAcquireDebugSignal(&signal), ZQAL_NOT_ALLOWED);
    EXPECT_STREQ(ZQAL_GetLastError(), "Debug mode is not enabled\n");
    EXPECT_EQ(ZQAL_EngineReleaseDebugSignal(), ZQAL_NOT_ALLOWED);
    // Debug mode is still off here, so this result shows that the null check comes before the mode
    // check.
    EXPECT_EQ(ZQAL_EngineAcquireDebugSignal(nullptr), ZQAL_NULL_ARGUMENT);

    ASSERT_EQ(ZQAL_EngineSetDebugMode(1), ZQAL_OK);
    Play(BufferSound(1.0, 0.5f));
    Frame(256);
    ASSERT_EQ(ZQAL_EngineAcquireDebugSignal(&signal), ZQAL_OK);
    EXPECT_EQ(signal.frames, 256);
    EXPECT_EQ(signal.channels, 2);
    ASSERT_NE(signal.samples, nullptr);
    // Samples are interleaved by channel: index 400 is the first channel of frame 200, within the
    // 256 frames mixed. It is read before the release below.
    EXPECT_GT(signal.samples[2 * 200], 0.0f);
    EXPECT_EQ(ZQAL_EngineReleaseDebugSignal(), ZQAL_OK);
}

TEST_F(AudioLayer, DebugInfoDescribesEverySource) {
    AudioNoise* voice = Play(BufferSound(1.0));
    // 4800 frames at 48000 Hz are 0.1 s of a one-second sound, hence the offset of 4800 and the
    // progress of 0.1 below.
    Frame(4800);
    int32_t count = 0;
    ASSERT_EQ(ZQAL_EngineGetNumSources(&count), ZQAL_OK);
    // The call takes no array length, so the caller must provide one record for each source; a
    // shorter array would be overrun.
    std::vector<ZQALSourceDebugInfo> records(static_cast<size_t>(count));
    ASSERT_EQ(ZQAL_EngineGetDebugInfo(records.data()), ZQAL_OK);
    // Records are ordered by source index; the source's id is a separate value inside the record.
    const ZQALSourceDebugInfo& playing = records[size_t(voice->sourceIndex)];
    EXPECT_EQ(playing.sourceId, voice->SourceName());
    EXPECT_EQ(playing.bufferId, Audio_GetAsset(voice->soundIndex)->bufferName);
    EXPECT_STREQ(playing.bufferName, "none");
    EXPECT_EQ(playing.syncLeader, -1);
    EXPECT_EQ(playing.gain, 65535);
    EXPECT_EQ(playing.offset, 4800);
    EXPECT_FLOAT_EQ(playing.progress, 0.1f);
    EXPECT_EQ(playing.state, 2);
    // Only one voice plays, and the first voice after start-up takes source 0, so record 1
    // describes an idle source.
    const ZQALSourceDebugInfo& idle = records[1];
    EXPECT_EQ(idle.bufferId, -1);
    EXPECT_STREQ(idle.bufferName, "none");
    EXPECT_EQ(idle.state, 0);
    EXPECT_EQ(ZQAL_EngineGetDebugInfo(nullptr), ZQAL_NULL_ARGUMENT);
}

// Counts the output formats an effect is told about.
class FormatWatcher final : public AudioEffect {
public:
    void Reset(const OutputFormat* format) override {
        ++resets;
        // Copies the format so that the test can still read it after the call has returned.
        last = *format;
    }
    // Leaves the samples untouched, so the watcher can sit in the main bus without altering the
    // output that the test measures at its end.
    void Process(float*, int32_t, int32_t) override {}
    void UpdateParameters(int32_t, double) override {}
    int resets = 0;
    OutputFormat last;
};

TEST_F(AudioLayer, ADeviceChangeReopensTheOutputOnceAtTheNextTick) {
    auto watcher = std::make_shared<FormatWatcher>();
    AudioMixer_GetCurrent()->effects[watcher->GetId()] = watcher;
    // The watcher is now both in the mixer's effect map and in a bus slot, yet a re-open must
    // reset it once, not once for each place.
    AudioMixer_GetCurrent()->mainBus->Slots()[0] = watcher;
    ASSERT_EQ(ZQAL_Tick(), ZQAL_OK);
    EXPECT_EQ(TestDeviceOpens(), 1);

    ALC_SignalDefaultDeviceChanged();
    ASSERT_EQ(ZQAL_Tick(), ZQAL_OK);
    EXPECT_EQ(TestDeviceOpens(), 2);
    EXPECT_EQ(TestDeviceCloses(), 1);
    EXPECT_EQ(watcher->resets, 1);
    EXPECT_EQ(watcher->last.sampleRate, 48000);
    EXPECT_EQ(watcher->last.channels, 2);

    // The change signal is used up by the tick that handled it, so this tick must neither open the
    // device nor reset the effect again.
    ASSERT_EQ(ZQAL_Tick(), ZQAL_OK);
    EXPECT_EQ(TestDeviceOpens(), 2);
    EXPECT_EQ(watcher->resets, 1);
    // The new device plays the layer's sources.
    Play(BufferSound(1.0, 0.5f));
    Frame(64);
    EXPECT_GT(Device()->Sample(32, 0), 0.3f);
}

TEST_F(AudioLayer, AToneStartedMidFrameBeginsAtItsTickTime) {
    const int32_t tone = BufferSound(1.0, 0.5f);
    Frame(1024);  // the mix clock now stands at this period
    const struct {
        int64_t afterMs;
        // Expected start at 48 frames per millisecond: 5 ms gives 240 and 10 ms gives 480, both
        // inside the 1024 frames rendered.
        int32_t firstFrame;
    } cases[] = {{5, 240}, {10, 480}, {0, 0}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.afterMs);
        const int64_t lastMix = MixClock_Get().lastMixTime.load();
        // Offsets count from the last mix, not from zero. The clock must move before the tick, and
        // the tick must come before Play, because the voice starts at the time of that tick.
        fake.nanoseconds = lastMix + test.afterMs * 1000000;
        ASSERT_EQ(ZQAL_Tick(), ZQAL_OK);
        AudioNoise* voice = Play(tone);
        Device()->Render(1024);
        // The tone is constant, so its level in the last frame serves as the exact value expected
        // from the first sounding frame on.
        const float heard = Device()->Sample(1023, 0);  // the centred tone on each of two speakers
        EXPECT_GT(heard, 0.3f);
        // Looks one frame before the start, at the start and 100 frames later. For a start at 0
        // the first of these is -1 and is skipped.
        for (int32_t frame : {test.firstFrame - 1, test.firstFrame, test.firstFrame + 100}) {
            if (frame < 0) continue;
            EXPECT_EQ(Device()->Sample(frame, 0), frame < test.firstFrame ? 0.0f : heard) << frame;
        }
        // A tone still sounding would fill the frames that the next row expects to be silent.
        Audio_StopSoundNoise(voice, true);
        fake.nanoseconds = MixClock_Get().lastMixTime.load();
    }
}

TEST_F(AudioLayer, StartUpTicksAndShutDownRepeat) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        AudioNoise* voice = Play(BufferSound(0.01, 0.5f));
        ASSERT_NE(voice, nullptr);
        // Each restart must hand out sources from the beginning again; one still held from the
        // round before would push this index up.
        EXPECT_EQ(voice->sourceIndex, 0);
        for (int frame = 0; frame < 3; ++frame) Frame();
        EXPECT_EQ(voice->active, 0);  // 480 frames ended within the first period
        ASSERT_EQ(ZQAL_Quit(), ZQAL_OK);
        // The device counts run on across restarts. Round 0 ends with one close and two opens,
        // since the fixture's own start-up was the first open.
        EXPECT_EQ(TestDeviceCloses(), round + 1);
        EXPECT_EQ(ZQAL_Tick(), ZQAL_NOT_INITIALISED);
        // Starts the layer again at the end of the round, because the next round plays a sound
        // straight away.
        ASSERT_EQ(ZQAL_Init(), ZQAL_OK);
        EXPECT_EQ(TestDeviceOpens(), round + 2);
    }
}

}  // namespace
