// Voice configuration on the test device: the play request and its
// validity, what ConfigureSource leaves on the source by kind, the loop
// setters' clipping, the effective gain and pitch, and the playback-end
// registry's counting rule.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "runner/audio/audio_emitter.h"
#include "tests/audio/audio_layer_support.h"

namespace {

using Lines = std::vector<std::string>;

// The tests play sounds on the layer's test device and read the results back from three places:
// the voice, the source it drives and the captured log. Settings are made through the voice's
// setters, or written straight into assets and emitters and then carried to the source by a tick.
// The log is usually cleared just before the call under test, because playing can write lines of
// its own and the comparisons are exact. The registry test at the end of the suite needs no device
// and drives its object directly.
class VoiceConfig : public AudioLayer {
protected:
    // Appends to the layer's own list and returns the position, which is the index that play
    // requests use. The first call in a test gives 0 and the second 1.
    int32_t AddEmitter(bool active) {
        auto emitter = std::make_unique<AudioEmitter>();
        emitter->active = active ? 1 : 0;
        Audio_Emitters().push_back(std::move(emitter));
        return int32_t(Audio_Emitters().size()) - 1;
    }
};

// With no loop end set, the start is limited by the 3-second duration; otherwise the loop end is
// the limit. The end is held between the loop start and the duration, except that 0 is stored as
// it is, even with a start of 1.0.
TEST_F(VoiceConfig, LoopSettersClipAndWarn) {
    const struct {
        const char* name;
        double startBefore, endBefore;
        bool setStart;  // else the end
        double value;
        double stored;
        const char* warning;  // null: none
    } cases[] = {
        {"negative start", 0.0, 0.0, true, -2.0, 0.0,
         "3:Warning: Loop start was clipped to 0.000000 as it cannot be negative (-2.000000)\n"},
        {"start past the duration", 0.0, 0.0, true, 5.0, 3.0,
         "3:Warning: Loop start (5.000000) was clipped to 3.000000 as it cannot be greater than the loop end "
         "(3.000000)\n"},
        {"start past the loop end", 0.0, 1.5, true, 2.0, 1.5,
         "3:Warning: Loop start (2.000000) was clipped to 1.500000 as it cannot be greater than the loop end "
         "(1.500000)\n"},
        {"start inside", 0.0, 0.0, true, 1.25, 1.25, nullptr},
        {"end 0 plays to the end", 1.0, 2.0, false, 0.0, 0.0, nullptr},
        {"negative end", 0.0, 0.0, false, -1.0, 0.0,
         "3:Warning: Loop end (-1.000000) was clipped to 0.000000 as it cannot be less than the loop start "
         "(0.000000)\n"},
        {"end before the start", 2.0, 0.0, false, 1.0, 2.0,
         "3:Warning: Loop end (1.000000) was clipped to 2.000000 as it cannot be less than the loop start "
         "(2.000000)\n"},
        {"end past the duration", 0.0, 0.0, false, 4.0, 3.0,
         "3:Warning: Loop end (4.000000) was clipped to 3.000000 as it cannot be greater than the duration\n"},
    };
    const int32_t sound = BufferSound(3.0);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        AudioNoise* voice = Play(sound);
        // Written straight to the fields, so that preparing a case runs none of the clipping being
        // tested and logs nothing.
        voice->loopStart = test.startBefore;
        voice->loopEnd = test.endBefore;
        CapturedLogLines().clear();
        if (test.setStart) {
            voice->SetLoopStart(test.value);
            EXPECT_EQ(voice->GetLoopStart(), test.stored);
        } else {
            voice->SetLoopEnd(test.value);
            EXPECT_EQ(voice->GetLoopEnd(), test.stored);
        }
        // A null warning demands an empty log, so a setter that stores the right value but warns
        // needlessly also fails.
        EXPECT_EQ(CapturedLogLines(), test.warning ? Lines{test.warning} : Lines{});
        Audio_StopSoundNoise(voice, true);
    }
}

