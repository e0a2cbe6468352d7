// Locks, threads, the microsecond clock and precise sleep, and environment
// access: the small services the rest of the runner builds on.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

// A named recursive lock. The name is for the reader of the code; it is not
// stored.
struct Mutex {
    void* impl = nullptr;
};

// Makes the lock ready; returns the same mutex.
Mutex* Mutex_Create(Mutex* mutex, const char* name);
// As Mutex_Create, without a result.
void Mutex_Create_2(Mutex* mutex, const char* name);
// Takes the lock (recursive); always true.
bool Mutex_Lock(Mutex* mutex);
// Releases one hold of the lock; only by the thread that holds it.
void Mutex_Unlock(Mutex* mutex);
// Frees the lock; the mutex may be created again afterwards.
void Mutex_Destroy(Mutex* mutex);

// A small exclusive lock with no recursion. It never allocates and is
// constant-initialised, so the memory manager's static pools can use it
// before main and from inside the allocator.
struct SRWLock {
    std::mutex m;
};

inline void SRWLock_Lock(SRWLock* lock) { lock->m.lock(); }
inline void SRWLock_Unlock(SRWLock* lock) { lock->m.unlock(); }

// Holds an SRW lock exclusively for the life of the scope.
class SRWLockGuard {
public:
    explicit SRWLockGuard(SRWLock* lock) : lock_(lock) { SRWLock_Lock(lock_); }
    ~SRWLockGuard() { SRWLock_Unlock(lock_); }
    SRWLockGuard(const SRWLockGuard&) = delete;
    SRWLockGuard& operator=(const SRWLockGuard&) = delete;

private:
    SRWLock* lock_;
};

struct PlatformThreadSignal;

// A thread with its own lock and wake-up signal.
struct PlatformThread {
    using Routine = int64_t (*)(void*);

    void* handle = nullptr;      // null before start and after a failed start
    uint32_t lastError = 0;      // errno of a failed start
    // The flags are read and written by both threads, hence atomic bytes.
    std::atomic<uint8_t> stopRequest{0};  // set by the owner; the routine polls it
    std::atomic<uint8_t> running{0};      // 1 from Start until the routine returns
    uint8_t passSelf = 0;        // 1: routine receives this object; 0: the argument
    void* argument = nullptr;
    Routine routine = nullptr;
    Mutex* mutex = nullptr;      // optional, owned by the creator ("TermMutex")
    uint8_t waiting = 0;         // 1 while a waiter sleeps; guarded by the signal's lock
    PlatformThreadSignal* signal = nullptr;

    // Starts the routine on a new thread. Priority 0 below normal, 1 normal,
    // 2 time critical; priorities the system refuses are logged, never fatal.
    // The object must stay alive until the thread is joined.
    bool Start(Routine routine, void* argument, const char* name, int priority);
    // Takes the thread's own lock (recursive); callable once started.
    void Lock();
    void Unlock();
    // Waits for Signal: 0 signalled, 1 timed out, -1 failure. A negative
    // timeout waits without limit. A signal sent before the wait is lost.
    // Locks the caller holds through Lock are released for the wait and held
    // again when it returns.
    int Wait(int64_t timeoutMicroseconds);
    // Wakes the waiter, if one is waiting.
    void Signal();
    // Waits for the routine to return; true when the thread was joined.
    bool Join();
    // Frees the handle and the signalling block. Without a Join the routine
    // goes on (detached) and its end frees the block; the object must stay
    // alive until running is 0.
    void Close();
};

// The number of hardware threads (at least 1).
int Platform_HardwareConcurrency();
// Sleeps the calling thread; 0 or less only yields.
void Platform_SleepMilliseconds(int milliseconds);

// Starts the microsecond clock; called once at early start-up.
void Platform_InitClock();
// Microseconds since Platform_InitClock, monotonic.
int64_t Platform_TimeMicroseconds();
// Sleeps; precise sleeps hand all but the sleep margin to the system timer and
// spin the rest. Sleeps above 3 seconds are cut to 3 seconds.
void Platform_SleepMicroseconds(int64_t microseconds, bool precise);
// The sleep margin in milliseconds (10 at start).
int32_t Platform_GetSleepMargin();
void Platform_SetSleepMargin(int32_t milliseconds);
// The length a sleep of t microseconds actually has: 0 for t <= 0, at most
// 3,000,000.
int64_t Platform_SleepLengthMicroseconds(int64_t microseconds);
// How long the coarse (system timer) part of a precise sleep of t microseconds
// is, in milliseconds; 0 when the whole sleep is spun.
int64_t Platform_PreciseSleepTimerMilliseconds(int64_t microseconds);

// The value of an environment variable as new text from MemoryManager_Alloc
// (the caller frees it), or null when it is not set.
char* Platform_GetEnvUtf8(const char* name);
