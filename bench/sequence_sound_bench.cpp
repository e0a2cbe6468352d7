// Track evaluation of sound and particles on the runner's start-up (the
// harness's test audio device): one sequence of 20 audio tracks, each
// keying the data file's sound over the whole sequence with a gain
// sub-track, and 20 particle tracks, each running the data file's particle
// system, evaluated with the head moving a frame a step. Evaluations per
// second; the
// allocations counter counts what the evaluations allocated once every
// voice, emitter and system exists.
#include <benchmark/benchmark.h>

#include <memory>
#include <utility>
#include <vector>

#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/memory_manager.h"
#include "runner/sequence/sequence.h"
#include "runner/sequence/sequence_manager.h"
#include "runner/sequence/sequence_playback.h"
#include "runner/sequence/sequence_tables.h"
#include "runner/sequence/sequence_track.h"
#include "runner/sequence/track_evaluation.h"
#include "runner/sound/audio_wrappers.h"
#include "runner/vm/console.h"
#include "tests/support/one_room_game.h"
#include "tools/databuild/databuild.h"

namespace {

constexpr int32_t kAudioTracks = 20;
constexpr int32_t kParticleTracks = 20;
constexpr float kLength = 600;

// Installed as the console sink while a Rig lives, so whatever the runner prints is dropped.
void Quiet(const char*) {}

// Builds the data file in memory. The sound and the particle system are each the first of their
// list, which is why the keys made in Rig refer to both by index 0.
std::vector<uint8_t> Game() {
    databuild::Description game = OneRoomGame({});
    game.sounds = std::vector<databuild::SoundDescription>{databuild::ToneSound("snd_tone", 1.0f, 48000, false)};
    game.audioGroups = std::vector<databuild::AudioGroupDescription>(1);
    game.audioGroups->at(0).name = "audiogroup_default";
    databuild::ParticleEmitterDescription stream;
    stream.number = 1;
    // Equal bounds leave no spread in the lifetime, so chance does not change how many particles
    // are alive.
    stream.lifeMin = stream.lifeMax = 30;
    game.particleEmitters = std::vector<databuild::ParticleEmitterDescription>{stream};
    databuild::ParticleSystemDescription system;
    system.emitters = {0};
    game.particleSystems = std::vector<databuild::ParticleSystemDescription>{system};
    return databuild::Build(game);
}

// Makes a track with a single keyframe at 0 that lasts kLength and holds the key on channel 0. The
// stored keyframe is returned with the track because the audio tracks need it to form their
// TrackPath.
template <typename Track, typename Key>
std::pair<Track*, KeyframeBase*> Keyed(Key* key) {
    auto* track = new Track();
    key->channel = 0;
    auto map = std::make_unique<KeyChannelMap>(1);
    map->Insert(0, key);
    auto* store = static_cast<KeyFrameStoreBase*>(track->GetKeyframeStore());
    store->AddKeyframe(0, kLength, false, false, map);
    return {track, store->GetKeyframe(0)};
}

struct Rig {
    // The sink is swapped in the initialiser list, and previous is declared ahead of harness, so
    // output is already silenced when the harness is constructed and started.
    Rig() : previous(Console_SetStdoutSink(Quiet)) {
        Run_ResetServices();
        HarnessOptions options;
        options.gameData = Game();
        started = harness.Start(options);
        sequence = SequenceManager::CreateSequence();
        sequence->loopmode = SEQUENCE_LOOP;
        sequence->length = kLength;
        sequence->playbackSpeed = 1;
        sequence->playbackSpeedType = SEQUENCE_SPEED_PER_FRAME;
        instance = SequenceManager::CreateInstance();
        instance->sequenceIndex = sequence->index;
        for (int32_t i = 0; i < kAudioTracks; ++i) {
            auto* key = new CAudioTrackKey();
            key->soundIndex = 0;
            key->playbackMode = 1;
            auto [track, keyframe] = Keyed<CSequenceAudioTrack>(key);
            auto* gainKey = new CRealTrackKey();
            gainKey->value = 0.01f;
            CSequenceRealTrack* gain = Keyed<CSequenceRealTrack>(gainKey).first;
            gain->subType = PARAM_GAIN;
            track->AddSubTrack(gain, true);
            sequence->AddTrack(track, true);
            // The voice is filed under the path of sequence, track, keyframe and key, with an
            // emitter of its own. Evaluate pushes the same sequence first, so the path has to
            // start with it here too.
            instance->audioVoices.Insert(TrackPath{{sequence, track, keyframe, key}},
                                         SequenceAudioVoice{-1, 1, Audio_EmitterCreate()});
        }
        for (int32_t i = 0; i < kParticleTracks; ++i) {
            auto* key = new CParticleTrackKey();
            key->particleSystemIndex = 0;
            sequence->AddTrack(Keyed<CSequenceParticleTrack>(key).first, true);
        }
    }
    // The console sink is put back last, so output from the shutdown is dropped as well. A failed
    // start skips only Stop.
    ~Rig() {
        if (harness.Started()) harness.Stop();
        Run_ResetServices();
        Console_SetStdoutSink(previous);
    }

    // Moves the head by hand and calls EvaluateTracks directly, without SequenceManager::Update or
    // an element.
    void Evaluate() {
        const float previousHead = head;
        head += 1;
        // Tested before the head is brought back, since afterwards it would always be false. From
        // 599 the head reaches 600, wrapped is set and the head becomes 0, while previousHead
        // stays 599. The next call clears the flag.
        instance->wrapped = head >= kLength;
        if (instance->wrapped) head -= kLength;
        SequencePathPush pushSequence(sequence);
        Matrix4 root = Matrix_Identity();
        SequenceManager::EvaluateTracks(nullptr, sequence, instance, &instance->activeTracks, instance, &root, nullptr,
                                        sequence->firstTrack, head, previousHead, 1, false);
    }

    ConsoleTextHook previous;
    RunnerHarness harness;
    bool started = false;
    CSequence* sequence = nullptr;
    CSequenceInstance* instance = nullptr;
    float head = 0;
};

void BM_EvaluateSoundAndParticles(benchmark::State& state) {
    Rig rig;
    if (!rig.started) {
        state.SkipWithError("the runner did not start");
        // The warm-up below runs outside the benchmark loop, so without this return it would
        // evaluate on a runner that never started.
        return;
    }
    // Voices, emitters' settings, systems and their particles reach their
    // steady state first.
    for (int32_t i = 0; i < 60; ++i) rig.Evaluate();
    const int64_t allocationsBefore = MemoryManager_AllocationCount();
    for (auto _ : state) rig.Evaluate();
    state.counters["allocations"] = double(MemoryManager_AllocationCount() - allocationsBefore);
    state.SetItemsProcessed(state.iterations());
}
// With the count fixed, the library does not call the function again with growing counts, each
// building a new Rig. After 60 warm-up steps the timed ones take the head from 60 to 560, short of
// the wrap at 600.
BENCHMARK(BM_EvaluateSoundAndParticles)->Iterations(500);

}  // namespace
