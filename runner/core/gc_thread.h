// The "GC Thread": the worker that releases the members of dead objects and
// deletes them off the main thread, the DecrefQueue through which the two
// threads hand over what only the main thread may release, and the request
// and done counters by which they take turns.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runner/core/rvalue.h"

struct ZQObjectBase;
class GCArrayThing;

// The hand-over record shared with the GC thread. The main thread touches it
// only while the thread is idle (done >= request).
struct DecrefQueue {
    RValue* chainHead = nullptr;   // released member cells, for the recycled list
    RValue* chainTail = nullptr;
    int64_t chainLength = 0;
    RValue** decrefs = nullptr;    // values whose string or array only the main thread may release
    uint8_t* decrefPoolCell = nullptr;  // 1: the value is a member cell to recycle afterwards
    int32_t decrefCapacity = 0;
    int32_t decrefCount = 0;
    GCArrayThing** arrays = nullptr;    // array owners to delete at the thread's next pass
    int32_t arrayCapacity = 0;
    int32_t arrayCount = 0;

    // Appends a value for the main thread to release.
    void Push(RValue* value, bool poolCell);
    // Appends a released member cell to the chain.
    void PushCell(RValue* cell);
    // Appends an array owner whose elements wait on the decref list.
    void PushArrayOwner(GCArrayThing* owner);
};

// Starts the GC thread; only the first call (or the first after
// GC_StopThread) starts one. Main thread.
void GC_StartThread();
// Waits for the thread's work, then stops and joins it (process exit and
// tests). Main thread.
void GC_StopThread();
// True while the thread runs.
bool GC_ThreadRunning();
// The thread routine (argument: its PlatformThread).
int64_t GC_ThreadMain(void* thread);

// The thread-side release of one dead object: plain structs and accessors
// go to the thread's kind pools, other kinds are deleted (an array owner
// waits on the queue instead).
void GC_ReleaseQueuedObject(ZQObjectBase* object, bool keepSmallMap, DecrefQueue* queue);
// Main thread, thread idle: releases the queued strings and arrays, recycles
// their cells, and splices the thread's pools and cell chain onto the main ones.
void GC_DrainDecrefList();

// Appends a dead object (slot already released) to the thread's list. Main thread.
void GC_HandOver(ZQObjectBase* object);
// Gives the thread's list room for count more objects, so that handing over
// a sweep's dead never grows it mid-step. Main thread, while nothing handed
// over is published and unfinished.
void GC_ReserveHandOver(size_t count);
// True when objects were handed over since the last publish.
bool GC_HasHandedOver();
// True when array owners wait on the queue for deletion.
bool GC_ArraysWaiting();
// Publishes the handed-over objects to the thread (request + 1). Main thread.
void GC_PublishWork();
// True while the thread has unfinished work (done < request).
bool GC_ThreadBusy();
// Spins until done >= request. Main thread.
void GC_WaitForThread();
// Duration of the thread's last pass in microseconds; 0 after a sweep that
// handed nothing over.
uint32_t GC_ThreadPassTime();
void GC_ClearThreadPassTime();
// The queue (tests and the collector's own release paths).
DecrefQueue& GC_Queue();
