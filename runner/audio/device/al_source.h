// The device layer's sources: one playing voice each, holding a static buffer
// or a queue of buffers fed by a streaming BufferQueue, with its state
// machine and every zqal source call. Every call takes the current context's
// source-list lock for its whole run (after the mixer's lock, before a
// buffer queue's lock).
#pragma once

#include <cfloat>
#include <cstdint>
#include <vector>

#include "runner/audio/device/al_codes.h"

struct ALbuffer;
struct ALCcontext_struct;
struct ALCdevice_struct;
class BufferQueue;
class MixBus;

// What the mixer needs of one source for one device period: the gain of
// each output channel (0 at and beyond the device's channel count) and the
// doppler ratio it multiplies with the source's pitch.
struct SourceMixParams {
    float gain[9] = {};
    float pitchRatio = 0.0f;
};

struct ALsource {
    ALbuffer* queueHead = nullptr;  // queued buffers, oldest first
    ALbuffer* queueTail = nullptr;
    BufferQueue* bufferQueue = nullptr;
    int32_t buffersQueued = 0;
    int32_t buffersProcessed = 0;
    uint8_t notify = 0;
    uint32_t listenerMask = 1;  // the context's default mask again on every play
    int32_t id = 0;
    ALenum state = AL_INITIAL;
    ALenum savedState = 0;      // where a waiting source goes once it has data
    uint8_t newStart = 0;       // the mixer starts this play at the target gains
    uint8_t direct = 0;
    SourceMixParams previousMixParams;  // of the last block: gains ramp on from these
    int64_t startTime = 0;             // the last tick's time when play was asked
    int32_t framesRendered = 0;        // frames of the last block after a part-way start; 0: all
    float pitch = 1.0f;
    float currentGain = 1.0f;
    float targetGain = 1.0f;
    float coneOuterGain = 0.0f;
    float minGain = 0.0f;
    float maxGain = 1.0f;
    float coneInnerAngle = 360.0f;
    float coneOuterAngle = 360.0f;
    float referenceDistance = 1.0f;
    float maxDistance = FLT_MAX;
    float rolloffFactor = 1.0f;
    float position[3] = {0.0f, 0.0f, 0.0f};
    float velocity[3] = {0.0f, 0.0f, 0.0f};
    float direction[3] = {0.0f, 0.0f, 0.0f};
    uint8_t relative = 0;
    uint8_t looping = 0;
    int32_t distanceModel = AL_INVERSE_DISTANCE_CLAMPED;
    uint32_t offset = 0;          // frames into the current buffer
    uint32_t offsetFraction = 0;  // 14-bit fixed point
    float dopplerFactor = 1.0f;
    ALbuffer* currentBuffer = nullptr;
    ALenum type = AL_UNDETERMINED;
    float effectivePitchRatio = 0.0f;
    MixBus* bus = nullptr;
    ALsource* leader = nullptr;
    std::vector<ALsource*> followers;

    // The only way to AL_STOPPED: a streaming source unqueues everything and
    // lets go of its queue (flag 4), another drops its buffer; the state,
    // offsets, type and bus are cleared, the sync group dissolved, the
    // source leaves the playing set and its id joins the stopped list.
    void Stop(ALCcontext_struct* context);
    // Drops the processed buffers from the queue head, handing their chunks
    // back to the buffer queue and, with notify set, their ids to the
    // context's notification list.
    void UnqueueProcessed(ALCcontext_struct* context);
    // A playing or paused source saves its state and waits for data.
    void WaitForData(ALCcontext_struct* context);
    // A waiting source takes its saved state back (playing joins the set).
    void ResumeFromWait(ALCcontext_struct* context);
    // AL_SEC_OFFSET: a streamed source's position in the whole stream.
    float GetSecOffset() const;
    // The per-channel gains and doppler ratio of the source for the device,
    // heard by the context's listener, with gain as the source's own gain.
    // Reads only; the mixer calls it under its lock and the source lock.
    void CalcMixParams(const ALCcontext_struct* context, const ALCdevice_struct* device, float gain,
                       SourceMixParams* params) const;
};

// Scales v to unit length and returns the length (the square root taken in
// double precision of the single-precision sum of squares). A zero vector
// stays zero and gives 0.
float Vec3_Normalise(float* v);

// Frees a record (no unlinking). The context's destruction.
void ALsource_Free(ALsource* source);
// The first source of the context with the id, or null. Caller holds the
// context's lock.
ALsource* ALsource_Find(ALCcontext_struct* context, int32_t id);
// The refill of one device period, on the mixer's thread under the mixer's
// lock and the source-list lock: every filled chunk of the source's buffer
// queue becomes a queued buffer, then the source (or its sync group) starts,
// stops or goes on waiting.
void BufferNewData(ALCcontext_struct* context, ALsource* source);
// True when the queue's stream ended or failed and no filled chunk is left
// to play; false without a queue.
bool StreamIsOver(BufferQueue* queue);

// Hands out count sources: deleted records first (last deleted first, as
// they were), else new ones.
void zqalGenSources(int32_t count, int32_t* ids);
// Moves the named sources to the free list. Stops nothing: stop them first.
void zqalDeleteSources(int32_t count, const int32_t* ids);
void zqalSourcePlay(int32_t id);
void zqalSourcePlayv(int32_t count, const int32_t* ids);
void zqalSourcePause(int32_t id);
void zqalSourcePausev(int32_t count, const int32_t* ids);
void zqalSourceStop(int32_t id);
void zqalSourceStopv(int32_t count, const int32_t* ids);
// Fades a playing source out over the next block (*stoppedAtOnce := 0), or
// stops it at once (:= 1) when paused, waiting or playing at gain 0; other
// states leave the flag untouched.
void zqalSourceFadeStop(int32_t id, int32_t* stoppedAtOnce);
void zqalSourceFadeStopv(int32_t count, const int32_t* ids, int32_t* stoppedAtOnce);
// Drops everything queued so a stream can restart elsewhere; the source
// waits for new data. AL_INVALID_NAME for an unknown id.
void zqalSourceFlush(int32_t id);
void zqalSourcef(int32_t id, ALenum param, float value);
void zqalSource3f(int32_t id, ALenum param, float x, float y, float z);
void zqalSourcei(int32_t id, ALenum param, int32_t value);
void zqalSourced(int32_t id, ALenum param, double seconds);
void zqalSourcep(int32_t id, ALenum param, void* pointer);
void zqalSourceListenerMask(int32_t id, uint32_t mask);
void zqalGetSourcef(int32_t id, ALenum param, float* value);
void zqalGetSourcei(int32_t id, ALenum param, int32_t* value);
// Appends the named buffers (0 and unknown ids passed over); a source
// without a current buffer takes the queue head.
void zqalSourceQueueBuffers(int32_t id, int32_t count, const int32_t* bufferIds);
// The context's distance model: 0 or 0xD001 to 0xD008, else AL_INVALID_VALUE.
void zqalDistanceModel(ALenum model);
