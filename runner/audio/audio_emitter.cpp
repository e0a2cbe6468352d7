// The emitter record and table.
#include "runner/audio/audio_emitter.h"

#include "runner/audio/audio_noise.h"

namespace {

std::vector<std::unique_ptr<AudioEmitter>> g_emitters;
uint32_t g_globalListenerMask = 1;

}  // namespace

AudioEmitter::AudioEmitter() : listenerMask(g_globalListenerMask) { gain.Init(1.0f); }

void AudioEmitter::Reset() {
    for (float* v : {position, velocity}) v[0] = v[1] = v[2] = 0.0f;
    referenceDistance = 100.0f;
    maxDistance = 100000.0f;
    falloffFactor = 1.0f;
    gain.Set(1.0f, 0);
    pitch = 1.0f;
    listenerMask = g_globalListenerMask;
    // Only forgets the voices; stopping them is left to the caller, as ZQAL_EmitterFree does
    // before it gives up the emitter.
    voices.clear();
}

void AudioEmitter::AddVoice(AudioNoise* voice) {
    for (AudioNoise*& slot : voices) {
        if (slot == nullptr || slot->active == 0) {
            slot = voice;
            return;
        }
    }
    voices.push_back(voice);
}

void AudioEmitter::RemoveVoice(const AudioNoise* voice) {
    // Slots are nulled rather than erased, so the list keeps its length and AddVoice can fill the
    // gap later. Code that walks voices must therefore expect null entries.
    for (AudioNoise*& slot : voices)
        if (slot == voice) slot = nullptr;
}

std::vector<std::unique_ptr<AudioEmitter>>& Audio_Emitters() { return g_emitters; }

AudioEmitter* Audio_GetEmitter(int32_t index) {
    // The sign is tested before the cast, since a negative index would turn into a huge size_t.
    if (index < 0 || size_t(index) >= g_emitters.size()) return nullptr;
    AudioEmitter* emitter = g_emitters[size_t(index)].get();
    return emitter != nullptr && emitter->active != 0 ? emitter : nullptr;
}

uint32_t& Audio_GlobalListenerMask() { return g_globalListenerMask; }
