// The capture ring. Each operation takes the lock twice, once to measure and
// once to copy: with one writer and one reader, what was measured can only
// grow in between.
#include "runner/audio/device/capture_ring.h"

#include <algorithm>
#include <cstring>

#include "runner/audio/zqal_host.h"

namespace {

constexpr int64_t kCaptureSampleBytes = 2;

int64_t Available(const CaptureRing* ring) {
    return (ring->capacity + ring->writeIndex - ring->readIndex) % ring->capacity;
}

int64_t Free(const CaptureRing* ring) {
    return (ring->capacity + ring->readIndex - ring->writeIndex - 1) % ring->capacity;
}

}  // namespace

CaptureRing* CaptureRing_Create(int32_t size) {
    auto* ring = new CaptureRing;
    ring->capacity = std::max<int64_t>(size, 2);
    ring->data = static_cast<uint8_t*>(ZQAL_Allocator().allocate(size_t(ring->capacity)));
    ring->lock = ZQAL_MutexFunctions().create();
    return ring;
}

void CaptureRing_Destroy(CaptureRing* ring) {
    if (ring == nullptr) return;
    ZQAL_Allocator().free(ring->data);
    ZQAL_MutexFunctions().destroy(ring->lock);
    delete ring;
}

int32_t CaptureRing_Write(CaptureRing* ring, const void* data, int32_t length) {
    if (length <= 0) return 0;
    int64_t room = 0;
    {
        ZQALMutexLock hold(ring->lock);
        room = Free(ring);
    }
    // Whole samples only: with one byte always kept free, a byte count would
    // leave half a sample behind and shift every later one.
    const int64_t moved = std::min<int64_t>(room, length) / kCaptureSampleBytes * kCaptureSampleBytes;
    if (moved == 0) return 0;
    ZQALMutexLock hold(ring->lock);
    const auto* bytes = static_cast<const uint8_t*>(data);
    const int64_t first = std::min<int64_t>(moved, ring->capacity - ring->writeIndex);
    std::memcpy(ring->data + ring->writeIndex, bytes, size_t(first));
    std::memcpy(ring->data, bytes + first, size_t(moved - first));
    ring->writeIndex = int32_t((ring->writeIndex + moved) % ring->capacity);
    return int32_t(moved);
}

int32_t CaptureRing_Read(CaptureRing* ring, void* destination, int32_t length) {
    if (length <= 0) return 0;
    int64_t waiting = 0;
    {
        ZQALMutexLock hold(ring->lock);
        waiting = Available(ring);
    }
    const int64_t moved = std::min<int64_t>(waiting, length);
    if (moved == 0) return 0;
    ZQALMutexLock hold(ring->lock);
    auto* bytes = static_cast<uint8_t*>(destination);
    const int64_t first = std::min<int64_t>(moved, ring->capacity - ring->readIndex);
    std::memcpy(bytes, ring->data + ring->readIndex, size_t(first));
    std::memcpy(bytes + first, ring->data, size_t(moved - first));
    ring->readIndex = int32_t((ring->readIndex + moved) % ring->capacity);
    return int32_t(moved);
}

int32_t CaptureRing_Available(CaptureRing* ring) {
    ZQALMutexLock hold(ring->lock);
    return int32_t(Available(ring));
}
