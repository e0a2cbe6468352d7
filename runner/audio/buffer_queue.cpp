// Streaming buffer queues: chunks, the queue's two FIFOs and flags, and the
// pool the engine keeps them in.
#include "runner/audio/buffer_queue.h"

#include <algorithm>
#include <cassert>

#include "runner/audio/al_error_check.h"
#include "runner/audio/zqal_host.h"

namespace {

// The format code for a channel count and sample width (1, 2, 4 float or 8
// double bytes); -1 for pairs without one.
int32_t ChunkFormatFor(int32_t channels, int32_t bytesPerSample) {
    struct Row {
        int32_t channels;
        int32_t codes[4];  // 1, 2, 4 and 8 bytes
    };
    static constexpr Row kRows[] = {
        {1, {AL_FORMAT_MONO8, AL_FORMAT_MONO16, AL_FORMAT_MONO_FLOAT32, AL_FORMAT_MONO_DOUBLE_EXT}},
        {2, {AL_FORMAT_STEREO8, AL_FORMAT_STEREO16, AL_FORMAT_STEREO_FLOAT32, AL_FORMAT_STEREO_DOUBLE_EXT}},
        {4, {AL_FORMAT_QUAD8, AL_FORMAT_QUAD16, AL_FORMAT_QUAD32, -1}},
        {6, {AL_FORMAT_51CHN8, AL_FORMAT_51CHN16, AL_FORMAT_51CHN32, -1}},
        {7, {AL_FORMAT_61CHN8, AL_FORMAT_61CHN16, AL_FORMAT_61CHN32, -1}},
        {8, {AL_FORMAT_71CHN8, AL_FORMAT_71CHN16, AL_FORMAT_71CHN32, -1}},
    };
    int32_t column = -1;
    switch (bytesPerSample) {
        case 1: column = 0; break;
        case 2: column = 1; break;
        case 4: column = 2; break;
        case 8: column = 3; break;
        default: return -1;
    }
    for (const Row& row : kRows)
        if (row.channels == channels) return row.codes[column];
    return -1;
}

}  // namespace

void BufferChunk::Init(uint8_t* data, uint64_t capacity, int32_t bufferId) {
    data_ = data;
    capacity_ = capacity;
    bufferId_ = bufferId;
    filled_ = 0;
    sections_.clear();
    frequency_ = 0;
    format_ = -1;
}

void BufferChunk::Reset() {
    filled_ = 0;
    sections_.clear();
}

void BufferChunk::SetFormat(int32_t frequency, int32_t channels, int32_t bytesPerSample) {
    frequency_ = frequency;
    format_ = ChunkFormatFor(channels, bytesPerSample);
    if (format_ == -1) ZQAL_Log(ZQAL_LOG_ERROR, "Error: Failed to set buffer format\n");
}

void BufferChunk::Advance(uint64_t n) {
    assert(n <= GetSpace() && "a decoder writes no more than the chunk's space");
    filled_ += n;
}

void BufferChunk::AddSection(uint64_t chunkFrame, uint64_t streamFrame) {
    sections_.push_back({chunkFrame, streamFrame});
}

BufferQueue::BufferQueue(BufferQueuePool* owner)
    : owner_(owner),
      block_(static_cast<uint8_t*>(ZQAL_Allocator().allocate(BUFFER_QUEUE_BYTES))),
      chunks_(2),
      lock_(ZQAL_MutexFunctions().create()) {
    int32_t ids[2] = {0, 0};
    zqalGenBuffers(2, ids);
    ZQAL_CHECK_AL_ERROR("Generating buffers", "BufferQueue");
    for (size_t i = 0; i < chunks_.size(); ++i) {
        chunks_[i].Init(block_ + i * BUFFER_CHUNK_BYTES, BUFFER_CHUNK_BYTES, ids[i]);
        free_.push_back(&chunks_[i]);
    }
}

BufferQueue::~BufferQueue() {
    const int32_t ids[2] = {chunks_[0].GetBufferId(), chunks_[1].GetBufferId()};
    zqalDeleteBuffers(2, ids);
    ZQAL_CHECK_AL_ERROR("Deleting buffers", "~BufferQueue");
    ZQAL_Allocator().free(block_);
    ZQAL_MutexFunctions().destroy(lock_);
}

BufferChunk* BufferQueue::PopFree() {
    ZQALMutexLock lock(lock_);
    if ((flags_ & (BUFFER_QUEUE_FINISHED | BUFFER_QUEUE_DETACHED)) != 0 || free_.empty()) return nullptr;
    BufferChunk* chunk = free_.front();
    free_.pop_front();
    return chunk;
}

void BufferQueue::PushFilled(BufferChunk* chunk) {
    ZQALMutexLock lock(lock_);
    if ((flags_ & (BUFFER_QUEUE_FINISHED | BUFFER_QUEUE_DETACHED)) != 0) {
        // Nobody will play it: keep the chunk in circulation for the reset.
        chunk->Reset();
        free_.push_back(chunk);
        return;
    }
    filled_.push_back(chunk);
}

