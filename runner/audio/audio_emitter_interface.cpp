// The emitter functions of the layer's interface.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "runner/audio/al_error_check.h"
#include "runner/audio/audio_emitter.h"
#include "runner/audio/audio_mixer.h"
#include "runner/audio/audio_noise.h"
#include "runner/audio/device/al_source.h"
#include "runner/audio/voice_pool.h"
#include "runner/audio/zqal_errors.h"
#include "runner/audio/zqal_host.h"

namespace {

// The emitter at the index, or null with *code set to the emitter failure.
AudioEmitter* Find(int32_t index, int32_t* code) {
    // Writes the code only on failure, so callers start it at ZQAL_OK and can return it as it is.
    AudioEmitter* emitter = Audio_GetEmitter(index);
    if (emitter == nullptr) *code = ZQAL_NoEmitterError();
    return emitter;
}

// Runs apply on each voice of the emitter that is active, not stopping and
// has a source. A copy of the list: a stop takes the voice out of it.
template <typename Apply>
void ForEachSoundingVoice(const AudioEmitter& emitter, Apply apply) {
    const std::vector<AudioNoise*> voices = emitter.voices;
    // Slots may be null after RemoveVoice, and a voice without a source has a negative source
    // name, so both are skipped before apply uses them.
    for (AudioNoise* voice : voices)
        if (voice != nullptr && voice->IsPlaying() && voice->SourceName() >= 0) apply(voice);
}

void Store(float* target, double x, double y, double z) {
    target[0] = float(x);
    target[1] = float(y);
    target[2] = float(z);
}

void Load(float* out, const float* source) { std::copy(source, source + 3, out); }

// The shape of every emitter getter: null out, then the emitter.
template <typename Out, typename Read>
int32_t Get(int32_t index, Out* out, Read read) {
    // When no active emitter is found, read does not run: the caller's out value stays as it was
    // and the returned code tells why.
    if (out == nullptr) return ZQAL_NullArgument();
    int32_t code = ZQAL_OK;
    const AudioEmitter* emitter = Find(index, &code);
    if (emitter != nullptr) read(*emitter, out);
    return code;
}

// The shape of every emitter setter: the emitter, then the change.
template <typename Change>
int32_t Set(int32_t index, Change change) {
    int32_t code = ZQAL_OK;
    AudioEmitter* emitter = Find(index, &code);
    // The change runs before Set returns, so the lambdas below can capture the caller's arguments
    // by reference.
    if (emitter != nullptr) change(*emitter);
    return code;
}

}  // namespace

int32_t ZQAL_EmitterCreate(int32_t* index) {
    if (index == nullptr) return ZQAL_NullArgument();
    std::vector<std::unique_ptr<AudioEmitter>>& table = Audio_Emitters();
    // Finds the lowest inactive slot. With slots 0 and 2 active and 1 free it stops at 1; with all
    // three active it ends at 3, the table's size, and a record is appended.
    size_t slot = 0;
    while (slot < table.size() && table[slot]->active != 0) ++slot;
    if (slot == table.size()) table.push_back(std::make_unique<AudioEmitter>());
    AudioEmitter* emitter = table[slot].get();
    // A reused record still holds its former owner's position, gain, pitch and voice list, so it
    // is reset before it is marked active. Reset leaves the active flag alone, hence the separate
    // line after it.
    emitter->Reset();
    emitter->active = 1;
    // Without a mixer the bus is not touched, so a newly appended record keeps a null bus, which
    // ZQAL_EmitterGetBus reports as the bus error.
    if (AudioMixer* mixer = AudioMixer_GetCurrent()) AudioMixer_ResetEmitterBus(mixer, emitter);
    *index = int32_t(slot);
    return ZQAL_OK;
}

int32_t ZQAL_EmitterExists(int32_t index, bool* exists) {
    if (exists == nullptr) return ZQAL_NullArgument();
    *exists = Audio_GetEmitter(index) != nullptr;
    return ZQAL_OK;
}

