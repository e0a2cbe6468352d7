// The numbered data-structure tables: one per kind (ds_map, ds_list,
// ds_stack, ds_queue, ds_grid, ds_priority), the handles through which
// scripts name their structures, the lock "DsMutex" that guards the ds_map
// and ds_list tables against other threads, and the comparison tolerance
// shared by every container.
#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "runner/core/rvalue.h"

class CDS_List;
class CDS_Map;
class CDS_Stack;
class CDS_Queue;
class CDS_Priority;
class CDS_Grid;
struct CInstance;

// Structure kinds as ds_exists numbers them (also the proxies' kinds).
enum DsKind : int32_t {
    DS_KIND_MAP = 1,
    DS_KIND_LIST = 2,
    DS_KIND_STACK = 3,
    DS_KIND_QUEUE = 4,
    DS_KIND_GRID = 5,
    DS_KIND_PRIORITY = 6,
};

// Reference type codes of the handles (high 32 bits of a ref value).
constexpr uint32_t REF_DS_LIST = 0x2000001;
constexpr uint32_t REF_DS_MAP = 0x2000002;
constexpr uint32_t REF_DS_GRID = 0x2000004;
constexpr uint32_t REF_DS_QUEUE = 0x2000008;
constexpr uint32_t REF_DS_STACK = 0x2000010;
constexpr uint32_t REF_DS_PRIORITY = 0x2000020;

// The reference type code of a kind (0 for a number that is no kind).
uint32_t DsKind_RefType(int32_t kind);

// The comparison tolerance of every container; read from any thread.
extern std::atomic<double> DsPrecision;
// Sets DsPrecision to |x| and returns it. Main thread.
double DS_SetPrecision(double x);

// One kind's slots. A slot holds a record pointer (null when free); the
// count of slots handed out never decreases, and a destroyed structure's
// slot is handed out again, lowest first. The slots live in segments that
// never move (segment s holds 16 << s slots), so a thread reading a slot
// stays valid while another thread grows the table under "DsMutex".
template <typename T>
class DsHandleTable {
public:
    static constexpr int32_t kGrowth = 16;

    DsHandleTable() = default;
    ~DsHandleTable() {
        for (auto& segment : segments_) delete[] segment.load(std::memory_order_relaxed);
    }
    DsHandleTable(const DsHandleTable&) = delete;
    DsHandleTable& operator=(const DsHandleTable&) = delete;

    // Slots handed out so far.
    int32_t Count() const { return count_.load(std::memory_order_acquire); }
    // Slots the table has room for (grows to count + 16 when full).
    int32_t Capacity() const { return capacity_.load(std::memory_order_acquire); }
    // The record of a slot; null for a free slot or an index out of range.
    T* Get(int32_t index) const {
        if (index < 0 || index >= Count()) return nullptr;
        return Slot(index).load(std::memory_order_acquire);
    }
    // Reserves the lowest free slot, else a new one at the end. The slot
    // stays null until Store; callers serialise reservations of one table.
    // The freed slots wait in a heap, lowest on top, so that making many
    // structures does not look through every slot each time.
    int32_t AllocSlot() {
        {
            std::lock_guard<std::mutex> lock(freedLock_);
            while (!freed_.empty()) {
                std::pop_heap(freed_.begin(), freed_.end(), std::greater<int32_t>());
                const int32_t index = freed_.back();
                freed_.pop_back();
                // An entry whose slot was stored into again is stale.
                if (Slot(index).load(std::memory_order_acquire) == nullptr) return index;
            }
        }
        const int32_t count = Count();
        if (count >= Capacity()) Grow(count + kGrowth);
        count_.store(count + 1, std::memory_order_release);
        return count;
    }
    // Puts a record (or null) into a reserved slot.
    void Store(int32_t index, T* record) { Slot(index).store(record, std::memory_order_release); }
    // Nulls a slot and returns what it held (null when out of range or free).
    T* Take(int32_t index) {
        if (index < 0 || index >= Count()) return nullptr;
        T* record = Slot(index).exchange(nullptr, std::memory_order_acq_rel);
        if (record != nullptr) {
            std::lock_guard<std::mutex> lock(freedLock_);
            freed_.push_back(index);
            std::push_heap(freed_.begin(), freed_.end(), std::greater<int32_t>());
        }
        return record;
    }
    // Number of live slots; highest receives the highest live index (-1
    // when none) and count the slots handed out. Either may be null.
    int32_t CountLive(int32_t* highest, int32_t* count) const {
        const int32_t total = Count();
        int32_t live = 0;
        int32_t top = -1;
        for (int32_t i = 0; i < total; ++i) {
            if (Slot(i).load(std::memory_order_acquire) == nullptr) continue;
            ++live;
            top = i;
        }
        if (highest != nullptr) *highest = top;
        if (count != nullptr) *count = total;
        return live;
    }

private:
    static constexpr int kSegments = 26;

