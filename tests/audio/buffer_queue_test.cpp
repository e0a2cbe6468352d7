// Streaming buffer queues: chunk formats, the free and filled circle with its
// flags, the engine's pool, and a streaming source fed by a queue.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runner/audio/audio_engine.h"
#include "runner/audio/buffer_queue.h"
#include "runner/audio/device/al_buffer.h"
#include "runner/audio/device/al_source.h"
#include "tests/audio/audio_test_support.h"

namespace {

class BufferQueues : public AudioLayerTest {
protected:
    void SetUp() override {
        AudioLayerTest::SetUp();
        InstallLogCapture();
    }
    void TearDown() override {
        AudioEngine_Destroy();
        AudioLayerTest::TearDown();
    }
    // The decoder's step: frames of mono 16-bit audio at 100 Hz starting at
    // a stream frame.
    static void Fill(BufferQueue& queue, uint64_t frames, uint64_t streamFrame) {
        BufferChunk* chunk = queue.PopFree();
        ASSERT_NE(chunk, nullptr);
        chunk->SetFormat(100, 1, 2);
        chunk->AddSection(0, streamFrame);
        std::memset(chunk->GetWritePointer(), 0, frames * 2);
        chunk->Advance(frames * 2);
        queue.PushFilled(chunk);
    }
};

TEST_F(BufferQueues, ChunkFormatsByChannelsAndSampleWidth) {
    const struct {
        int32_t channels, bytes, format;
    } cases[] = {
        {1, 1, AL_FORMAT_MONO8},       {1, 2, AL_FORMAT_MONO16},         {1, 4, AL_FORMAT_MONO_FLOAT32},
        {2, 8, AL_FORMAT_STEREO_DOUBLE_EXT}, {4, 4, AL_FORMAT_QUAD32},   {6, 2, AL_FORMAT_51CHN16},
        {7, 1, AL_FORMAT_61CHN8},      {8, 4, AL_FORMAT_71CHN32},        {8, 8, -1},
        {3, 2, -1},                    {2, 3, -1},                       {0, 2, -1},
    };
    uint8_t memory[64];
    for (const auto& test : cases) {
        CapturedLogLines().clear();
        BufferChunk chunk;
        chunk.Init(memory, sizeof(memory), 3);
        EXPECT_EQ(chunk.GetFormat(), -1);
        chunk.SetFormat(44100, test.channels, test.bytes);
        EXPECT_EQ(chunk.GetFormat(), test.format) << test.channels << "x" << test.bytes;
        EXPECT_EQ(chunk.GetFrequency(), 44100);
        const std::vector<std::string> expected =
            test.format == -1 ? std::vector<std::string>{"2:Error: Failed to set buffer format\n"}
                              : std::vector<std::string>{};
        EXPECT_EQ(CapturedLogLines(), expected);
    }
}

TEST_F(BufferQueues, ChunksCircleBetweenFreeAndFilled) {
    BufferQueuePool pool(1);
    BufferQueue& queue = *pool.Acquire();
    EXPECT_EQ(queue.FreeCount(), 2u);
    EXPECT_EQ(queue.Chunk(1).GetData(), queue.Chunk(0).GetData() + BUFFER_CHUNK_BYTES);
    EXPECT_TRUE(zqalIsBuffer(queue.Chunk(0).GetBufferId()));
    EXPECT_TRUE(zqalIsBuffer(queue.Chunk(1).GetBufferId()));

    BufferChunk* first = queue.PopFree();
    EXPECT_EQ(first, &queue.Chunk(0));  // oldest first
    EXPECT_EQ(first->GetSpace(), BUFFER_CHUNK_BYTES);
    first->Advance(100);
    first->AddSection(0, 4410);
    EXPECT_EQ(first->GetSpace(), BUFFER_CHUNK_BYTES - 100);
    queue.PushFilled(first);
    EXPECT_EQ(queue.FilledCount(), 1u);
    EXPECT_EQ(queue.PopFilled(), first);
    EXPECT_EQ(queue.PopFilled(), nullptr);

    queue.RecycleBuffer(12345);  // no chunk of this queue: nothing
    EXPECT_EQ(queue.FreeCount(), 1u);
    queue.RecycleBuffer(first->GetBufferId());
    EXPECT_EQ(queue.FreeCount(), 2u);
    EXPECT_EQ(first->GetFilled(), 0u);
    EXPECT_TRUE(first->GetSections().empty());

    // A flush frees every filled chunk; a chunk taken but not filled goes back reset.
    Fill(queue, 10, 0);
    BufferChunk* taken = queue.PopFree();
    taken->Advance(4);
    queue.Flush();
    EXPECT_EQ(queue.FilledCount(), 0u);
    queue.PushFree(taken);
    EXPECT_EQ(queue.FreeCount(), 2u);
    EXPECT_EQ(taken->GetFilled(), 0u);

    queue.NameBuffers("music");
    EXPECT_STREQ(ALbuffer_Find(queue.Chunk(1).GetBufferId())->name, "music");
}

TEST_F(BufferQueues, DetachingStopsTheDecoderAndTheSecondFlagReturnsTheQueue) {
    BufferQueuePool pool(2);
    BufferQueue* queue = pool.Acquire();
    EXPECT_EQ(pool.FreeCount(), 1u);
    BufferChunk* filling = queue->PopFree();
    queue->SetFlags(BUFFER_QUEUE_DETACHED);  // the source let go while the decoder runs
    EXPECT_EQ(queue->PopFree(), nullptr);
    queue->PushFilled(filling);
    EXPECT_EQ(queue->FilledCount(), 0u);  // handed back after the flag: free, not filled
    EXPECT_EQ(queue->FreeCount(), 2u);
    EXPECT_EQ(pool.FreeCount(), 1u);

    queue->SetFlags(BUFFER_QUEUE_FINISHED);  // the decoder closes: the queue goes home
    EXPECT_EQ(queue->GetFlags(), 0);
    EXPECT_EQ(pool.FreeCount(), 2u);
    EXPECT_EQ(pool.Acquire(), pool.At(1));  // the oldest free one first
    EXPECT_EQ(pool.Acquire(), queue);

    // ENDED alone blocks nothing, and the decoder clears it before refilling.
    queue->SetFlags(BUFFER_QUEUE_ENDED);
    EXPECT_NE(queue->PopFree(), nullptr);
    queue->ClearEnded();
    EXPECT_EQ(queue->GetFlags(), 0);
}

TEST_F(BufferQueues, SixtyFiveStreamsGrowThePoolForGood) {
    ASSERT_TRUE(AudioEngine_Create());
    AudioEngine* engine = AudioEngine_Get();
    EXPECT_EQ(engine->AcquireBufferQueue(), nullptr);  // stopped: no pool
    AudioEngine_Start(engine);
    BufferQueuePool* pool = engine->BufferQueues();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->Count(), 64u);
    std::vector<BufferQueue*> streams;
    for (int i = 0; i < 65; ++i) streams.push_back(engine->AcquireBufferQueue());
    EXPECT_EQ(pool->Count(), 65u);
    EXPECT_EQ(pool->FreeCount(), 0u);
    EXPECT_EQ(streams[64], pool->At(64));
    for (BufferQueue* queue : streams) {
        queue->SetFlags(BUFFER_QUEUE_FINISHED);
        queue->SetFlags(BUFFER_QUEUE_DETACHED);
    }
    EXPECT_EQ(pool->Count(), 65u);
    EXPECT_EQ(pool->FreeCount(), 65u);

