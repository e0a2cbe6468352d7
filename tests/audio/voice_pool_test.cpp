// The voice pool on the test device: new voices up to the limit, stealing by
// priority (lowest below the new one, earliest among equals, fading-out
// voices first, decoded voices only for decoded sounds), the play-queue
// rule, the lookups, changing the voice limit and the falloff model.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "runner/audio/audio_engine.h"
#include "tests/audio/audio_layer_support.h"

namespace {

class VoicePool : public AudioLayer {
protected:
    // Fills all 128 voices, voice k at priorities[k % size].
    void FillPool(std::initializer_list<float> priorities, int32_t sound) {
        const std::vector<float> list(priorities);
        for (int32_t k = 0; k < 128; ++k) {
            AudioNoise* voice = Play(sound, list[size_t(k) % list.size()]);
            ASSERT_NE(voice, nullptr) << k;
            ASSERT_EQ(voice->sourceIndex, k);
        }
        ASSERT_EQ(Audio_Voices().size(), 128u);
    }
};

TEST_F(VoicePool, EachOfTheFirst128SoundsGetsANewVoiceOnItsOwnSource) {
    const int32_t sound = BufferSound();
    FillPool({5.0f}, sound);
    for (int32_t k = 0; k < 128; ++k) {
        const AudioNoise& voice = *Audio_Voices()[size_t(k)];
        EXPECT_EQ(voice.SourceName(), Audio_SourceNameAt(k));
        EXPECT_TRUE(Audio_NoiseIsPlaying(&voice));
        if (k > 0) {
            EXPECT_EQ(voice.instanceId, Audio_Voices()[size_t(k) - 1]->instanceId + 1);
        }
    }
    EXPECT_EQ(Audio_SourceNameAt(128), -1);
}

TEST_F(VoicePool, The129thStealsTheLowestPriorityBelowItsOwn) {
    const struct {
        const char* name;
        std::initializer_list<float> pool;  // voice k plays at pool[k % size]
        float newPriority;
        int32_t stolen;                     // source index, -1 none
    } cases[] = {
        {"lowest below", {5.0f, 3.0f, 4.0f, 1.0f, 6.0f}, 4.5f, 3},
        {"earliest of equals", {5.0f, 2.0f, 2.0f}, 3.0f, 1},
        {"all equal to the new one", {3.0f}, 3.0f, -1},
        {"all above", {4.0f, 7.0f}, 3.0f, -1},
        {"only one below", {9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 8.0f}, 8.5f, 7},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const int32_t sound = BufferSound();
        FillPool(test.pool, sound);
        const uint32_t nextId = Audio_NextInstanceId();
        AudioNoise* voice = Play(sound, test.newPriority);
        if (test.stolen < 0) {
            EXPECT_EQ(voice, nullptr);
            EXPECT_EQ(Audio_NextInstanceId(), nextId);
        } else {
            ASSERT_NE(voice, nullptr);
            EXPECT_EQ(voice->sourceIndex, test.stolen);
            EXPECT_EQ(voice->priority, test.newPriority);
            EXPECT_EQ(voice->instanceId, nextId);
        }
        EXPECT_EQ(Audio_Voices().size(), 128u);
        ZQAL_Quit();
        ASSERT_EQ(ZQAL_Init(), ZQAL_OK);
    }
}

TEST_F(VoicePool, DecodedVoicesAreStolenOnlyForDecodedSounds) {
    const int32_t plain = BufferSound();
    const int32_t decoded = DecodedSound();
    for (int32_t k = 0; k < 128; ++k) ASSERT_NE(Play(k < 2 ? decoded : plain, k < 2 ? 1.0f : 2.0f), nullptr);
    ASSERT_EQ(Audio_Voices()[0]->decoded, 1);

    // A plain sound passes over the decoded voices although they are lower.
    AudioNoise* voice = Play(plain, 3.0f);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->sourceIndex, 2);
    // A decoded sound takes the lowest of all.
    voice = Play(decoded, 3.0f);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->sourceIndex, 0);
    // With only decoded voices below it, a plain sound gets nothing.
    for (int32_t k = 2; k < 128; ++k) Audio_Voices()[size_t(k)]->priority = 9.0f;
    EXPECT_EQ(Play(plain, 3.0f), nullptr);
}

