// Audio and particle tracks evaluated by hand on the runner's own start-up
// (the harness's test audio device, the data file's sound and particle
// systems, nothing faked): voice restarts and start offsets, voices of a
// paused instance and of an invisible track, the bus's effect slots and
// parameters, the bus kind's parent check, particle systems changing with
// their key, and a wrap bursting a burst emitter.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/particle/particle_system.h"
#include "runner/sequence/sequence.h"
#include "runner/sequence/sequence_manager.h"
#include "runner/sequence/sequence_playback.h"
#include "runner/sequence/sequence_tables.h"
#include "runner/sequence/sequence_track.h"
#include "runner/sequence/track_evaluation.h"
#include "runner/sound/audio_bus_struct.h"
#include "runner/sound/audio_wrappers.h"
#include "runner/vm/console.h"
#include "tests/support/one_room_game.h"
#include "tools/databuild/databuild.h"

namespace track_evaluation_audio_tests {
namespace {

constexpr int32_t kStreamSystem = 0;
constexpr int32_t kBurstSystem = 1;
constexpr float kBurst = 5;

std::string g_console;
void Capture(const char* text) { g_console += text; }

class TrackEvaluationAudio : public testing::Test {
protected:
    void SetUp() override {
        previous_ = Console_SetStdoutSink(Capture);
        g_console.clear();
        Run_ResetServices();
        databuild::Description game = OneRoomGame({});
        game.sounds = std::vector<databuild::SoundDescription>{databuild::ToneSound("snd_tone", 2.0f, 48000, false)};
        game.audioGroups = std::vector<databuild::AudioGroupDescription>(1);
        game.audioGroups->at(0).name = "audiogroup_default";
        databuild::ParticleEmitterDescription stream;
        stream.number = 2;
        databuild::ParticleEmitterDescription burst;
        burst.mode = 1;
        burst.number = kBurst;
        burst.intervalMin = burst.intervalMax = 1000;
        game.particleEmitters = std::vector<databuild::ParticleEmitterDescription>{stream, burst};
        databuild::ParticleSystemDescription streaming;
        streaming.emitters = {0};
        databuild::ParticleSystemDescription bursting;
        bursting.emitters = {1};
        game.particleSystems = std::vector<databuild::ParticleSystemDescription>{streaming, bursting};
        HarnessOptions options;
        options.gameData = databuild::Build(game);
        ASSERT_TRUE(harness_.Start(options));
        sequence_ = SequenceManager::CreateSequence();
        sequence_->loopmode = SEQUENCE_LOOP;
        sequence_->length = 10;
        sequence_->playbackSpeed = 30;
        instance_ = SequenceManager::CreateInstance();
        instance_->sequenceIndex = sequence_->index;
        g_console.clear();
    }
    void TearDown() override {
        EXPECT_EQ(Sequence_ActiveCount(), 0);
        if (harness_.Started()) harness_.Stop();
        Run_ResetServices();
        Console_SetStdoutSink(previous_);
    }

    // Adds a keyframe holding one key on channel 0.
    static KeyframeBase* Key(CSequenceBaseTrack* track, CTrackKeyBase* key, float at, float length) {
        key->channel = 0;
        auto map = std::make_unique<KeyChannelMap>(1);
        map->Insert(0, key);
        auto* store = static_cast<KeyFrameStoreBase*>(track->GetKeyframeStore());
        store->AddKeyframe(at, length, false, false, map);
        return store->GetKeyframe(store->GetKeyframeCount() - 1);
    }

    // An audio track keying the sound over the whole sequence, with the
    // emitter its instantiation would have made.
    CSequenceAudioTrack* AudioTrack() {
        auto* track = new CSequenceAudioTrack();
        auto* key = new CAudioTrackKey();
        key->soundIndex = 0;
        KeyframeBase* keyframe = Key(track, key, 0, 10);
        sequence_->AddTrack(track, true);
        emitter_ = Audio_EmitterCreate();
        instance_->audioVoices.Insert(TrackPath{{sequence_, track, keyframe, key}},
                                      SequenceAudioVoice{-1, 1, emitter_});
        return track;
    }
    // An audio-effect sub-track of a kind, its channels constants.
    static CSequenceAudioEffectTrack* EffectTrack(int32_t kind, std::vector<float> values = {}) {
        auto* track = new CSequenceAudioEffectTrack();
        track->subType = kind;
        auto map = std::make_unique<KeyChannelMap>(1);
        for (size_t c = 0; c < values.size(); ++c) {
            auto* key = new CAudioEffectTrackKey();
            key->channel = int32_t(c);
            key->value = values[c];
            map->Insert(key->channel, key);
        }
        track->Store()->AddKeyframe(0, 10, true, false, map);
        return track;
    }

    // How often the text stands in what the console printed.
    static int32_t Occurrences(const std::string& text) {
        int32_t n = 0;
        for (size_t at = g_console.find(text); at != std::string::npos; at = g_console.find(text, at + 1)) ++n;
        return n;
    }

