// The sound and particle parts of track evaluation: the audio parameter
// kinds (the bus of an audio track and the effects of its effect
// sub-tracks, made once and shared by every instance of the sequence), the
// voices and emitters of audio tracks, and the particle systems of particle
// tracks, which the sequence steps itself. Audio goes through the guarded
// wrappers: without an audio layer they warn and the evaluation goes on.
#include <algorithm>

#include "runner/particle/particle_asset.h"
#include "runner/particle/particle_simulation.h"
#include "runner/particle/particle_system.h"
#include "runner/sequence/sequence.h"
#include "runner/sequence/sequence_tables.h"
#include "runner/sequence/sequence_track.h"
#include "runner/sequence/track_evaluation.h"
#include "runner/sound/audio_bus_struct.h"
#include "runner/sound/audio_chunks.h"
#include "runner/sound/audio_effect_struct.h"
#include "runner/sound/audio_wrappers.h"
#include "runner/vm/vm_error.h"

namespace {

constexpr int32_t kEffectSlots = AudioBusStruct::kSlotCount;

// The effect type made for kinds 35 to 45, in kind order.
constexpr int32_t kEffectTypeOfKind[] = {
    kAudioEffectBitcrusher, kAudioEffectCompressor, kAudioEffectDelay,   kAudioEffectGain,
    kAudioEffectHiShelf,    kAudioEffectHPF2,       kAudioEffectLoShelf, kAudioEffectLPF2,
    kAudioEffectPeakEQ,     kAudioEffectReverb1,    kAudioEffectTremolo,
};
static_assert(std::size(kEffectTypeOfKind) ==
              PARAM_AUDIO_EFFECT_LAST - PARAM_AUDIO_EFFECT_FIRST + 1);

// The audio track's bus, made at its first need; null without an audio
// layer.
AudioBusStruct* BusOf(CSequenceAudioTrack* track) {
    if (track->bus == nullptr) track->SetBus(Audio_BusCreate());
    return track->bus;
}

CSequenceAudioTrack* AudioTrackOf(CSequenceBaseClass* object) {
    if (object == nullptr || object->objectKind != OBJECT_KIND_SEQUENCE_TRACK) return nullptr;
    return dynamic_cast<CSequenceAudioTrack*>(static_cast<CSequenceBaseTrack*>(object));
}

// Every parameter of a table from the sub-track's channels: a channel
// without a value keeps the current one.
template <typename Current, typename Set>
void ApplyParameters(CSequenceBaseTrack* sub, float head, float length, int32_t count,
                     Current current, Set set) {
    for (int32_t i = 0; i < count; ++i) {
        ParameterValue value{};
        value.real = float(current(i));
        SequenceTrack_EvaluateThroughLinks(sub, i, head, length, &value);
        set(i, double(value.real));
    }
}

// A new effect goes into the first empty slot of the bus from 7 down.
void PushEffect(AudioBusStruct* bus, AudioEffectStruct* effect) {
    for (int32_t slot = kEffectSlots - 1; slot >= 0; --slot) {
        if (bus->GetEffect(slot) == nullptr) {
            bus->SetEffect(slot, effect);
            return;
        }
    }
    VM_RaiseErrorAndGoOn(
        "Failed to push effect to bus. Audio tracks cannot hold more than %d audio effect tracks\n",
        kEffectSlots);
}

void StopVoice(SequenceAudioVoice& entry, AudioBusStruct* bus) {
    Audio_SoundStop(entry.voice);
    entry.voice = -1;
    if (bus != nullptr) Audio_BusClearEmitters(bus);
}

// The effects of the track's effect sub-tracks in the bus slots from 7
// down, the slots below them emptied, the emitter on the bus.
void AssignEffects(CSequenceAudioTrack* track, int32_t emitter) {
    int32_t slot = kEffectSlots - 1;
    for (CSequenceBaseTrack* sub = track->firstChild; sub != nullptr; sub = sub->nextSibling) {
        auto* effectTrack = dynamic_cast<CSequenceAudioEffectTrack*>(sub);
        if (effectTrack == nullptr || effectTrack->effect == nullptr) continue;
        AudioBusStruct* bus = BusOf(track);
        if (bus == nullptr) return;
        if (slot < 0) {
            VM_RaiseErrorAndGoOn(
                "Failed to assign effect to bus. Audio tracks cannot hold more than %d audio "
                "effect tracks\n",
                kEffectSlots);
            break;
        }
        if (bus->GetEffect(slot) != effectTrack->effect) bus->SetEffect(slot, effectTrack->effect);
        --slot;
    }
    AudioBusStruct* bus = track->bus;
    if (bus == nullptr) return;
    for (; slot >= 0; --slot) {
        if (bus->GetEffect(slot) != nullptr) bus->SetEffect(slot, nullptr);
    }
    if (Audio_EmitterGetBus(emitter) != bus) Audio_EmitterSetBus(emitter, bus);
}

// The head direction a voice starts in: -1, 0 or 1 (the direction
// truncated toward zero; NaN gives 0).
int32_t StartDirection(float direction) {
    if (direction >= 1.0f) return 1;
    if (direction <= -1.0f) return -1;
    return 0;
}

// The path the track's own entries are kept under: the track pushed once
// more on the path stack.
const TrackPath& TrackOnceMorePath(CSequenceBaseTrack* track) {
    SequencePathPush pushAgain(track);
    TrackPath& path = SequenceEvaluation_ScratchPath();
    Sequence_ActivePathInto(&path);
    return path;
}

}  // namespace

