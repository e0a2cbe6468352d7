// Posting events into the request list, the posted-event callbacks, the
// queue's hooks and its shutdown.
#include "runner/net/async_queue.h"

#include "runner/net/async_dispatch_internal.h"
#include "runner/net/async_save_load.h"
#include "runner/net/http_req_context.h"
#include "runner/net/http_thread.h"
#include "runner/net/zip_jobs.h"

namespace {

AsyncHooks g_hooks{};

// The user record of a posted event.
struct PostedEvent {
    int32_t map;
    int32_t number;
    int32_t buffer;  // -1 when none
};

int32_t PostedEventComplete(HTTP_REQ_CONTEXT*, void* user, int32_t* eventMap) {
    const auto* record = static_cast<const PostedEvent*>(user);
    *eventMap = record->map;
    return record->number;
}

void PostedEventCleanup(HTTP_REQ_CONTEXT* context) {
    auto* record = static_cast<PostedEvent*>(context->user);
    if (record == nullptr) return;
    if (record->buffer >= 0 && g_hooks.bufferFree != nullptr) g_hooks.bufferFree(record->buffer);
    delete record;
    context->user = nullptr;
}

}  // namespace

HTTP_REQ_CONTEXT* Async_PostEventWithBuffer(int32_t map, int32_t buffer, int32_t number) {
    auto* record = new PostedEvent{map, number, buffer};
    // The context is listed by its constructor; it becomes finished before
    // the lock lets the dispatch see it.
    HttpMutexGuard lock;
    auto* context =
        new HTTP_REQ_CONTEXT(nullptr, 0, PostedEventComplete, PostedEventCleanup, record, true);
    context->status = HTTP_STATUS_FINISHED;
    return context;
}

HTTP_REQ_CONTEXT* Async_PostEvent(int32_t map, int32_t number) {
    return Async_PostEventWithBuffer(map, -1, number);
}

void Async_SetHooks(const AsyncHooks* hooks) {
    g_hooks = hooks != nullptr ? *hooks : AsyncHooks{};
}

const AsyncHooks& Async_Hooks() {
    return g_hooks;
}

void Async_Shutdown() {
    // No request thread may still write into a context that goes here.
    HttpThread_Shutdown();
    // Zip jobs of this run still queued find it gone; running ones finish
    // before the buffers they read go.
    ZipJobs_Shutdown();
    AsyncSaveLoad_ResetOptions();
    {
        HttpMutexGuard lock;
        while (HTTP_REQ_CONTEXT* context = HttpRequests_Head()) {
            HttpRequests_Unlink(nullptr, context);
            if (context->onCleanup != nullptr) context->onCleanup(context);
            delete context;
        }
    }
    DeferredCall_Clear();
    Async_ResetEventMap();
}