    const SequenceAudioVoice& Voice() {
        const SequenceAudioVoice* only = nullptr;
        instance_->audioVoices.ForEach([&only](const TrackPathCell<SequenceAudioVoice>& cell) { only = &cell.value; });
        return *only;
    }

    void Evaluate(float head, float previous, float direction = 1) {
        SequencePathPush pushSequence(sequence_);
        Matrix4 root = Matrix_Identity();
        SequenceManager::EvaluateTracks(nullptr, sequence_, instance_, &instance_->activeTracks, instance_, &root,
                                        nullptr, sequence_->firstTrack, head, previous, direction, false);
    }

    RunnerHarness harness_;
    ConsoleTextHook previous_ = nullptr;
    CSequence* sequence_ = nullptr;
    CSequenceInstance* instance_ = nullptr;
    int32_t emitter_ = -1;
};

// A voice starts at the head's place in its key, (h - key) / (speedScale x
// playbackSpeed) seconds in, or from the keyframe's end when the head runs
// backward; a head that runs against the voice's start (a loop's wrap)
// restarts it.
TEST_F(TrackEvaluationAudio, VoicesStartAtTheHeadsOffsetAndRestartAtTheWrap) {
    AudioTrack();
    instance_->speedScale = 2;
    Evaluate(6, 5);
    const int32_t first = Voice().voice;
    ASSERT_GE(first, 0);
    EXPECT_TRUE(Audio_SoundIsPlaying(first));
    EXPECT_NEAR(Audio_SoundGetPlaybackPosition(first), 6.0 / 60.0, 1e-3);
    Evaluate(7, 6);
    EXPECT_EQ(Voice().voice, first) << "the same voice while the head runs on";
    Evaluate(1, 9);
    const int32_t wrapped = Voice().voice;
    EXPECT_NE(wrapped, first);
    EXPECT_FALSE(Audio_SoundIsPlaying(first));
    EXPECT_NEAR(Audio_SoundGetPlaybackPosition(wrapped), 1.0 / 60.0, 1e-3);
    Evaluate(7, 8, -1);
    const int32_t backward = Voice().voice;
    EXPECT_NE(backward, wrapped) << "the head turned";
    EXPECT_EQ(Voice().startDirection, -1);
    EXPECT_NEAR(Audio_SoundGetPlaybackPosition(backward), (10.0 - 1 - 7) / 60.0, 1e-3) << "from the keyframe's end";
}

// No keyframe is active for a paused instance (evaluated because a change
// forced it) or an invisible track: their voices stop, or never start.
TEST_F(TrackEvaluationAudio, APausedInstanceOrAnInvisibleTrackIsSilent) {
    CSequenceAudioTrack* track = AudioTrack();
    Evaluate(1, 0);
    const int32_t voice = Voice().voice;
    ASSERT_TRUE(Audio_SoundIsPlaying(voice));
    instance_->paused = true;
    Evaluate(1, 1);
    EXPECT_EQ(Voice().voice, -1);
    EXPECT_FALSE(Audio_SoundIsPlaying(voice));
    instance_->paused = false;
    track->SetTag(std::make_unique<TagInvisible>());
    Evaluate(2, 1);
    EXPECT_EQ(Voice().voice, -1) << "an invisible track starts nothing";
    EXPECT_EQ(instance_->activeTracks->values.typeValues.audio.soundIndex, -1);
}

// Nine effect sub-tracks: the ninth effect finds no slot (said once, when
// it is made), the first eight fill the slots from 7 down, and assigning
// them each visit says the ninth has none.
TEST_F(TrackEvaluationAudio, NineEffectSubTracksFillEightSlotsFromSevenDown) {
    CSequenceAudioTrack* track = AudioTrack();
    std::vector<CSequenceAudioEffectTrack*> effects;
    for (int32_t i = 0; i < 9; ++i) {
        effects.push_back(EffectTrack(PARAM_AUDIO_EFFECT_FIRST + i % 11));
        track->AddSubTrack(effects.back(), true);
    }
    Evaluate(1, 0);
    ASSERT_NE(track->bus, nullptr);
    for (int32_t i = 0; i < 8; ++i) {
        ASSERT_NE(effects[size_t(i)]->effect, nullptr);
        EXPECT_EQ(track->bus->GetEffect(7 - i), effects[size_t(i)]->effect) << i;
    }
    ASSERT_NE(effects[8]->effect, nullptr) << "made, but in no slot";
    EXPECT_EQ(effects[0]->effect->EffectType(), 0) << "bitcrusher";
    EXPECT_EQ(effects[1]->effect->EffectType(), 11) << "compressor";
    EXPECT_EQ(Audio_EmitterGetBus(emitter_), track->bus);
    EXPECT_EQ(Occurrences("Failed to push effect to bus. Audio tracks cannot hold more than 8 audio effect tracks\n"),
              1)
        << "reported once, when the ninth is made";
    EXPECT_EQ(
        Occurrences("Failed to assign effect to bus. Audio tracks cannot hold more than 8 audio effect tracks\n"), 1);
    Evaluate(2, 1);
    EXPECT_EQ(
        Occurrences("Failed to assign effect to bus. Audio tracks cannot hold more than 8 audio effect tracks\n"), 2)
        << "and at each visit of the playing key";
}

// The bus kind sets every bus parameter from its channels: "bypass" taken
// to a whole number, "gain" held to its range. Under a parent that is no
// track it is reported and passed over.
TEST_F(TrackEvaluationAudio, TheBusKindSetsTheBusParametersAndNeedsATrackParent) {
    CSequenceAudioTrack* track = AudioTrack();
    track->AddSubTrack(EffectTrack(PARAM_AUDIO_BUS, {1.75f, -3}), true);
    Evaluate(1, 0);
    ASSERT_NE(track->bus, nullptr);
    EXPECT_EQ(track->bus->GetParameterValues()[0], 1.0) << "bypass, whole";
    EXPECT_EQ(track->bus->GetParameterValues()[1], 0.0) << "gain, held to 0 and up";
    EXPECT_EQ(g_console, "");

    auto* group = new CSequenceGroupTrack();
    CSequenceAudioEffectTrack* orphan = EffectTrack(PARAM_AUDIO_BUS, {1});
    group->AddSubTrack(orphan, true);
    orphan->parent = sequence_;  // a parent that is no track
    auto* node = new TrackEvalNode();
    SequenceTrack_EvaluateParameters(group, 1, 10, node, 0xFFFFFFFFu);
    orphan->parent = group;
    EXPECT_EQ(Occurrences("Error: eT_AudioEffect_Bus sequence track has NULL parent"), 1) << g_console;
    EXPECT_EQ(Occurrences("ERROR!!! :: "), 1);
}

// A particle track's system follows its key: another key's system is
// destroyed and the new key's made; made systems are stepped only by the
// track.
TEST_F(TrackEvaluationAudio, AParticleKeyChangeReplacesTheSystem) {
    auto* track = new CSequenceParticleTrack();
    auto* streamKey = new CParticleTrackKey();
    streamKey->particleSystemIndex = kStreamSystem;
    auto* burstKey = new CParticleTrackKey();
    burstKey->particleSystemIndex = kBurstSystem;
    Key(track, streamKey, 0, 5);
    Key(track, burstKey, 5, 5);
    sequence_->AddTrack(track, true);
    Evaluate(2, 1);
    const int32_t first = instance_->activeTracks->values.typeValues.particleSystemID;
    ASSERT_GE(first, 0);
    const ParticleSystem* system = ParticleSystem_Find(first);
    ASSERT_NE(system, nullptr);
    EXPECT_FALSE(system->automaticUpdate);
    EXPECT_FALSE(system->automaticDraw);
    const uint64_t firstSerial = system->serial;
    Evaluate(7, 6);
    const int32_t second = instance_->activeTracks->values.typeValues.particleSystemID;
    const ParticleSystem* replacement = ParticleSystem_Find(second);
    ASSERT_NE(replacement, nullptr);
    EXPECT_NE(replacement->serial, firstSerial) << "the old key's system is destroyed, a new one made";
    EXPECT_EQ(replacement->assetIndex, kBurstSystem);
    int32_t systems = 0;
    for (int32_t slot = 0; slot < ParticleSystem_CountSlots(); ++slot) {
        if (ParticleSystem_AtSlot(slot) != nullptr) ++systems;
    }
    EXPECT_EQ(systems, 1) << "none left behind";
}

// A wrapped instance rolls its emitters' delays again: a burst emitter
// whose delay is over bursts at once, only in the visit of the wrap.
TEST_F(TrackEvaluationAudio, AWrapBurstsABurstEmitterOnce) {
    auto* track = new CSequenceParticleTrack();
    auto* key = new CParticleTrackKey();
    key->particleSystemIndex = kBurstSystem;
    Key(track, key, 0, 10);
    sequence_->AddTrack(track, true);
    auto count = [this] {
        const ParticleSystem* system = ParticleSystem_Find(instance_->activeTracks->values.typeValues.particleSystemID);
        int32_t n = 0;
        for (const auto& emitter : system->emitters) n += emitter ? emitter->particleCount : 0;
        return n;
    };
    Evaluate(1, 0);
    Evaluate(2, 1);
    const int32_t before = count();
    instance_->wrapped = true;
    Evaluate(0.5f, 9.5f);
    instance_->wrapped = false;
    const int32_t atWrap = count();
    Evaluate(1.5f, 0.5f);
    EXPECT_EQ(atWrap - before, int32_t(kBurst)) << "one burst at the wrap";
    EXPECT_EQ(count(), atWrap) << "none on the next visit";
}

}  // namespace
}  // namespace track_evaluation_audio_tests