int32_t ZQAL_EmitterFree(int32_t index) {
    return Set(index, [](AudioEmitter& emitter) {
        ForEachSoundingVoice(emitter, [](AudioNoise* voice) { Audio_StopSoundNoise(voice, true); });
        if (AudioMixer* mixer = AudioMixer_GetCurrent()) AudioMixer_ResetEmitterBus(mixer, &emitter);
        // The record stays in the table, so the other emitters keep their indices, and
        // ZQAL_EmitterCreate may hand this index out again. A handle kept after the free can then
        // name a different emitter.
        emitter.active = 0;
    });
}

int32_t ZQAL_EmitterGetPosition(int32_t index, float* xyz) {
    return Get(index, xyz, [](const AudioEmitter& emitter, float* out) { Load(out, emitter.position); });
}

int32_t ZQAL_EmitterGetVelocity(int32_t index, float* xyz) {
    return Get(index, xyz, [](const AudioEmitter& emitter, float* out) { Load(out, emitter.velocity); });
}

int32_t ZQAL_EmitterSetPosition(int32_t index, double x, double y, double z) {
    return Set(index, [&](AudioEmitter& emitter) { Store(emitter.position, x, y, z); });
}

int32_t ZQAL_EmitterSetVelocity(int32_t index, double x, double y, double z) {
    return Set(index, [&](AudioEmitter& emitter) { Store(emitter.velocity, x, y, z); });
}

int32_t ZQAL_EmitterSetFalloff(int32_t index, double reference, double maximum, double factor) {
    return Set(index, [&](AudioEmitter& emitter) {
        emitter.referenceDistance = float(reference);
        emitter.maxDistance = float(maximum);
        emitter.falloffFactor = float(factor);
        // The fields are stored first because the lambda reads them back from the emitter. Voices
        // that are not sounding get no write here. The error check after each call lets its
        // message name the property that failed.
        ForEachSoundingVoice(emitter, [&emitter](const AudioNoise* voice) {
            const int32_t source = voice->SourceName();
            zqalSourcef(source, AL_REFERENCE_DISTANCE, emitter.referenceDistance);
            ZQAL_CHECK_AL_ERROR("Setting source reference distance", "ZQAL_EmitterSetFalloff");
            zqalSourcef(source, AL_MAX_DISTANCE, emitter.maxDistance);
            ZQAL_CHECK_AL_ERROR("Setting source max distance", "ZQAL_EmitterSetFalloff");
            zqalSourcef(source, AL_ROLLOFF_FACTOR, emitter.falloffFactor);
            ZQAL_CHECK_AL_ERROR("Setting source rolloff factor", "ZQAL_EmitterSetFalloff");
        });
    });
}

int32_t ZQAL_EmitterGetGain(int32_t index, float* gain) {
    return Get(index, gain, [](const AudioEmitter& emitter, float* out) { *out = emitter.gain.Get(); });
}

int32_t ZQAL_EmitterSetGain(int32_t index, double gain, int32_t milliseconds) {
    return Set(index, [&](AudioEmitter& emitter) {
        // NaN is picked out first because std::max(gain, 0.0) would return it: its comparison with
        // NaN is false. A gain of -0.5 over -20 milliseconds becomes 0 at once.
        emitter.gain.Set(std::isnan(gain) ? 0.0f : float(std::max(gain, 0.0)), std::max(milliseconds, 0));
        // Runs after the new gain is set, so CalcGain works from the updated emitter. During a
        // fade this writes only the present value, and the ticks carry it on.
        ForEachSoundingVoice(emitter, [](const AudioNoise* voice) {
            zqalSourcef(voice->SourceName(), AL_GAIN, voice->CalcGain());
            ZQAL_CHECK_AL_ERROR("Setting source gain", "ZQAL_EmitterSetGain");
        });
    });
}

int32_t ZQAL_EmitterGetPitch(int32_t index, float* pitch) {
    return Get(index, pitch, [](const AudioEmitter& emitter, float* out) { *out = emitter.pitch; });
}

