// The GC thread: its pacing loop, the thread-side release of dead objects and
// array owners, and the main thread's completion of each pass. The two
// threads share the queue, the hand-over list and the thread's pools, and
// take turns through the request and done counters.
#include "runner/core/gc_thread.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <typeinfo>
#include <vector>

#include "runner/core/gc.h"
#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/core/object_kinds.h"
#include "runner/core/platform.h"
#include "runner/core/value_cell.h"

namespace {

constexpr int64_t kLongestPeriod = 40000;

struct ThreadPool {
    ZQObjectBase* head = nullptr;
    ZQObjectBase* tail = nullptr;
    int32_t count = 0;
};

DecrefQueue g_queue;
std::vector<ZQObjectBase*> g_handOver;
size_t g_published = 0;
ThreadPool g_threadPools[OBJECT_KIND_POOLS];

std::atomic<int32_t> g_request{0};
std::atomic<int32_t> g_done{0};
std::atomic<uint32_t> g_passTime{0};

PlatformThread* g_thread = nullptr;
Mutex g_termMutex;

template <typename T>
void Append(T*& items, int32_t& capacity, int32_t& count, T item) {
    if (count == capacity) {
        int32_t grown = capacity > 0 ? capacity * 2 : 1;
        items = static_cast<T*>(
            MemoryManager_Realloc(items, static_cast<size_t>(grown) * sizeof(T), __FILE__, __LINE__, false));
        capacity = grown;
    }
    items[count++] = item;
}

// One pass's work: the array owners of the previous pass, then the objects
// published for this one.
void ReleasePublished() {
    for (int32_t i = g_queue.arrayCount - 1; i >= 0; --i) {
        GCArrayThing* owner = g_queue.arrays[i];
        if (owner == nullptr) {
            Log_Write(LogLevel::Error, "gc", "NULL array found in free list\n");
            continue;
        }
        if (owner->array.owner != owner) Log_Write(LogLevel::Error, "gc", "Array in free list is malformed\n");
        delete owner;
    }
    g_queue.arrayCount = 0;
    for (size_t i = 0; i < g_published; ++i) GC_ReleaseQueuedObject(g_handOver[i], false, &g_queue);
}

}  // namespace

void DecrefQueue::Push(RValue* value, bool poolCell) {
    int32_t flagCapacity = decrefCapacity;
    int32_t flagCount = decrefCount;
    Append(decrefs, decrefCapacity, decrefCount, value);
    Append(decrefPoolCell, flagCapacity, flagCount, static_cast<uint8_t>(poolCell ? 1 : 0));
}

void DecrefQueue::PushCell(RValue* cell) { ValueCell_ChainPush(&chainHead, &chainTail, &chainLength, cell); }

void DecrefQueue::PushArrayOwner(GCArrayThing* owner) { Append(arrays, arrayCapacity, arrayCount, owner); }

DecrefQueue& GC_Queue() { return g_queue; }

void GC_ReleaseQueuedObject(ZQObjectBase* object, bool keepSmallMap, DecrefQueue* queue) {
    int32_t kind = object->objectKind;
    if (ObjectPool_IsPooledKind(kind)) {
        // The object starts its next life in the pool as a blank struct.
        object->className = nullptr;
        object->flags = OBJECT_FLAG_EXTENSIBLE;
        object->generation = 0;
        object->FreeDeferred(keepSmallMap, queue);
        ThreadPool& pool = g_threadPools[kind];
        object->prevFree = nullptr;
        object->nextFree = pool.head;
        if (pool.head != nullptr) pool.head->prevFree = object;
        if (pool.tail == nullptr) pool.tail = object;
        pool.head = object;
        ++pool.count;
        return;
    }
    bool plainObject = typeid(*object) == typeid(ZQObjectBase);
    object->FreeDeferred(keepSmallMap, queue);
    if (plainObject) delete object;
}

void GC_DrainDecrefList() {
    for (int32_t kind = 0; kind < OBJECT_KIND_POOLS; ++kind) {
        ThreadPool& pool = g_threadPools[kind];
        if (pool.head == nullptr) continue;
        ObjectPool_Splice(kind, pool.head, pool.tail, pool.count);
        pool = ThreadPool{};
    }
    for (int32_t i = g_queue.decrefCount - 1; i >= 0; --i) {
        RValue* value = g_queue.decrefs[i];
        uint32_t kind = RValue_Kind(value);
        if (kind == VALUE_STRING || kind == VALUE_ARRAY) {
            RValue_Free(value);
        } else {
            Log_Write(LogLevel::Error, "gc", "Invalid rval found in decref list\n");
        }
        RValue_InitUnset(value);
        if (g_queue.decrefPoolCell[i] != 0) g_queue.PushCell(value);
    }
    g_queue.decrefCount = 0;
    ValueCell_SpliceChain(g_queue.chainHead, g_queue.chainTail, g_queue.chainLength);
    g_queue.chainHead = nullptr;
    g_queue.chainTail = nullptr;
    g_queue.chainLength = 0;
    g_handOver.clear();
    g_published = 0;
}

