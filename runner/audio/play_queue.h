// Play queues: sounds that play the sample blocks a game queues from its
// buffers one after another (sound index 200000 + slot of the queue table),
// the collection of the blocks their voice has played and the queue-event
// list that reports them. Main thread; the collection reads the device
// layer's finished-buffer list under the context's lock only.
#pragma once

#include <cstdint>

class AudioNoise;

// One played (or dropped) queue buffer as the tick reports it.
struct ZQALQueueEvent {
    int32_t queue = 0;
    int32_t scriptBufferId = -1;
    uint8_t queueShutdown = 0;
};

// A new queue in the first empty slot (or a new one): samples of width 1
// (unsigned 8-bit) or 2 (signed 16-bit), the rate, the channel setting (0
// mono, 1 stereo, 2 3D mono) and whether it reports its played buffers.
// out = 200000 + slot. 3 for a null out.
int32_t ZQAL_QueueCreate(int32_t sampleWidth, int32_t sampleRate, int32_t channels, bool eventsWanted,
                         int32_t* index);
// Makes a buffer sound of the bytes [offset, offset + length) in the queue's
// format and queues it on the queue's voice, reserving one (priority 10)
// when the queue has none or its voice is stopping. Does not start playing.
// out = the voice's instance id. 3 null out; 5 no such queue; 1 when no
// buffer sound could be made or no voice reserved (nothing is kept then).
int32_t ZQAL_QueueBuffer(int32_t queue, const uint8_t* data, int32_t scriptBufferId, int32_t offset,
                         int32_t length, int32_t* instanceId);
// Counts every buffer still queued as played (events with shutdown 1),
// stops the queue's voices at once and destroys the queue. 5 no such queue.
int32_t ZQAL_QueueFree(int32_t queue);
// Buffers queued on the first voice of the sound index (0 without one). 3
// null out; 5 when the index names no sound.
int32_t ZQAL_QueueGetNumBuffers(int32_t queue, int32_t* count);
// Events waiting in the queue-event list.
int32_t ZQAL_QueueGetNumEvents(int32_t* count);
// Moves up to capacity waiting events, oldest first, into records; the rest
// stay. 3 for null records with a capacity above 0.
int32_t ZQAL_QueueGetEvents(ZQALQueueEvent* records, int32_t capacity);

// The collection of one voice's played buffers for the queue: each buffer
// its source has finished frees its buffer sound and, when the queue wants
// events, queues {queue, script buffer id or -1, shutdown}. Nothing without
// a voice.
void Audio_CollectQueueBuffers(AudioNoise* voice, int32_t queue, bool shutdown);
// The frame tick's pass: the collection (shutdown 0) for every voice of a
// queue that exists.
void Audio_CollectAllQueues();
// A voice about to play another sound hands what its queue has still to
// collect to that queue and stops being the queue's voice.
void Audio_ForgetQueueVoice(AudioNoise* voice, uint32_t newSound);
// Before the voices are rebuilt: every voice of a queue stops at once and
// hands back all it holds, played or not (shutdown 0).
void Audio_HandBackAllQueues();
// Empties the queue-event list (the layer's shutdown).
void Audio_ClearQueueEvents();