    const int32_t lastBuffer = pool->At(64)->Chunk(1).GetBufferId();
    AudioEngine_Stop(engine);
    EXPECT_EQ(engine->BufferQueues(), nullptr);
    EXPECT_FALSE(zqalIsBuffer(lastBuffer));  // the queues took their buffers with them
}

TEST_F(BufferQueues, ResizeKeepsTheFrontAndFreesEveryQueue) {
    BufferQueuePool pool;
    ASSERT_EQ(pool.Count(), 64u);
    std::vector<BufferQueue*> front;
    for (size_t i = 0; i < 40; ++i) front.push_back(pool.At(i));
    const int32_t doomed = pool.At(63)->Chunk(0).GetBufferId();
    pool.Acquire();
    pool.Acquire();
    pool.Resize(40);
    EXPECT_EQ(pool.Count(), 40u);
    EXPECT_EQ(pool.FreeCount(), 40u);
    for (size_t i = 0; i < 40; ++i) EXPECT_EQ(pool.At(i), front[i]);
    EXPECT_FALSE(zqalIsBuffer(doomed));
    pool.Resize(42);
    EXPECT_EQ(pool.Count(), 42u);
    EXPECT_EQ(pool.FreeCount(), 42u);
    EXPECT_EQ(pool.At(0), front[0]);
}

