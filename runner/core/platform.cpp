// Locks, threads, the microsecond clock, sleeping and environment access over
// POSIX threads and clocks.
#include "runner/core/platform.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <thread>

#include "runner/core/log.h"
#include "runner/core/memory_manager.h"

namespace {

// Tries before a contended lock blocks, as a critical section spins.
constexpr int kMutexSpinCount = 1024;
constexpr int64_t kMaxSleepMicroseconds = 3000000;
// How much lower than its creator a below-normal thread runs, in nice steps.
constexpr int kBelowNormalNiceSteps = 5;

struct MutexImpl {
    pthread_mutex_t mutex;
    int spinCount;  // 0 on a single processor, where spinning cannot help
};

struct ThreadHandle {
    pthread_t id;
    bool joined;
};

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

void InitRecursiveMutex(pthread_mutex_t* mutex) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    int rc = pthread_mutex_init(mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    if (rc != 0) {
        Log_Write(LogLevel::Error, "platform", "cannot make a lock: %s", std::strerror(rc));
        std::abort();
    }
}

int64_t MonotonicNanoseconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

timespec MonotonicDeadline(int64_t microsecondsFromNow) {
    // Decades away is as good as never, and keeps the sum from overflowing.
    microsecondsFromNow = std::min<int64_t>(microsecondsFromNow, int64_t{1} << 50);
    int64_t ns = MonotonicNanoseconds() + microsecondsFromNow * 1000;
    timespec ts;
    ts.tv_sec = static_cast<time_t>(ns / 1000000000);
    ts.tv_nsec = static_cast<long>(ns % 1000000000);
    return ts;
}

// The system-timer sleep; an absolute deadline keeps signals from stretching
// or cutting it.
void TimerSleep(int64_t microseconds) {
    timespec deadline = MonotonicDeadline(microseconds);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

std::atomic<int64_t> g_clockBase{0};
std::atomic<int32_t> g_sleepMargin{10};

}  // namespace

struct PlatformThreadSignal {
    pthread_mutex_t lock;
    pthread_cond_t cond;
    // Holds of the lock by its current owner. A sleeping waiter takes its own
    // holds out, so only the thread holding the lock changes or reads it.
    std::atomic<int32_t> depth{0};
    int priority = 1;  // applied by the new thread to itself
    // The owner's Close and the routine's end each give one up; the last
    // one frees the block.
    std::atomic<int32_t> holders{2};
};

namespace {

PlatformThreadSignal* NewSignal(int priority) {
    auto* signal = new (std::nothrow) PlatformThreadSignal;
    if (!signal) return nullptr;
    InitRecursiveMutex(&signal->lock);
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&signal->cond, &attr);
    pthread_condattr_destroy(&attr);
    signal->priority = priority;
    return signal;
}

void DeleteSignal(PlatformThreadSignal* signal) {
    pthread_cond_destroy(&signal->cond);
    pthread_mutex_destroy(&signal->lock);
    delete signal;
}

// Runs on the new thread: only the thread itself can change its own nice
// value on Linux. Refusals cost nothing but the priority.
void ApplyPriority(int priority) {
    if (priority == 0) {
        pid_t tid = gettid();
        errno = 0;
        int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
        if (errno == 0) {
            nice = std::min(nice + kBelowNormalNiceSteps, 19);
            if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) != 0) {
                Log_Write(LogLevel::Info, "platform",
                          "below-normal thread priority refused (%s); running at normal",
                          std::strerror(errno));
            }
        }
    } else if (priority == 2) {
        // The lowest real-time priority already runs ahead of every ordinary
        // thread, which is what time critical means, without starving the
        // system's own real-time work.
        sched_param param{};
        param.sched_priority = sched_get_priority_min(SCHED_RR);
        int rc = pthread_setschedparam(pthread_self(), SCHED_RR, &param);
        if (rc != 0) {
            Log_Write(LogLevel::Info, "platform",
                      "time-critical thread priority refused (%s); running at normal",
                      std::strerror(rc));
        }
    }
}

