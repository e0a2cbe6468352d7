// The device layer's context, its current-context slot, the layer-wide error
// word and the listener calls.
#include "runner/audio/device/al_context.h"

#include <atomic>
#include <cassert>

#include "runner/audio/device/al_buffer.h"
#include "runner/audio/device/al_source.h"
#include "runner/audio/zqal_host.h"

namespace {

// The main thread publishes a context fully made; a device thread started
// before it reads the slot.
std::atomic<ALCcontext_struct*> g_current{nullptr};
// Set by failing calls on any thread (the mixer's refill among them).
std::atomic<ALenum> g_error{AL_NO_ERROR};

// Copies exactly three floats, so a caller passing a longer array picks the triple by offsetting
// the pointer.
void StoreVector(float* out, const float* in) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
}

// The gain rule of the listener: NaN and negative gains are refused.
void SetListenerGain(ALCcontext_struct* context, float value) {
    // Written as a negated test because NaN compares false with everything, so `value < 0.0f`
    // would let it through. On refusal the old gain stays; zero and positive infinity are
    // accepted.
    if (!(value >= 0.0f)) {
        zqal_SetError(context, AL_INVALID_VALUE);
        return;
    }
    context->listenerGain = value;
}

}  // namespace

ALCcontext_struct* zqalcCreateContext(ALCdevice_struct* device) {
    assert(ZQAL_MutexFunctions().create && "the host's mutex table comes first");
    auto* context = new ALCcontext_struct;
    context->lock = ZQAL_MutexFunctions().create();
    // The device is borrowed: destroying the context leaves it alone, so its owner must free it
    // separately.
    context->device = device;
    return context;
}

void zqalcDestroyContext(ALCcontext_struct* context) {
    if (context == nullptr) return;
    ALCcontext_struct* expected = context;
    // Empties the slot only if it still holds this context; another context made current meanwhile
    // stays. The exchange overwrites its first argument on failure, hence the local copy.
    g_current.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
    for (ALsource* source : context->sources) ALsource_Free(source);
    for (ALsource* source : context->freeSources) ALsource_Free(source);
    // Buffers their owners left behind go with the context.
    for (ALbuffer* buffer = context->bufferHead; buffer != nullptr;) {
        // The link is read before the record is freed, since it lives inside that record.
        ALbuffer* next = buffer->next;
        ALbuffer_Free(buffer);
        buffer = next;
    }
    // The lock goes after the records it guards, and before the context that holds its handle.
    ZQAL_MutexFunctions().destroy(context->lock);
    delete context;
}

// The release store pairs with the acquire load in zqalcGetCurrentContext: a thread that sees the
// pointer also sees the fields written before it was published.
void zqalcMakeContextCurrent(ALCcontext_struct* context) { g_current.store(context, std::memory_order_release); }

ALCcontext_struct* zqalcGetCurrentContext() { return g_current.load(std::memory_order_acquire); }

ALCdevice_struct* zqalcGetContextsDevice(ALCcontext_struct* context) {
    return context ? context->device : nullptr;
}

void zqalSetDefaultListenerMask(uint32_t mask) {
    ALCcontext_struct* context = zqalcGetCurrentContext();
    if (context == nullptr) return;
    ALContextLock lock(context);
    context->defaultListenerMask = mask;
}

void zqal_SetError(ALCcontext_struct* context, ALenum error) {
    // A null context still sets the layer-wide word. A later error replaces an unread one, and
    // zqalGetError leaves this field as it is.
    if (context) context->error = error;
    g_error.store(error, std::memory_order_relaxed);
}

// Reading and clearing are one atomic step, so an error stored by another thread is either
// returned here or kept for the next call.
ALenum zqalGetError() { return g_error.exchange(AL_NO_ERROR, std::memory_order_relaxed); }

const char* zqalErrorString(ALenum error) {
    switch (error) {
        case AL_NO_ERROR: return "No error";
        case AL_INVALID_NAME: return "Invalid name";
        case AL_INVALID_ENUM: return "Invalid enum";
        case AL_INVALID_VALUE: return "Invalid value";
        case AL_INVALID_OPERATION: return "Invalid operation";
        case AL_OUT_OF_MEMORY: return "Out of memory";
        default: return "Unknown error";
    }
}

void zqalListenerf(ALenum param, float value) {
    ALCcontext_struct* context = zqalcGetCurrentContext();
    // With no current context the call is dropped without recording an error.
    if (context == nullptr) return;
    ALContextLock lock(context);
    if (param == AL_GAIN)
        SetListenerGain(context, value);
    else
        zqal_SetError(context, AL_INVALID_ENUM);
}

void zqalListener3f(ALenum param, float x, float y, float z) {
    ALCcontext_struct* context = zqalcGetCurrentContext();
    if (context == nullptr) return;
    ALContextLock lock(context);
    const float vector[3] = {x, y, z};
    if (param == AL_POSITION)
        StoreVector(context->listenerPosition, vector);
    else if (param == AL_VELOCITY)
        StoreVector(context->listenerVelocity, vector);
    else
        zqal_SetError(context, AL_INVALID_ENUM);
}

void zqalListenerfv(ALenum param, const float* values) {
    ALCcontext_struct* context = zqalcGetCurrentContext();
    if (context == nullptr) return;
    ALContextLock lock(context);
    switch (param) {
        case AL_POSITION: StoreVector(context->listenerPosition, values); break;
        case AL_VELOCITY: StoreVector(context->listenerVelocity, values); break;
        case AL_GAIN: SetListenerGain(context, values[0]); break;
        // Needs six floats, at in 0 to 2 and up in 3 to 5, stored as given without normalising;
        // the gain case reads just one.
        case AL_ORIENTATION:
            StoreVector(context->listenerAt, values);
            StoreVector(context->listenerUp, values + 3);
            break;
        default: zqal_SetError(context, AL_INVALID_ENUM); break;
    }
}
