// The device layer's context: the listener's state, the distance model, the
// default listener mask, the source-list lock and the registries of sources
// and buffers; the current-context slot; and the layer-wide error word.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <unordered_set>
#include <vector>

#include "runner/audio/device/al_codes.h"
#include "runner/audio/zqal_host.h"

struct ALsource;
struct ALbuffer;
struct ALCdevice_struct;

struct ALCcontext_struct {
    int32_t error = 0;
    int32_t distanceModel = 0;
    float listenerPosition[3] = {0.0f, 0.0f, 0.0f};
    float listenerVelocity[3] = {0.0f, 0.0f, 0.0f};
    float listenerUp[3] = {0.0f, 1.0f, 0.0f};
    float listenerAt[3] = {0.0f, 0.0f, -1.0f};
    float listenerGain = 1.0f;
    float dopplerFactor = 1.0f;
    float dopplerVelocity = 1.0f;
    float speedOfSound = 343.3f;
    uint32_t defaultListenerMask = 1;
    // The audio clock's time at the layer's last frame tick: the start time
    // a play gives its source.
    int64_t lastTickTime = 0;
    // A host mutex (recursive): guards everything below and every source and
    // buffer record.
    void* lock = nullptr;
    std::vector<ALsource*> sources;       // every live source, in creation order
    int32_t nextSourceId = 1;
    std::vector<ALsource*> freeSources;   // deleted records, reused last in first out
    std::unordered_set<ALsource*> playing;
    std::vector<int32_t> stoppedIds;      // stopped since the mixer last handed them on
    std::map<int32_t, std::deque<int32_t>> notifications;  // source id -> unqueued buffer ids
    ALbuffer* bufferHead = nullptr;       // every buffer, in creation order
    ALbuffer* bufferTail = nullptr;
    int32_t nextBufferId = 1;
    ALCdevice_struct* device = nullptr;
};

// Holds the context's source-list lock for the life of the scope. Taken after
// the mixer's lock and before any buffer queue's lock.
class ALContextLock : public ZQALMutexLock {
public:
    explicit ALContextLock(ALCcontext_struct* context) : ZQALMutexLock(context->lock) {}
};

// A new context with its initial values, bound to the device. Needs the
// host's mutex table. Main thread.
ALCcontext_struct* zqalcCreateContext(ALCdevice_struct* device);
// Frees the context, its lock, its source records (live and deleted) and any
// buffers it still lists. Main thread, with no mixer running.
void zqalcDestroyContext(ALCcontext_struct* context);
// Sets / reads the current-context slot. Main thread writes.
void zqalcMakeContextCurrent(ALCcontext_struct* context);
ALCcontext_struct* zqalcGetCurrentContext();
ALCdevice_struct* zqalcGetContextsDevice(ALCcontext_struct* context);
// With a current context, its default listener mask := mask.
void zqalSetDefaultListenerMask(uint32_t mask);

// Records a failure of a call on the context: its error field and the
// layer-wide error word. Any thread.
void zqal_SetError(ALCcontext_struct* context, ALenum error);
// Answers the layer-wide error word and clears it. Any thread.
ALenum zqalGetError();
// The error's name: "No error", "Invalid name", ... or "Unknown error".
const char* zqalErrorString(ALenum error);

// The listener: AL_GAIN (0 or more); AL_POSITION and AL_VELOCITY vectors;
// AL_ORIENTATION as at then up. Anything else is AL_INVALID_ENUM.
void zqalListenerf(ALenum param, float value);
void zqalListener3f(ALenum param, float x, float y, float z);
void zqalListenerfv(ALenum param, const float* values);