TEST_F(BufferQueues, TheVoiceCountSizesTheStartedPool) {
    ASSERT_TRUE(AudioEngine_Create());
    AudioEngine* engine = AudioEngine_Get();
    engine->SetNumVoices(40);  // stopped: only the count
    EXPECT_EQ(engine->GetNumVoices(), 40u);
    AudioEngine_Start(engine);
    EXPECT_EQ(engine->BufferQueues()->Count(), 64u);
    engine->SetNumVoices(200);
    EXPECT_EQ(engine->BufferQueues()->Count(), 100u);
    EXPECT_EQ(engine->GetNumVoices(), 200u);
}

TEST_F(BufferQueues, BufferFromChunkTakesTheChunksDataAndSections) {
    BufferQueuePool pool(1);
    BufferQueue& queue = *pool.Acquire();
    BufferChunk* chunk = queue.PopFree();
    chunk->SetFormat(22050, 2, 2);
    chunk->Advance(400);
    chunk->AddSection(0, 1000);
    zqalBufferFromChunk(chunk);
    EXPECT_EQ(zqalGetError(), AL_NO_ERROR);
    const ALbuffer* buffer = ALbuffer_Find(chunk->GetBufferId());
    EXPECT_EQ(buffer->data, chunk->GetData());  // no copy
    EXPECT_EQ(buffer->length, 100u);
    EXPECT_EQ(buffer->frequency, 22050);
    EXPECT_EQ(buffer->format, AL_FORMAT_STEREO16);
    EXPECT_EQ(buffer->sections, &chunk->GetSections());

    // Formats beyond stereo, and chunks without a format, leave the buffer as it was.
    for (int32_t channels : {3, 6}) {
        chunk->SetFormat(48000, channels, 2);
        zqalBufferFromChunk(chunk);
        EXPECT_EQ(zqalGetError(), AL_INVALID_ENUM);
        EXPECT_EQ(buffer->frequency, 22050);
    }
    chunk->Reset();
    chunk->SetFormat(48000, 1, 2);
    zqalBufferFromChunk(chunk);  // nothing filled
    EXPECT_EQ(zqalGetError(), AL_INVALID_VALUE);
    EXPECT_EQ(buffer->length, 100u);
}

class StreamingSource : public BufferQueues {
protected:
    void SetUp() override {
        BufferQueues::SetUp();
        pool = std::make_unique<BufferQueuePool>(1);
        queue = pool->Acquire();
        zqalGenSources(1, &id);
        zqalSourcei(id, AL_SOURCE_TYPE, AL_STREAMING);
        zqalSourcep(id, AL_BUFFER_QUEUE_ZQ, queue);
        zqalSourcei(id, AL_BUFFER_NOTIFY_ZQ, 1);
        source = ALsource_Find(context, id);
    }
    void TearDown() override {
        pool.reset();
        BufferQueues::TearDown();
    }
    void Period() {
        ALContextLock lock(context);
        if (source->state != AL_INITIAL && source->state != AL_STOPPED) BufferNewData(context, source);
    }
    // The mixer's advance past the end of the current buffer of a stream
    // that has not ended.
    void PlayThroughCurrent() {
        ALContextLock lock(context);
        ALbuffer* next = source->currentBuffer->queueNext;
        source->currentBuffer = next;
        ++source->buffersProcessed;
        source->UnqueueProcessed(context);
        if (next == nullptr) source->WaitForData(context);
    }

    std::unique_ptr<BufferQueuePool> pool;
    BufferQueue* queue = nullptr;
    ALsource* source = nullptr;
    int32_t id = 0;
};

