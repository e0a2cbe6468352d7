// The layer's queries on sounds and sound instances, the sound-level loop
// points with their clipping rules, and buffer sounds made from script
// buffers. A value below 400000 is a sound index, from 400000 an instance id.
// Each answers a ZQALResult code; null outs give 3. Main thread.
#pragma once

#include <cstdint>

// Sound: whether it names a sound; instance: whether its voice is playing.
// Never fails.
int32_t ZQAL_AudioExists(int32_t index, bool* exists);
// Listed assets (present, not unlisted), then present buffer sounds, play
// queues and streams.
int32_t ZQAL_AudioGetCount(int32_t* count);
// The same sounds' indices in that order, at most capacity of them
// (ZQAL_AudioGetCount gives the count to size ids for).
int32_t ZQAL_AudioGetIds(int32_t* ids, int32_t capacity);
// -1 when unknown.
int32_t ZQAL_AudioGetDuration(int32_t index, float* duration);
// Null when the sound has no path.
int32_t ZQAL_AudioGetPath(int32_t sound, const char** path);
// The sound's current gain, or the instance's own.
int32_t ZQAL_AudioGetGain(int32_t index, float* gain);
int32_t ZQAL_AudioGetGroupId(int32_t index, int32_t* group);
// 7 when no asset has the name.
int32_t ZQAL_AudioFind(const char* name, int32_t* index);
// The sound index an instance plays.
int32_t ZQAL_AudioGetIdFromVoice(int32_t instance, int32_t* sound);
// Instance: its listener mask. Sound: 0, out untouched.
int32_t ZQAL_AudioGetListenerMask(int32_t index, int32_t* mask);
// The asset table's name at the sound index (of an instance's sound); null
// outside the table or for an empty name.
int32_t ZQAL_AudioGetName(int32_t index, const char** name);
// The sound's pitch, or the instance's own.
int32_t ZQAL_AudioGetPitch(int32_t index, float* pitch);
// The streamed flag.
int32_t ZQAL_AudioGetType(int32_t sound, bool* streamed);

// Loop points in seconds. Sound: its stored values; instance: the voice's
// while it plays, else 0. The loop state is the instance's only (6 for a
// sound). A play queue refuses the setters with 5; the sound setters need a
// duration above 0 (1) and clip with a warning.
int32_t ZQAL_LoopGetStart(int32_t index, double* seconds);
int32_t ZQAL_LoopGetEnd(int32_t index, double* seconds);
int32_t ZQAL_LoopGetState(int32_t instance, bool* loop);
int32_t ZQAL_LoopSetStart(int32_t index, double seconds);
int32_t ZQAL_LoopSetEnd(int32_t index, double seconds);
int32_t ZQAL_LoopSetState(int32_t instance, bool loop);

// A buffer sound over bytes of a script buffer (data + offset, length bytes,
// referenced, not copied): data type 1 8-bit else 16-bit samples, channel
// setting 1 stereo else mono. A freed slot is reused first; the index is
// 100000 + slot. 1 when the device layer refuses the buffer or the data; no
// slot is left behind then.
int32_t ZQAL_BufferSoundCreate(const uint8_t* data, int32_t scriptBufferId, int32_t dataType, int32_t sampleRate,
                               int32_t offset, int32_t length, int32_t channelSetting, int32_t* index);
// Stops the sound's voices at once, gives back its script buffer id and
// frees it; 5 for an index that names no buffer sound.
int32_t ZQAL_BufferSoundFree(int32_t index, int32_t* scriptBufferId);
