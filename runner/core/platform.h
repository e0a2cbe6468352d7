// Locks, threads, the microsecond clock and precise sleep, and environment
// access: the small services the rest of the runner builds on.
#pragma once

#include <cstdint>

// A named recursive lock. The name is for the reader of the code; it is not
// stored.
struct Mutex {
    void* impl = nullptr;
};

// Makes the lock ready; returns the same mutex.
Mutex* Mutex_Create(Mutex* mutex, const char* name);
void Mutex_Create_2(Mutex* mutex, const char* name);
// Takes the lock (recursive); always true.
bool Mutex_Lock(Mutex* mutex);
void Mutex_Unlock(Mutex* mutex);
// Frees the lock; the mutex may be created again afterwards.
void Mutex_Destroy(Mutex* mutex);

// A small exclusive lock with no recursion (the pools use it).
struct SRWLock {
    void* impl = nullptr;  // lazily made; zero-initialised statics work before main
    unsigned char storage[48] = {};
};

void SRWLock_Lock(SRWLock* lock);
void SRWLock_Unlock(SRWLock* lock);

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
    volatile uint8_t stopRequest = 0;
    volatile uint8_t running = 0;
    uint8_t passSelf = 0;        // 1: routine receives this object; 0: the argument
    void* argument = nullptr;
    Routine routine = nullptr;
    Mutex* mutex = nullptr;      // optional, owned by the creator ("TermMutex")
    volatile uint8_t waiting = 0;
    PlatformThreadSignal* signal = nullptr;

    // Starts the routine on a new thread. Priority 0 below normal, 1 normal,
    // 2 time critical; priorities the system refuses are logged, never fatal.
    bool Start(Routine routine, void* argument, const char* name, int priority);
    void Lock();
    void Unlock();
    // Waits for Signal: 0 signalled, 1 timed out, -1 failure. A negative
    // timeout waits without limit. A signal sent before the wait is lost.
    int Wait(int64_t timeoutMicroseconds);
    void Signal();
    // Waits for the routine to return; true when the thread was joined.
    bool Join();
    // Frees the handle and the signalling block.
    void Close();
};

int Platform_HardwareConcurrency();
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
// How long the coarse (system timer) part of a precise sleep of t microseconds
// is, in milliseconds; 0 when the whole sleep is spun.
int64_t Platform_PreciseSleepTimerMilliseconds(int64_t microseconds);

// The value of an environment variable as new text from MemoryManager_Alloc
// (the caller frees it), or null when it is not set.
char* Platform_GetEnvUtf8(const char* name);