TEST_F(VoicePool, AFadingOutVoiceIsTakenFirst) {
    const int32_t sound = BufferSound();
    FillPool({1.0f}, sound);
    Frame();  // the mixer starts the sources, so a stop fades
    AudioNoise* fading = Audio_Voices()[60].get();
    Audio_StopSoundNoise(fading, false);
    ASSERT_EQ(fading->stopping, 1);
    ASSERT_EQ(fading->active, 1);
    EXPECT_EQ(fading->priority, -FLT_MAX);
    EXPECT_EQ(Audio_GetNoiseFromId(fading->instanceId), nullptr);

    AudioNoise* voice = Play(sound, 0.0f);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->sourceIndex, 60);
    EXPECT_EQ(voice->stopping, 0);
    EXPECT_TRUE(Audio_NoiseIsPlaying(voice));
}

TEST_F(VoicePool, AFinishedVoiceIsReusedBeforeTheTableGrows) {
    const int32_t shortSound = BufferSound(0.001);
    const int32_t longSound = BufferSound();
    AudioNoise* first = Play(shortSound);
    Play(longSound);
    Frame();  // the short sound ends in this period
    Frame();  // ... and this tick frees its voice
    EXPECT_EQ(first->active, 0);
    AudioNoise* again = Play(longSound);
    EXPECT_EQ(again, first);
    EXPECT_EQ(Audio_Voices().size(), 2u);
}

TEST_F(VoicePool, LookupsByInstanceIdAndBySoundIndex) {
    const int32_t a = BufferSound();
    const int32_t b = BufferSound();
    AudioNoise* first = Play(a);
    AudioNoise* second = Play(b);
    EXPECT_EQ(Audio_GetNoiseFromId(second->instanceId), second);
    EXPECT_EQ(Audio_GetNoiseFromId(second->instanceId + 1), nullptr);
    EXPECT_EQ(Audio_GetFirstNoiseOfSound(uint32_t(b)), second);
    Audio_StopSoundNoise(first, true);
    // Released but not stopping: still the first voice of its sound.
    EXPECT_EQ(Audio_GetNoiseFromId(first->instanceId), nullptr);
    EXPECT_EQ(Audio_GetFirstNoiseOfSound(uint32_t(a)), first);
}

TEST_F(VoicePool, APlayQueuePlaysOnOneVoiceAtATime) {
    const int32_t queue = QueueSound();
    AudioNoise* voice = Audio_GetSoundSourceToPlay(queue, 1.0f);
    ASSERT_NE(voice, nullptr);
    NoisePlayParams params;
    params.Init(queue, 1.0f, true);
    voice->Init(params);
    EXPECT_EQ(voice->loop, 0);  // a queue never loops
    voice->active = 1;

    // Not playing yet: the queue's own voice comes back.
    EXPECT_EQ(Audio_GetSoundSourceToPlay(queue, 1.0f), voice);
    ALsource* source = Source(voice);
    {
        ALContextLock lock(Context());
        source->state = AL_PLAYING;
    }
    CapturedLogLines().clear();
    EXPECT_EQ(Audio_GetSoundSourceToPlay(queue, 1.0f), nullptr);
    EXPECT_EQ(CapturedLogLines(), std::vector<std::string>{"2:Error: Can only play one instance of each audio queue\n"});
    // An idle queue voice whose source still holds queued buffers is not
    // handed to other sounds.
    {
        ALContextLock lock(Context());
        source->state = AL_STOPPED;
        source->buffersQueued = 1;
    }
    voice->active = 0;
    AudioNoise* other = Audio_GetSoundSourceToPlay(BufferSound(), 1.0f);
    EXPECT_NE(other, voice);
    {
        ALContextLock lock(Context());
        source->buffersQueued = 0;
    }
}

TEST_F(VoicePool, ANegativeVoiceLimitStopsEverythingUntilRaised) {
    const int32_t sound = BufferSound();
    AudioNoise* voice = Play(sound);
    const int32_t oldSource = voice->SourceName();
    const uint32_t id = voice->instanceId;
    CapturedLogLines().clear();
    ASSERT_EQ(ZQAL_EngineSetNumVoices(-5), ZQAL_OK);
    EXPECT_EQ(CapturedLogLines(), std::vector<std::string>{"4:Setting audio channel count to 0\n"});
    EXPECT_EQ(AudioEngine_Get()->GetNumVoices(), 0u);
    EXPECT_TRUE(Audio_Voices().empty());
    EXPECT_EQ(ALsource_Find(Context(), oldSource), nullptr);
    // The stopped play ends as stopped on request.
    const std::vector<PlaybackEndEntry> ended = Finished();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].instanceId, int32_t(id));
    EXPECT_EQ(ended[0].stoppedByRequest, 1);

    EXPECT_EQ(Play(sound), nullptr);
    Frame();
    EXPECT_EQ(Play(sound), nullptr);

    ASSERT_EQ(ZQAL_EngineSetNumVoices(2), ZQAL_OK);
    AudioNoise* again = Play(sound);
    ASSERT_NE(again, nullptr);
    EXPECT_GT(again->instanceId, id);  // ids are not reused
    ASSERT_NE(Play(sound), nullptr);
    EXPECT_EQ(Play(sound, -1.0f), nullptr);
}