TEST_F(StreamingSource, ChunksBecomeQueuedBuffersAndComeBackWhenPlayed) {
    Fill(*queue, 100, 0);
    Fill(*queue, 50, 100);
    zqalSourcePlay(id);
    Period();
    EXPECT_EQ(source->state, AL_PLAYING);
    EXPECT_EQ(source->buffersQueued, 2);
    EXPECT_EQ(source->currentBuffer->id, queue->Chunk(0).GetBufferId());
    EXPECT_EQ(queue->FreeCount(), 0u);

    PlayThroughCurrent();
    EXPECT_EQ(source->state, AL_PLAYING);
    EXPECT_EQ(queue->FreeCount(), 1u);  // the played chunk is free for the decoder
    EXPECT_EQ(context->notifications[id], std::deque<int32_t>{queue->Chunk(0).GetBufferId()});

    // The queue ran dry while the decoder is busy: waiting, then playing on the next chunk.
    PlayThroughCurrent();
    EXPECT_EQ(source->state, AL_WAITING_ZQ);
    EXPECT_EQ(source->savedState, AL_PLAYING);
    Period();
    EXPECT_EQ(source->state, AL_WAITING_ZQ);
    Fill(*queue, 10, 150);
    Period();
    EXPECT_EQ(source->state, AL_PLAYING);

    // Dry again, and this time the stream ended: the source stops and lets go of the queue.
    PlayThroughCurrent();
    queue->SetFlags(BUFFER_QUEUE_ENDED);
    Period();
    EXPECT_EQ(source->state, AL_STOPPED);
    EXPECT_EQ(source->bufferQueue, nullptr);
    EXPECT_EQ(queue->GetFlags(), BUFFER_QUEUE_ENDED | BUFFER_QUEUE_DETACHED);
    EXPECT_EQ(pool->FreeCount(), 0u);
    queue->SetFlags(BUFFER_QUEUE_FINISHED);
    EXPECT_EQ(pool->FreeCount(), 1u);
    EXPECT_EQ(queue->FreeCount(), 2u);
}

TEST_F(StreamingSource, TheSecondOffsetIsThePositionInTheWholeStream) {
    BufferChunk* chunk = queue->PopFree();
    chunk->SetFormat(100, 1, 2);
    chunk->AddSection(0, 1000);   // the stream played from frame 1000 ...
    chunk->AddSection(60, 200);   // ... looped back to frame 200 at chunk frame 60
    chunk->Advance(200);
    queue->PushFilled(chunk);
    zqalSourcePlay(id);
    Period();
    const struct {
        uint32_t offset;
        float seconds;
    } cases[] = {{0, 10.0f}, {30, 10.3f}, {59, 10.59f}, {60, 2.0f}, {90, 2.3f}};
    for (const auto& test : cases) {
        source->offset = test.offset;
        float seconds = -1;
        zqalGetSourcef(id, AL_SEC_OFFSET, &seconds);
        EXPECT_FLOAT_EQ(seconds, test.seconds) << test.offset;
    }
    int32_t stoppedAtOnce = -1;
    zqalSourceFadeStop(id, &stoppedAtOnce);
    EXPECT_EQ(stoppedAtOnce, 0);
    EXPECT_EQ(source->GetSecOffset(), 0.0f);  // fading out
}

TEST_F(StreamingSource, AFlushEmptiesQueueAndFilledChunksAndWaits) {
    Fill(*queue, 100, 0);
    zqalSourcePlay(id);
    Period();
    Fill(*queue, 100, 100);
    source->offset = 42;
    zqalSourceFlush(id);
    EXPECT_EQ(source->state, AL_WAITING_ZQ);
    EXPECT_EQ(source->savedState, AL_PLAYING);
    EXPECT_EQ(source->buffersQueued, 0);
    EXPECT_EQ(source->buffersProcessed, 0);
    EXPECT_EQ(source->offset, 0u);
    EXPECT_EQ(source->currentBuffer, nullptr);
    EXPECT_EQ(queue->FreeCount(), 2u);
    EXPECT_EQ(queue->FilledCount(), 0u);
    Fill(*queue, 10, 5000);  // the decoder refills from the new position
    Period();
    EXPECT_EQ(source->state, AL_PLAYING);
}

