// The audio layer's host services: the five tables of functions (memory,
// files, logging, mutexes, threads) through which the layer reaches its host,
// their setters and the layer's own defaults over the standard library, and
// the layer's two reporting primitives (the last-error text and the log).
#pragma once

#include <cstddef>
#include <cstdint>

class HookListing;

// Result codes of the layer's interface functions.
enum ZQALResult : int32_t {
    ZQAL_OK = 0,
    ZQAL_FAILED = 1,
    ZQAL_NOT_INITIALISED = 2,
    ZQAL_NULL_ARGUMENT = 3,
    ZQAL_NOT_ALLOWED = 4,
    ZQAL_NO_SUCH_INDEX = 5,
    ZQAL_NO_SUCH_INSTANCE = 6,
    ZQAL_OUT_OF_DOMAIN = 7,
    ZQAL_NOTHING_TO_REPORT = 8,
};

// Log levels the layer uses.
constexpr int32_t ZQAL_LOG_DEVICE = 1;
constexpr int32_t ZQAL_LOG_ERROR = 2;
constexpr int32_t ZQAL_LOG_WARNING = 3;
constexpr int32_t ZQAL_LOG_NOTE = 4;
constexpr int32_t ZQAL_LOG_TRACE = 5;

// Memory. allocate gives zero-filled memory.
struct ZQALAllocatorFuncs {
    void* (*allocate)(size_t size);
    void* (*allocateAligned)(size_t alignment, size_t size);
    void (*free)(void* block);
};

// Completions of an open: exactly one runs, on the opening thread, before
// open returns; open answers what it answered.
using ZQALFileOpened = int32_t (*)(void* file, void* request);
using ZQALFileFailed = int32_t (*)(void* request);

// Files, opened for binary reading; a file is the host's opaque handle.
struct ZQALFileSystemFuncs {
    int32_t (*open)(const char* utf8Path, void* request, ZQALFileOpened opened, ZQALFileFailed failed);
    int32_t (*close)(void* file);
    size_t (*read)(void* destination, size_t elementSize, size_t count, void* file);
    int32_t (*seek)(void* file, int32_t offset, int32_t origin);
    int64_t (*tell)(void* file);
};

// Logging: one whole line of text at a level (2 errors, 3 warnings, 4 notes,
// 5 traces, 1 device notes).
struct ZQALLoggerFuncs {
    void (*log)(int32_t level, const char* text);
};

// Recursive mutexes.
struct ZQALMutexFuncs {
    void* (*create)();
    void (*destroy)(void* mutex);
    void (*lock)(void* mutex);
    void (*unlock)(void* mutex);
};

// The entry of a layer thread.
using ZQALThreadEntry = int32_t (*)(void* argument);

// Threads. join asks the thread to stop (shouldStop turns true) and waits
// for it without a time-out, then frees the handle.
struct ZQALThreadFuncs {
    void (*create)(void** outThread, ZQALThreadEntry entry, void* argument);
    void (*join)(void* thread);
    void (*sleep)(int32_t milliseconds);
    bool (*shouldStop)(void* thread);
};

// The setters: null installs the layer's defaults; a complete table is
// copied (the caller's need not outlive the call); a table with an empty slot
// sets the last error and answers 3, leaving the installed table. Main
// thread, before the layer starts.
int32_t ZQAL_SetAllocator(const ZQALAllocatorFuncs* funcs);
int32_t ZQAL_SetFileSystem(const ZQALFileSystemFuncs* funcs);
int32_t ZQAL_SetLogger(const ZQALLoggerFuncs* funcs);
int32_t ZQAL_SetMutexFunctions(const ZQALMutexFuncs* funcs);
int32_t ZQAL_SetThreadFunctions(const ZQALThreadFuncs* funcs);

// The installed tables (slots are null until a setter ran). Any thread once
// installed.
const ZQALAllocatorFuncs& ZQAL_Allocator();
const ZQALFileSystemFuncs& ZQAL_FileSystem();
const ZQALLoggerFuncs& ZQAL_Logger();
const ZQALMutexFuncs& ZQAL_MutexFunctions();
const ZQALThreadFuncs& ZQAL_ThreadFunctions();

// The layer's defaults over the standard library.
const ZQALAllocatorFuncs& ZQAL_DefaultAllocator();
const ZQALFileSystemFuncs& ZQAL_DefaultFileSystem();
const ZQALLoggerFuncs& ZQAL_DefaultLogger();
const ZQALMutexFuncs& ZQAL_DefaultMutexFunctions();
const ZQALThreadFuncs& ZQAL_DefaultThreadFunctions();

// Holds a host mutex for the life of the scope. Any thread.
class ZQALMutexLock {
public:
    explicit ZQALMutexLock(void* mutex) : mutex_(mutex) { ZQAL_MutexFunctions().lock(mutex_); }
    ~ZQALMutexLock() { ZQAL_MutexFunctions().unlock(mutex_); }
    ZQALMutexLock(const ZQALMutexLock&) = delete;
    ZQALMutexLock& operator=(const ZQALMutexLock&) = delete;

private:
    void* mutex_;
};

// Empties every slot of every table, as at load. Tests.
void ZQAL_ClearHostTables();
// Notes every slot of the five tables as pending while it is empty
// ("ZQALAllocatorFuncs.allocate", ...).
void ZQAL_ListPendingHostFuncs(HookListing& listing);

// Formats into the last-error text (1024 bytes, truncating) and answers the
// code. ZQAL_GetLastError answers the text.
int32_t ZQAL_SetLastError(int32_t code, const char* format, ...) __attribute__((format(printf, 2, 3)));
const char* ZQAL_GetLastError();
// The failure of a null required argument: 3 "A given parameter was
// nullptr\n".
int32_t ZQAL_NullArgument();
// The failure of a call that needs the engine while it is not started: 2
// "Audio engine is in an uninitialised state\n".
int32_t ZQAL_NotStarted();
// Formats a line (1024 bytes, truncating) and hands it to the installed log
// slot; nothing while no log slot is installed. Any thread.
void ZQAL_Log(int32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));