TEST_F(VoicePool, SettingTheCurrentLimitChangesNothing) {
    AudioNoise* voice = Play(BufferSound());
    CapturedLogLines().clear();
    ASSERT_EQ(ZQAL_EngineSetNumVoices(128), ZQAL_OK);
    EXPECT_TRUE(CapturedLogLines().empty());
    EXPECT_EQ(Audio_Voices().size(), 1u);
    EXPECT_TRUE(Audio_NoiseIsPlaying(voice));
    EXPECT_EQ(voice->active, 1);
}

TEST_F(VoicePool, FalloffModelsMapToDistanceModels) {
    const ALenum expected[9] = {AL_NONE,
                                AL_INVERSE_DISTANCE,
                                AL_INVERSE_DISTANCE_CLAMPED,
                                AL_LINEAR_DISTANCE,
                                AL_LINEAR_DISTANCE_CLAMPED,
                                AL_EXPONENT_DISTANCE,
                                AL_EXPONENT_DISTANCE_CLAMPED,
                                AL_INVERSE_DISTANCE_FADED_ZQ,
                                AL_EXPONENT_DISTANCE_FADED_ZQ};
    for (int32_t model = 0; model <= 8; ++model) {
        SCOPED_TRACE(model);
        ASSERT_EQ(ZQAL_EngineSetFalloffModel(model), ZQAL_OK);
        EXPECT_EQ(Audio_FalloffModel(), model);
        EXPECT_EQ(Context()->distanceModel, expected[model]);
    }
    for (int32_t bad : {9, -1}) {
        EXPECT_EQ(ZQAL_EngineSetFalloffModel(bad), ZQAL_OUT_OF_DOMAIN);
        EXPECT_STREQ(ZQAL_GetLastError(), "Value does not map to an audio falloff model\n");
        EXPECT_EQ(Audio_FalloffModel(), 8);
        EXPECT_EQ(Context()->distanceModel, AL_EXPONENT_DISTANCE_FADED_ZQ);
    }
}

TEST_F(VoicePool, StopAllCutsFadingVoicesWhenImmediate) {
    const int32_t sound = BufferSound();
    AudioNoise* playing = Play(sound);
    AudioNoise* fading = Play(sound);
    Frame();
    Audio_StopSoundNoise(fading, false);
    ASSERT_EQ(fading->stopping, 1);
    // A second fade-out stop of a fading voice does nothing.
    Audio_StopSoundNoise(fading, false);
    EXPECT_EQ(Source(fading)->state, AL_STOPPING_ZQ);

    ASSERT_EQ(ZQAL_AudioStopAll(true), ZQAL_OK);
    for (AudioNoise* voice : {playing, fading}) {
        EXPECT_EQ(voice->active, 0);
        EXPECT_EQ(voice->stopping, 0);
        EXPECT_EQ(Source(voice)->state, AL_STOPPED);
        EXPECT_FALSE(Audio_NoiseIsPlaying(voice));
    }
}

}  // namespace

namespace {

// A count past the engine's maximum is clamped with a warning: the pool
// never makes a source and a queue per requested voice.
TEST_F(VoicePool, AVoiceCountPastTheMaximumIsClamped) {
    CapturedLogLines().clear();
    ASSERT_EQ(ZQAL_EngineSetNumVoices(INT32_MAX), ZQAL_OK);
    EXPECT_EQ(AudioEngine_Get()->GetNumVoices(), uint64_t(ZQAL_MAX_VOICES));
    ASSERT_FALSE(CapturedLogLines().empty());
    EXPECT_EQ(CapturedLogLines()[0],
              "3:Audio channel count 2147483647 is more than the 1024 the engine mixes; using 1024\n");
    ASSERT_EQ(ZQAL_EngineSetNumVoices(128), ZQAL_OK);
    EXPECT_EQ(AudioEngine_Get()->GetNumVoices(), 128u);
}

}  // namespace