    static int SegmentOf(int32_t index) {
        return std::bit_width(static_cast<uint32_t>(index / kGrowth + 1)) - 1;
    }
    static int32_t SegmentBase(int segment) { return kGrowth * ((1 << segment) - 1); }

    std::atomic<T*>& Slot(int32_t index) const {
        const int segment = SegmentOf(index);
        return segments_[segment].load(std::memory_order_acquire)[index - SegmentBase(segment)];
    }
    void Grow(int32_t capacity) {
        const int last = SegmentOf(capacity - 1);
        for (int s = 0; s <= last; ++s) {
            if (segments_[s].load(std::memory_order_acquire) != nullptr) continue;
            segments_[s].store(new std::atomic<T*>[static_cast<size_t>(kGrowth) << s](),
                               std::memory_order_release);
        }
        capacity_.store(capacity, std::memory_order_release);
    }

    mutable std::atomic<std::atomic<T*>*> segments_[kSegments]{};
    std::atomic<int32_t> count_{0};
    std::atomic<int32_t> capacity_{0};
    // Slots freed by Take, a min-heap; Take may run on any thread.
    std::mutex freedLock_;
    std::vector<int32_t> freed_;
};

// The six tables, for the whole run.
DsHandleTable<CDS_Map>& DsMap_GetTable();
DsHandleTable<CDS_List>& DsList_GetTable();
DsHandleTable<CDS_Stack>& DsStack_GetTable();
DsHandleTable<CDS_Queue>& DsQueue_GetTable();
DsHandleTable<CDS_Grid>& DsGrid_GetTable();
DsHandleTable<CDS_Priority>& DsPriority_GetTable();

// Live structures of a kind; see DsHandleTable::CountLive.
int32_t DsMap_CountLive(int32_t* highest, int32_t* count);
int32_t DsList_CountLive(int32_t* highest, int32_t* count);
int32_t DsStack_CountLive(int32_t* highest, int32_t* count);
int32_t DsQueue_CountLive(int32_t* highest, int32_t* count);
int32_t DsGrid_CountLive(int32_t* highest, int32_t* count);
int32_t DsPriority_CountLive(int32_t* highest, int32_t* count);

// The list of a slot; raises "Data structure with index does not exist."
// (and answers null) for an index out of range or a free slot.
CDS_List* DsList_FromIndex(int32_t index);
// Reserves a ds_list slot; the caller holds "DsMutex" when other threads
// may create lists, and stores the record before anything else reserves one.
int32_t DsList_AllocSlot();
// Reserves a ds_map slot, holding "DsMutex" while it runs.
int32_t DsMap_AllocSlot();

// Takes and releases "DsMutex" (recursive, made on first use). Any thread.
void DsMutex_Lock();
void DsMutex_Unlock();
// Holds "DsMutex" for the life of the scope.
class DsMutexGuard {
public:
    DsMutexGuard() { DsMutex_Lock(); }
    ~DsMutexGuard() { DsMutex_Unlock(); }
    DsMutexGuard(const DsMutexGuard&) = delete;
    DsMutexGuard& operator=(const DsMutexGuard&) = delete;
};

// True when the kind's slot index holds a structure.
bool Ds_Exists(int32_t kind, int32_t index);
// Resolves argument position of a built-in as a handle of the kind: a ref
// of the kind gives its index, a number is an index; the index must lie
// below the table's count and, with checkExists, name a live slot. A
// failure raises the handle message and answers -1. Main thread.
int32_t Ds_ResolveHandle(const RValue* args, int32_t argc, int32_t position, int32_t kind,
                         bool checkExists);
// Presets a result to the kind's no-structure handle (index -1).
void Ds_SetNoHandle(RValue* result, int32_t kind);
// Makes a result the handle of the kind's slot index.
void Ds_SetHandle(RValue* result, int32_t kind, int32_t index);

// The built-ins ds_exists(value, type) and ds_set_precision(prec).
void F_DsExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DsSetPrecision(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