int32_t ZQAL_EmitterSetPitch(int32_t index, double pitch) {
    return Set(index, [&](AudioEmitter& emitter) {
        // As with the gain, NaN needs its own test because std::max would hand it back. Zero and
        // negative pitches are raised to DBL_MIN before the value is narrowed to float.
        emitter.pitch = float(std::isnan(pitch) ? DBL_MIN : std::max(pitch, DBL_MIN));
        ForEachSoundingVoice(emitter, [](const AudioNoise* voice) {
            zqalSourcef(voice->SourceName(), AL_PITCH, voice->CalcPitch());
            ZQAL_CHECK_AL_ERROR("Setting source pitch", "ZQAL_EmitterSetPitch");
        });
    });
}

int32_t ZQAL_EmitterGetListenerMask(int32_t index, int32_t* mask) {
    // The mask is kept unsigned but crosses the interface as a signed value with the same bits:
    // setting -1 stores all 32 bits, and reading it gives -1 again.
    return Get(index, mask, [](const AudioEmitter& emitter, int32_t* out) { *out = int32_t(emitter.listenerMask); });
}

int32_t ZQAL_EmitterSetListenerMask(int32_t index, int32_t mask) {
    return Set(index, [&](AudioEmitter& emitter) {
        emitter.listenerMask = uint32_t(mask);
        ForEachSoundingVoice(emitter, [&emitter](AudioNoise* voice) {
            // The voice keeps its own copy of the mask, so both that copy and the source are
            // updated; changing the emitter alone would leave its sounding voices on the old mask.
            voice->listenerMask = emitter.listenerMask;
            zqalSourceListenerMask(voice->SourceName(), voice->listenerMask);
            ZQAL_CHECK_AL_ERROR("Setting source listener mask", "ZQAL_EmitterSetListenerMask");
        });
    });
}

int32_t ZQAL_EmitterGetBus(int32_t index, int32_t* bus) {
    if (bus == nullptr) return ZQAL_NullArgument();
    int32_t code = ZQAL_OK;
    const AudioEmitter* emitter = Find(index, &code);
    if (emitter == nullptr) return code;
    // Checked after the emitter, so a bad index gives the emitter error and only an active emitter
    // without a bus gives this one.
    if (emitter->bus == nullptr) return ZQAL_NoBusError();
    *bus = emitter->bus->GetHandle();
    return ZQAL_OK;
}

int32_t ZQAL_EmitterSetBus(int32_t index, int32_t handle) {
    AudioMixer* mixer = AudioMixer_GetCurrent();
    if (mixer == nullptr) return ZQAL_NoMixerError();
    // The handle is resolved before the emitter is looked up, so when both are bad the caller gets
    // the bus error and nothing has changed.
    MixBus* bus = AudioMixer_FindBus(mixer, handle);
    if (bus == nullptr) return ZQAL_NoBusError();
    return Set(index, [&](AudioEmitter& emitter) { AudioMixer_SetEmitterBus(mixer, &emitter, bus); });
}

int32_t ZQAL_EngineGetNumEmitters(int32_t* maxIndex, int32_t* tableSize, int32_t* activeCount) {
    // All three pointers are checked before any is written, so a failing call leaves every output
    // untouched.
    if (maxIndex == nullptr || tableSize == nullptr || activeCount == nullptr) return ZQAL_NullArgument();
    // Freed emitters still count toward the size. After three emitters are created and one of them
    // is freed, the outputs are highest index 2, size 3 and active 2; an empty table gives -1, 0
    // and 0.
    const std::vector<std::unique_ptr<AudioEmitter>>& table = Audio_Emitters();
    *tableSize = int32_t(table.size());
    *maxIndex = *tableSize - 1;
    *activeCount = int32_t(std::count_if(table.begin(), table.end(),
                                         [](const std::unique_ptr<AudioEmitter>& e) { return e->active != 0; }));
    return ZQAL_OK;
}
