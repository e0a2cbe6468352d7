// The asynchronous event queue: a first-in first-out list of records drained
// once per update.
#include "runner/object/async_events.h"

#include <deque>

#include "runner/object/event.h"
#include "runner/object/event_lists.h"

namespace {

// map is the index that Async_LoadMap answers during delivery; subEvent is tested only when the
// record is drained.
struct AsyncRecord {
    int32_t map;
    int32_t subEvent;
};

std::deque<AsyncRecord> g_queue;
int32_t g_loadMap = -1;

bool Deliverable(int32_t subEvent) {
    if (subEvent < 60 || subEvent > 80) return false;
    return subEvent != 65 && !(subEvent >= 76 && subEvent <= 79);
}

}  // namespace

void Async_PostEvent(int32_t map, int32_t subEvent) {
    g_queue.push_back({map, subEvent});
}

void Async_ProcessEvents() {
    // Records posted while delivering wait for the next update.
    size_t count = g_queue.size();
    // The empty test covers a handler that calls Async_Clear: with three records queued, clearing
    // during the first leaves count at 2 but nothing to pop.
    while (count-- > 0 && !g_queue.empty()) {
        // Copied and popped before delivery, because a handler may push to or clear the queue
        // while the record is still in use.
        const AsyncRecord record = g_queue.front();
        g_queue.pop_front();
        if (!Deliverable(record.subEvent)) continue;
        const int32_t saved = g_loadMap;
        g_loadMap = record.map;
        Event_ForEachListed(EVENT_OTHER, record.subEvent, Event_TakePass(), false, [&](CInstance* instance) {
            PerformEvent(instance, instance, instance->objectIndex, EVENT_OTHER, record.subEvent, false);
        });
        // Restoring the saved value instead of -1 lets a nested drain hand the outer record's map
        // back.
        g_loadMap = saved;
    }
}

int32_t Async_LoadMap() {
    return g_loadMap;
}

void Async_Clear() {
    g_queue.clear();
    g_loadMap = -1;
}

int32_t Async_PendingCount() {
    return int32_t(g_queue.size());
}