// The setters act on a playing voice only. The first half follows the loop points down to the
// buffer, and the second half repeats the calls after the voice has stopped.
TEST_F(VoiceConfig, LoopPointsReachTheSourceBufferAndNeedAPlayingVoice) {
    AudioNoise* voice = Play(BufferSound(3.0));
    voice->SetLoopState(true);
    voice->SetLoopEnd(2.0);
    voice->SetLoopStart(0.5);
    const ALsource* source = Source(voice);
    EXPECT_EQ(source->looping, 1);
    // Seconds become frames at 48,000 a second: 0.5 gives 24000 and 2.0 gives 96000.
    EXPECT_EQ(source->currentBuffer->loopStart, 24000u);
    EXPECT_EQ(source->currentBuffer->loopEnd, 96000u);
    EXPECT_TRUE(voice->GetLoopState());

    Audio_StopSoundNoise(voice, true);
    CapturedLogLines().clear();
    // On a playing voice both values would be clipped with a warning. Here the silent log shows
    // that the setters return before any checking.
    voice->SetLoopStart(-4.0);
    voice->SetLoopEnd(9.0);
    voice->SetLoopState(false);
    EXPECT_TRUE(CapturedLogLines().empty());
    // The field is read directly because the getter answers 0 for a stopped voice and would hide
    // whether the earlier 0.5 had been overwritten.
    EXPECT_EQ(voice->loopStart, 0.5);
    EXPECT_EQ(voice->GetLoopStart(), 0.0);
    EXPECT_EQ(voice->GetLoopEnd(), 0.0);
    EXPECT_FALSE(voice->GetLoopState());
}

TEST_F(VoiceConfig, AnUnknownDurationDoesNotClipTheLoopStart) {
    const int32_t sound = BufferSound(3.0);
    // A negative duration means unknown. Taken as a real limit it would pull the start of 2.0 down
    // to -1.0, so the clipping has to leave it out.
    Audio_GetAsset(sound)->duration = -1.0;
    AudioNoise* voice = Play(sound);
    CapturedLogLines().clear();
    voice->SetLoopStart(2.0);
    voice->SetLoopEnd(2.5);
    EXPECT_EQ(voice->GetLoopStart(), 2.0);
    EXPECT_EQ(voice->GetLoopEnd(), 2.5);
    EXPECT_TRUE(CapturedLogLines().empty());
}