void GC_HandOver(ZQObjectBase* object) { g_handOver.push_back(object); }

void GC_ReserveHandOver(size_t count) {
    // The thread reads the list while a pass is under way.
    if (GC_ThreadBusy()) return;
    // With room to spare, as the collector's other lists: fresh memory is
    // paid for page by page in the steps that fill it.
    const size_t needed = g_handOver.size() + count;
    if (g_handOver.capacity() < needed) g_handOver.reserve(needed + needed / 2);
}

bool GC_HasHandedOver() { return g_handOver.size() > g_published; }

bool GC_ArraysWaiting() { return g_queue.arrayCount > 0; }

void GC_PublishWork() {
    g_published = g_handOver.size();
    g_request.fetch_add(1, std::memory_order_release);
}

// Acquire on both counters: the thread reads what the main thread published
// before raising request, the main thread what the thread left before done.
bool GC_ThreadBusy() {
    return g_done.load(std::memory_order_acquire) < g_request.load(std::memory_order_acquire);
}

void GC_WaitForThread() {
    if (g_thread == nullptr) return;
    while (GC_ThreadBusy()) std::this_thread::yield();
}

uint32_t GC_ThreadPassTime() { return g_passTime.load(std::memory_order_relaxed); }

void GC_ClearThreadPassTime() { g_passTime.store(0, std::memory_order_relaxed); }

int64_t GC_ThreadMain(void* argument) {
    auto* thread = static_cast<PlatformThread*>(argument);
    int64_t previousStart = 0;
    double sleep = 0;
    for (int64_t pass = 0; thread->stopRequest.load(std::memory_order_acquire) == 0; ++pass) {
        int64_t start = Platform_TimeMicroseconds();
        bool waiting = GC_ThreadBusy();
        int64_t deadline = start;
        if (pass > 0) {
            auto rate = static_cast<int64_t>(GC_FrameRate());
            if (rate < 2) rate = 1;
            int64_t period = 1000000 / rate;
            int64_t sinceLast = waiting ? start - previousStart : period;
            deadline = start + std::min({period, kLongestPeriod, sinceLast});
        }
        if (waiting) {
            ReleasePublished();
            g_done.fetch_add(1, std::memory_order_release);
        }
        if (pass > 0) {
            int64_t now = Platform_TimeMicroseconds();
            if (waiting) g_passTime.store(static_cast<uint32_t>(now - start), std::memory_order_relaxed);
            // The sleep follows the time left to the deadline, smoothed.
            if (pass == 1) {
                sleep = 0;
            } else {
                double left = static_cast<double>(deadline - now);
                double quick = left * 0.7;
                sleep = quick < sleep ? quick : sleep + (left - sleep) * 0.02;
            }
            sleep = std::max(sleep, 0.0);
            Platform_SleepMicroseconds(static_cast<int64_t>(sleep), false);
        }
        previousStart = start;
    }
    return 0;
}

namespace {

// Lets the thread finish its pass, then stops and joins it.
void EndThread() {
    GC_WaitForThread();
    g_thread->stopRequest.store(1, std::memory_order_release);
    g_thread->Join();
    g_thread->Close();
    delete g_thread;
    g_thread = nullptr;
    Mutex_Destroy(&g_termMutex);
}

// A process that ends without stopping the thread (a fatal error's exit, a
// test program) still joins it before the globals it reads are destroyed.
// What waits on the queue is left there: the process is ending.
void EndThreadAtExit() {
    if (g_thread != nullptr) EndThread();
}

}  // namespace

void GC_StartThread() {
    if (g_thread != nullptr) return;
    static const bool registered = std::atexit(EndThreadAtExit) == 0;
    (void)registered;
    MemoryManager_SetCollectorFreeBytesSource(ValueCell_PoolBytes);
    Mutex_Create(&g_termMutex, "TermMutex");
    g_thread = new PlatformThread();
    g_thread->mutex = &g_termMutex;
    if (!g_thread->Start(GC_ThreadMain, g_thread, "GC Thread", 1)) {
        Log_Write(LogLevel::Error, "gc", "GC Thread could not be started; dead objects are released in place");
        delete g_thread;
        g_thread = nullptr;
        Mutex_Destroy(&g_termMutex);
    }
}

void GC_StopThread() {
    if (g_thread == nullptr) return;
    GC_WaitForThread();
    GC_DrainDecrefList();
    // Array owners of the last pass are deleted by one more pass.
    if (GC_ArraysWaiting()) {
        GC_PublishWork();
        GC_WaitForThread();
        GC_DrainDecrefList();
    }
    EndThread();
}

bool GC_ThreadRunning() { return g_thread != nullptr; }