void SequenceTrack_EvaluateAudioParameter(CSequenceBaseTrack* sub, int32_t kind, float head,
                                          float length) {
    auto* effectTrack = dynamic_cast<CSequenceAudioEffectTrack*>(sub);
    if (effectTrack == nullptr) return;
    CSequenceBaseClass* parent = sub->parent;
    const bool trackParent = parent != nullptr && parent->objectKind == OBJECT_KIND_SEQUENCE_TRACK;
    CSequenceAudioTrack* audio = AudioTrackOf(parent);
    if (kind == PARAM_AUDIO_BUS) {
        if (!trackParent) {
            VM_RaiseErrorAndGoOn("Error: eT_AudioEffect_Bus sequence track has NULL parent");
            return;
        }
        AudioBusStruct* bus = audio != nullptr ? BusOf(audio) : nullptr;
        if (bus == nullptr) return;
        const std::vector<double>& values = bus->GetParameterValues();
        ApplyParameters(
            sub, head, length, int32_t(values.size()),
            [&values](int32_t i) { return values[size_t(i)]; },
            [bus](int32_t i, double value) { bus->SetParameter(i, value); });
        return;
    }
    if (!trackParent || kind < PARAM_AUDIO_EFFECT_FIRST || kind > PARAM_AUDIO_EFFECT_LAST) return;
    if (effectTrack->effect == nullptr) {
        AudioEffectStruct* made =
            Audio_EffectStructCreate(kEffectTypeOfKind[kind - PARAM_AUDIO_EFFECT_FIRST], nullptr);
        if (made == nullptr) return;
        effectTrack->SetEffect(made);
        if (AudioBusStruct* bus = audio != nullptr ? BusOf(audio) : nullptr) PushEffect(bus, made);
    }
    AudioEffectStruct* effect = effectTrack->effect;
    ApplyParameters(
        sub, head, length, effect->ParameterTable().count,
        [effect](int32_t i) { return effect->ParameterValue(i); },
        [effect](int32_t i, double value) { effect->SetParameter(i, value); });
}

