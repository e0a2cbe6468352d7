// The main-thread marker and its check.
#include "runner/core/main_thread.h"

#include <atomic>
#include <thread>

#include "runner/core/log.h"

namespace {

// Dynamic initialisation runs on the thread that starts the process, which
// is the main thread until start-up names one.
std::atomic<std::thread::id> g_mainThread{std::this_thread::get_id()};

}  // namespace

void Thread_SetMain() { g_mainThread.store(std::this_thread::get_id(), std::memory_order_release); }

bool Thread_IsMain() { return g_mainThread.load(std::memory_order_acquire) == std::this_thread::get_id(); }

void Thread_AssertMain(const char* text) {
    if (Thread_IsMain()) return;
    Core_DebugPrintf("THREAD SAFETY ERROR, this code can only be executed on the main thread:\n%s\n",
                     text != nullptr ? text : "");
}
