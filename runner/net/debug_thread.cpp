// The "Debugger Thread": while a modal dialog blocks the main thread with a
// debugger connected, it serves the link every 16 ms. The main thread only
// waits in the dialog meanwhile, so the stop flag under "TermMutex" is the one
// value both threads touch.
#include <cstring>

#include "runner/core/log.h"
#include "runner/core/platform.h"
#include "runner/debug/debug_link.h"
#include "runner/debug/profiler.h"
#include "runner/net/debug_service.h"

namespace {

struct DebuggerThread {
    PlatformThread thread;
    Mutex termMutex;
    bool stop = false;  // under termMutex
};

// Main thread only.
DebuggerThread* g_thread = nullptr;
int32_t g_starts = 0;

bool StopRequested(DebuggerThread* owner) {
    Mutex_Lock(&owner->termMutex);
    const bool stop = owner->stop;
    Mutex_Unlock(&owner->termMutex);
    return stop;
}

int64_t Debug_ThreadMain(void* argument) {
    auto* owner = static_cast<DebuggerThread*>(argument);
    Debug_Serve();
    while (!StopRequested(owner)) {
        Platform_SleepMilliseconds(kDebugThreadSleepMs);
        Debug_Serve();
    }
    return 0;
}

}  // namespace

void Debug_StartThread() {
    Profiler_Get().SetSuspended(true);
    if (g_thread) return;
    Debug_Link().breakRequest = false;
    auto* owner = new DebuggerThread();
    Mutex_Create(&owner->termMutex, "TermMutex");
    owner->thread.mutex = &owner->termMutex;
    if (!owner->thread.Start(Debug_ThreadMain, owner, "Debugger Thread", 1)) {
        Core_OutputPrintf("Debugger Thread: %s\n", std::strerror(int(owner->thread.lastError)));
        Mutex_Destroy(&owner->termMutex);
        delete owner;
        return;
    }
    g_thread = owner;
    ++g_starts;
}

void Debug_StopThread() {
    // The thread is joined before the profiler is touched: a packet it is
    // still handling may pause or resume, which suspends the profiler too.
    if (g_thread) {
        Mutex_Lock(&g_thread->termMutex);
        g_thread->stop = true;
        Mutex_Unlock(&g_thread->termMutex);
        g_thread->thread.Join();
        g_thread->thread.Close();
        Mutex_Destroy(&g_thread->termMutex);
        delete g_thread;
        g_thread = nullptr;
    }
    Profiler_Get().SetSuspended(false);
    if (Debug_Link().raisePending) Debug_BringWindowToFront();
}

bool Debug_ThreadRunning() { return g_thread != nullptr; }

int32_t Debug_ThreadStarts() { return g_starts; }