void* ThreadEntry(void* parameter) {
    auto* thread = static_cast<PlatformThread*>(parameter);
    ApplyPriority(thread->signal->priority);
    int64_t result = thread->routine(thread->passSelf ? thread : thread->argument);
    // After a Close without Join the block is left to this end.
    PlatformThreadSignal* signal = thread->signal;
    if (signal->holders.fetch_sub(1) == 1) {
        thread->signal = nullptr;
        DeleteSignal(signal);
    }
    // The owner may free the object as soon as it sees this; touch nothing after.
    thread->running.store(0);
    return reinterpret_cast<void*>(static_cast<intptr_t>(result));
}

}  // namespace

Mutex* Mutex_Create(Mutex* mutex, const char* name) {
    assert(mutex && !mutex->impl);
    // The C heap, not the tracked allocator: the memory manager's own lock is
    // one of these.
    auto* impl = static_cast<MutexImpl*>(std::malloc(sizeof(MutexImpl)));
    if (!impl) {
        Log_Write(LogLevel::Error, "platform", "out of memory making the lock \"%s\"",
                  name ? name : "");
        std::abort();
    }
    InitRecursiveMutex(&impl->mutex);
    impl->spinCount = Platform_HardwareConcurrency() > 1 ? kMutexSpinCount : 0;
    mutex->impl = impl;
    return mutex;
}

void Mutex_Create_2(Mutex* mutex, const char* name) { Mutex_Create(mutex, name); }

bool Mutex_Lock(Mutex* mutex) {
    assert(mutex && mutex->impl);
    auto* impl = static_cast<MutexImpl*>(mutex->impl);
    for (int i = 0; i < impl->spinCount; ++i) {
        if (pthread_mutex_trylock(&impl->mutex) == 0) return true;
        CpuRelax();
    }
    [[maybe_unused]] int rc = pthread_mutex_lock(&impl->mutex);
    assert(rc == 0);
    return true;
}

void Mutex_Unlock(Mutex* mutex) {
    assert(mutex && mutex->impl);
    [[maybe_unused]] int rc = pthread_mutex_unlock(&static_cast<MutexImpl*>(mutex->impl)->mutex);
    assert(rc == 0);
}

void Mutex_Destroy(Mutex* mutex) {
    if (!mutex || !mutex->impl) return;
    auto* impl = static_cast<MutexImpl*>(mutex->impl);
    pthread_mutex_destroy(&impl->mutex);
    std::free(impl);
    mutex->impl = nullptr;
}

bool PlatformThread::Start(Routine routineToRun, void* routineArgument, const char* name,
                           int priority) {
    // The name is not given to the system.
    (void)name;
    assert(!handle && !signal);
    argument = routineArgument;
    routine = routineToRun;
    // The signalling block exists before the thread does, so the routine may
    // wait on its own object from its first instruction.
    signal = NewSignal(priority);
    auto* threadHandle = new (std::nothrow) ThreadHandle{};
    int rc = (signal && threadHandle) ? 0 : ENOMEM;
    if (rc == 0) {
        running.store(1);
        rc = pthread_create(&threadHandle->id, nullptr, ThreadEntry, this);
    }
    if (rc != 0) {
        lastError = static_cast<uint32_t>(rc);
        running.store(0);
        delete threadHandle;
        if (signal) DeleteSignal(signal);
        signal = nullptr;
        return false;
    }
    handle = threadHandle;
    return true;
}

void PlatformThread::Lock() {
    assert(signal);
    pthread_mutex_lock(&signal->lock);
    signal->depth.fetch_add(1);
}

void PlatformThread::Unlock() {
    assert(signal);
    signal->depth.fetch_sub(1);
    pthread_mutex_unlock(&signal->lock);
}

int PlatformThread::Wait(int64_t timeoutMicroseconds) {
    if (!signal) return -1;
    PlatformThreadSignal* s = signal;
    pthread_mutex_lock(&s->lock);
    int32_t callerHolds = s->depth.fetch_add(1);
    // A condition wait releases exactly one hold, so give back the caller's
    // others first; they are taken again below.
    for (int32_t i = 0; i < callerHolds; ++i) pthread_mutex_unlock(&s->lock);
    s->depth.store(0);

    timespec deadline{};
    bool limited = timeoutMicroseconds >= 0;
    if (limited) deadline = MonotonicDeadline(timeoutMicroseconds / 1000 * 1000);

    waiting = 1;
    int result = 0;
    // Signal clears waiting, which tells a real wake-up from a spurious one.
    while (waiting) {
        int rc = limited ? pthread_cond_timedwait(&s->cond, &s->lock, &deadline)
                         : pthread_cond_wait(&s->cond, &s->lock);
        if (rc == ETIMEDOUT) {
            result = 1;
            break;
        }
        if (rc != 0) {
            result = -1;
            break;
        }
    }
    if (!waiting) result = 0;  // a signal that raced the time-out still counts
    waiting = 0;

    for (int32_t i = 0; i < callerHolds; ++i) pthread_mutex_lock(&s->lock);
    s->depth.store(callerHolds);
    pthread_mutex_unlock(&s->lock);
    return result;
}

