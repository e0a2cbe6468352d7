// The runner's host tables for the audio layer: logging through warnings and
// the debug console (from the main thread and from a worker), memory, files
// with UTF-8 names, mutexes and threads; and a harness run that finds them
// installed and the audio clock following the harness's frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/audio/audio_platform.h"
#include "runner/app/audio_host.h"
#include "runner/app/run_services.h"
#include "runner/app/service_listing.h"
#include "runner/app/frame_timer.h"
#include "runner/app/test_harness.h"
#include "runner/asset/asset_lookup.h"
#include "runner/audio/audio_asset.h"
#include "runner/audio/audio_bus.h"
#include "runner/audio/audio_emitter.h"
#include "runner/audio/audio_engine.h"
#include "runner/audio/audio_group.h"
#include "runner/audio/audio_main.h"
#include "runner/audio/audio_mixer.h"
#include "runner/audio/audio_noise.h"
#include "runner/audio/audio_sound_queries.h"
#include "runner/audio/decode_task_manager.h"
#include "runner/audio/device/al_buffer.h"
#include "runner/audio/device/al_context.h"
#include "runner/audio/device/al_output.h"
#include "runner/audio/device/al_source.h"
#include "runner/audio/audio_clock.h"
#include "runner/audio/fading_gain.h"
#include "runner/audio/playback_end_registry.h"
#include "runner/audio/sound_instance.h"
#include "runner/audio/voice_pool.h"
#include "runner/core/memory_manager.h"
#include "runner/sound/audio_interface.h"
#include "runner/vm/script_frame.h"
#include "runner/vm/vm_error.h"
#include "tests/app/app_test_util.h"
#include "tests/audio/stream_fixtures.h"
#include "tests/support/temp_path.h"

namespace {

class RunnerAudioHost : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_TRUE(AudioHost_Install());
        // Only what the layer logs from here on.
        output.text.clear();
        debug.text.clear();
    }
    void TearDown() override {
        g_VMErrorState = VMErrorState{};
        AppTest::TearDown();
    }
    // The real start-up of a game of one empty room.
    static bool StartEmptyGame(RunnerHarness& harness) {
        databuild::Description game;
        game.header->roomOrder = {0};
        HarnessOptions options;
        options.gameData = databuild::Build(game);
        return harness.Start(options);
    }
    // The real start-up starts the layer; tests that drive the layer (or the
    // device layer) themselves take it down first.
    static bool StartEmptyGameWithoutAudio(RunnerHarness& harness) {
        if (!StartEmptyGame(harness)) return false;
        Audio_Quit();
        return true;
    }
};

TEST_F(RunnerAudioHost, LinesSplitByLevelBetweenWarningsAndTheDebugConsole) {
    ZQAL_Log(4, "Audio group %d -> %s\n", 0, "Loaded");
    ZQAL_Log(5, "trace\n");
    ZQAL_Log(1, "device\n");
    EXPECT_EQ(debug.text, "Audio group 0 -> Loaded\ntrace\ndevice\n");
    EXPECT_EQ(output.text, "");

    ScriptFrame frame{};
    ScriptFrame_Push(&frame, "gml_Script_play_music", 11);
    ZQAL_Log(3, "Warning: %s\n", "no voice");
    ZQAL_Log(2, "Error: Audio queue has no queued buffers\n");
    ScriptFrame_Pop(&frame);
    EXPECT_EQ(output.text,
              "Warning! - gml_Script_play_music(12) : Warning: no voice\n"
              "Warning! - gml_Script_play_music(12) : Error: Audio queue has no queued buffers\n");
    EXPECT_EQ(debug.text, "Audio group 0 -> Loaded\ntrace\ndevice\n");
}

// Warnings are errors, but a line from a layer thread must not run the
// main thread's error path: it is printed as a warning, without a frame.
TEST_F(RunnerAudioHost, AWorkerThreadsErrorLineIsPrintedNotRaised) {
    g_VMErrorState.warningsAreErrors = true;
    ScriptFrame frame{};
    ScriptFrame_Push(&frame, "gml_Script_main_thread_only", 3);
    std::thread worker([] { ZQAL_Log(2, "Error: %s\n", "decoder failed"); });
    worker.join();
    ScriptFrame_Pop(&frame);
    EXPECT_EQ(output.text, "Warning! - Error: decoder failed\n");
    EXPECT_FALSE(g_VMErrorState.occurred);
    EXPECT_FALSE(g_VMErrorState.aborting);
    EXPECT_EQ(raised, "");
}

