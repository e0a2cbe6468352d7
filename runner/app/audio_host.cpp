// The runner's host tables for the audio layer.
#include "runner/app/audio_host.h"

#include <cstring>
#include <new>

#include "runner/core/memory_manager.h"
#include "runner/core/platform.h"
#include "runner/vm/console.h"
#include "runner/vm/vm_error.h"

namespace {

void* Allocate(size_t size) { return MemoryManager_Alloc(size, __FILE__, __LINE__, true); }
void* AllocateAligned(size_t alignment, size_t size) {
    return MemoryManager_AllocAligned(size, alignment, __FILE__, __LINE__);
}
void Free(void* block) { MemoryManager_Free(block); }

// A runner warning of the layer's text; the warning frame ends the line
// itself, so the text's own final line break is dropped.
void Warn(const char* text) {
    size_t length = std::strlen(text);
    if (length > 0 && text[length - 1] == '\n') --length;
    VM_Warning("%.*s", int(length), text);
}

// Errors and warnings become runner warnings; notes, traces and device lines
// go to the debug console. Each line is handed over in one piece, so lines
// from several threads never interleave.
void Log(int32_t level, const char* text) {
    if (level == 2 || level == 3)
        Warn(text);
    else
        g_pDebugConsole->Output("%s", text);
}

// A setter's refusal is printed as a warning; true when it installed.
bool Installed(int32_t code) {
    if (code == ZQAL_OK) return true;
    Warn(ZQAL_GetLastError());
    return false;
}

void* MutexCreate() {
    auto* mutex = new (MemoryManager_Alloc(sizeof(Mutex), __FILE__, __LINE__, true)) Mutex;
    return Mutex_Create(mutex, "");
}

void MutexDestroy(void* mutex) {
    Mutex_Destroy(static_cast<Mutex*>(mutex));
    MemoryManager_Free(mutex);
}

void MutexLock(void* mutex) { Mutex_Lock(static_cast<Mutex*>(mutex)); }
void MutexUnlock(void* mutex) { Mutex_Unlock(static_cast<Mutex*>(mutex)); }

// What the start function hands to the layer's entry.
struct ThreadStart {
    ZQALThreadEntry entry;
    void* argument;
};

int64_t StartThread(void* block) {
    const ThreadStart start = *static_cast<ThreadStart*>(block);
    MemoryManager_Free(block);
    return start.entry(start.argument);
}

// The thread's "TermMutex" guards its terminate flag (stopRequest).
void ThreadCreate(void** outThread, ZQALThreadEntry entry, void* argument) {
    auto* thread = new PlatformThread;
    thread->mutex = Mutex_Create(new Mutex, "TermMutex");
    *outThread = thread;
    auto* start = static_cast<ThreadStart*>(MemoryManager_Alloc(sizeof(ThreadStart), __FILE__, __LINE__, true));
    *start = {entry, argument};
    if (!thread->Start(StartThread, start, "", 1)) MemoryManager_Free(start);
}

void ThreadJoin(void* handle) {
    auto* thread = static_cast<PlatformThread*>(handle);
    thread->Signal();
    Mutex_Lock(thread->mutex);
    thread->stopRequest.store(1);
    Mutex_Unlock(thread->mutex);
    thread->Join();
    thread->Close();
    Mutex_Destroy(thread->mutex);
    delete thread->mutex;
    delete thread;
}

void ThreadSleep(int32_t milliseconds) { Platform_SleepMilliseconds(milliseconds); }

bool ThreadShouldStop(void* handle) {
    auto* thread = static_cast<PlatformThread*>(handle);
    Mutex_Lock(thread->mutex);
    const bool stop = thread->stopRequest.load() != 0;
    Mutex_Unlock(thread->mutex);
    return stop;
}

constexpr ZQALAllocatorFuncs kAllocator = {Allocate, AllocateAligned, Free};
constexpr ZQALLoggerFuncs kLogger = {Log};
constexpr ZQALMutexFuncs kMutex = {MutexCreate, MutexDestroy, MutexLock, MutexUnlock};
constexpr ZQALThreadFuncs kThread = {ThreadCreate, ThreadJoin, ThreadSleep, ThreadShouldStop};

}  // namespace

const ZQALAllocatorFuncs& AudioHost_Allocator() { return kAllocator; }
// Paths are UTF-8 and the system opens UTF-8 names as they are, so the
// layer's own file functions serve the runner unchanged.
const ZQALFileSystemFuncs& AudioHost_FileSystem() { return ZQAL_DefaultFileSystem(); }
const ZQALLoggerFuncs& AudioHost_Logger() { return kLogger; }
const ZQALMutexFuncs& AudioHost_MutexFunctions() { return kMutex; }
const ZQALThreadFuncs& AudioHost_ThreadFunctions() { return kThread; }

bool AudioHost_Install() {
    bool all = Installed(ZQAL_SetAllocator(&AudioHost_Allocator()));
    all = Installed(ZQAL_SetFileSystem(&AudioHost_FileSystem())) && all;
    all = Installed(ZQAL_SetLogger(&AudioHost_Logger())) && all;
    all = Installed(ZQAL_SetMutexFunctions(&AudioHost_MutexFunctions())) && all;
    return Installed(ZQAL_SetThreadFunctions(&AudioHost_ThreadFunctions())) && all;
}
