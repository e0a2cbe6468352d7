// The audio layer's software mixer: once per device period, on the output
// device's thread, every playing source is rendered into its bus at the
// output frame matching its start time, the buses run their effects and sum
// into the main bus, and the result is converted to the device's format.
// After the render the device moves every source on by what it played.
//
// Lock order: the mixer's lock, then the context's source lock; the advance
// takes only the source lock, outside the mixer's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "runner/audio/audio_buffer.h"
#include "runner/audio/audio_effect.h"
#include "runner/audio/mix_bus.h"

class AudioEmitter;
struct ALCdevice_struct;

struct AudioMixer {
    void* lock = nullptr;  // host mutex: a whole mix, and bus / effect / route changes
    std::unique_ptr<MixBus> mainBus;
    std::vector<std::unique_ptr<MixBus>> buses;  // created buses in creation order; not the main bus
    AudioBuffer work;            // one source's frames, then the final mix
    AudioBuffer listenerOutput;
    std::map<int32_t, std::shared_ptr<AudioEffect>> effects;
};

// The mix clock: written by the main device's render, read by the frame tick
// and the start-offset computation. Nanoseconds of the audio clock.
struct MixClock {
    std::atomic<int64_t> lastMixTime{0};  // 0 until the first mix or tick
    std::atomic<int64_t> periodEnd{0};
    double carriedFraction = 0.0;         // device thread only
};
MixClock& MixClock_Get();
// Back to zero (tests; the layer's shutdown).
void MixClock_Reset();

// A mixer with its lock, a new main bus, no listed buses and no effects.
// Needs the host mutex table.
AudioMixer* AudioMixer_Create();
// Frees the main bus, the effects, the buffers and the lock. No device
// thread may be running.
void AudioMixer_Destroy(AudioMixer* mixer);
// The process's mixer (null until the layer stores one).
void AudioMixer_SetCurrent(AudioMixer* mixer);
AudioMixer* AudioMixer_GetCurrent();

// The bus registry. Adds a new bus (the next handle) to the list under the
// mixer's lock; its handle.
int32_t AudioMixer_AddBus(AudioMixer* mixer);
// A listed bus: under the mixer's lock its emitters go to the main bus (and
// any source still on it), then it is destroyed and leaves the list, the
// others keeping their order. Nothing for a bus not listed.
void AudioMixer_RemoveBus(AudioMixer* mixer, MixBus* bus);
// The main bus for its handle, else the first listed bus with the handle;
// null when none has it. Main thread.
MixBus* AudioMixer_FindBus(AudioMixer* mixer, int32_t handle);
// Routes the emitter to the bus under the mixer's lock, unless it is on it
// already: it leaves its old bus's list, joins the new one's, and the
// sources of its voices move to the bus. Nothing for a null emitter.
void AudioMixer_SetEmitterBus(AudioMixer* mixer, AudioEmitter* emitter, MixBus* bus);
// The same with the main bus.
void AudioMixer_ResetEmitterBus(AudioMixer* mixer, AudioEmitter* emitter);

// The effect registry, main thread only. Makes an effect of the type code
// with the parameter values for the output device's format and enters it
// under its own id (replacing what the entry held); its id, or -1 when the
// factory makes nothing of the type (nothing entered).
int32_t AudioMixer_CreateEffect(AudioMixer* mixer, int32_t type, const double* values);
// Erases the entry; a bus slot holding the effect keeps it alive.
void AudioMixer_DestroyEffect(AudioMixer* mixer, int32_t id);
// A new reference to the entry's effect, or an empty one.
std::shared_ptr<AudioEffect> AudioMixer_FindEffect(AudioMixer* mixer, int32_t id);

// The output device was (re)opened: every effect of the effect map and of
// the bus slots is reset to the format once. Main thread.
void AudioMixer_ResetEffects(AudioMixer* mixer, const OutputFormat& format);
// The format effects see for a device: its rate and channel count; 0 and 0
// without a device.
OutputFormat AudioMixer_FormatOf(const ALCdevice_struct* device);

// Fills output with frames frames in the device's format from the current
// context's sources. Writes nothing without a context, mixer or main bus.
void AudioMixer_Render(ALCdevice_struct* device, void* output, int32_t frames, bool spatialise);
// Every listed bus (effects only when not bypassed and with an emitter) is
// summed into the main bus; the main bus runs its effects unless bypassed
// and is added into finalBuffer.
void AudioMixer_ProcessBuses(AudioMixer* mixer, float* finalBuffer, int32_t channels, int32_t frames);
void AudioMixer_ProcessMainBus(AudioMixer* mixer, MixBus* bus, float* target, int32_t channels, int32_t frames);
// Moves every playing source on by what it played of the last frames frames:
// loops wrap, streams move to their next buffer or wait, ended sources stop.
void AudioMixer_AdvanceSources(ALCdevice_struct* device, int32_t frames);
// On the first period of a device created after a default-device change:
// waits until a period's worth of time has passed since the last period end,
// then moves the sources on by the frames beyond it. Clears the flag.
void MixClock_CatchUp(ALCdevice_struct* device, int32_t frames);
