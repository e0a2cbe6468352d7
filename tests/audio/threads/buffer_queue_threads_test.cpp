// A streaming buffer queue between a decoding thread and a device thread,
// under ThreadSanitizer: every chunk is played once and in order, and the
// queue goes back to its pool when both sides are done.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "runner/audio/buffer_queue.h"
#include "runner/audio/device/al_buffer.h"
#include "runner/audio/device/al_source.h"
#include "tests/audio/audio_test_support.h"

namespace {

class BufferQueueThreads : public AudioLayerTest {};

constexpr uint32_t kChunks = 3000;

// The decoder's pattern: take a free chunk, fill it, hand it over; at the
// end of the stream raise ENDED, and once the source has let go close and
// raise FINISHED.
void Decode(BufferQueue* queue) {
    for (uint32_t n = 0; n < kChunks;) {
        BufferChunk* chunk = queue->PopFree();
        if (chunk == nullptr) {
            std::this_thread::yield();
            continue;
        }
        chunk->SetFormat(48000, 2, 2);
        const uint64_t frames = 16 + n % 64;
        chunk->AddSection(0, uint64_t(n) * 1000);
        std::memset(chunk->GetWritePointer(), 0, frames * 4);
        std::memcpy(chunk->GetWritePointer(), &n, sizeof(n));
        chunk->Advance(frames * 4);
        queue->PushFilled(chunk);
        ++n;
    }
    queue->SetFlags(BUFFER_QUEUE_ENDED);
    while ((queue->GetFlags() & BUFFER_QUEUE_DETACHED) == 0) std::this_thread::yield();
    queue->SetFlags(BUFFER_QUEUE_FINISHED);
}

TEST_F(BufferQueueThreads, ADecoderAndTheDeviceShareAQueueUntilBothLetGo) {
    BufferQueuePool pool(1);
    BufferQueue* queue = pool.Acquire();
    int32_t id = 0;
    zqalGenSources(1, &id);
    zqalSourcei(id, AL_SOURCE_TYPE, AL_STREAMING);
    zqalSourcep(id, AL_BUFFER_QUEUE_ZQ, queue);
    zqalSourcePlay(id);
    ALsource* source = ALsource_Find(context, id);

    std::vector<uint32_t> played;
    std::thread decoder(Decode, queue);
    std::thread device([&] {
        for (;;) {
            std::this_thread::yield();
            ALContextLock lock(context);
            if (source->state == AL_STOPPED) return;
            BufferNewData(context, source);
            if (source->state != AL_PLAYING) continue;
            // Render the current buffer, then advance past it as the mixer does.
            uint32_t n = 0;
            std::memcpy(&n, source->currentBuffer->data, sizeof(n));
            played.push_back(n);
            ALbuffer* next = source->currentBuffer->queueNext;
            source->currentBuffer = next;
            ++source->buffersProcessed;
            source->UnqueueProcessed(context);
            if (next == nullptr) source->WaitForData(context);
        }
    });
    device.join();
    decoder.join();

    ASSERT_EQ(played.size(), kChunks);
    for (uint32_t n = 0; n < kChunks; ++n) ASSERT_EQ(played[n], n);
    EXPECT_EQ(pool.FreeCount(), 1u);
    EXPECT_EQ(queue->GetFlags(), 0);
    EXPECT_EQ(queue->FreeCount(), 2u);
    EXPECT_EQ(source->bufferQueue, nullptr);
    EXPECT_EQ(zqalGetError(), AL_NO_ERROR);
}

}  // namespace
