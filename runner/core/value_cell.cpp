// The recycled-cell list in front of the memory manager's member-cell pool.
#include "runner/core/value_cell.h"

#include <atomic>

#include "runner/core/memory_manager.h"

namespace {

// Free cells are linked through their first 8 bytes (the payload pointer).
RValue* g_recycledHead = nullptr;
// Written only by the main thread; usage reports may read it from elsewhere.
std::atomic<int64_t> g_recycledCount{0};

void AddCount(int64_t delta) {
    g_recycledCount.store(g_recycledCount.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
}

}  // namespace

RValue* ValueCell_Alloc() {
    if (g_recycledHead != nullptr) {
        RValue* cell = g_recycledHead;
        g_recycledHead = static_cast<RValue*>(cell->ptr);
        AddCount(-1);
        return cell;
    }
    // Before the pools are enabled the member pool hands out nothing; such
    // cells come from the general allocator and are recycled all the same.
    void* cell = MemoryManager_AllocMemberCell();
    if (cell == nullptr) cell = MemoryManager_Alloc(sizeof(RValue), __FILE__, __LINE__, true);
    return static_cast<RValue*>(cell);
}

void ValueCell_Release(RValue* cell) {
    cell->ptr = g_recycledHead;
    g_recycledHead = cell;
    AddCount(1);
}

void ValueCell_ChainPush(RValue** head, RValue** tail, int64_t* length, RValue* cell) {
    cell->ptr = *head;
    *head = cell;
    if (*tail == nullptr) *tail = cell;
    ++*length;
}

void ValueCell_SpliceChain(RValue* head, RValue* tail, int64_t length) {
    if (head == nullptr || tail == nullptr) return;
    tail->ptr = g_recycledHead;
    g_recycledHead = head;
    AddCount(length);
}

int64_t ValueCell_PoolBytes() {
    return g_recycledCount.load(std::memory_order_relaxed) * static_cast<int64_t>(sizeof(RValue));
}