TEST_F(RunnerAudioHost, MemoryIsTrackedZeroedAndAligned) {
    const ZQALAllocatorFuncs& allocator = ZQAL_Allocator();
    auto* block = static_cast<uint8_t*>(allocator.allocate(300));
    EXPECT_GE(MemoryManager_BlockSize(block), 300u);  // a pool cell or a tracked block
    EXPECT_EQ(std::count(block, block + 300, 0), 300);
    allocator.free(block);
    void* aligned = allocator.allocateAligned(64, 1000);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 64, 0u);
    allocator.free(aligned);
}

int32_t KeepFile(void* file, void* request) {
    *static_cast<void**>(request) = file;
    return 0;
}
int32_t NoFile(void*) { return 1; }

TEST_F(RunnerAudioHost, AUtf8PathOutsideAsciiOpens) {
    const std::string name = Test_TempPath("klang_äöü_音楽.ogg");
    const char* path = name.c_str();
    {
        FILE* out = std::fopen(path, "wb");
        ASSERT_NE(out, nullptr);
        std::fputs("OggS", out);
        std::fclose(out);
    }
    void* file = nullptr;
    EXPECT_EQ(ZQAL_FileSystem().open(path, &file, KeepFile, NoFile), 0);
    ASSERT_NE(file, nullptr);
    char bytes[4] = {};
    EXPECT_EQ(ZQAL_FileSystem().read(bytes, 1, 4, file), 4u);
    EXPECT_EQ(std::string(bytes, 4), "OggS");
    EXPECT_EQ(ZQAL_FileSystem().close(file), 0);
    std::filesystem::remove(std::filesystem::path(name));
}

TEST_F(RunnerAudioHost, MutexesAreRecursive) {
    const ZQALMutexFuncs& mutexes = ZQAL_MutexFunctions();
    void* mutex = mutexes.create();
    mutexes.lock(mutex);
    mutexes.lock(mutex);
    mutexes.unlock(mutex);
    mutexes.unlock(mutex);
    // Fully released: another thread takes it.
    std::thread other([&] {
        mutexes.lock(mutex);
        mutexes.unlock(mutex);
    });
    other.join();
    mutexes.destroy(mutex);
}

struct Job {
    void* thread = nullptr;
    std::atomic<bool> returned{false};
    std::atomic<int32_t> rounds{0};
};

int32_t ReturnAtOnce(void* argument) {
    static_cast<Job*>(argument)->returned.store(true);
    return 0;
}

int32_t LoopUntilAsked(void* argument) {
    auto* job = static_cast<Job*>(argument);
    while (!ZQAL_ThreadFunctions().shouldStop(job->thread)) {
        job->rounds.fetch_add(1);
        ZQAL_ThreadFunctions().sleep(1);
    }
    job->returned.store(true);
    return 0;
}

TEST_F(RunnerAudioHost, JoinStopsAWorkerAndDoesNotWaitForOneThatEnded) {
    Job ended;
    ZQAL_ThreadFunctions().create(&ended.thread, ReturnAtOnce, &ended);
    while (!ended.returned.load()) std::this_thread::yield();
    ZQAL_ThreadFunctions().join(ended.thread);  // the entry never asks: join must not wait on it

    Job looping;
    ZQAL_ThreadFunctions().create(&looping.thread, LoopUntilAsked, &looping);
    while (looping.rounds.load() < 2) std::this_thread::yield();
    EXPECT_FALSE(looping.returned.load());
    ZQAL_ThreadFunctions().join(looping.thread);
    EXPECT_TRUE(looping.returned.load());
}

// The real start-up installs the tables (the test installs no fake), and
// the harness's clock drives the audio clock while it runs.
TEST_F(RunnerAudioHost, AHarnessRunHasTheRunnersTablesAndItsClock) {
    ZQAL_ClearHostTables();
    RunnerHarness harness;
    ASSERT_TRUE(StartEmptyGame(harness)) << AllText();
    EXPECT_EQ(ZQAL_Allocator().allocate, AudioHost_Allocator().allocate);
    EXPECT_EQ(ZQAL_Logger().log, AudioHost_Logger().log);
    EXPECT_EQ(ZQAL_MutexFunctions().create, AudioHost_MutexFunctions().create);
    EXPECT_EQ(ZQAL_ThreadFunctions().join, AudioHost_ThreadFunctions().join);
    EXPECT_EQ(ZQAL_FileSystem().open, AudioHost_FileSystem().open);
    for (const std::string& entry : Runner_PendingServices())
        EXPECT_EQ(entry.rfind("ZQAL", 0), std::string::npos) << entry;

    EXPECT_EQ(AudioClock_Now(), harness.Now() * 1000);
    const int64_t start = harness.Now();
    FadingGain gain;
    gain.Init(0.0f);
    gain.Set(1.0f, 1000);
    harness.StepFrames(10);
    EXPECT_EQ(AudioClock_Now(), harness.Now() * 1000);
    EXPECT_TRUE(gain.Update());
    // The fade has moved on by exactly the harness's stepped time.
    EXPECT_NEAR(gain.Get(), float(harness.Now() - start) / 1e6f, 1e-5f);
    EXPECT_GT(gain.Get(), 0.0f);
    FadingGain_Drop(&gain);
    EXPECT_EQ(harness.Stop(), 0);
    EXPECT_NE(AudioClock_Now(), harness.Now() * 1000);  // the platform clock again
}

