// Emitters: positioned sources of sound in the world whose voices take their
// position, falloff, gain, pitch, listener mask and bus; the emitter table
// (the index is the handle) and the global listener mask new emitters and
// voices take. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runner/audio/fading_gain.h"

class AudioNoise;
class MixBus;

class AudioEmitter {
public:
    AudioEmitter();
    ~AudioEmitter() { FadingGain_Drop(&gain); }
    AudioEmitter(const AudioEmitter&) = delete;
    AudioEmitter& operator=(const AudioEmitter&) = delete;

    // Puts the voice in the first slot that is empty or holds an inactive
    // voice, else in a new slot at the end.
    void AddVoice(AudioNoise* voice);
    // Empties the voice's slot.
    void RemoveVoice(const AudioNoise* voice);

    float position[3] = {0.0f, 0.0f, 0.0f};
    float velocity[3] = {0.0f, 0.0f, 0.0f};
    uint8_t active = 0;
    float referenceDistance = 100.0f;
    float maxDistance = 100000.0f;
    float falloffFactor = 1.0f;
    FadingGain gain;
    float pitch = 1.0f;
    uint32_t listenerMask;
    std::vector<AudioNoise*> voices;
    MixBus* bus = nullptr;
};

// The emitter table; records stay while the layer runs.
std::vector<std::unique_ptr<AudioEmitter>>& Audio_Emitters();
// The active emitter at the index, or null.
AudioEmitter* Audio_GetEmitter(int32_t index);
// 1 at load; new emitters and voice records take it.
uint32_t& Audio_GlobalListenerMask();
