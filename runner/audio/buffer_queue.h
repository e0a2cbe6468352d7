// The streaming buffer queues between a decode task and a streaming source:
// BufferChunk, a piece of a queue's memory the decoder fills; BufferQueue,
// two chunks travelling in a circle between free and filled with the flags
// by which decoder and source tell each other they are done; and
// BufferQueuePool, the engine's stock of queues.
//
// Lock order, everywhere: the mixer's lock, the context's source-list lock,
// a queue's lock, the pool's lock, with no exception: NameBuffers reads only
// the chunks' buffer ids, fixed when the queue is built, and takes no queue
// lock before zqalBufferName takes the source-list lock.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "runner/audio/device/al_buffer.h"

class BufferQueuePool;

// Flags of a queue.
constexpr int32_t BUFFER_QUEUE_ENDED = 1;     // decoder: the stream reached its end
constexpr int32_t BUFFER_QUEUE_FINISHED = 2;  // decoder: the task is over (closed or failed)
constexpr int32_t BUFFER_QUEUE_DETACHED = 4;  // source: it has let go of the queue

constexpr uint64_t BUFFER_CHUNK_BYTES = 16384;
constexpr uint64_t BUFFER_QUEUE_BYTES = 2 * BUFFER_CHUNK_BYTES;
constexpr size_t BUFFER_QUEUE_POOL_SIZE = 64;

class BufferChunk {
public:
    // filled 0, no sections, frequency 0, format -1.
    void Init(uint8_t* data, uint64_t capacity, int32_t bufferId);
    // filled 0, sections emptied.
    void Reset();
    // Sets the frequency and the format code for the channel count and sample
    // width; a pair the layer has no format for gives -1 and an error line.
    void SetFormat(int32_t frequency, int32_t channels, int32_t bytesPerSample);
    uint8_t* GetWritePointer() const { return data_ + filled_; }
    uint64_t GetSpace() const { return capacity_ - filled_; }
    // Counts n more bytes as written; n is at most GetSpace().
    void Advance(uint64_t n);
    // Marks that this frame of the chunk is that frame of the whole stream.
    void AddSection(uint64_t chunkFrame, uint64_t streamFrame);

    const uint8_t* GetData() const { return data_; }
    uint64_t GetCapacity() const { return capacity_; }
    uint64_t GetFilled() const { return filled_; }
    int32_t GetFormat() const { return format_; }
    int32_t GetFrequency() const { return frequency_; }
    int32_t GetBufferId() const { return bufferId_; }
    const BufferSectionList& GetSections() const { return sections_; }

private:
    uint8_t* data_ = nullptr;
    uint64_t capacity_ = 0;
    uint64_t filled_ = 0;
    BufferSectionList sections_;
    int32_t bufferId_ = 0;
    int32_t frequency_ = 0;
    int32_t format_ = -1;
};

class BufferQueue {
public:
    // One block from the host allocator cut into two chunks, each with a new
    // buffer of the current context; both chunks free, flags 0.
    explicit BufferQueue(BufferQueuePool* owner);
    // Deletes the chunks' buffers and returns the block.
    ~BufferQueue();
    BufferQueue(const BufferQueue&) = delete;
    BufferQueue& operator=(const BufferQueue&) = delete;

    // Decoder: the oldest free chunk, or null (always null once the task is
    // over or the source has let go).
    BufferChunk* PopFree();
    // Decoder: a filled chunk for the source; once the task is over or the
    // source has let go it goes back to the free chunks instead.
    void PushFilled(BufferChunk* chunk);
    // Decoder: a chunk it took but did not fill, reset and free again.
    void PushFree(BufferChunk* chunk);
    // Mixer's refill: the oldest filled chunk, or null.
    BufferChunk* PopFilled();
    // Source: the first chunk of that buffer id is reset and free again; an id
    // of no chunk of this queue changes nothing.
    void RecycleBuffer(int32_t bufferId);
    // Source's flush: every filled chunk, oldest first, reset and freed.
    void Flush();
    // Both FIFOs emptied, every chunk reset and free in order, flags 0.
    void Reset();
    // Raises bits; once both FINISHED and DETACHED are up the queue resets and
    // goes back to its pool's free queues.
    void SetFlags(int32_t bits);
    // Decoder: clears ENDED before it fills again.
    void ClearEnded();
    int32_t GetFlags() const;
    // Names both chunks' buffers. Main thread, on a queue no source holds.
    void NameBuffers(const char* name);

    // The chunk at a place in the queue's block.
    const BufferChunk& Chunk(size_t index) const { return chunks_[index]; }
    // Lengths of the two FIFOs. Any thread.
    size_t FreeCount() const;
    size_t FilledCount() const;

private:
    BufferQueuePool* owner_;
    uint8_t* block_ = nullptr;
    std::deque<BufferChunk*> free_;
    std::deque<BufferChunk*> filled_;
    std::vector<BufferChunk> chunks_;
    void* lock_ = nullptr;  // host mutex, recursive
    int32_t flags_ = 0;
};

class BufferQueuePool {
public:
    // Makes the queues, all free. Needs the host tables and, for the chunks'
    // buffers, a current context.
    explicit BufferQueuePool(size_t count = BUFFER_QUEUE_POOL_SIZE);
    // Destroys every queue in creation order.
    ~BufferQueuePool();
    BufferQueuePool(const BufferQueuePool&) = delete;
    BufferQueuePool& operator=(const BufferQueuePool&) = delete;

    // The oldest free queue; when none is free a new one, built outside the
    // lock, which joins the pool but not its free queues.
    BufferQueue* Acquire();
    // Grows or shrinks (destroying from the end) to n queues and frees them
    // all. Only while no decode task holds a queue.
    void Resize(size_t n);
    // A queue whose decoder and source are both done. Called by the queue
    // under its own lock.
    void Release(BufferQueue* queue);

    size_t Count() const;
    size_t FreeCount() const;
    // The queue at a place in creation order.
    BufferQueue* At(size_t index) const;

private:
    std::deque<BufferQueue*> free_;
    std::vector<std::unique_ptr<BufferQueue>> all_;
    void* lock_ = nullptr;  // host mutex
};