// The real start-up chooses the test device in harness runs; opened by the
// layer, it renders rate / game speed frames on every stepped frame.
TEST_F(RunnerAudioHost, AHarnessRunRendersEachFramesSoundOnTheTestDevice) {
    RunnerHarness harness;
    ASSERT_TRUE(StartEmptyGameWithoutAudio(harness)) << AllText();
    EXPECT_EQ(zqalcGetOutputFactory(), PlatformAudio_CreateTestDevice);

    ALCdevice_struct* device = zqalcOpenDevice(nullptr);
    auto* test = dynamic_cast<ALCdevice_test*>(device);
    ASSERT_NE(test, nullptr);
    ALCcontext_struct* context = zqalcCreateContext(device);
    zqalcMakeContextCurrent(context);
    AudioMixer* mixer = AudioMixer_Create();
    AudioMixer_SetCurrent(mixer);
    const std::vector<int16_t> frames(48000, 8192);
    int32_t buffer = 0;
    zqalGenBuffers(1, &buffer);
    zqalBufferData(buffer, AL_FORMAT_MONO16, frames.data(), int32_t(frames.size() * 2), 48000);
    int32_t id = 0;
    zqalGenSources(1, &id);
    zqalSourcei(id, AL_BUFFER, buffer);
    zqalSourcePlay(id);

    const int32_t perFrame = int32_t(48000.0 / g_FrameTimer.Speed());
    EXPECT_EQ(perFrame, 800);
    EXPECT_EQ(harness.StepFrames(3), 3);
    int32_t offset = 0;
    zqalGetSourcei(id, AL_SAMPLE_OFFSET, &offset);
    EXPECT_EQ(offset, 3 * perFrame);
    EXPECT_EQ(test->Capture().size(), size_t(perFrame) * 2 * 2);
    EXPECT_NE(test->Sample16(perFrame - 1, 0), 0);

    zqalSourceStop(id);
    AudioMixer_Destroy(mixer);
    zqalcMakeContextCurrent(nullptr);
    zqalcDestroyContext(context);
    zqalcCloseDevice(device);
    MixClock_Reset();
    EXPECT_EQ(harness.Stop(), 0);
}

// Background work of a harness run arrives at fixed frames: the decoder's
// manager is made without threads there, and with them again afterwards.
TEST_F(RunnerAudioHost, AHarnessRunDecodesOnTheMainThread) {
    RunnerHarness harness;
    ASSERT_TRUE(StartEmptyGameWithoutAudio(harness)) << AllText();
    ASSERT_EQ(ZQAL_Init(), ZQAL_OK);
    ASSERT_NE(AudioEngine_Get()->DecodeTasks(), nullptr);
    EXPECT_FALSE(AudioEngine_Get()->DecodeTasks()->Threaded());
    EXPECT_EQ(ZQAL_SubTick(), ZQAL_OK);
    ZQAL_Quit();
    EXPECT_EQ(harness.Stop(), 0);
    EXPECT_EQ(DecodeTaskManager_ThreadedSetting(), 1);
}

