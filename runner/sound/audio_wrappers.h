// The guarded wrappers: one per layer operation, named like it with Audio_
// for ZQAL_ (and Sound where the layer says Audio). Each answers its neutral
// result at once with "-noaudio", after the prevented-call warning when the
// layer is not running, and when the layer fails (the code reported through
// Audio_CheckResult). Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runner/audio/audio_main.h"
#include "runner/sound/audio_interface.h"

struct AudioBusStruct;
struct AudioEffectStruct;

struct AudioVector3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// Sounds and sound instances (a value below 400000 is a sound index).
// Audio_SoundPlay and the streams are in audio_chunks.h.
void Audio_SoundStop(int32_t index);
// true: every voice at once; false: each fades out.
void Audio_SoundStopAll(bool immediately);
void Audio_SoundPause(int32_t index);
void Audio_SoundPauseAll();
void Audio_SoundResume(int32_t index);
void Audio_SoundResumeAll();
bool Audio_SoundExists(int32_t index);
bool Audio_SoundIsPlaying(int32_t index);
bool Audio_SoundIsPaused(int32_t index);
double Audio_SoundGetDuration(int32_t index);  // -1
double Audio_SoundGetGain(int32_t index);      // 0
void Audio_SoundSetGain(int32_t index, float gain, int32_t milliseconds);
double Audio_SoundGetPitch(int32_t index);  // 1
void Audio_SoundSetPitch(int32_t index, float pitch);
double Audio_SoundGetPlaybackPosition(int32_t index);  // 0
void Audio_SoundSetPlaybackPosition(int32_t index, float seconds);
int32_t Audio_SoundGetListenerMask(int32_t index);  // 0
void Audio_SoundSetListenerMask(int32_t index, int32_t mask);
// "<undefined>" also when the layer has no name.
const char* Audio_SoundGetName(int32_t index);
int32_t Audio_SoundGetType(int32_t index);  // 1 streamed, 0 not; -1
int32_t Audio_SoundGetGroupId(int32_t index);
int32_t Audio_SoundGetIdFromVoice(int32_t instance);
// Grows the list to the layer's count (new entries 0) and fills it with the
// listed sounds' indices; unchanged when skipped.
void Audio_SoundList(std::vector<int32_t>& list);
// The sound of that name, or -1; a name that is no sound stays silent.
int32_t Audio_Find(const char* name);

// Loop points.
bool Audio_LoopGetState(int32_t instance);
void Audio_LoopSetState(int32_t instance, bool loop);
double Audio_LoopGetStart(int32_t index);
void Audio_LoopSetStart(int32_t index, double seconds);
double Audio_LoopGetEnd(int32_t index);
void Audio_LoopSetEnd(int32_t index, double seconds);

// Buffer sounds and play queues over script buffers; the script buffer's
// audio reference count is held while the layer reads it.
int32_t Audio_BufferSoundCreate(int32_t buffer, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels);
bool Audio_BufferSoundFree(int32_t sound);
int32_t Audio_QueueCreate(int32_t format, int32_t rate, int32_t channels);
int32_t Audio_QueueBuffer(int32_t queue, int32_t buffer, int32_t offset, int32_t length);
bool Audio_QueueFree(int32_t queue);
int32_t Audio_QueueGetNumBuffers(int32_t queue);
// The tick's step for finished play-queue buffers (Other 74).
void Audio_GenerateQueueEvents();

// Emitters.
int32_t Audio_EmitterCreate();
void Audio_EmitterFree(int32_t emitter);
bool Audio_EmitterExists(int32_t emitter);
AudioVector3 Audio_EmitterGetPosition(int32_t emitter);
void Audio_EmitterSetPosition(int32_t emitter, double x, double y, double z);
AudioVector3 Audio_EmitterGetVelocity(int32_t emitter);
void Audio_EmitterSetVelocity(int32_t emitter, double vx, double vy, double vz);
void Audio_EmitterSetFalloff(int32_t emitter, double reference, double maximum, double factor);
double Audio_EmitterGetGain(int32_t emitter);
void Audio_EmitterSetGain(int32_t emitter, double gain, int32_t milliseconds);
double Audio_EmitterGetPitch(int32_t emitter);
void Audio_EmitterSetPitch(int32_t emitter, double pitch);
int32_t Audio_EmitterGetListenerMask(int32_t emitter);
void Audio_EmitterSetListenerMask(int32_t emitter, int32_t mask);
AudioBusStruct* Audio_EmitterGetBus(int32_t emitter);
void Audio_EmitterSetBus(int32_t emitter, AudioBusStruct* bus);

