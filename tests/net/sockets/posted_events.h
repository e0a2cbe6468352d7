// The networking events a test's sockets posted, read straight from the
// asynchronous event queue (no room runs here): each event's number, its
// map's keys and values as text, and the bytes of its buffer. Taking them
// empties the queue and frees their maps and buffers.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "runner/core/reference.h"
#include "runner/core/shared_string.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_table.h"
#include "runner/net/async_queue.h"
#include "runner/net/http_req_context.h"

namespace socket_tests {

struct PostedEvent {
    int32_t number = 0;
    std::map<std::string, std::string> keys;  // reals as "%g", texts as they are, "buffer" as "ref"
    std::string bytes;                        // the buffer's used bytes
    bool bufferLive = false;                  // the buffer's slot still holds it while queued

    std::string operator[](const char* key) const {
        const auto found = keys.find(key);
        return found == keys.end() ? "<none>" : found->second;
    }
    std::vector<std::string> KeyNames() const {
        std::vector<std::string> names;
        for (const auto& entry : keys) names.push_back(entry.first);
        return names;
    }
};

inline std::string ValueText(const RValue& value) {
    if (RValue_Kind(&value) == VALUE_REAL) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", value.real);
        return text;
    }
    if (RValue_Kind(&value) == VALUE_STRING) return RValue_GetStringOrEmpty(&value);
    if (RValue_Kind(&value) == VALUE_REF)
        return RValue_RefType(&value) == REF_BUFFER ? "ref" : "other ref";
    return "?";
}

// Reads and removes every queued event, in posting order.
inline std::vector<PostedEvent> TakePostedEvents() {
    std::vector<PostedEvent> events;
    std::vector<int32_t> maps;
    {
        HttpMutexGuard lock;
        for (HTTP_REQ_CONTEXT* context = HttpRequests_Head(); context; context = context->next) {
            int32_t map = -1;
            PostedEvent event;
            event.number = context->onComplete(context, context->user, &map);
            DsMutexGuard dsLock;
            if (const CDS_Map* found = DsMap_FromIndex(map)) {
                found->ForEach([&](const DsMapPair& pair) {
                    event.keys[RValue_GetStringOrEmpty(&pair.key)] = ValueText(pair.value);
                    if (RValue_Kind(&pair.value) == VALUE_REF &&
                        RValue_RefType(&pair.value) == REF_BUFFER) {
                        if (IBuffer* buffer = Buffer_FromIndex(RValue_RefIndex(&pair.value))) {
                            event.bufferLive = true;
                            event.bytes.assign(reinterpret_cast<const char*>(buffer->data),
                                               buffer->usedSize);
                        }
                    }
                });
            }
            maps.push_back(map);
            events.push_back(event);
        }
    }
    // Contexts are listed at the tail, so the walk read them in order.
    Async_Shutdown();
    for (int32_t map : maps) DestroyDsMap(map, true);
    return events;
}

// The posted events' "type" values in order, e.g. "1 3 3 2".
inline std::string Types(const std::vector<PostedEvent>& events) {
    std::string text;
    for (const PostedEvent& event : events) text += (text.empty() ? "" : " ") + event["type"];
    return text;
}

}  // namespace socket_tests
