// The audio layer's own host tables over the standard library, installed by
// a setter given null.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

#include "runner/audio/audio_clock.h"
#include "runner/audio/zqal_host.h"

namespace {

// Backs the audio layer's host services with the C and C++ standard library and gathers the
// functions into five constant tables, returned by reference at the end. Files, mutexes and
// threads travel as opaque pointers that are cast back to the type their open or create call made,
// so a handle belongs to its own table. The thread functions share a record whose stop flag join
// raises and shouldStop reads; nothing here interrupts a running entry, so it has to poll that
// flag to end early.
void* DefaultAllocate(size_t size) { return std::calloc(size, 1); }

// Zero-filled like allocate, and aligned as asked (a power of two); the
// block goes back through free like every other.
void* DefaultAllocateAligned(size_t alignment, size_t size) {
    if (alignment <= alignof(std::max_align_t) || (alignment & (alignment - 1)) != 0)
        return std::calloc(size, 1);
    // aligned_alloc wants a size that is a multiple of the alignment. Size 100 at alignment 64
    // gives (100 + 63) / 64 * 64 = 128, and size 0 counts as 1 and gives 64.
    const size_t rounded = (std::max<size_t>(size, 1) + alignment - 1) / alignment * alignment;
    void* block = std::aligned_alloc(alignment, rounded);
    if (block) std::memset(block, 0, rounded);
    return block;
}

void DefaultFree(void* block) { std::free(block); }

// The opened callback takes over the FILE; nothing here closes it, whatever the callback answers.
int32_t DefaultOpen(const char* path, void* request, ZQALFileOpened opened, ZQALFileFailed failed) {
    FILE* file = std::fopen(path, "rb");
    return file ? opened(file, request) : failed(request);
}

int32_t DefaultClose(void* file) { return std::fclose(static_cast<FILE*>(file)); }

size_t DefaultRead(void* destination, size_t elementSize, size_t count, void* file) {
    return std::fread(destination, elementSize, count, static_cast<FILE*>(file));
}

int32_t DefaultSeek(void* file, int32_t offset, int32_t origin) {
    return std::fseek(static_cast<FILE*>(file), offset, origin);
}

int64_t DefaultTell(void* file) { return std::ftell(static_cast<FILE*>(file)); }

void DefaultLog(int32_t, const char* text) {
    // Passing the text as data keeps a percent sign in it from being read as a format.
    std::printf("%s", text);
    std::fflush(stdout);
}

void* DefaultMutexCreate() { return new std::recursive_mutex; }
void DefaultMutexDestroy(void* mutex) { delete static_cast<std::recursive_mutex*>(mutex); }
void DefaultMutexLock(void* mutex) { static_cast<std::recursive_mutex*>(mutex)->lock(); }
void DefaultMutexUnlock(void* mutex) { static_cast<std::recursive_mutex*>(mutex)->unlock(); }

struct DefaultThread {
    std::thread thread;
    std::atomic<uint8_t> stop{0};
};

void DefaultThreadCreate(void** outThread, ZQALThreadEntry entry, void* argument) {
    // The handle is stored before the thread starts, so an entry that reads it back finds it set.
    auto* record = new DefaultThread;
    *outThread = record;
    record->thread = std::thread([entry, argument] { entry(argument); });
}

void DefaultThreadJoin(void* thread) {
    auto* record = static_cast<DefaultThread*>(thread);
    if (record->thread.joinable()) {
        // The flag must go up before the wait, or an entry that polls it would never return.
        record->stop.exchange(1);
        // A join from the thread itself throws the standard library's error.
        record->thread.join();
    }
    delete record;
}

// Waits on the platform's monotonic clock, not the installed audio clock: a
// stepped test clock would otherwise hold a layer thread until it moves.
void DefaultThreadSleep(int32_t milliseconds) {
    if (milliseconds <= 0) return;
    const int64_t start = AudioClock_MonotonicNow();
    const int64_t length = int64_t(milliseconds) * 1000000;
    const int64_t deadline =
        start > std::numeric_limits<int64_t>::max() - length ? std::numeric_limits<int64_t>::max() : start + length;
    constexpr int64_t kDayNanoseconds = int64_t(86400) * 1000000000;
    // The clock is read again after each sleep, so an early wake only starts another pass. With
    // 2.5 days left the passes sleep 1, 1 and 0.5 days.
    for (int64_t now = start; now < deadline; now = AudioClock_MonotonicNow())
        std::this_thread::sleep_for(std::chrono::nanoseconds(std::min(deadline - now, kDayNanoseconds)));
}

bool DefaultThreadShouldStop(void* thread) { return static_cast<DefaultThread*>(thread)->stop.load() != 0; }

constexpr ZQALAllocatorFuncs kAllocator = {DefaultAllocate, DefaultAllocateAligned, DefaultFree};
constexpr ZQALFileSystemFuncs kFileSystem = {DefaultOpen, DefaultClose, DefaultRead, DefaultSeek, DefaultTell};
constexpr ZQALLoggerFuncs kLogger = {DefaultLog};
constexpr ZQALMutexFuncs kMutex = {DefaultMutexCreate, DefaultMutexDestroy, DefaultMutexLock, DefaultMutexUnlock};
constexpr ZQALThreadFuncs kThread = {DefaultThreadCreate, DefaultThreadJoin, DefaultThreadSleep,
                                     DefaultThreadShouldStop};

}  // namespace

const ZQALAllocatorFuncs& ZQAL_DefaultAllocator() { return kAllocator; }
const ZQALFileSystemFuncs& ZQAL_DefaultFileSystem() { return kFileSystem; }
const ZQALLoggerFuncs& ZQAL_DefaultLogger() { return kLogger; }
const ZQALMutexFuncs& ZQAL_DefaultMutexFunctions() { return kMutex; }
const ZQALThreadFuncs& ZQAL_DefaultThreadFunctions() { return kThread; }
