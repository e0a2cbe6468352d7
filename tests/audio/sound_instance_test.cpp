// Sound instances through the layer's interface on the test device with the
// fake clock: refused plays and the ids they use up, stops with and without
// fade, the playing and paused tests, gain fades, the pitch floor, playback
// positions, end-of-playback entries and a streamed sound stopped at once.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "runner/audio/audio_sound_queries.h"
#include "runner/audio/buffer_queue.h"
#include "runner/audio/sound_instance.h"
#include "tests/audio/decode_task_support.h"

namespace {

// Adds shortcuts for reading a voice and its source by instance id. An instance that is stopping
// is no longer found by its id, so the two gain and source readers, which do not check for null,
// can be used just while it is playing or paused.
class SoundInstances : public DecodeLayer {
protected:
    AudioNoise* Voice(int32_t id) { return Audio_GetNoiseFromId(uint32_t(id)); }
    // The gain written to the source (the mixer moves its current gain there).
    float TargetGain(int32_t id) { return Source(Voice(id))->targetGain; }
    // Asks AL for the value and not the layer, which matters where the two differ, as with the
    // lowest pitch.
    float SourceFloat(int32_t id, ALenum param) {
        float value = -1.0f;
        zqalGetSourcef(Voice(id)->SourceName(), param, &value);
        return value;
    }
    // A sound asset of the data file that has not been prepared or whose
    // group is not loaded.
    int32_t PlainAsset(const char* name, int32_t group) {
        // The asset gets a name, a group and a duration but no image and no buffer, so a play that
        // passes the group check still has nothing to start from.
        auto asset = std::make_unique<AudioAsset>();
        asset->name = name;
        asset->groupId = group;
        asset->duration = 1.0;
        return AddAsset(std::move(asset), Audio_AssetTables().assets, 0);
    }
};

// Two refusals at different stages. A sound whose group is not loaded is turned away with an error
// line; one that is loaded but has nothing to play fails at the start, without a line and after
// its id has been given out.
TEST_F(SoundInstances, RefusedPlaysGiveMinusOneAndAStartRefusalUsesUpAnId) {
    const int32_t unloaded = PlainAsset("snd_far", 3);
    EXPECT_EQ(PlaySound(unloaded), -1);
    EXPECT_EQ(CapturedLogLines(), std::vector<std::string>{"2:Error: Audio group for snd_far (3) is not loaded\n"});

    const int32_t beep = BufferSound();
    const int32_t unprepared = PlainAsset("snd_raw", 0);
    const int32_t first = PlaySound(beep);
    ASSERT_GE(first, 400001);
    // Removes the line of the first refusal, so that the empty log below speaks for the second one
    // alone.
    CapturedLogLines().clear();
    EXPECT_EQ(PlaySound(unprepared), -1);
    // The streamed part is evaluated just when the check fails, so the first element is not read
    // while the log is empty.
    EXPECT_TRUE(CapturedLogLines().empty()) << CapturedLogLines()[0];
    // The refused start took the id in between: if the first play got 400001, the refusal used
    // 400002 and this play gets 400003.
    EXPECT_EQ(PlaySound(beep), first + 2);
    // Neither refusal left a voice behind.
    int32_t active = 0;
    for (const std::unique_ptr<AudioNoise>& voice : Audio_Voices()) active += voice->active;
    // The two plays of the beep are the two active voices; a refused play that kept its voice
    // would make it three.
    EXPECT_EQ(active, 2);

    AudioPlayParams params;
    EXPECT_EQ(ZQAL_AudioPlay(nullptr, &active), ZQAL_NULL_ARGUMENT);
    EXPECT_EQ(ZQAL_AudioPlay(&params, nullptr), ZQAL_NULL_ARGUMENT);
}

TEST_F(SoundInstances, AStopOnAFadingInstanceDoesNothingAndAnImmediateStopAllCutsIt) {
    const int32_t id = PlaySound(BufferSound(2.0));
    // The mixer has to have started the source for the stop to fade. The streamed sound at the end
    // of the file is stopped before any frame, and its voice is inactive at once.
    Frame();
    AudioNoise* voice = Voice(id);
    ASSERT_NE(voice, nullptr);
    // The voice and its source are fetched before the stop, because the id no longer leads to them
    // afterwards.
    ALsource* source = Source(voice);
    ASSERT_EQ(source->state, AL_PLAYING);

    EXPECT_EQ(ZQAL_AudioStop(id), ZQAL_OK);
    EXPECT_EQ(source->state, AL_STOPPING_ZQ);
    EXPECT_EQ(voice->stopping, 1);
    // No longer found by its id, though it sounds for one more period.
    EXPECT_EQ(Voice(id), nullptr);
    bool playing = true;
    EXPECT_EQ(ZQAL_AudioIsPlaying(id, &playing), ZQAL_OK);
    EXPECT_FALSE(playing);
    // A second stop succeeds but changes nothing: the fade goes on and the voice stays active.
    EXPECT_EQ(ZQAL_AudioStop(id), ZQAL_OK);
    EXPECT_EQ(source->state, AL_STOPPING_ZQ);
    EXPECT_EQ(voice->active, 1);

    // The immediate stop reaches the fading voice even though its id is no longer found, and ends
    // it without waiting for the period to be rendered.
    EXPECT_EQ(ZQAL_AudioStopAll(true), ZQAL_OK);
    EXPECT_EQ(source->state, AL_STOPPED);
    EXPECT_EQ(voice->active, 0);
    EXPECT_EQ(voice->stopping, 0);
}

TEST_F(SoundInstances, PlayingAndPausedTestsForInstancesAndSounds) {
    const int32_t sound = BufferSound(2.0);
    const int32_t id = PlaySound(sound);
    // Paused before the mixer started it: the waiting source's saved state.
    ASSERT_EQ(ZQAL_AudioPause(id), ZQAL_OK);
    bool paused = false;
    ASSERT_EQ(ZQAL_AudioIsPaused(id, &paused), ZQAL_OK);
    EXPECT_TRUE(paused);
    ASSERT_EQ(ZQAL_AudioResume(id), ZQAL_OK);
    Frame();

    bool playing = false;
    ASSERT_EQ(ZQAL_AudioIsPaused(id, &paused), ZQAL_OK);
    EXPECT_FALSE(paused);
    // Pausing by the sound's index pauses the instance that plays it.
    ASSERT_EQ(ZQAL_AudioPause(sound), ZQAL_OK);
    Frame();
    // A paused instance still counts as playing, so this test tells whether it has ended, not
    // whether it can be heard.
    ASSERT_EQ(ZQAL_AudioIsPlaying(id, &playing), ZQAL_OK);
    EXPECT_TRUE(playing);
    ASSERT_EQ(ZQAL_AudioIsPaused(sound, &paused), ZQAL_OK);
    EXPECT_TRUE(paused);
    const float held = SourceFloat(id, AL_SEC_OFFSET);
    Frame();
    // Compared exactly, since a paused source must not move on at all during the frame.
    EXPECT_EQ(SourceFloat(id, AL_SEC_OFFSET), held);

    ASSERT_EQ(ZQAL_AudioResumeAll(), ZQAL_OK);
    Frame();
    EXPECT_GT(SourceFloat(id, AL_SEC_OFFSET), held);
    ASSERT_EQ(ZQAL_AudioPauseAll(), ZQAL_OK);
    ASSERT_EQ(ZQAL_AudioIsPaused(id, &paused), ZQAL_OK);
    EXPECT_TRUE(paused);

    // An unknown instance: not playing without a failure, but no paused answer.
    const int32_t unknown = id + 50;
    // Set to true first, so that the false for an unknown id is seen to come from the call.
    playing = true;
    EXPECT_EQ(ZQAL_AudioIsPlaying(unknown, &playing), ZQAL_OK);
    EXPECT_FALSE(playing);
    EXPECT_EQ(ZQAL_AudioIsPaused(unknown, &paused), ZQAL_NO_SUCH_INSTANCE);
    EXPECT_STREQ(ZQAL_GetLastError(), "Index did not map to an existing sound instance\n");
    EXPECT_EQ(ZQAL_AudioPause(unknown), ZQAL_NO_SUCH_INSTANCE);
    EXPECT_EQ(ZQAL_AudioResume(unknown), ZQAL_NO_SUCH_INSTANCE);
    EXPECT_EQ(ZQAL_AudioIsPlaying(id, nullptr), ZQAL_NULL_ARGUMENT);
    EXPECT_EQ(ZQAL_AudioIsPaused(id, nullptr), ZQAL_NULL_ARGUMENT);
}

TEST_F(SoundInstances, GainsClampAtZeroAndFadeLinearlyToTheirTarget) {
    const int32_t sound = BufferSound(3.0);
    const int32_t id = PlaySound(sound);
    float gain = -1.0f;
    // A value that is not a number fails every comparison, so it needs its own check that it ends
    // at 0 as a negative gain does. With a fade time of 0 the source has the gain at once.
    for (float bad : {-1.0f, NAN}) {
        ASSERT_EQ(ZQAL_AudioSetGain(id, bad, 0), ZQAL_OK);
        ASSERT_EQ(ZQAL_AudioGetGain(id, &gain), ZQAL_OK);
        EXPECT_EQ(gain, 0.0f);
        EXPECT_EQ(TargetGain(id), 0.0f);
    }

    ASSERT_EQ(ZQAL_AudioSetGain(id, 1.0f, 1000), ZQAL_OK);
    // Each frame ticks, then the clock moves on 16 ms.
    for (int32_t i = 0; i < 32; ++i) Frame();  // the last tick at 496 ms
    // The gain goes from 0 to 1 in 1000 ms, so at 496 ms it stands at 496 / 1000 = 0.496.
    EXPECT_NEAR(TargetGain(id), 0.496f, 1e-4f);
    for (int32_t i = 0; i < 31; ++i) Frame();  // at 992 ms
    EXPECT_LT(TargetGain(id), 1.0f);
    Frame();  // at 1008 ms
    EXPECT_EQ(TargetGain(id), 1.0f);

    // The sound's own gain multiplies in: set at once, or over a fade.
    ASSERT_EQ(ZQAL_AudioSetGain(sound, 0.5f, 0), ZQAL_OK);
    // The instance's 1.0 times the sound's 0.5.
    EXPECT_EQ(TargetGain(id), 0.5f);
    ASSERT_EQ(ZQAL_AudioSetGain(sound, 0.25f, 100), ZQAL_OK);
    // Eight ticks reach 112 ms, past the 100 ms of the fade; seven would end at 96 ms. The result
    // is exactly 0.25, as a finished fade takes its target and does not run on.
    for (int32_t i = 0; i < 8; ++i) Frame();
    EXPECT_EQ(TargetGain(id), 0.25f);

    EXPECT_EQ(ZQAL_AudioSetGain(id + 9, 1.0f, 0), ZQAL_NO_SUCH_INSTANCE);
    EXPECT_EQ(ZQAL_AudioSetGain(77777, 1.0f, 0), ZQAL_NO_SUCH_INDEX);
}

TEST_F(SoundInstances, PitchIsFlooredAtTheSmallestNormalFloatAndTheSourceAtItsLimit) {
    const int32_t sound = BufferSound();
    const int32_t id = PlaySound(sound);
    float pitch = 0.0f;
    // Zero, a negative number and a value that is not a number all end at the smallest normal
    // float. The layer reports that floor, while the source stops at its own limit of 1/256, or
    // 0.00390625.
    for (float low : {0.0f, -2.0f, NAN}) {
        ASSERT_EQ(ZQAL_AudioSetPitch(id, low), ZQAL_OK);
        ASSERT_EQ(ZQAL_AudioGetPitch(id, &pitch), ZQAL_OK);
        EXPECT_EQ(pitch, 1.1754944e-38f) << low;
        EXPECT_EQ(SourceFloat(id, AL_PITCH), 0.00390625f) << low;
    }

    // The instance is brought back to 1.0 first, as the source gets the product of both pitches:
    // 1.0 times the sound's 2.0 gives 2.0. From the floor, doubling would still end at the
    // source's limit.
    ASSERT_EQ(ZQAL_AudioSetPitch(id, 1.0f), ZQAL_OK);
    ASSERT_EQ(ZQAL_AudioSetPitch(sound, 2.0f), ZQAL_OK);
    EXPECT_EQ(SourceFloat(id, AL_PITCH), 2.0f);
    EXPECT_EQ(ZQAL_AudioSetPitch(id + 3, 1.0f), ZQAL_NO_SUCH_INSTANCE);
    EXPECT_EQ(ZQAL_AudioSetPitch(-4, 1.0f), ZQAL_NO_SUCH_INDEX);
}

TEST_F(SoundInstances, ListenerMasksAreForInstancesOnly) {
    const int32_t sound = BufferSound();
    const int32_t id = PlaySound(sound);
    ASSERT_EQ(ZQAL_AudioSetListenerMask(id, 6), ZQAL_OK);
    // The mask reaches the source at once, with no frame in between.
    EXPECT_EQ(Source(Voice(id))->listenerMask, 6u);
    int32_t mask = 0;
    ASSERT_EQ(ZQAL_AudioGetListenerMask(id, &mask), ZQAL_OK);
    EXPECT_EQ(mask, 6);
    EXPECT_EQ(ZQAL_AudioSetListenerMask(sound, 6), ZQAL_NO_SUCH_INSTANCE);
    // A resumed instance keeps its own mask.
    ZQAL_AudioPause(id);
    ZQAL_AudioResume(id);
    EXPECT_EQ(Source(Voice(id))->listenerMask, 6u);
}

TEST_F(SoundInstances, PlaybackPositionsOfSoundsAndInstances) {
    const int32_t sound = BufferSound(1.0);
    const int32_t id = PlaySound(sound, -1, 0.25);
    float seconds = -1.0f;
    ASSERT_EQ(ZQAL_AudioGetPlaybackPosition(id, &seconds), ZQAL_OK);
    // The start offset given to the play can be read back before the mixer has run.
    EXPECT_EQ(seconds, 0.25f);
    Frame();
    ASSERT_EQ(ZQAL_AudioGetPlaybackPosition(id, &seconds), ZQAL_OK);
    // One frame renders 800 samples at 48000 Hz, about 16.7 ms, so the position is near 0.2667.
    EXPECT_NEAR(seconds, 0.25f + 800.0f / 48000.0f, 1e-4f);

    // The sound's default start position: never its duration or beyond.
    EXPECT_EQ(ZQAL_AudioSetPlaybackPosition(sound, 1.0f), ZQAL_OUT_OF_DOMAIN);
    EXPECT_STREQ(ZQAL_GetLastError(), "Audio playback position cannot be greater than its duration\n");
    ASSERT_EQ(ZQAL_AudioSetPlaybackPosition(sound, -3.0f), ZQAL_OK);
    ASSERT_EQ(ZQAL_AudioGetPlaybackPosition(sound, &seconds), ZQAL_OK);
    EXPECT_EQ(seconds, 0.0f);
    ASSERT_EQ(ZQAL_AudioSetPlaybackPosition(sound, 0.5f), ZQAL_OK);
    // A play without a start offset of its own begins at the sound's position, here 0.5.
    const int32_t second = PlaySound(sound);
    ASSERT_EQ(ZQAL_AudioGetPlaybackPosition(second, &seconds), ZQAL_OK);
    EXPECT_EQ(seconds, 0.5f);

    // An instance seeks to any place, its duration included.
    ASSERT_EQ(ZQAL_AudioSetPlaybackPosition(id, 0.75f), ZQAL_OK);
    ASSERT_EQ(ZQAL_AudioGetPlaybackPosition(id, &seconds), ZQAL_OK);
    EXPECT_NEAR(seconds, 0.75f, 1e-4f);
    EXPECT_EQ(ZQAL_AudioSetPlaybackPosition(id, 1.0f), ZQAL_OK);

    const struct {
        int32_t index;
        int32_t code;
        const char* text;
    } refusals[] = {
        {QueueSound(), ZQAL_NO_SUCH_INDEX, "Audio queues do not support seek operations\n"},
        {4321, ZQAL_NO_SUCH_INDEX, "Index did not map to an existing audio asset\n"},
        {id + 40, ZQAL_NO_SUCH_INSTANCE, "Index did not map to an existing sound instance\n"},
    };
    for (const auto& refusal : refusals) {
        // The message is read right after its call, because the next refusal replaces it. A queue
        // has an index that exists but cannot seek, hence its own text.
        EXPECT_EQ(ZQAL_AudioSetPlaybackPosition(refusal.index, 0.1f), refusal.code) << refusal.index;
        EXPECT_STREQ(ZQAL_GetLastError(), refusal.text);
    }
    EXPECT_EQ(ZQAL_AudioGetPlaybackPosition(-1, &seconds), ZQAL_NO_SUCH_INSTANCE);
    EXPECT_EQ(ZQAL_AudioGetPlaybackPosition(4321, &seconds), ZQAL_NO_SUCH_INDEX);
    EXPECT_EQ(ZQAL_AudioGetPlaybackPosition(id, nullptr), ZQAL_NULL_ARGUMENT);
}

TEST_F(SoundInstances, EndsAreReportedOnceWithTheStopFlagOfARequest) {
    PlaybackEndEntry entry;
    EXPECT_EQ(ZQAL_PollPlaybackEnded(&entry), ZQAL_NOTHING_TO_REPORT);
    EXPECT_EQ(ZQAL_PollPlaybackEnded(nullptr), ZQAL_NULL_ARGUMENT);
    const int32_t sound = BufferSound(2.0);
    const int32_t id = PlaySound(sound);
    // Lets the mixer start the sound, so that the stop ends a playback that was really under way.
    Frame();
    ASSERT_EQ(ZQAL_AudioStopAll(true), ZQAL_OK);
    // The tick comes between the stop and the poll, so that the layer can take note of the end and
    // make the entry.
    ZQAL_Tick();
    ASSERT_EQ(ZQAL_PollPlaybackEnded(&entry), ZQAL_OK);
    EXPECT_EQ(entry.instanceId, id);
    EXPECT_EQ(entry.soundIndex, sound);
    EXPECT_EQ(entry.stoppedByRequest, 1);
    // The first poll took the entry out, so one end is not reported twice.
    EXPECT_EQ(ZQAL_PollPlaybackEnded(&entry), ZQAL_NOTHING_TO_REPORT);
}

// Stops the stream before any frame has run, while its decoding may hardly have begun, and then
// checks that the decode task and the buffer queue were both given back.
TEST_F(SoundInstances, AStreamedOggPlayedAndStoppedAtOnceLeavesNoTaskOrQueue) {
    const std::string path = folder.Write("music.ogg", OggImage(SawSamples(48000), 1, 48000));
    const int32_t sound = StreamedSound(path, true);
    const int32_t id = PlaySound(sound);
    ASSERT_GE(id, 400001);
    AudioNoise* voice = Voice(id);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->decoded, 1);
    ASSERT_EQ(ZQAL_AudioStop(id), ZQAL_OK);
    // The mixer had not started the source, so there is nothing to fade and the voice is free
    // straight away.
    EXPECT_EQ(voice->active, 0);
    // Gives the layer a few rounds of ticks and frames to clear away the decode task before the
    // workers are counted.
    for (int32_t i = 0; i < 3; ++i) {
        ZQAL_SubTick();
        Frame();
    }
    for (int32_t w = 0; w < DECODE_WORKER_COUNT; ++w) EXPECT_EQ(Manager()->Worker(w)->TaskCount(), 0u) << w;
    BufferQueuePool* pool = AudioEngine_Get()->BufferQueues();
    // As many queues free as there are in the pool means that the stopped stream kept none.
    EXPECT_EQ(pool->FreeCount(), pool->Count());
}

}  // namespace
