// The capture ring: the bytes a capture thread has converted, waiting for the
// main thread to read them. One writer thread and one reader thread; the
// ring's own lock guards both indices and is never held with another lock.
#pragma once

#include <cstdint>

struct CaptureRing {
    void* lock = nullptr;       // host mutex
    uint8_t* data = nullptr;    // host allocator
    int64_t capacity = 0;       // bytes; at most capacity - 1 are held
    int32_t readIndex = 0;      // byte offsets
    int32_t writeIndex = 0;
};

// A ring of size bytes (at least 2), empty. Needs the host's mutex and
// memory tables.
CaptureRing* CaptureRing_Create(int32_t size);
// Frees the ring, its data and its lock. Null does nothing.
void CaptureRing_Destroy(CaptureRing* ring);
// Copies as many whole 16-bit samples of the data as there is room for and
// answers the bytes copied; the rest is dropped. The writer thread.
int32_t CaptureRing_Write(CaptureRing* ring, const void* data, int32_t length);
// Copies up to length waiting bytes, oldest first, and answers how many. The
// reader thread.
int32_t CaptureRing_Read(CaptureRing* ring, void* destination, int32_t length);
// The bytes waiting. Any thread.
int32_t CaptureRing_Available(CaptureRing* ring);