TEST_F(StreamingSource, ARefillErrorIsLoggedAndReportedOnce) {
    BufferChunk* chunk = queue->PopFree();
    chunk->SetFormat(100, 3, 2);  // no such format
    chunk->Advance(60);
    queue->PushFilled(chunk);
    CapturedLogLines().clear();
    zqalSourcePlay(id);
    Period();
    ASSERT_EQ(CapturedLogLines().size(), 1u);
    EXPECT_NE(CapturedLogLines()[0].find("OpenAL Error: 40962 (Invalid enum)\n    After: Buffering data\n"),
              std::string::npos)
        << CapturedLogLines()[0];
    EXPECT_EQ(zqalGetError(), AL_NO_ERROR);  // the check read and cleared it
}

TEST_F(StreamingSource, AStoppedStreamThatFailedEarlierReturnsItsQueueAtOnce) {
    Fill(*queue, 10, 0);
    zqalSourcePlay(id);
    Period();
    queue->SetFlags(BUFFER_QUEUE_FINISHED);
    zqalSourceStop(id);
    EXPECT_EQ(source->state, AL_STOPPED);
    EXPECT_EQ(source->type, AL_UNDETERMINED);
    EXPECT_EQ(source->buffersQueued, 0);
    EXPECT_EQ(pool->FreeCount(), 1u);
    EXPECT_EQ(queue->GetFlags(), 0);
    EXPECT_EQ(context->stoppedIds, std::vector<int32_t>{id});
}

// The mutex table of the test below: the defaults, with a hook that runs
// once just before the second lock of one chosen mutex.
struct LockHook {
    std::vector<void*> created;
    void* watched = nullptr;
    int32_t locks = 0;
    std::function<void()> before;
};
LockHook g_lockHook;

void* HookedCreate() {
    void* mutex = ZQAL_DefaultMutexFunctions().create();
    g_lockHook.created.push_back(mutex);
    return mutex;
}

void HookedLock(void* mutex) {
    if (mutex == g_lockHook.watched && g_lockHook.before && ++g_lockHook.locks == 2) {
        const std::function<void()> before = std::move(g_lockHook.before);
        g_lockHook.before = nullptr;
        before();
    }
    ZQAL_DefaultMutexFunctions().lock(mutex);
}

// The decoder hands in its last chunk and raises ENDED just after the
// refill's last take and before it looks at the flags: the source must wait
// for that chunk, not stop short of it.
TEST_F(BufferQueues, TheLastChunkHandedInDuringARefillIsStillPlayed) {
    g_lockHook = LockHook{};
    const ZQALMutexFuncs hooked = {HookedCreate, ZQAL_DefaultMutexFunctions().destroy, HookedLock,
                                   ZQAL_DefaultMutexFunctions().unlock};
    BufferQueuePool pool(0);
    ZQAL_SetMutexFunctions(&hooked);
    BufferQueue* queue = pool.Acquire();  // built now: the one mutex made since
    ASSERT_EQ(g_lockHook.created.size(), 1u);
    g_lockHook.watched = g_lockHook.created[0];

    int32_t id = 0;
    zqalGenSources(1, &id);
    zqalSourcei(id, AL_SOURCE_TYPE, AL_STREAMING);
    zqalSourcep(id, AL_BUFFER_QUEUE_ZQ, queue);
    zqalSourcePlay(id);
    ALsource* source = ALsource_Find(context, id);
    BufferChunk* last = queue->PopFree();
    last->SetFormat(100, 1, 2);
    last->Advance(20);

    g_lockHook.locks = 0;
    g_lockHook.before = [&] {
        queue->PushFilled(last);
        queue->SetFlags(BUFFER_QUEUE_ENDED);
    };
    auto period = [&] {
        ALContextLock lock(context);
        BufferNewData(context, source);
    };
    period();
    EXPECT_FALSE(g_lockHook.before);  // the hook ran inside the refill
    EXPECT_EQ(source->state, AL_WAITING_ZQ);
    period();
    EXPECT_EQ(source->state, AL_PLAYING);
    EXPECT_EQ(source->buffersQueued, 1);
    zqalSourceStop(id);
    ZQAL_SetMutexFunctions(nullptr);
}

}  // namespace