// Listeners. The two maps are new ds_map indices, or -1.
int32_t Audio_ListenerGetCount();
int32_t Audio_ListenerGetInfo(int32_t index);
int32_t Audio_ListenerGetData(int32_t listener);
void Audio_ListenerSetPosition(int32_t listener, double x, double y, double z);
void Audio_ListenerSetVelocity(int32_t listener, double vx, double vy, double vz);
void Audio_ListenerSetOrientation(int32_t listener, double atX, double atY, double atZ, double upX, double upY,
                                  double upZ);
double Audio_ListenerGetGain(int32_t listener);
void Audio_ListenerSetGain(int32_t listener, float gain);
int32_t Audio_ListenerGetGlobalMask();
void Audio_ListenerSetGlobalMask(int32_t mask);

// Audio groups (Audio_GroupLoad is in audio_chunks.h).
bool Audio_GroupUnload(int32_t group);
bool Audio_GroupIsLoaded(int32_t group);
double Audio_GroupGetLoadProgress(int32_t group);
const char* Audio_GroupGetName(int32_t group);
double Audio_GroupGetGain(int32_t group);
void Audio_GroupSetGain(int32_t group, float gain, int32_t milliseconds);
void Audio_GroupStopAll(int32_t group);
std::vector<int32_t> Audio_GroupGetAssetIds(int32_t group);

// Sync groups.
int32_t Audio_SyncGroupCreate(bool loop);
void Audio_SyncGroupFree(int32_t group);
int32_t Audio_SyncGroupAddSound(int32_t group, int32_t sound);
void Audio_SyncGroupPlay(int32_t group);
void Audio_SyncGroupPause(int32_t group);
void Audio_SyncGroupResume(int32_t group);
void Audio_SyncGroupStop(int32_t group);
bool Audio_SyncGroupIsPlaying(int32_t group);
bool Audio_SyncGroupIsPaused(int32_t group);
double Audio_SyncGroupGetPlaybackPosition(int32_t group);

// Bus structs and effect structs, translated to the layer's bus handles. A
// null struct gives the neutral result.
AudioBusStruct* Audio_BusCreate();
// The layer's bus goes (never the main bus) and the handle leaves the
// bus-struct map. Silent once the layer is shut down.
void Audio_BusDestroy(AudioBusStruct* bus);
void Audio_BusClearEmitters(AudioBusStruct* bus);
std::vector<int32_t> Audio_BusGetEmitterIds(AudioBusStruct* bus);
double Audio_BusGetParameter(AudioBusStruct* bus, int32_t parameter);
void Audio_BusSetParameter(AudioBusStruct* bus, int32_t parameter, double value);
// parameters: the struct (a ZQObjectBase) whose members give initial
// values, or null. Type 0 to 11, else null.
AudioEffectStruct* Audio_EffectStructCreate(int32_t type, const void* parameters);

// Audio input.
int32_t Audio_InputGetCount();
int32_t Audio_InputGetInfo(int32_t index);
int32_t Audio_InputStart(int32_t index);
int32_t Audio_InputStop(int32_t handle);

// The engine.
bool Audio_EngineIsAvailable();
void Audio_EngineSetNumVoices(int32_t count);
void Audio_EngineSetFalloffModel(int32_t model);
// Opens the debug overlay on its audio window (0x40000010) or closes every
// overlay window (0), then tells the layer.
void Audio_EngineSetDebugMode(bool on);
// The number of active emitters; the table's size and highest index through
// the outs (0 and -1 when skipped).
int32_t Audio_EngineGetNumEmitters(int32_t* size, int32_t* lastIndex);
// One record per source, or null (count 0).
std::unique_ptr<ZQALSourceDebugInfo[]> Audio_EngineGetDebugInfo(int32_t* count);
ZQALDebugSignal Audio_EngineAcquireDebugSignal();
void Audio_EngineReleaseDebugSignal();
double Audio_DbToLin(double decibels);  // 0
double Audio_LinToDb(double linear);    // negative infinity
