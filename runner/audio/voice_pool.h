// The voice pool: the array of source names generated for the voice limit,
// the voice table of AudioNoise records (the k-th record appended plays on
// source k), the choice of a voice for a new sound (idle, new, or stolen by
// priority), the sound-instance id counter, the voice limit and the falloff
// model sources are configured with; and the voice operations the pool
// itself needs (stop, playing test, stop all). Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runner/audio/device/al_codes.h"

class AudioNoise;

// The voice table, in source order.
std::vector<std::unique_ptr<AudioNoise>>& Audio_Voices();
// The source name at the index of the array; -1 outside it or without one.
int32_t Audio_SourceNameAt(int32_t sourceIndex);
// Makes the source-name array with count entries and generates the sources.
void Audio_CreateSources(int32_t count);
// Deletes as many sources as the array holds (logging a device-layer error
// under the function's name) and drops the array; nothing without one.
void Audio_DeleteSources(const char* function);
// Destroys every voice record (their gains leave the fading list) and
// empties the table; play queues forget their voices.
void Audio_DestroyVoices();

// The id for the next voice set up to play (400001 at load, never reset),
// then one higher.
uint32_t Audio_TakeInstanceId();
uint32_t Audio_NextInstanceId();

// A free voice for the sound (or a play queue's own voice when it is not
// playing), a new one below the voice limit, or the lowest-priority voice
// below priority, stopped at once; null when none may be had.
AudioNoise* Audio_GetSoundSourceToPlay(int32_t soundIndex, float priority);
// The first voice playing (active, not stopping) with that instance id.
AudioNoise* Audio_GetNoiseFromId(uint32_t instanceId);
// The first voice of the sound index that is not stopping, active or not.
AudioNoise* Audio_GetFirstNoiseOfSound(uint32_t soundIndex);

// Active and stopping cleared; the voice leaves its emitter.
void Audio_ReleaseNoise(AudioNoise* noise);
// Stops the voice's sound: at once, or with the source's fade (the voice
// then stays active and stopping, at the lowest priority, until the tick
// finds its source stopped). Notes the stop for the playback-end registry.
void Audio_StopSoundNoise(AudioNoise* noise, bool immediate);
// Stops every active voice of the sound index.
void Audio_StopVoicesOfSound(uint32_t soundIndex, bool immediate);
// Whether the voice's source is playing, paused or waiting for data.
bool Audio_NoiseIsPlaying(const AudioNoise* noise);
// Stops every voice of the table. 0.
int32_t ZQAL_AudioStopAll(bool immediate);

// The most voices the pool holds: eight times the largest mix a game plays at
// once, and a bound on the sources and queues one call can make.
constexpr int32_t ZQAL_MAX_VOICES = 1024;
// Stops everything and rebuilds the pool for n voices (negative counts as
// 0, more than ZQAL_MAX_VOICES as that many, with a warning); 2 before
// start-up, else 0.
int32_t ZQAL_EngineSetNumVoices(int32_t count);
// Models 0 to 8 set the context's distance model and become the current
// falloff model; any other value gives 7 and changes nothing.
int32_t ZQAL_EngineSetFalloffModel(int32_t model);
// The current falloff model (0 at load) and the distance model of a falloff
// model (0 for values outside 0..8).
int32_t Audio_FalloffModel();
ALenum Audio_FalloffDistanceModel(int32_t model);
