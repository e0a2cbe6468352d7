// The pending group of asynchronous buffer saves and loads.
#include "runner/data/buffer_group.h"

#include "runner/data/buffer_table.h"

namespace {

// One instance serves the whole process, and Buffer_PendingGroup hands out a reference to it, so
// callers change this state directly.
BufferPendingGroup g_group;

}  // namespace

void AsyncFileEntry_FreeList(AsyncFileEntry* head) {
    while (head != nullptr) {
        // Read before the delete, because the link lives inside the entry being freed.
        AsyncFileEntry* next = head->next;
        delete head;
        head = next;
    }
}

int32_t AsyncFileEntry_Count(const AsyncFileEntry* head) {
    int32_t count = 0;
    for (; head != nullptr; head = head->next) ++count;
    return count;
}

BufferPendingGroup& Buffer_PendingGroup() { return g_group; }

// Both heads are nulled after freeing, so a second call finds empty lists.
void Buffer_ClearPendingLists() {
    AsyncFileEntry_FreeList(g_group.saves);
    AsyncFileEntry_FreeList(g_group.loads);
    g_group.saves = nullptr;
    g_group.loads = nullptr;
}

void Buffer_ResetPendingGroup() {
    Buffer_ClearPendingLists();
    g_group.open = false;
    g_group.name.clear();
}

bool Buffer_GroupIsOpen() { return g_group.open; }
