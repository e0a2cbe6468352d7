// Sources of the device layer: their records, the play / pause / stop /
// fade / flush state machine, buffer queueing, the refill that starts
// waiting sources in the mixer's period, and the play position.
#include "runner/audio/device/al_source.h"

#include <algorithm>
#include <cassert>
#include <new>

#include "runner/audio/al_error_check.h"
#include "runner/audio/buffer_queue.h"
#include "runner/audio/device/al_buffer.h"
#include "runner/audio/device/al_source_call.h"
#include "runner/audio/zqal_host.h"

namespace {

// Links a buffer at the queue's tail; a source without a current buffer
// takes the queue's head. A source of no type yet becomes a streaming one,
// so that its stop hands every queued buffer back.
void AppendToQueue(ALsource* source, ALbuffer* buffer) {
    if (source->type == AL_UNDETERMINED) source->type = AL_STREAMING;
    buffer->queuePrevious = source->queueTail;
    buffer->queueNext = nullptr;
    (source->queueTail ? source->queueTail->queueNext : source->queueHead) = buffer;
    source->queueTail = buffer;
    ++source->buffersQueued;
    if (source->currentBuffer == nullptr) source->currentBuffer = source->queueHead;
}

}  // namespace

// The flags are read first: a decoder hands in its last chunk before it
// raises the flag, so a chunk handed in after the refill's last take is
// still seen here and the source waits for the next period instead of
// stopping short of it.
bool StreamIsOver(BufferQueue* queue) {
    if (queue == nullptr) return false;
    if ((queue->GetFlags() & (BUFFER_QUEUE_ENDED | BUFFER_QUEUE_FINISHED)) == 0) return false;
    return queue->FilledCount() == 0;
}

namespace {

void Play(ALCcontext_struct* context, ALsource* source) {
    switch (source->state) {
        case AL_WAITING_ZQ: source->savedState = AL_PLAYING; return;
        case AL_PAUSED:
            source->state = AL_PLAYING;
            context->playing.insert(source);
            break;
        case AL_INITIAL:
        case AL_STOPPED:
            // Only the refill of the next device period starts it, so that the
            // start falls on the tick time, sample-accurate.
            source->state = AL_WAITING_ZQ;
            source->savedState = AL_PLAYING;
            break;
        default: return;  // playing or fading out
    }
    source->listenerMask = context->defaultListenerMask;
    source->startTime = context->lastTickTime;
    source->newStart = 1;
    source->framesRendered = 0;
}

void Pause(ALCcontext_struct* context, ALsource* source) {
    context->playing.erase(source);
    if (source->state == AL_PLAYING)
        source->state = AL_PAUSED;
    else if (source->state == AL_WAITING_ZQ)
        source->savedState = AL_PAUSED;
}

void StopCall(ALCcontext_struct* context, ALsource* source) {
    context->playing.erase(source);
    switch (source->state) {
        case AL_PLAYING:
        case AL_PAUSED:
        case AL_WAITING_ZQ:
        case AL_STOPPING_ZQ: source->Stop(context); break;
        default: break;
    }
}

void FadeStop(ALCcontext_struct* context, ALsource* source, int32_t* stoppedAtOnce) {
    const ALenum state = source->state;
    if (state == AL_PLAYING && source->currentGain != 0.0f) {
        source->state = AL_STOPPING_ZQ;
        source->targetGain = 0.0f;
        *stoppedAtOnce = 0;
    } else if (state == AL_PLAYING || state == AL_PAUSED || state == AL_WAITING_ZQ) {
        source->Stop(context);
        *stoppedAtOnce = 1;
    }
}

// A leader and its followers sound together: all resume once every member
// has a buffer, and every sounding member waits again while one has none.
void GroupCheck(ALCcontext_struct* context, ALsource* leader) {
    bool ready = leader->currentBuffer != nullptr;
    for (const ALsource* follower : leader->followers) ready = ready && follower->currentBuffer != nullptr;
    auto settle = [&](ALsource* member) {
        if (ready)
            member->ResumeFromWait(context);
        else
            member->WaitForData(context);
    };
    settle(leader);
    for (ALsource* follower : leader->followers) settle(follower);
}

}  // namespace