// The real start-up finds sounds by name in the layer's table as the asset
// lookup's sound kind, and a group load started in a harness frame has been
// prepared on the runner's own thread by the next tick.
TEST_F(RunnerAudioHost, AHarnessRunFindsSoundsByNameAndLoadsAGroupByTheNextTick) {
    RunnerHarness harness;
    ASSERT_TRUE(StartEmptyGameWithoutAudio(harness)) << AllText();

    // As the sound and group chunks register them, before the layer starts.
    int32_t group = -1;
    ASSERT_EQ(ZQAL_GroupCreate("audiogroup_default", "", &group), ZQAL_OK);
    ASSERT_EQ(ZQAL_GroupCreate("music", "audiogroup1.dat", &group), ZQAL_OK);
    AudioSoundDescription sound;
    sound.name = "snd_door";
    sound.typeCode = 101;
    sound.groupId = 1;
    sound.duration = 0.1f;
    int32_t index = -1;
    ASSERT_EQ(ZQAL_AudioCreate(&sound, &index), ZQAL_OK);

    // The runner's start of the layer; sounds are found through its wrappers.
    Audio_Init();
    AssetKind kind = -1;
    EXPECT_EQ(Asset_FindByName("snd_door", &kind), index);
    EXPECT_EQ(kind, ASSET_SOUND);
    EXPECT_STREQ(Asset_GetName(index, ASSET_SOUND), "snd_door");
    std::vector<uint8_t> file = LengthPrefixed(WavImage(ToneSamples(4800, 1, 48000), 1, 48000));
    ASSERT_EQ(ZQAL_GroupSetAssetData(1, 0, file.data()), ZQAL_OK);
    ASSERT_EQ(ZQAL_GroupLoad(1, file.data()), ZQAL_OK);
    ASSERT_EQ(ZQAL_Tick(), ZQAL_OK);
    int32_t state = -1;
    ASSERT_EQ(ZQAL_GroupGetState(1, &state), ZQAL_OK);
    EXPECT_EQ(state, kAudioGroupLoaded);
    EXPECT_GT(Audio_GetAsset(index)->bufferName, 0);
    int32_t loaded[2] = {-1, -1};
    EXPECT_EQ(ZQAL_GroupPollLoaded(&loaded[0]), ZQAL_OK);
    EXPECT_EQ(ZQAL_GroupPollLoaded(&loaded[1]), ZQAL_OK);
    EXPECT_EQ(loaded[0], 0);
    EXPECT_EQ(loaded[1], 1);
    ZQAL_Quit();
    void* back = nullptr;
    EXPECT_EQ(ZQAL_GroupPollDataToFree(&back), ZQAL_OK);
    EXPECT_EQ(back, file.data());
    EXPECT_EQ(Asset_FindByName("snd_door", &kind), -1);
    EXPECT_EQ(harness.Stop(), 0);
}

// With the real start-up's host tables and test device: a sound played on
// an emitter sounds at half level once the emitter is routed to a bus of
// gain 0.5, and its end comes back from the playback-end poll.
TEST_F(RunnerAudioHost, AHarnessRunPlaysOnAnEmitterThroughABus) {
    RunnerHarness harness;
    ASSERT_TRUE(StartEmptyGameWithoutAudio(harness)) << AllText();
    // The test ticks the layer and polls the ends itself; the frame's own
    // tick would turn them into events first.
    Run_Services().tickAudio = [] {};
    ASSERT_EQ(ZQAL_Init(), ZQAL_OK);
    auto* test = dynamic_cast<ALCdevice_test*>(zqalcGetCurrentContext()->device);
    ASSERT_NE(test, nullptr);

    const std::vector<int16_t> samples(4800, 8192);  // 0.1 s
    int32_t sound = -1, emitter = -1, bus = -1;
    ASSERT_EQ(ZQAL_BufferSoundCreate(reinterpret_cast<const uint8_t*>(samples.data()), 1, 0, 48000, 0,
                                     int32_t(samples.size() * 2), 0, &sound),
              ZQAL_OK);
    ASSERT_EQ(ZQAL_EmitterCreate(&emitter), ZQAL_OK);
    ASSERT_EQ(ZQAL_BusCreate(&bus), ZQAL_OK);
    ASSERT_EQ(ZQAL_BusSetParameter(bus, 1, 0.5), ZQAL_OK);
    AudioPlayParams params;
    params.kind = kNoiseKindEmitter;
    params.sound = sound;
    params.emitter = emitter;
    int32_t levels[2] = {0, 0};
    int32_t ids[2] = {-1, -1};
    for (int32_t round = 0; round < 2; ++round) {
        const int32_t routed = round == 1 ? ZQAL_EmitterSetBus(emitter, bus) : ZQAL_OK;
        ASSERT_EQ(routed, ZQAL_OK);
        ASSERT_EQ(ZQAL_AudioPlay(&params, &ids[round]), ZQAL_OK);
        ASSERT_GE(ids[round], 400001);
        EXPECT_EQ(harness.StepFrames(1), 1);
        levels[round] = test->Sample16(400, 0);
        ASSERT_EQ(ZQAL_AudioStopAll(true), ZQAL_OK);
    }
    EXPECT_GT(levels[0], 1000);
    EXPECT_NEAR(levels[1], levels[0] / 2, 1);

    int32_t last = -1;
    ASSERT_EQ(ZQAL_AudioPlay(&params, &last), ZQAL_OK);
    EXPECT_EQ(harness.StepFrames(7), 7);
    ASSERT_EQ(ZQAL_Tick(), ZQAL_OK);
    PlaybackEndEntry entry;
    std::vector<int32_t> ended;
    while (ZQAL_PollPlaybackEnded(&entry) == ZQAL_OK) ended.push_back(entry.instanceId);
    // The two stopped by request, then the one that played to its end.
    EXPECT_EQ(ended, (std::vector<int32_t>{ids[0], ids[1], last}));
    ZQAL_Quit();
    EXPECT_EQ(harness.Stop(), 0);
    Run_ResetServices();
}

}  // namespace
