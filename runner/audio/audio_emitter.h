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

    // Back to the values of a new emitter (voices, gain at once, listener
    // mask the global one); the bus and the active flag are left.
    void Reset();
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

// The emitter interface. Every function answers a ZQALResult code; an index
// that names no active emitter gives 5 "Index did not map to an existing
// audio emitter\n", a null out 3. Main thread.

// Reuses the first inactive emitter, else appends one; reset to the values
// of a new emitter and on the main bus. out = its index.
int32_t ZQAL_EmitterCreate(int32_t* index);
int32_t ZQAL_EmitterExists(int32_t index, bool* exists);
// Stops its sounding voices at once, routes it to the main bus and marks it
// inactive.
int32_t ZQAL_EmitterFree(int32_t index);
int32_t ZQAL_EmitterGetPosition(int32_t index, float* xyz);
int32_t ZQAL_EmitterGetVelocity(int32_t index, float* xyz);
// Stored; the voices' sources follow at the next tick.
int32_t ZQAL_EmitterSetPosition(int32_t index, double x, double y, double z);
int32_t ZQAL_EmitterSetVelocity(int32_t index, double x, double y, double z);
// Stored and written to the sources of its sounding voices.
int32_t ZQAL_EmitterSetFalloff(int32_t index, double reference, double maximum, double factor);
int32_t ZQAL_EmitterGetGain(int32_t index, float* gain);
// To max(gain, 0) over max(milliseconds, 0) (0: at once); the voices'
// effective gains are written at once and by every tick of the fade.
int32_t ZQAL_EmitterSetGain(int32_t index, double gain, int32_t milliseconds);
int32_t ZQAL_EmitterGetPitch(int32_t index, float* pitch);
// max(pitch, smallest normal double), stored as a float.
int32_t ZQAL_EmitterSetPitch(int32_t index, double pitch);
int32_t ZQAL_EmitterGetListenerMask(int32_t index, int32_t* mask);
// Stored, and taken by its sounding voices and their sources.
int32_t ZQAL_EmitterSetListenerMask(int32_t index, int32_t mask);
// 5 with the bus message for an emitter without a bus.
int32_t ZQAL_EmitterGetBus(int32_t index, int32_t* bus);
// 2 without a mixer, then the bus, then the emitter are checked.
int32_t ZQAL_EmitterSetBus(int32_t index, int32_t bus);
// The highest index holding a record (-1 for none), the number of records
// and of active emitters.
int32_t ZQAL_EngineGetNumEmitters(int32_t* maxIndex, int32_t* tableSize, int32_t* activeCount);