void PlatformThread::Signal() {
    if (!signal) return;
    Lock();
    if (waiting) {
        pthread_cond_signal(&signal->cond);
        waiting = 0;
    }
    Unlock();
}

bool PlatformThread::Join() {
    auto* threadHandle = static_cast<ThreadHandle*>(handle);
    if (!threadHandle) return false;
    if (threadHandle->joined) return true;
    int rc = pthread_join(threadHandle->id, nullptr);
    if (rc != 0) {
        lastError = static_cast<uint32_t>(rc);
        return false;
    }
    threadHandle->joined = true;
    return true;
}

void PlatformThread::Close() {
    auto* threadHandle = static_cast<ThreadHandle*>(handle);
    // Start makes the handle and the block together; without a handle there
    // is nothing (left) to close.
    if (!threadHandle) return;
    // An unjoined thread keeps running and cleans up after itself.
    if (!threadHandle->joined) pthread_detach(threadHandle->id);
    delete threadHandle;
    handle = nullptr;
    // A routine still running keeps using the signalling block: its end
    // frees the block then.
    if (signal && signal->holders.fetch_sub(1) == 1) {
        DeleteSignal(signal);
        signal = nullptr;
    }
}

int Platform_HardwareConcurrency() {
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

void Platform_SleepMilliseconds(int milliseconds) {
    if (milliseconds <= 0) {
        sched_yield();
        return;
    }
    TimerSleep(static_cast<int64_t>(milliseconds) * 1000);
}

void Platform_InitClock() { g_clockBase.store(MonotonicNanoseconds(), std::memory_order_relaxed); }

int64_t Platform_TimeMicroseconds() {
    return (MonotonicNanoseconds() - g_clockBase.load(std::memory_order_relaxed)) / 1000;
}

int32_t Platform_GetSleepMargin() { return g_sleepMargin.load(std::memory_order_relaxed); }

void Platform_SetSleepMargin(int32_t milliseconds) {
    g_sleepMargin.store(milliseconds, std::memory_order_relaxed);
}

int64_t Platform_SleepLengthMicroseconds(int64_t microseconds) {
    return std::clamp<int64_t>(microseconds, 0, kMaxSleepMicroseconds);
}

int64_t Platform_PreciseSleepTimerMilliseconds(int64_t microseconds) {
    int64_t length = Platform_SleepLengthMicroseconds(microseconds);
    int64_t milliseconds = (length - static_cast<int64_t>(Platform_GetSleepMargin()) * 1000) / 1000;
    return std::max<int64_t>(milliseconds, 0);
}

void Platform_SleepMicroseconds(int64_t microseconds, bool precise) {
    int64_t length = Platform_SleepLengthMicroseconds(microseconds);
    if (length == 0) return;
    if (!precise) {
        TimerSleep(length);
        return;
    }
    int64_t start = Platform_TimeMicroseconds();
    int64_t end = start + length;
    int64_t timerMilliseconds = Platform_PreciseSleepTimerMilliseconds(length);
    if (timerMilliseconds > 0) TimerSleep(timerMilliseconds * 1000);
    for (;;) {
        int64_t now = Platform_TimeMicroseconds();
        if (now >= end || now < start) break;
        CpuRelax();
    }
}

char* Platform_GetEnvUtf8(const char* name) {
    if (!name) return nullptr;
    const char* value = std::getenv(name);
    if (!value) return nullptr;
    size_t size = std::strlen(value) + 1;
    auto* copy = static_cast<char*>(VN_ALLOC_UNCLEARED(size));
    if (!copy) return nullptr;
    std::memcpy(copy, value, size);
    return copy;
}
