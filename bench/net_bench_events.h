// What the networking benchmarks share: taking the posted events off the
// queue, freeing each event's map and buffer.
#pragma once

#include "runner/data/ds_map.h"
#include "runner/net/async_queue.h"
#include "runner/net/http_req_context.h"

// Takes every queued event off the queue, freeing its map and buffer.
inline void Bench_DrainNetEvents() {
    HttpMutexGuard lock;
    while (HTTP_REQ_CONTEXT* context = HttpRequests_Head()) {
        int32_t map = -1;
        context->onComplete(context, context->user, &map);
        HttpRequests_Unlink(nullptr, context);
        if (context->onCleanup) context->onCleanup(context);
        delete context;
        DestroyDsMap(map, true);
    }
}
