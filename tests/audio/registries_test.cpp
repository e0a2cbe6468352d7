// The error word, the context, the engine with its sync-group table and
// stream file access, and fading gains on a fake clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "runner/audio/audio_engine.h"
#include "runner/audio/audio_file_system.h"
#include "runner/audio/device/al_buffer.h"
#include "runner/audio/fading_gain.h"
#include "tests/audio/audio_test_support.h"
#include "tests/support/temp_path.h"

namespace {

// Checks the state the audio layer shares between calls: the error word, the current context, the
// single engine with its sync groups and file system, and the fading gains. The base fixture
// supplies a context and a fake clock that moves only when a test advances it. Tests create the
// engine themselves, because several of them first check what happens without one, and the
// teardown destroys whatever engine is left.
class AudioRegistries : public AudioLayerTest {
protected:
    void TearDown() override {
        // Must also work with no engine, since some tests never create one. It comes first so that
        // the engine goes while the base fixture's set-up is still in place.
        AudioEngine_Destroy();
        AudioLayerTest::TearDown();
    }
};

TEST_F(AudioRegistries, ErrorStringsAndTheErrorWord) {
    const struct {
        ALenum code;
        const char* text;
    } cases[] = {
        {0, "No error"},          {0xA001, "Invalid name"},      {0xA002, "Invalid enum"},
        {0xA003, "Invalid value"}, {0xA004, "Invalid operation"}, {0xA005, "Out of memory"},
        {0xA006, "Unknown error"}, {-1, "Unknown error"},
    };
    // The last two rows lie just past the known codes and below zero; both must give the fallback
    // text.
    for (const auto& test : cases) EXPECT_STREQ(zqalErrorString(test.code), test.text);

    // One rejected call records its error in two places, the current context and the layer-wide
    // word that zqalGetError reads and resets.
    zqalBufferData(0, AL_FORMAT_MONO8, nullptr, 1, 1);
    EXPECT_EQ(context->error, AL_INVALID_VALUE);
    EXPECT_EQ(zqalGetError(), AL_INVALID_VALUE);
    EXPECT_EQ(zqalGetError(), AL_NO_ERROR);
    EXPECT_EQ(context->error, AL_INVALID_VALUE);  // only the layer-wide word is cleared
}

TEST_F(AudioRegistries, ContextStartsWithItsInitialValues) {
    // The address of the fake serves as the device handle; the test only compares it.
    ALCdevice_struct* device = reinterpret_cast<ALCdevice_struct*>(&fake);
    ALCcontext_struct* other = zqalcCreateContext(device);
    EXPECT_EQ(zqalcGetContextsDevice(other), device);
    EXPECT_EQ(zqalcGetContextsDevice(nullptr), nullptr);
    EXPECT_EQ(other->distanceModel, 0);
    EXPECT_FLOAT_EQ(other->speedOfSound, 343.3f);
    EXPECT_EQ(other->dopplerFactor, 1.0f);
    EXPECT_EQ(other->dopplerVelocity, 1.0f);
    EXPECT_EQ(other->listenerGain, 1.0f);
    // Up along +Y and facing along -Z, the usual OpenAL listener orientation.
    EXPECT_EQ(other->listenerUp[1], 1.0f);
    EXPECT_EQ(other->listenerAt[2], -1.0f);
    EXPECT_EQ(other->defaultListenerMask, 1u);
    EXPECT_EQ(other->nextSourceId, 1);
    EXPECT_EQ(other->nextBufferId, 1);
    EXPECT_NE(other->lock, nullptr);

    zqalcMakeContextCurrent(other);
    EXPECT_EQ(zqalcGetCurrentContext(), other);
    zqalSetDefaultListenerMask(6);
    EXPECT_EQ(other->defaultListenerMask, 6u);
    EXPECT_EQ(context->defaultListenerMask, 1u);
    zqalcDestroyContext(other);  // clears the slot it was current in
    EXPECT_EQ(zqalcGetCurrentContext(), nullptr);
    zqalSetDefaultListenerMask(9);  // without a context: nothing
    // Destroying the current context left the slot null, so the fixture's own context is put back.
    zqalcMakeContextCurrent(context);
}

TEST_F(AudioRegistries, EngineLifecycleAndSyncGroupSlots) {
    EXPECT_EQ(AudioEngine_Get(), nullptr);
    ASSERT_TRUE(AudioEngine_Create());
    // Only one engine can exist at a time; a second create is refused until the first is
    // destroyed.
    EXPECT_FALSE(AudioEngine_Create());
    AudioEngine* engine = AudioEngine_Get();
    EXPECT_EQ(engine->GetNumVoices(), 128u);
    EXPECT_EQ(engine->State(), AUDIO_ENGINE_STOPPED);
    EXPECT_FALSE(engine->IsDebugMode());
    EXPECT_EQ(engine->FileSystem(), nullptr);
    // The engine has a file system only between start and stop: it is null before this call and
    // null again after the stop below.
    AudioEngine_Start(engine);
    EXPECT_EQ(engine->State(), AUDIO_ENGINE_RUNNING);
    EXPECT_NE(engine->FileSystem(), nullptr);
    engine->SetDebugMode(true);
    EXPECT_TRUE(engine->IsDebugMode());

    EXPECT_EQ(engine->AddSyncGroup(false), 0);
    EXPECT_EQ(engine->AddSyncGroup(true), 1);
    EXPECT_EQ(engine->AddSyncGroup(false), 2);
    // Removal empties slot 1 without shifting the others, so group 2 keeps its index. An empty
    // slot, an index past the end and a negative index are all refused.
    EXPECT_TRUE(engine->RemoveSyncGroup(1));
    EXPECT_EQ(engine->GetSyncGroup(1), nullptr);
    EXPECT_FALSE(engine->RemoveSyncGroup(1));
    EXPECT_FALSE(engine->RemoveSyncGroup(7));
    EXPECT_FALSE(engine->RemoveSyncGroup(-1));
    EXPECT_EQ(engine->GetSyncGroup(7), nullptr);
    // The lowest free slot is reused before the table grows: this group gets 1, the next one 3.
    EXPECT_EQ(engine->AddSyncGroup(true), 1);
    EXPECT_TRUE(engine->GetSyncGroup(1)->Loop());
    EXPECT_EQ(engine->AddSyncGroup(false), 3);
    engine->UpdateSyncGroups();

    AudioEngine_Stop(engine);
    EXPECT_EQ(engine->State(), AUDIO_ENGINE_STOPPED);
    EXPECT_EQ(engine->FileSystem(), nullptr);
    AudioEngine_Destroy();  // takes the groups still in the table
    EXPECT_EQ(AudioEngine_Get(), nullptr);
    EXPECT_TRUE(AudioEngine_Create());
}

TEST_F(AudioRegistries, PoolSizeForVoiceCounts) {
    const struct {
        uint64_t voices, queues;
    } cases[] = {{0, 0}, {16, 16}, {32, 32}, {33, 32}, {40, 32}, {63, 32}, {64, 32}, {128, 64}, {200, 100}};
    // Up to 32 voices the result is the voice count; above that it is half the count, but at least
    // 32. So 40 gives 32 rather than 20, and 200 gives 100.
    for (const auto& test : cases) EXPECT_EQ(PoolSizeFor(test.voices), test.queues) << test.voices;
}

// Passed to OpenAsync as the opaque stream pointer, which both callbacks cast back. The failure
// count runs on through the whole test.
struct StreamOutcome {
    AudioFile* file = nullptr;
    int32_t failures = 0;
};

void StreamOpened(AudioFile* file, void* stream) { static_cast<StreamOutcome*>(stream)->file = file; }
void StreamFailed(void* stream) { ++static_cast<StreamOutcome*>(stream)->failures; }

TEST_F(AudioRegistries, StreamFilesNeedAnEngineWithItsFileSystem) {
    const std::string path = Test_TempPath("zqal_stream.ogg");
    {
        FILE* out = std::fopen(path.c_str(), "wb");
        std::fputs("OggS-data", out);
        std::fclose(out);
    }
    StreamOutcome outcome;
    AudioFileSystem::OpenAsync(path.c_str(), &outcome, StreamOpened, StreamFailed);
    EXPECT_EQ(outcome.failures, 1);  // no engine: failed at once

    ASSERT_TRUE(AudioEngine_Create());
    AudioEngine_Start(AudioEngine_Get());
    // Despite the name, the callback has already run when this returns, so the handle can be
    // checked at once.
    AudioFileSystem::OpenAsync(path.c_str(), &outcome, StreamOpened, StreamFailed);
    ASSERT_NE(outcome.file, nullptr);
    EXPECT_EQ(std::string(outcome.file->path), path);
    // Offset 4 of "OggS-data" is the dash, so four bytes read "-dat" and leave the position at 8.
    EXPECT_EQ(AudioFileSystem::Seek(outcome.file, 4, SEEK_SET), 0);
    char bytes[4] = {};
    EXPECT_EQ(AudioFileSystem::Read(bytes, 1, 4, outcome.file), 4u);
    EXPECT_EQ(std::string(bytes, 4), "-dat");
    EXPECT_EQ(AudioFileSystem::Tell(outcome.file), 8);

    AudioEngine_Stop(AudioEngine_Get());
    // With the engine stopped every operation fails, the close included, so the handle stays open.
    EXPECT_EQ(AudioFileSystem::Read(bytes, 1, 4, outcome.file), 0u);
    EXPECT_EQ(AudioFileSystem::Seek(outcome.file, 0, SEEK_SET), -1);
    EXPECT_EQ(AudioFileSystem::Tell(outcome.file), -1);
    EXPECT_EQ(AudioFileSystem::Close(outcome.file), -1);
    // A restarted engine accepts the old handle again, which lets the file be closed before it is
    // removed.
    AudioEngine_Start(AudioEngine_Get());
    EXPECT_EQ(AudioFileSystem::Close(outcome.file), 0);

    std::filesystem::remove(path);
    AudioFileSystem::OpenAsync(path.c_str(), &outcome, StreamOpened, StreamFailed);
    EXPECT_EQ(outcome.failures, 2);
}

TEST_F(AudioRegistries, FadesFollowTheAudioClock) {
    FadingGain gain;
    gain.Init(1.0f);
    // A duration of 0 applies the value at once and starts no fade.
    gain.Set(0.25f, 0);
    EXPECT_EQ(gain.Get(), 0.25f);
    EXPECT_FALSE(FadingGain_IsFading(&gain));

    gain.Set(0.75f, 500);
    EXPECT_TRUE(FadingGain_IsFading(&gain));
    // Half of 500 ms from 0.25 to 0.75 gives 0.25 + 0.5 * 0.5 = 0.5. The gain takes its new value
    // in the update, not when the clock moves.
    fake.AdvanceMilliseconds(250);
    FadingGain_UpdateAll();
    EXPECT_FLOAT_EQ(gain.Get(), 0.5f);
    fake.AdvanceMilliseconds(249);
    FadingGain_UpdateAll();
    EXPECT_LT(gain.Get(), 0.75f);
    EXPECT_TRUE(FadingGain_IsFading(&gain));
    fake.AdvanceMilliseconds(1);  // exactly the end
    FadingGain_UpdateAll();
    EXPECT_EQ(gain.Get(), 0.75f);
    EXPECT_FALSE(FadingGain_IsFading(&gain));

    // A new fade on a fading gain starts from where the old one had got to.
    gain.Set(0.0f, 100);
    // Halfway from 0.75 down to 0 is 0.375, where the next fade picks up.
    fake.AdvanceMilliseconds(50);
    EXPECT_TRUE(gain.Update());
    EXPECT_FLOAT_EQ(gain.Get(), 0.375f);
    gain.Set(1.0f, 100);
    EXPECT_TRUE(gain.Update());
    EXPECT_FLOAT_EQ(gain.Get(), 0.375f);
    // Halfway from 0.375 to 1.0: 0.375 + 0.625 * 0.5 = 0.6875.
    fake.AdvanceMilliseconds(50);
    EXPECT_TRUE(gain.Update());
    EXPECT_FLOAT_EQ(gain.Get(), 0.6875f);
    // FadingGain_UpdateAll reaches fading gains without being handed them, so this unfinished one
    // has to be dropped before the local variable goes away.
    FadingGain_Drop(&gain);
    EXPECT_FALSE(FadingGain_IsFading(&gain));
}

}  // namespace
