// Sound and particle tracks on the runner's own start-up, with the
// harness's test audio device and nothing faked: a looping sequence element
// plays a sound of the data file on its audio track, with a gain sub-track
// and a reverb effect sub-track, and runs a particle system of the data
// file on its particle track. Each step the director reads the audio layer
// back (the voice, the emitter's gain, the bus's slot 7) and the particle
// system's count; the loop's wrap restarts the voice. With "-noaudio" the
// same file runs, silent, and the particles still step.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "runner/core/instance.h"
#include "runner/core/room.h"
#include "runner/particle/particle_system.h"
#include "runner/room/layer.h"
#include "runner/room/room.h"
#include "runner/sequence/sequence.h"
#include "runner/sequence/sequence_manager.h"
#include "runner/sequence/sequence_track.h"
#include "runner/sound/audio_bus_struct.h"
#include "runner/sound/audio_wrappers.h"
#include "runner/vm/authoring.h"
#include "tests/sequence/sequence_harness_run.h"
#include "tests/support/one_room_game.h"
#include "tools/databuild/databuild.h"

namespace track_evaluation_audio_harness_tests {
namespace {

// More steps than the loop is long, so the run holds the wrap and some steps after it. At one
// sequence frame a step the first record has head 1, the tenth (index 9) is the wrap, and indices
// 10 to 13 show the restarted voice being kept.
constexpr int32_t kFrames = 14;
constexpr float kLength = 10;
// Half of kLength, so one pass of the loop shows the particle system both present (heads below 5)
// and gone (5 and up).
constexpr float kParticleKeyLength = 5;

// One step's readings. The defaults stand for "not found" and fail the checks that need a value:
// automatic starts true, so a step whose particle system was not found cannot pass for one with
// both flags off.
struct Seen {
    float head = -1;
    bool wrapped = false;
    int32_t voice = -1;
    bool playing = false;
    double emitterGain = -1;
    int32_t slot7Type = -1;
    int32_t slotsFilled = 0;
    int32_t system = -1;
    int32_t particles = -1;
    bool automatic = true;
};
std::vector<Seen> g_seen;

// Null for an empty map and also for one with several entries, so a leftover entry shows up as a
// missing reading. The pointer goes into the map's own cell and is for use within the same step.
template <typename V>
const V* OnlyEntry(const TrackPathMap<V>& map) {
    const V* only = nullptr;
    map.ForEach([&only](const TrackPathCell<V>& cell) { only = &cell.value; });
    return map.count == 1 ? only : nullptr;
}

// The early returns record nothing, so a step without a running sequence leaves g_seen short and
// the tests' size checks catch it.
void DirectorStep(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_director_Step_0", self, other);
    if (Room_Current == nullptr || Room_Current->sequenceElementIds.empty()) return;
    auto* element =
        static_cast<LayerSequenceElement*>(Room_Current->FindElementById(Room_Current->sequenceElementIds[0]));
    CSequenceInstance* instance = SequenceManager::GetInstance(element->sequenceInstanceId);
    CSequence* sequence = instance != nullptr ? SequenceManager::GetSequence(instance->sequenceIndex) : nullptr;
    if (sequence == nullptr) return;
    Seen seen;
    seen.head = instance->headPosition;
    seen.wrapped = instance->wrapped;
    // The voice and its emitter are kept per sequence instance, while the bus read further down
    // hangs on the track object of the sequence itself.
    if (const SequenceAudioVoice* voice = OnlyEntry(instance->audioVoices)) {
        seen.voice = voice->voice;
        // A voice of -1 means none was started, so the id is tested before the audio layer is
        // asked about it.
        seen.playing = voice->voice >= 0 && Audio_SoundIsPlaying(voice->voice);
        seen.emitterGain = Audio_EmitterGetGain(voice->emitter);
    }
    CSequenceAudioTrack* audio = nullptr;
    // Walks the top-level tracks and keeps the first audio track. The cast gives null for the
    // particle track beside it.
    for (CSequenceBaseTrack* track = sequence->firstTrack; track != nullptr; track = track->nextSibling) {
        if (audio == nullptr) audio = dynamic_cast<CSequenceAudioTrack*>(track);
    }
    if (audio != nullptr && audio->bus != nullptr) {
        // Counting the filled slots as well as reading slot 7 shows an effect that was pushed
        // twice or landed elsewhere.
        for (int32_t slot = 0; slot < AudioBusStruct::kSlotCount; ++slot) {
            if (audio->bus->GetEffect(slot) != nullptr) ++seen.slotsFilled;
        }
        if (AudioEffectStruct* effect = audio->bus->GetEffect(7)) seen.slot7Type = effect->EffectType();
    }
    if (const SequenceParticleSystem* entry = OnlyEntry(instance->particleSystems)) {
        seen.system = entry->system;
        if (const ParticleSystem* system = ParticleSystem_Find(entry->system)) {
            seen.particles = 0;
            // An empty emitter place counts as zero particles. The sum starts from 0 here, so -1
            // remains the mark of a system that was not found.
            for (const auto& emitter : system->emitters) seen.particles += emitter ? emitter->particleCount : 0;
            // Joined with "or", so a false reading proves both flags are off.
            seen.automatic = system->automaticUpdate || system->automaticDraw;
        }
    }
    g_seen.push_back(seen);
}

// The name matches the one DirectorStep gives its frame. The descriptor takes this array's
// address, so the table has static storage.
ScriptTableRecord g_scripts[] = {
    {"vnl_Object_obj_director_Step_0", reinterpret_cast<CompiledFunction>(DirectorStep), nullptr},
};

void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

// A track of one keyframe at 0 holding one key on channel 0.
databuild::SequenceTrackDescription Keyed(const char* model, const char* name, int32_t subType, float length,
                                          databuild::SequenceKeyDescription key) {
    databuild::SequenceTrackDescription track;
    track.model = model;
    track.name = name;
    track.subType = subType;
    track.keyframes.emplace_back();
    track.keyframes.back().length = length;
    track.keyframes.back().channels = {key};
    return track;
}

databuild::Description Game() {
    databuild::ObjectDescription director;
    director.name = "obj_director";
    director.events = {{3, 0, 0}};
    databuild::Description game = OneRoomGame({director});
    game.sounds = std::vector<databuild::SoundDescription>{databuild::ToneSound("snd_tone", 2.0f, 48000, false)};
    game.audioGroups = std::vector<databuild::AudioGroupDescription>(1);
    game.audioGroups->at(0).name = "audiogroup_default";
    databuild::ParticleEmitterDescription stream;
    stream.name = "stream";
    stream.number = 2;
    game.particleEmitters = std::vector<databuild::ParticleEmitterDescription>{stream};
    databuild::ParticleSystemDescription fountain;
    fountain.name = "ps_fountain";
    // An index into game.particleEmitters, as the sound and system keys below index game.sounds
    // and game.particleSystems.
    fountain.emitters = {0};
    game.particleSystems = std::vector<databuild::ParticleSystemDescription>{fountain};

    databuild::SequenceKeyDescription sound;
    sound.index = 0;
    databuild::SequenceTrackDescription audio = Keyed("VNAudioTrack", "audio", 0, kLength, sound);
    databuild::SequenceKeyDescription half;
    half.value = 0.5f;
    databuild::SequenceKeyDescription noBypass;
    // The 44 is the sub-track's kind in the data file. The effect made from it reports type 5 at
    // run time, a separate numbering that has nothing to do with the gain track's 5.
    audio.subTracks = {Keyed("VNRealTrack", "gain", 5, kLength, half),
                       Keyed("VNAudioEffectTrack", "audioEffect_reverb1", 44, kLength, noBypass)};
    databuild::SequenceKeyDescription system;
    system.index = 0;
    databuild::SequenceTrackDescription particles =
        Keyed("VNParticleTrack", "particles", 0, kParticleKeyLength, system);

    databuild::SequenceDescription looping;
    looping.name = "seq_sound";
    looping.loopmode = 1;
    // With the speed of 1 below, this moves the head one sequence frame for each game step, which
    // the frame indices in the tests rely on.
    looping.playbackSpeedType = 1;
    looping.playbackSpeed = 1;
    looping.length = kLength;
    looping.tracks = {audio, particles};
    game.sequences = std::vector<databuild::SequenceDescription>{looping};

    SequenceHarness_PlaceSequence(game, 0);
    return game;
}

void RunGame(const std::string& arguments) {
    // Both tests share g_seen; without clearing, the second would find 28 records instead of 14.
    g_seen.clear();
    SequenceHarness_Run(Game(), Descriptor, kFrames, arguments);
}

// The particle system runs while its keyframe is active, stepped by the
// sequence only: its count grows there, and it is gone outside it.
void ExpectParticles(const Seen& s, const Seen* before) {
    if (s.head < kParticleKeyLength) {
        // A failed ASSERT leaves this helper but not the calling test, whose loop goes on to the
        // next frame.
        ASSERT_GE(s.system, 0);
        EXPECT_FALSE(s.automatic) << "neither drawn nor stepped by the room";
        // Growth is compared while the head advances, for example from 2 to 3. At the wrap the
        // head falls back and the system is a new one, so its count says nothing against the
        // previous record.
        if (before != nullptr && before->head < s.head) {
            EXPECT_GT(s.particles, before->particles);
        }
    } else {
        EXPECT_EQ(s.system, -1) << "destroyed once no key is active";
    }
}

TEST(TrackEvaluationAudioHarness, AnAudioTrackPlaysWithItsGainAndReverbAndRestartsAtTheWrapWhileParticlesStep) {
    RunGame("");
    ASSERT_EQ(g_seen.size(), size_t(kFrames));
    for (size_t i = 0; i < g_seen.size(); ++i) {
        const Seen& s = g_seen[i];
        SCOPED_TRACE(testing::Message() << "frame " << i + 1 << ", head " << s.head);
        EXPECT_TRUE(s.playing) << "the key covers the whole loop";
        EXPECT_DOUBLE_EQ(s.emitterGain, 0.5) << "the gain sub-track times the volumes";
        EXPECT_EQ(s.slot7Type, 5) << "the reverb in the bus's first slot from 7 down";
        EXPECT_EQ(s.slotsFilled, 1);
        ExpectParticles(s, i > 0 ? &g_seen[i - 1] : nullptr);
        // The first frame has no earlier voice to compare with.
        if (i == 0) continue;
        // The head runs against the voice's start at the wrap: a new voice.
        if (s.wrapped) {
            EXPECT_NE(s.voice, g_seen[i - 1].voice) << "restarted at the wrap";
        } else {
            EXPECT_EQ(s.voice, g_seen[i - 1].voice) << "the same voice between wraps";
        }
    }
    // Index 9 is the tenth step, where the head reaches the length of 10. Without this check a run
    // that never wrapped would pass the loop above.
    EXPECT_TRUE(g_seen[size_t(kLength) - 1].wrapped) << "the head wrapped within the run";
}

TEST(TrackEvaluationAudioHarness, WithoutAudioTheSameFileRunsSilentlyAndItsParticlesStillStep) {
    RunGame("-noaudio");
    ASSERT_EQ(g_seen.size(), size_t(kFrames));
    for (size_t i = 0; i < g_seen.size(); ++i) {
        const Seen& s = g_seen[i];
        SCOPED_TRACE(testing::Message() << "frame " << i + 1);
        // Holds whether the voice entry is absent or carries -1, since both leave the default in
        // place.
        EXPECT_FALSE(s.playing);
        EXPECT_EQ(s.slot7Type, -1) << "no bus without the audio layer";
        ExpectParticles(s, i > 0 ? &g_seen[i - 1] : nullptr);
    }
}

}  // namespace
}  // namespace track_evaluation_audio_harness_tests