namespace SequenceManager {

void EvaluateAudioTrack(CSequence* sequence, CSequenceInstance* instance, TrackEvalNode* node,
                        const Matrix4& matrix, CSequenceBaseTrack* track, float head,
                        float previousHead, float direction) {
    EvalNodeValues& v = node->values;
    v.typeValues.audio.emitterIndex = -1;
    v.typeValues.audio.soundIndex = -1;
    auto* audio = dynamic_cast<CSequenceAudioTrack*>(track);
    KeyFrameStoreBase* store = nullptr;
    int32_t active = SequenceTrack_ActiveKeyframe(track, head, sequence->length, &store);
    if (audio == nullptr || store == nullptr) return;
    if (instance->finished || instance->paused || !track->IsVisible()) active = -1;
    const double gain = double(v.gain) * instance->volume * sequence->volume;
    const float x = matrix.m[3][0];
    const float y = matrix.m[3][1];
    SequenceTrack_ForEachKeyPath(store, [&](int32_t i, KeyframeBase* keyframe, CTrackKeyBase* key,
                                            const TrackPath& path) {
        TrackPathCell<SequenceAudioVoice>* cell = instance->audioVoices.Find(path);
        if (cell == nullptr) return;
        SequenceAudioVoice& entry = cell->value;
        const int32_t emitter = entry.emitter;
        if (i != active) {
            if (entry.voice != -1) StopVoice(entry, audio->bus);
            return;
        }
        // A voice started against the head's way restarts (a loop that
        // wrapped, a turn).
        if (entry.voice != -1 && (float(entry.startDirection) * direction < 0.0f ||
                                  (head - previousHead) * float(entry.startDirection) < 0.0f)) {
            StopVoice(entry, audio->bus);
        }
        const auto* sound = dynamic_cast<const CAudioTrackKey*>(key);
        if (entry.voice == -1 && sound != nullptr) {
            entry.startDirection = StartDirection(direction);
            if (audio->bus != nullptr) Audio_EmitterSetBus(emitter, audio->bus);
            AudioPlayParams params;
            params.kind = 2;
            params.emitter = emitter;
            params.sound = sound->soundIndex;
            params.priority = 1;
            params.loop = sound->playbackMode == 1;
            params.gain = 1;
            params.pitch = 1;
            const float from = entry.startDirection > 0
                                   ? head - keyframe->key
                                   : std::max(0.0f, keyframe->length - 1 + keyframe->key - head);
            const float rate = instance->speedScale * sequence->playbackSpeed;
            params.startOffset = rate > 0.0f ? double(from) / double(rate) : double(from);
            Audio_EmitterSetPosition(emitter, x, y, 0);
            entry.voice = Audio_SoundPlay(params);
        }
        if (entry.voice != -1 && Audio_EmitterExists(emitter)) {
            Audio_EmitterSetGain(emitter, gain, 0);
            Audio_EmitterSetPitch(emitter, v.pitch);
            Audio_EmitterSetFalloff(emitter, v.falloffRef, v.falloffMax, v.falloffFactor);
            Audio_EmitterSetPosition(emitter, x, y, 0);
            AssignEffects(audio, emitter);
        }
        v.typeValues.audio.emitterIndex = emitter;
        v.typeValues.audio.soundIndex = entry.voice;
    });
}

void EvaluateParticleTrack(CSequence* sequence, CSequenceInstance* instance, TrackEvalNode* node,
                           const Matrix4& matrix, CSequenceBaseTrack* track, float head) {
    EvalNodeValues& v = node->values;
    v.typeValues.particleSystemID = -1;
    KeyFrameStoreBase* store = nullptr;
    const int32_t active = SequenceTrack_ActiveKeyframe(track, head, sequence->length, &store);
    const KeyframeBase* keyframe = store != nullptr ? store->GetKeyframe(active) : nullptr;
    auto* key =
        keyframe != nullptr ? dynamic_cast<CParticleTrackKey*>(keyframe->GetFirstKey()) : nullptr;
    const TrackPath& path = TrackOnceMorePath(track);
    TrackPathCell<SequenceParticleSystem>* cell = instance->particleSystems.Find(path);
    // The system of another key goes.
    if (cell != nullptr && cell->value.system != -1 && cell->value.key != key) {
        ParticleSystem_Destroy(cell->value.system);
        cell->value.system = -1;
    }
    if (key == nullptr || key->particleSystemIndex == -1) return;
    if (cell == nullptr)
        cell = instance->particleSystems.Insert(path, SequenceParticleSystem{nullptr, -1});
    if (cell == nullptr) return;
    SequenceParticleSystem& entry = cell->value;
    if (entry.system == -1 && ParticleSystemAsset_Exists(key->particleSystemIndex)) {
        entry.system =
            ParticleSystemAsset_Instantiate(key->particleSystemIndex, -1, false, nullptr, -1);
        if (entry.system != -1) {
            ParticleSystem_SetAutomaticDraw(entry.system, false);
            ParticleSystem_SetAutomaticUpdate(entry.system, false);
        }
    }
    entry.key = key;
    if (entry.system == -1) return;
    v.typeValues.particleSystemID = entry.system;
    ParticleSystem_SetMatrix(entry.system, &matrix.m[0][0]);
    ParticleSystem* system = ParticleSystem_Find(entry.system);
    if (instance->wrapped && system != nullptr) {
        // A wrap starts the emitters' delays again; burst emitters whose
        // delay is already over burst at once.
        for (int32_t slot = 0; slot < int32_t(system->emitters.size()); ++slot) {
            ParticleEmitter* emitter = system->emitters[size_t(slot)].get();
            if (emitter == nullptr) continue;
            ParticleEmitter_RollDelay(*emitter);
            if (emitter->exists && emitter->enabled && emitter->mode == 1 &&
                !(emitter->delayLeft > 0)) {
                ParticleEmitter_Burst(entry.system, slot, emitter->type, emitter->number);
            }
        }
    }
    ParticleSystem_Step(entry.system);
}

}  // namespace SequenceManager
