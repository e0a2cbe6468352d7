// The installed host tables, their setters, and the last-error text and the
// log call of the audio layer.
#include "runner/audio/zqal_host.h"

#include <cstdarg>
#include <cstdio>

#include "runner/core/hook_listing.h"

namespace {

// Holds the function tables through which the audio layer reaches the host's memory, files, log,
// mutexes and threads, together with the last-error text. The setters share Install, which copies
// a complete table, puts in the defaults for null, or refuses and keeps what was there. The tables
// start out empty, and the accessors hand them out as they are, so a setter has to run before
// their functions can be called. Errors are written to one static buffer, while log messages are
// formatted on the stack.
constexpr size_t kTextBytes = 1024;

ZQALAllocatorFuncs g_allocator{};
ZQALFileSystemFuncs g_fileSystem{};
ZQALLoggerFuncs g_logger{};
ZQALMutexFuncs g_mutex{};
ZQALThreadFuncs g_thread{};

char g_lastError[kTextBytes];

// Installs a copy of funcs (or the defaults for null) into installed when
// complete; otherwise the setter's text and code 3.
template <typename Table>
int32_t Install(Table& installed, const Table* funcs, const Table& defaults, bool complete,
                const char* missingText) {
    // Null is tested before complete, because the setters compute complete as false for a null
    // table and a reset to the defaults would otherwise be refused.
    if (funcs == nullptr) {
        installed = defaults;
        return ZQAL_OK;
    }
    if (!complete) return ZQAL_SetLastError(ZQAL_NULL_ARGUMENT, "%s", missingText);
    // The table is copied, so the caller's struct need not outlive the call, though the functions
    // it points to must stay callable.
    installed = *funcs;
    return ZQAL_OK;
}

}  // namespace

int32_t ZQAL_SetAllocator(const ZQALAllocatorFuncs* f) {
    // The leading f && stops the test before a member is read through null.
    return Install(g_allocator, f, ZQAL_DefaultAllocator(),
                   f && f->allocate && f->allocateAligned && f->free,
                   "Required allocator function was not supplied\n");
}

int32_t ZQAL_SetFileSystem(const ZQALFileSystemFuncs* f) {
    return Install(g_fileSystem, f, ZQAL_DefaultFileSystem(),
                   f && f->open && f->close && f->read && f->seek && f->tell,
                   "Required filesystem function was not supplied\n");
}

int32_t ZQAL_SetLogger(const ZQALLoggerFuncs* f) {
    return Install(g_logger, f, ZQAL_DefaultLogger(), f && f->log,
                   "Required logging function was not supplied\n");
}

int32_t ZQAL_SetMutexFunctions(const ZQALMutexFuncs* f) {
    return Install(g_mutex, f, ZQAL_DefaultMutexFunctions(),
                   f && f->create && f->destroy && f->lock && f->unlock,
                   "Required mutex function was not supplied\n");
}

int32_t ZQAL_SetThreadFunctions(const ZQALThreadFuncs* f) {
    return Install(g_thread, f, ZQAL_DefaultThreadFunctions(),
                   f && f->create && f->join && f->sleep && f->shouldStop,
                   "Required thread function was not supplied\n");
}

// The accessors return references to the live tables, so a reference kept by a caller shows what a
// later setter installs.
const ZQALAllocatorFuncs& ZQAL_Allocator() { return g_allocator; }
const ZQALFileSystemFuncs& ZQAL_FileSystem() { return g_fileSystem; }
const ZQALLoggerFuncs& ZQAL_Logger() { return g_logger; }
const ZQALMutexFuncs& ZQAL_MutexFunctions() { return g_mutex; }
const ZQALThreadFuncs& ZQAL_ThreadFunctions() { return g_thread; }

// Empties the tables instead of restoring the defaults: afterwards their members are null and
// ZQAL_Log drops its messages.
void ZQAL_ClearHostTables() {
    g_allocator = {};
    g_fileSystem = {};
    g_logger = {};
    g_mutex = {};
    g_thread = {};
}

void ZQAL_ListPendingHostFuncs(HookListing& listing) {
// M relies on the alias T, which each block below sets to its own table type.
#define M(member) HOOK_MEMBER(T, member)
    {
        using T = ZQALAllocatorFuncs;
        listing.NoteTable("ZQALAllocatorFuncs", g_allocator, {M(allocate), M(allocateAligned), M(free)});
    }
    {
        using T = ZQALFileSystemFuncs;
        listing.NoteTable("ZQALFileSystemFuncs", g_fileSystem, {M(open), M(close), M(read), M(seek), M(tell)});
    }
    {
        using T = ZQALLoggerFuncs;
        listing.NoteTable("ZQALLoggerFuncs", g_logger, {M(log)});
    }
    {
        using T = ZQALMutexFuncs;
        listing.NoteTable("ZQALMutexFuncs", g_mutex, {M(create), M(destroy), M(lock), M(unlock)});
    }
    {
        using T = ZQALThreadFuncs;
        listing.NoteTable("ZQALThreadFuncs", g_thread, {M(create), M(join), M(sleep), M(shouldStop)});
    }
#undef M
}

int32_t ZQAL_SetLastError(int32_t code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Text longer than 1023 characters is cut and still terminated. A later error overwrites it,
    // and a successful setter leaves it standing.
    std::vsnprintf(g_lastError, sizeof g_lastError, format, args);
    va_end(args);
    return code;
}

const char* ZQAL_GetLastError() { return g_lastError; }

void ZQAL_Log(int32_t level, const char* format, ...) {
    void (*log)(int32_t, const char*) = g_logger.log;
    // Without an installed logger the message is dropped before any formatting.
    if (log == nullptr) return;
    // A buffer of its own keeps logging from disturbing the last-error text.
    char text[kTextBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    log(level, text);
}

int32_t ZQAL_NullArgument() { return ZQAL_SetLastError(ZQAL_NULL_ARGUMENT, "A given parameter was nullptr\n"); }

int32_t ZQAL_NotStarted() {
    return ZQAL_SetLastError(ZQAL_NOT_INITIALISED, "Audio engine is in an uninitialised state\n");
}
