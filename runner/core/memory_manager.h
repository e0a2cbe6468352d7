// Tracked allocation: every heap block of the runner names its source file and
// line; small sizes come from fixed-size pools, the rest from the C heap
// behind a 32-byte header. Callable from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

// Allocates size bytes (zero-filled when clear); size 0 gives null. Out of
// memory prints the usage figures, raises a runtime error and gives null.
void* MemoryManager_Alloc(size_t size, const char* file, int line, bool clear);
// Allocates size bytes aligned to alignment (a power of two); not cleared.
void* MemoryManager_AllocAligned(size_t size, size_t alignment, const char* file, int line);
// Frees a block of any kind; null is ignored. lockHeld skips the stripe lock.
void MemoryManager_Free(void* p, bool lockHeld = false);
// Resizes; a null pointer allocates, size 0 frees and gives null. On failure
// null is returned and p stays valid. Aligned blocks cannot be resized.
void* MemoryManager_Realloc(void* p, size_t size, const char* file, int line, bool clear);
// Resizes *p with a zero-filled tail and stores the result back.
void MemoryManager_ReallocInPlace(void** p, size_t size, const char* file, int line);
// True when p carries a header block, directly or through the aligned marker.
bool MemoryManager_IsTrackedBlock(const void* p);
// True when p lies in a chunk of one of the registered pools.
bool MemoryManager_IsPoolCell(const void* p);
// The usable size of a block handed out by the manager (cell size or the
// requested size); 0 for a pointer the manager does not know.
size_t MemoryManager_BlockSize(const void* p);

// Callback of MemoryManager_ReportStats: (user, name, value) → result.
using MemoryStatsCallback = int (*)(void* user, const char* name, int64_t value);
// Reports "totalUsed", "free" and "peakUsage" (each when non-zero) to the
// callback and, unless quiet, on the output console. Returns the callback's
// last result (0 when it was not called).
int MemoryManager_ReportStats(MemoryStatsCallback callback, void* user, bool quiet);
// Free cells held in all pools, in bytes.
int64_t MemoryManager_PoolFreeBytes();
// Bytes currently held in header blocks, and their peak.
int64_t MemoryManager_TrackedBytes();
int64_t MemoryManager_TrackedPeak();
// Starts the peak again from the bytes held now (a measure over one piece of work).
void MemoryManager_ResetTrackedPeak();
// Blocks handed out (reallocations included) and blocks given back since the
// process started; any thread.
int64_t MemoryManager_AllocationCount();
int64_t MemoryManager_FreeCount();
// Turns the size-class pools on; before it every request is a header block.
void MemoryManager_Init();
// True once MemoryManager_Init has run.
bool MemoryManager_PoolsEnabled();
// Holds the pools off (every request a header block, as before init) or lets
// them serve again; cells handed out before are still freed into their pools.
// For a heap measure that must count every block whether or not a runner
// started earlier in the process; the runner never holds them off.
void MemoryManager_HoldPoolsOff(bool held);
bool MemoryManager_PoolsHeldOff();
void MemoryManager_SetCheckFailed();
bool MemoryManager_CheckFailed();
// Checks every pool's free list; a cell outside its pool stops the process.
void MemoryManager_CheckFreeLists();
// The pool cell size that serves a request of size bytes, or 0 when a request
// of that size is a header block.
size_t MemoryManager_PoolCellSize(size_t size);

// Pools never chosen by size: member cells of script objects (16 bytes) and
// the byte-code interpreter's stacks (32768 bytes). Null before init.
void* MemoryManager_AllocMemberCell();
void MemoryManager_FreeMemberCell(void* cell);
void* MemoryManager_AllocStackCell();
void MemoryManager_FreeStackCell(void* cell);
// Gives a stack cell back; false, doing nothing, for a block outside the
// stack pool's chunks (a grown stack, which its owner frees itself).
bool MemoryManager_TryFreeStackCell(void* cell);

// Conveniences, all tracked.
void* MemoryManager_AllocArray(size_t count, size_t size, const char* file, int line);
void* MemoryManager_AllocUncleared(size_t size, const char* file, int line);
void* MemoryManager_ReallocCleared(void* p, size_t size, const char* file, int line);
char* MemoryManager_StrDup(const char* text, const char* file, int line);
void MemoryManager_FreeBlock(void* p);
void* CodeMem_Alloc(size_t size, const char* file, int line);
void* CodeMem_Realloc(void* p, size_t size, const char* file, int line);

// Usage figures for reports: the C heap's used bytes less the free bytes held
// in pools (and, once it exists, the collector's free cells); the peak is
// remembered across calls.
void Debug_GetMemoryUsage(int64_t* totalUsed, int64_t* freeBytes, int64_t* peak);
// The collector reports its free-cell bytes here so that usage excludes them.
using MemoryFreeBytesSource = int64_t (*)();
void MemoryManager_SetCollectorFreeBytesSource(MemoryFreeBytesSource source);

#define VN_ALLOC(size) MemoryManager_Alloc((size), __FILE__, __LINE__, true)
#define VN_ALLOC_UNCLEARED(size) MemoryManager_Alloc((size), __FILE__, __LINE__, false)
#define VN_REALLOC(p, size) MemoryManager_Realloc((p), (size), __FILE__, __LINE__, false)
#define VN_FREE(p) MemoryManager_Free((p))