void BufferQueue::PushFree(BufferChunk* chunk) {
    ZQALMutexLock lock(lock_);
    chunk->Reset();
    free_.push_back(chunk);
}

BufferChunk* BufferQueue::PopFilled() {
    ZQALMutexLock lock(lock_);
    if (filled_.empty()) return nullptr;
    BufferChunk* chunk = filled_.front();
    filled_.pop_front();
    return chunk;
}

void BufferQueue::RecycleBuffer(int32_t bufferId) {
    ZQALMutexLock lock(lock_);
    for (BufferChunk& chunk : chunks_) {
        if (chunk.GetBufferId() != bufferId) continue;
        chunk.Reset();
        free_.push_back(&chunk);
        return;
    }
}

void BufferQueue::Flush() {
    ZQALMutexLock lock(lock_);
    for (BufferChunk* chunk : filled_) {
        chunk->Reset();
        free_.push_back(chunk);
    }
    filled_.clear();
}

void BufferQueue::Reset() {
    ZQALMutexLock lock(lock_);
    free_.clear();
    filled_.clear();
    for (BufferChunk& chunk : chunks_) {
        chunk.Reset();
        free_.push_back(&chunk);
    }
    flags_ = 0;
}

void BufferQueue::SetFlags(int32_t bits) {
    // Queue lock, then (in Release) the pool's lock.
    ZQALMutexLock lock(lock_);
    flags_ |= bits;
    const int32_t done = BUFFER_QUEUE_FINISHED | BUFFER_QUEUE_DETACHED;
    if ((flags_ & done) != done) return;
    Reset();
    owner_->Release(this);
}

void BufferQueue::ClearEnded() {
    ZQALMutexLock lock(lock_);
    flags_ &= ~BUFFER_QUEUE_ENDED;
}

int32_t BufferQueue::GetFlags() const {
    ZQALMutexLock lock(lock_);
    return flags_;
}

void BufferQueue::NameBuffers(const char* name) {
    // The buffer ids never change after construction, so no queue lock is
    // needed; holding one here would put it before the source-list lock that
    // zqalBufferName takes, against the order everywhere else.
    for (const BufferChunk& chunk : chunks_) zqalBufferName(chunk.GetBufferId(), name);
}

size_t BufferQueue::FreeCount() const {
    ZQALMutexLock lock(lock_);
    return free_.size();
}

size_t BufferQueue::FilledCount() const {
    ZQALMutexLock lock(lock_);
    return filled_.size();
}

BufferQueuePool::BufferQueuePool(size_t count) : lock_(ZQAL_MutexFunctions().create()) {
    for (size_t i = 0; i < count; ++i) {
        all_.push_back(std::make_unique<BufferQueue>(this));
        free_.push_back(all_.back().get());
    }
}

BufferQueuePool::~BufferQueuePool() {
    // In creation order, which unique_ptr's vector would not guarantee.
    for (std::unique_ptr<BufferQueue>& queue : all_) queue.reset();
    all_.clear();
    free_.clear();
    ZQAL_MutexFunctions().destroy(lock_);
}

BufferQueue* BufferQueuePool::Acquire() {
    {
        ZQALMutexLock lock(lock_);
        if (!free_.empty()) {
            BufferQueue* queue = free_.front();
            free_.pop_front();
            return queue;
        }
    }
    // Building a queue takes the source-list lock (for its buffers), which
    // must never be taken under the pool's lock.
    auto queue = std::make_unique<BufferQueue>(this);
    BufferQueue* made = queue.get();
    ZQALMutexLock lock(lock_);
    all_.push_back(std::move(queue));
    return made;
}

void BufferQueuePool::Resize(size_t n) {
    // Queues are built and destroyed outside the pool's lock: their buffers
    // take the source-list lock, which comes before the pool's. The pool's
    // contents end as if all of it ran under the lock.
    std::vector<std::unique_ptr<BufferQueue>> made;
    std::vector<std::unique_ptr<BufferQueue>> dropped;
    const size_t count = Count();
    for (size_t i = count; i < n; ++i) made.push_back(std::make_unique<BufferQueue>(this));
    {
        ZQALMutexLock lock(lock_);
        free_.clear();
        for (std::unique_ptr<BufferQueue>& queue : made) all_.push_back(std::move(queue));
        while (all_.size() > n) {
            dropped.push_back(std::move(all_.back()));
            all_.pop_back();
        }
        for (std::unique_ptr<BufferQueue>& queue : all_) free_.push_back(queue.get());
    }
    // From the end, as they were taken off.
    for (std::unique_ptr<BufferQueue>& queue : dropped) queue.reset();
}

void BufferQueuePool::Release(BufferQueue* queue) {
    ZQALMutexLock lock(lock_);
    free_.push_back(queue);
}

size_t BufferQueuePool::Count() const {
    ZQALMutexLock lock(lock_);
    return all_.size();
}

size_t BufferQueuePool::FreeCount() const {
    ZQALMutexLock lock(lock_);
    return free_.size();
}

BufferQueue* BufferQueuePool::At(size_t index) const {
    ZQALMutexLock lock(lock_);
    return index < all_.size() ? all_[index].get() : nullptr;
}
