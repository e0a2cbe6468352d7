// Sound instances: AudioPlayParams, the runner's play record; NoisePlayParams,
// the layer's play request built from it; and AudioNoise, the voice that
// carries one playing sound on its device-layer source, with the settings
// pushed onto that source, the effective gain and pitch, and the loop points.
// Main thread.
#pragma once

#include <cstdint>

#include "runner/audio/fading_gain.h"

struct AudioAsset;
class AudioEmitter;

// The play record the runner hands to the layer.
struct AudioPlayParams {
    int32_t kind = 0;  // 0 plain, 1 at a position, 2 on an emitter
    int32_t sound = -1;
    double priority = 0.0;
    bool loop = false;
    double gain = 1.0;
    double startOffset = -1.0;  // seconds; -1 none
    double pitch = 1.0;
    uint32_t listenerMask = 1;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float falloffReference = 0.0f;
    float falloffMaximum = 0.0f;
    float falloffFactor = 1.0f;
    int32_t emitter = -1;
};

constexpr int32_t kNoiseKindPlain = 0;
constexpr int32_t kNoiseKindAtPoint = 1;
constexpr int32_t kNoiseKindEmitter = 2;

struct NoisePlayParams {
    // Kind 0 for the sound with no emitter, the priority and loop flag, and
    // the defaults of SetSound.
    void Init(int32_t soundIndex, float priority, bool loop);
    // Kind, sound, emitter, priority and loop through SetSound; the rest
    // copied from the runner's record.
    void FromRunner(const AudioPlayParams& params);
    // Looks the sound and the (active) emitter up; gain 1, start offset -1,
    // pitch 1, listener mask the emitter's or 1.
    void SetSound(int32_t kind, int32_t soundIndex, int32_t emitterIndex, float priority, bool loop);
    // True when the request must not play (no sound, its group not loaded,
    // an emitter play without an active emitter); logs why at level 2.
    bool Validate() const;

    int32_t kind = kNoiseKindPlain;
    float position[3] = {0.0f, 0.0f, 0.0f};
    float referenceDistance = 0.0f;
    float maxDistance = 1.0f;
    float falloffFactor = 1.0f;
    AudioAsset* asset = nullptr;
    uint32_t soundIndex = 0;
    AudioEmitter* emitter = nullptr;
    int32_t emitterIndex = -1;
    float priority = 0.0f;
    uint8_t loop = 0;
    float gain = 1.0f;
    float startOffset = -1.0f;
    float pitch = 1.0f;
    uint32_t listenerMask = 1;
};

class AudioNoise {
public:
    // Free, source index -1, gain 1, listener mask the global one.
    AudioNoise();
    ~AudioNoise();
    AudioNoise(const AudioNoise&) = delete;
    AudioNoise& operator=(const AudioNoise&) = delete;

    // Sets the voice up for the request (a new instance id, the request's
    // values, the sound's loop points, the emitter's list for kind 2) and
    // configures its source.
    void Init(const NoisePlayParams& params);
    // Instance x sound x emitter x group gain, each its current value.
    float CalcGain() const;
    // Sound x instance x emitter pitch, kept within 1/256 .. 256 (4 for a
    // decoded voice); a clipped pitch is warned about.
    float CalcPitch() const;
    // Loop points in seconds, clipped with a warning; nothing while the voice
    // is not playing or has no source.
    void SetLoopStart(double seconds);
    void SetLoopEnd(double seconds);
    void SetLoopState(bool loop);
    // The voice's value, or 0 while it is not playing or has no source.
    double GetLoopStart() const;
    double GetLoopEnd() const;
    bool GetLoopState() const;
    // Active and not stopping.
    bool IsPlaying() const { return active != 0 && stopping == 0; }
    // The source name from the pool's array; -1 without one.
    int32_t SourceName() const;

    uint8_t active = 0;
    uint8_t stopping = 0;
    uint8_t decoded = 0;
    int32_t sourceIndex = -1;
    uint32_t instanceId = 0;
    uint32_t soundIndex = 0;
    float priority = 1.0f;
    uint8_t loop = 0;
    FadingGain gain;
    float startOffset = 0.0f;
    float pitch = 1.0f;
    uint32_t listenerMask;
    AudioEmitter* emitter = nullptr;
    double loopStart = 0.0;
    double loopEnd = 0.0;
};

// Pushes every setting of the voice onto its source in a fixed order, each
// followed by the device-layer error check; a failed step does not stop the
// later ones.
void ConfigureSource(AudioNoise* noise, const NoisePlayParams& params);

// Whether a sound's audio group counts as loaded, and its gain (1 when the
// group is not known).
bool AudioNoise_GroupIsLoaded(int32_t groupId);
float Audio_GroupGain(int32_t groupId);
