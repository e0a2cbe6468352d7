// The deferred-deletion lists: objects whose deletion was put off are deleted
// while the frame would otherwise sleep, a few at a time between clock reads.
#include <algorithm>
#include <cassert>

#include "runner/app/frame_timer.h"
#include "runner/app/run_frame.h"

namespace {

struct DeferredList {
    DeferredDeletion* head = nullptr;
    DeferredDeletion* tail = nullptr;
    int32_t count = 0;
};

DeferredList g_lists[RUN_DEFERRED_LIST_COUNT];

// Deletions between two clock reads within one list.
constexpr int32_t kDeletionsPerClockRead = 8;

DeferredDeletion* PopHead(DeferredList& list) {
    DeferredDeletion* object = list.head;
    list.head = object->next;
    if (list.head) {
        list.head->previous = nullptr;
    } else {
        list.tail = nullptr;
    }
    --list.count;
    return object;
}

// Deletes from the head of each list in turn until the budget is used;
// returns the time used.
int64_t DeleteWithin(int64_t budget) {
    const int64_t start = Run_Now();
    for (DeferredList& list : g_lists) {
        int32_t deleted = 0;
        while (list.head) {
            delete PopHead(list);
            if (++deleted % kDeletionsPerClockRead == 0 && Run_Now() - start > budget)
                return Run_Now() - start;
        }
    }
    return Run_Now() - start;
}

}  // namespace

void Run_DeferDeletion(int32_t list, DeferredDeletion* object) {
    assert(list >= 0 && list < RUN_DEFERRED_LIST_COUNT && object);
    DeferredList& target = g_lists[list];
    object->next = nullptr;
    object->previous = target.tail;
    if (target.tail) {
        target.tail->next = object;
    } else {
        target.head = object;
    }
    target.tail = object;
    ++target.count;
}

int32_t Run_DeferredCount(int32_t list) {
    assert(list >= 0 && list < RUN_DEFERRED_LIST_COUNT);
    return g_lists[list].count;
}

int64_t Run_ProcessIdleDeletes(int64_t waitMicroseconds) {
    return std::max<int64_t>(0, waitMicroseconds - DeleteWithin(waitMicroseconds));
}

int64_t Run_DeleteDeferred(int64_t budgetMicroseconds) {
    return std::max<int64_t>(0, budgetMicroseconds - DeleteWithin(budgetMicroseconds));
}

void Run_FreeDeferredDeletions() {
    for (DeferredList& list : g_lists) {
        while (list.head) delete PopHead(list);
    }
}