void ALsource_Free(ALsource* source) {
    source->~ALsource();
    ZQAL_Allocator().free(source);
}

ALsource* ALsource_Find(ALCcontext_struct* context, int32_t id) {
    for (ALsource* source : context->sources)
        if (source->id == id) return source;
    return nullptr;
}

void ALsource::Stop(ALCcontext_struct* context) {
    if (type == AL_STREAMING) {
        buffersProcessed = buffersQueued;
        UnqueueProcessed(context);
        if (bufferQueue != nullptr) {
            // Source-list lock, then the queue's (and perhaps the pool's).
            bufferQueue->SetFlags(BUFFER_QUEUE_DETACHED);
            bufferQueue = nullptr;
        }
    } else {
        currentBuffer = nullptr;
    }
    state = AL_STOPPED;
    savedState = 0;
    offset = 0;
    offsetFraction = 0;
    type = AL_UNDETERMINED;
    bus = nullptr;
    if (leader != nullptr) {
        std::erase(leader->followers, this);
        leader = nullptr;
    }
    for (ALsource* follower : followers) follower->leader = nullptr;
    followers.clear();
    context->playing.erase(this);
    context->stoppedIds.push_back(id);
}

void ALsource::UnqueueProcessed(ALCcontext_struct* context) {
    while (buffersProcessed > 0) {
        ALbuffer* buffer = queueHead;
        assert(buffer != nullptr && "no more buffers processed than queued");
        if (buffer == nullptr) {
            buffersProcessed = 0;
            return;
        }
        queueHead = buffer->queueNext;
        (queueHead ? queueHead->queuePrevious : queueTail) = nullptr;
        if (currentBuffer == buffer) currentBuffer = nullptr;
        buffer->queueNext = nullptr;
        buffer->queuePrevious = nullptr;
        --buffersQueued;
        --buffersProcessed;
        if (bufferQueue != nullptr) bufferQueue->RecycleBuffer(buffer->id);
        if (notify) context->notifications[id].push_back(buffer->id);
    }
}

void ALsource::WaitForData(ALCcontext_struct* context) {
    if (state != AL_PLAYING && state != AL_PAUSED) return;
    if (state == AL_PLAYING) context->playing.erase(this);
    savedState = state;
    state = AL_WAITING_ZQ;
}

void ALsource::ResumeFromWait(ALCcontext_struct* context) {
    if (state != AL_WAITING_ZQ) return;
    state = savedState;
    savedState = 0;
    if (state == AL_PLAYING) context->playing.insert(this);
}

float ALsource::GetSecOffset() const {
    const ALbuffer* buffer = currentBuffer;
    if (buffer == nullptr || state == AL_INITIAL || state == AL_STOPPED || state == AL_STOPPING_ZQ) return 0.0f;
    // A buffer without a rate has no time.
    if (buffer->frequency <= 0) return 0.0f;
    if (type != AL_STATIC && buffer->sections != nullptr && !buffer->sections->empty()) {
        const BufferSectionList& sections = *buffer->sections;
        const BufferSection* at = &sections.front();
        for (const BufferSection& section : sections)
            if (section.chunkFrame <= offset) at = &section;
        const double frames = double(offset) - double(at->chunkFrame) + double(at->streamFrame);
        return float(frames / buffer->frequency);
    }
    return float(double(offset) / buffer->frequency);
}

void BufferNewData(ALCcontext_struct* context, ALsource* source) {
    // Lock order: the caller holds the mixer's lock and the source-list lock;
    // the queue's lock is taken inside each queue call, never the other way.
    if (BufferQueue* queue = source->bufferQueue) {
        while (BufferChunk* chunk = queue->PopFilled()) {
            zqalBufferFromChunk(chunk);
            ZQAL_CHECK_AL_ERROR("Buffering data", "BufferNewData");
            {
                // Taken again (recursively) under the mixer's hold.
                ALContextLock lock(context);
                ALsource* again = ALsource_Find(context, source->id);
                if (again != nullptr && chunk->GetBufferId() != 0)
                    if (ALbuffer* buffer = ALbuffer_Find(chunk->GetBufferId())) AppendToQueue(again, buffer);
            }
            ZQAL_CHECK_AL_ERROR("Queueing buffer", "BufferNewData");
        }
    }
    if (source->leader != nullptr) {
        GroupCheck(context, source->leader);
    } else if (!source->followers.empty()) {
        GroupCheck(context, source);
    } else if (source->state == AL_WAITING_ZQ) {
        if (source->currentBuffer != nullptr)
            source->ResumeFromWait(context);
        else if (StreamIsOver(source->bufferQueue))
            source->Stop(context);
    }
}