// The pitch is the asset's times the voice's, held between 1/256 and 256, or at most 4 for a
// decoded sound. For example, 100 times 3 gives 300 and is cut to 256. Not-a-number must land on
// the lower limit too, although a plain "less than" test against that limit would let it through.
TEST_F(VoiceConfig, PitchIsClippedToItsLimits) {
    const struct {
        const char* name;
        bool decoded;
        float assetPitch, voicePitch;
        float expected;
        Lines log;
    } cases[] = {
        {"300 on a plain sound", false, 100.0f, 3.0f, 256.0f, {"3:Warning: Source pitch was clipped to 256.000000\n"}},
        {"5 on a decoded sound", true, 1.0f, 5.0f, 4.0f,
         {"3:Warning: Source pitch was clipped to 4.000000\n",
          "4:Note: Compressed sounds have a lower pitch limit than uncompressed sounds\n"}},
        {"5 on a plain sound, on the voice that played a decoded one", false, 1.0f, 5.0f, 5.0f, {}},
        {"0", false, 1.0f, 0.0f, 0.00390625f, {"3:Warning: Source pitch was clipped to 0.003906\n"}},
        {"not a number", false, 1.0f, NAN, 0.00390625f, {"3:Warning: Source pitch was clipped to 0.003906\n"}},
        {"inside", true, 2.0f, 1.5f, 3.0f, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const int32_t sound = test.decoded ? DecodedSound() : BufferSound();
        Audio_GetAsset(sound)->pitch = test.assetPitch;
        NoisePlayParams params;
        params.Init(sound, 0.0f, false);
        params.pitch = test.voicePitch;
        AudioNoise* voice = Play(sound, 0.0f, &params);
        // Every case must get the same voice, since each one is stopped before the next starts.
        // The third case depends on this: its plain sound follows a decoded one, and the limit of
        // 4 must not linger.
        EXPECT_EQ(voice->sourceIndex, 0);
        // Configuring the source has already computed the pitch and may have logged the same
        // warning, so the log is emptied to count only the direct call.
        CapturedLogLines().clear();
        EXPECT_EQ(voice->CalcPitch(), test.expected);
        EXPECT_EQ(CapturedLogLines(), test.log);
        EXPECT_EQ(Source(voice)->pitch, test.expected);  // set when the source was configured
        Audio_StopSoundNoise(voice, true);
    }
}

// Asset 0.5, emitter 0.5 and request 0.8 multiply to 0.2. Raising the asset to 1.0 makes it 0.4,
// which is expected on the source after the next tick.
TEST_F(VoiceConfig, EffectiveGainIsTheProductAndTheTickWritesIt) {
    const int32_t sound = BufferSound();
    Audio_GetAsset(sound)->gain.Init(0.5f);
    const int32_t emitter = AddEmitter(true);
    Audio_Emitters()[size_t(emitter)]->gain.Init(0.5f);
    AudioPlayParams runner;
    runner.kind = kNoiseKindEmitter;
    runner.sound = sound;
    runner.emitter = emitter;
    runner.gain = 0.8;
    NoisePlayParams params;
    params.FromRunner(runner);
    AudioNoise* voice = Play(sound, 0.0f, &params);
    EXPECT_FLOAT_EQ(voice->CalcGain(), 0.2f);
    EXPECT_FLOAT_EQ(Source(voice)->targetGain, 0.2f);
    Audio_GetAsset(sound)->gain.Init(1.0f);
    ASSERT_EQ(ZQAL_Tick(), ZQAL_OK);
    EXPECT_FLOAT_EQ(Source(voice)->targetGain, 0.4f);
}

// A sound at a point and then a plain one use the same source. The plain play resets the position,
// the relative flag and the maximum distance, but leaves the reference distance, rolloff factor
// and distance model as the earlier sound set them.
TEST_F(VoiceConfig, APlainSoundKeepsTheFalloffItsSourceLastHad) {
    ASSERT_EQ(ZQAL_EngineSetFalloffModel(4), ZQAL_OK);
    const int32_t sound = BufferSound();
    NoisePlayParams point;
    point.Init(sound, 0.0f, false);
    point.kind = kNoiseKindAtPoint;
    point.position[0] = 10.0f;
    point.position[1] = 20.0f;
    point.position[2] = 30.0f;
    point.referenceDistance = 7.0f;
    point.maxDistance = 70.0f;
    point.falloffFactor = 2.5f;
    AudioNoise* voice = Play(sound, 0.0f, &point);
    const ALsource* source = Source(voice);
    EXPECT_EQ(source->relative, 0);
    EXPECT_EQ(source->position[2], 30.0f);
    EXPECT_EQ(source->maxDistance, 70.0f);
    EXPECT_EQ(source->referenceDistance, 7.0f);
    EXPECT_EQ(source->rolloffFactor, 2.5f);
    EXPECT_EQ(source->distanceModel, AL_LINEAR_DISTANCE_CLAMPED);

    Audio_StopSoundNoise(voice, true);
    // The engine's model changes between the two plays, so a source that still reports the linear
    // clamped model proves that the plain play did not write it.
    ASSERT_EQ(ZQAL_EngineSetFalloffModel(1), ZQAL_OK);
    AudioNoise* plain = Play(sound);
    // The source pointer was taken from the first voice. Without the same voice coming back, the
    // checks below would look at a source that the second play never touched.
    ASSERT_EQ(plain, voice);
    EXPECT_EQ(source->relative, 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(source->position[i], 0.0f);
    EXPECT_EQ(source->maxDistance, 100000.0f);
    EXPECT_EQ(source->referenceDistance, 7.0f);
    EXPECT_EQ(source->rolloffFactor, 2.5f);
    EXPECT_EQ(source->distanceModel, AL_LINEAR_DISTANCE_CLAMPED);
}

// The request takes its listener mask from the emitter, and playing links the voice into the
// emitter's list. From then on the emitter's fields are the origin of the source's position and
// velocity.
TEST_F(VoiceConfig, AnEmitterSoundTakesTheEmittersPlaceAndFollowsItEachTick) {
    const int32_t sound = BufferSound();
    const int32_t index = AddEmitter(true);
    AudioEmitter& emitter = *Audio_Emitters()[size_t(index)];
    emitter.position[0] = 3.0f;
    emitter.referenceDistance = 5.0f;
    emitter.listenerMask = 6;
    NoisePlayParams params;
    params.SetSound(kNoiseKindEmitter, sound, index, 1.0f, false);
    EXPECT_EQ(params.listenerMask, 6u);
    AudioNoise* voice = Play(sound, 1.0f, &params);
    ASSERT_EQ(emitter.voices, std::vector<AudioNoise*>{voice});
    EXPECT_EQ(Source(voice)->position[0], 3.0f);
    EXPECT_EQ(Source(voice)->referenceDistance, 5.0f);
    // No bus was chosen for this emitter, so its source goes to the main bus.
    EXPECT_EQ(Source(voice)->bus, AudioMixer_GetCurrent()->mainBus.get());
    EXPECT_EQ(Context()->defaultListenerMask, 6u);

    // Only the emitter's fields are written here; the tick copies them to the source.
    emitter.position[0] = -4.0f;
    emitter.velocity[1] = 2.0f;
    ASSERT_EQ(ZQAL_Tick(), ZQAL_OK);
    EXPECT_EQ(Source(voice)->position[0], -4.0f);
    EXPECT_EQ(Source(voice)->velocity[1], 2.0f);

    Audio_StopSoundNoise(voice, true);
    EXPECT_EQ(voice->emitter, nullptr);
    // Stopping clears the voice's entry but does not remove it, so the list keeps its length of
    // one and code that walks it must expect null entries.
    EXPECT_EQ(emitter.voices, std::vector<AudioNoise*>{nullptr});
}

// Validate returns true when the request is refused. An unknown sound or an instance id in its
// place is refused silently, while a group that is not loaded or a bad emitter also logs an error.
// The emitter's state counts only for the emitter kind: the same inactive emitter passes in a
// plain request.
TEST_F(VoiceConfig, ValidityOfARequest) {
    const int32_t loaded = BufferSound();
    const int32_t unloaded = BufferSound();
    // The name and group number are set because the expected error message quotes both.
    Audio_GetAsset(unloaded)->name = "snd_far";
    Audio_GetAsset(unloaded)->groupId = 3;
    const int32_t active = AddEmitter(true);
    const int32_t inactive = AddEmitter(false);
    const struct {
        const char* name;
        int32_t kind, sound, emitter;
        bool refused;
        Lines log;
    } cases[] = {
        {"plain", kNoiseKindPlain, loaded, -1, false, {}},
        {"no sound", kNoiseKindPlain, 99999, -1, true, {}},
        {"an instance id", kNoiseKindPlain, 400001, -1, true, {}},
        {"group not loaded", kNoiseKindPlain, unloaded, -1, true,
         {"2:Error: Audio group for snd_far (3) is not loaded\n"}},
        {"on an emitter", kNoiseKindEmitter, loaded, active, false, {}},
        {"no emitter", kNoiseKindEmitter, loaded, 7, true, {"2:Error: No emitter found for index 7\n"}},
        {"inactive emitter", kNoiseKindEmitter, loaded, inactive, true, {"2:Error: Emitter 1 is inactive\n"}},
        {"inactive emitter, plain kind", kNoiseKindPlain, loaded, inactive, false, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        NoisePlayParams params;
        params.SetSound(test.kind, test.sound, test.emitter, 0.0f, false);
        CapturedLogLines().clear();
        EXPECT_EQ(params.Validate(), test.refused);
        EXPECT_EQ(CapturedLogLines(), test.log);
    }
}

// The runner's record holds several values as doubles that the request keeps as floats. The values
// chosen are exact in both, so plain equality is enough. The second half plays the request to show
// that loop and offset reach the source.
TEST_F(VoiceConfig, FromRunnerCopiesTheRunnersRecord) {
    const int32_t sound = BufferSound();
    AudioPlayParams runner;
    runner.kind = kNoiseKindAtPoint;
    runner.sound = sound;
    runner.priority = 7.0;
    runner.loop = true;
    runner.gain = 0.25;
    runner.startOffset = 0.5;
    runner.pitch = 2.0;
    runner.listenerMask = 3;
    runner.x = 1.0f;
    runner.y = 2.0f;
    runner.z = 3.0f;
    runner.falloffReference = 4.0f;
    runner.falloffMaximum = 5.0f;
    runner.falloffFactor = 6.0f;
    NoisePlayParams params;
    params.FromRunner(runner);
    EXPECT_EQ(params.asset, Audio_GetAsset(sound));
    // The kind is a point in space and the record names no emitter, so the pointer must stay null.
    EXPECT_EQ(params.emitter, nullptr);
    EXPECT_EQ(params.priority, 7.0f);
    EXPECT_EQ(params.loop, 1);
    EXPECT_EQ(params.gain, 0.25f);
    EXPECT_EQ(params.startOffset, 0.5f);
    EXPECT_EQ(params.pitch, 2.0f);
    EXPECT_EQ(params.listenerMask, 3u);
    EXPECT_EQ(params.position[2], 3.0f);
    EXPECT_EQ(params.referenceDistance, 4.0f);
    EXPECT_EQ(params.maxDistance, 5.0f);
    EXPECT_EQ(params.falloffFactor, 6.0f);

    AudioNoise* voice = Play(sound, 7.0f, &params);
    EXPECT_EQ(voice->loop, 1);
    EXPECT_EQ(Source(voice)->looping, 1);
    EXPECT_EQ(Source(voice)->offset, 24000u);  // the start offset in frames
}

TEST_F(VoiceConfig, AFailedStepIsLoggedAndTheLaterStepsStillRun) {
    const int32_t sound = BufferSound();
    AudioNoise* voice = Play(sound);
    // Gives the device a chance to run, so the source is in use when it is configured again.
    Frame();
    // Re-configuring a voice whose source still plays: its buffer cannot
    // change, everything else does.
    NoisePlayParams params;
    params.Init(sound, 0.0f, false);
    params.gain = 0.5f;
    CapturedLogLines().clear();
    ConfigureSource(voice, params);
    ASSERT_FALSE(CapturedLogLines().empty());
    const std::string& line = CapturedLogLines()[0];
    EXPECT_EQ(line.rfind("2:OpenAL Error: 40963 (", 0), 0u) << line;
    // The match ends before the line number, which moves whenever the configuring code is edited.
    EXPECT_NE(line.find("\n    After: Setting source buffer\n    In file: ZQAL/src/Audio_Noise\n"
                        "    In function: ConfigureSource\n    On line: "),
              std::string::npos)
        << line;
    // The voice and the request now both hold 0.5. A target of 0.5, not 0.25, shows that the two
    // are not multiplied together.
    voice->gain.Init(0.5f);
    ConfigureSource(voice, params);
    EXPECT_FLOAT_EQ(Source(voice)->targetGain, 0.5f);
}

// Stop reports are counted per source and never exceed its registered plays, so a stop reported
// twice cannot end a play twice.
TEST(PlaybackEndRegistryRules, AStopIsCollectedOncePerRegisteredPlay) {
    InstallDefaultHostTables();
    PlaybackEndRegistry registry;
    registry.Register(5, 400010, 100000);
    registry.Register(5, 400011, 100000);
    registry.Register(6, 400012, 100001);
    // Source 5 has two plays but three reports, source 6 has one play and two reports, and 9 was
    // never registered. Three plays finish in all, and the surplus is dropped. The call also
    // empties the list it is given.
    std::vector<int32_t> stopped = {5, 5, 5, 6, 6, 9};
    registry.AddStoppedSources(stopped);
    EXPECT_TRUE(stopped.empty());
    registry.MarkStopped(6);  // already noted as often as it has plays: no flag
    registry.Collect();
    // A second collection with no new reports must add nothing; a repeated entry would show up
    // when the queue is checked for being empty.
    registry.Collect();

    const struct {
        int32_t id, sound;
        uint8_t byRequest;
    } expected[] = {{400010, 100000, 0}, {400011, 100000, 0}, {400012, 100001, 0}};
    for (const auto& entry : expected) {
        PlaybackEndEntry got;
        ASSERT_TRUE(registry.PopFinished(&got));
        EXPECT_EQ(got.instanceId, entry.id);
        EXPECT_EQ(got.soundIndex, entry.sound);
        EXPECT_EQ(got.stoppedByRequest, entry.byRequest);
    }
    PlaybackEndEntry none;
    EXPECT_FALSE(registry.PopFinished(&none));

    // A request stop flags the latest play; a flush finishes the rest as
    // stopped.
    registry.Register(7, 400020, 3);
    registry.Register(7, 400021, 3);
    // Of two plays on one source the later, 400021, carries the request flag, yet the earlier one
    // still comes out first: the order is that of registration.
    registry.MarkStopped(7);
    registry.Collect();
    registry.Flush();
    PlaybackEndEntry first, second;
    ASSERT_TRUE(registry.PopFinished(&first));
    ASSERT_TRUE(registry.PopFinished(&second));
    EXPECT_EQ(first.instanceId, 400020);
    EXPECT_EQ(first.stoppedByRequest, 0);
    EXPECT_EQ(second.instanceId, 400021);
    EXPECT_EQ(second.stoppedByRequest, 1);
    EXPECT_FALSE(registry.PopFinished(&none));
}

// One sound runs out by itself and the other is stopped by request, and the flag on each finished
// entry must tell them apart.
TEST_F(VoiceConfig, EndedAndStoppedPlaysReachTheFinishedQueueOnce) {
    AudioNoise* ending = Play(BufferSound(0.001));
    AudioNoise* stopped = Play(BufferSound());
    // The ids are copied while both voices play, so the later checks do not depend on what a voice
    // holds after its sound has ended.
    const uint32_t endingId = ending->instanceId;
    const uint32_t stoppedId = stopped->instanceId;
    Frame();  // the short sound ends in the mixer
    Audio_StopSoundNoise(stopped, true);
    // The extra frames give a repeated report the chance to appear; the exact count of two entries
    // rules it out.
    Frame();
    Frame();
    const std::vector<PlaybackEndEntry> ended = Finished();
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(ended[0].instanceId, int32_t(endingId));
    EXPECT_EQ(ended[0].stoppedByRequest, 0);
    EXPECT_EQ(ended[1].instanceId, int32_t(stoppedId));
    EXPECT_EQ(ended[1].stoppedByRequest, 1);
}

}  // namespace