void zqalGenSources(int32_t count, int32_t* ids) {
    ALCcontext_struct* context = zqalcGetCurrentContext();
    if (context == nullptr) return;
    ALContextLock lock(context);
    for (int32_t i = 0; i < count; ++i) {
        ALsource* source = nullptr;
        if (!context->freeSources.empty()) {
            source = context->freeSources.back();
            context->freeSources.pop_back();
        } else {
            source = new (ZQAL_Allocator().allocate(sizeof(ALsource))) ALsource;
            source->id = context->nextSourceId++;
        }
        context->sources.push_back(source);
        ids[i] = source->id;
    }
}

void zqalDeleteSources(int32_t count, const int32_t* ids) {
    ALCcontext_struct* context = zqalcGetCurrentContext();
    if (context == nullptr) return;
    ALContextLock lock(context);
    int32_t removed = 0;
    for (auto it = context->sources.begin(); it != context->sources.end() && removed < count;) {
        if (std::find(ids, ids + count, (*it)->id) == ids + count) {
            ++it;
            continue;
        }
        context->freeSources.push_back(*it);
        it = context->sources.erase(it);
        ++removed;
    }
}

void zqalSourcePlay(int32_t id) { ALsource_Call(id, UnknownSource::Ignore, Play); }

void zqalSourcePlayv(int32_t count, const int32_t* ids) {
    ALsource_CallEach(count, ids, [](ALCcontext_struct* context, ALsource* source, int32_t) { Play(context, source); });
}

void zqalSourcePause(int32_t id) { ALsource_Call(id, UnknownSource::Ignore, Pause); }

void zqalSourcePausev(int32_t count, const int32_t* ids) {
    ALsource_CallEach(count, ids, [](ALCcontext_struct* context, ALsource* source, int32_t) { Pause(context, source); });
}

void zqalSourceStop(int32_t id) { ALsource_Call(id, UnknownSource::Ignore, StopCall); }

void zqalSourceStopv(int32_t count, const int32_t* ids) {
    ALsource_CallEach(count, ids,
                      [](ALCcontext_struct* context, ALsource* source, int32_t) { StopCall(context, source); });
}

void zqalSourceFadeStop(int32_t id, int32_t* stoppedAtOnce) {
    ALsource_Call(id, UnknownSource::Ignore,
                  [&](ALCcontext_struct* context, ALsource* source) { FadeStop(context, source, stoppedAtOnce); });
}

void zqalSourceFadeStopv(int32_t count, const int32_t* ids, int32_t* stoppedAtOnce) {
    ALsource_CallEach(count, ids, [&](ALCcontext_struct* context, ALsource* source, int32_t i) {
        FadeStop(context, source, &stoppedAtOnce[i]);
    });
}

void zqalSourceFlush(int32_t id) {
    ALsource_Call(id, UnknownSource::Report, [](ALCcontext_struct* context, ALsource* source) {
        // Source-list lock, then the queue's.
        if (source->bufferQueue != nullptr) source->bufferQueue->Flush();
        source->buffersProcessed = source->buffersQueued;
        source->UnqueueProcessed(context);
        source->offset = 0;
        source->offsetFraction = 0;
        if (source->state == AL_WAITING_ZQ) return;
        context->playing.erase(source);
        source->savedState = source->state;
        source->state = AL_WAITING_ZQ;
    });
}

void zqalSourceQueueBuffers(int32_t id, int32_t count, const int32_t* bufferIds) {
    ALsource_Call(id, UnknownSource::Ignore, [&](ALCcontext_struct*, ALsource* source) {
        for (int32_t i = 0; i < count; ++i)
            if (ALbuffer* buffer = ALbuffer_Find(bufferIds[i])) AppendToQueue(source, buffer);
    });
}
