// The per-update dispatch of the asynchronous event queue: deferred calls,
// progress events of receiving requests, and delivery of finished contexts.
#include <deque>

#include "runner/core/gc.h"
#include "runner/core/main_thread.h"
#include "runner/core/scoped_value.h"
#include "runner/data/ds_map.h"
#include "runner/net/async_dispatch_internal.h"
#include "runner/net/async_queue.h"
#include "runner/net/http_req_context.h"
#include "runner/net/http_thread.h"
#include "runner/object/event.h"
#include "runner/object/event_lists.h"
#include "runner/vm/vm_call.h"

namespace {

// The event number of HTTP progress and completion.
constexpr int32_t kHttpEvent = 62;
// Completion numbers below this deliver nothing.
constexpr int32_t kFirstAsyncEvent = 60;

int32_t g_eventMap = -1;

struct DeferredCall {
    RValue method;
    RValue argument;
};
// Main thread only.
std::deque<DeferredCall> g_deferred;

void ReleaseCall(DeferredCall& call) {
    RValue_Free(&call.method);
    RValue_Free(&call.argument);
}

void RunDeferredCalls() {
    // A call may queue more; those run in this drain too.
    while (!g_deferred.empty()) {
        DeferredCall call = g_deferred.front();
        g_deferred.pop_front();
        struct Release {
            DeferredCall& call;
            ~Release() { ReleaseCall(call); }
        } release{call};
        auto* global = reinterpret_cast<CInstance*>(GC_GlobalObject());
        ScopedValue result;
        RValue* arguments[1] = {&call.argument};
        VM_CallMethod(global, global, &result.value, 1, &call.method, arguments);
    }
}

bool Accepted(int32_t number) {
    return (number >= 60 && number <= 64) || (number >= 67 && number <= 75) || number == 80;
}

void ReportProgress(HTTP_REQ_CONTEXT* context) {
    g_eventMap = -1;
    if (context->onComplete == nullptr) return;
    const char* none = nullptr;
    AsyncEventMapScope event(CreateDsMap(5, "id", double(context->id), none, "status", 1.0, none, "url", 0.0,
                                    context->url != nullptr ? context->url : "", "contentLength",
                                    double(context->contentLength.load()), none, "sizeDownloaded",
                                    double(context->received.load()), none));
    Async_PerformEvent(kHttpEvent);
}

// Delivers an unlinked finished context, then cleans it up and deletes it,
// also when game code raises an error out of the event.
void Deliver(HTTP_REQ_CONTEXT* context) {
    struct Finish {
        HTTP_REQ_CONTEXT* context;
        ~Finish() {
            g_eventMap = -1;
            if (context->onCleanup != nullptr) context->onCleanup(context);
            delete context;
        }
    } finish{context};
    g_eventMap = -1;
    if (context->onComplete == nullptr) return;
    int32_t map = -1;
    const int32_t number = context->onComplete(context, context->user, &map);
    AsyncEventMapScope event(map);
    if (number >= kFirstAsyncEvent) Async_PerformEvent(number);
}

}  // namespace

int32_t Async_EventMapIndex() {
    return g_eventMap;
}

void Async_SetEventMapIndex(int32_t map) {
    g_eventMap = map;
}

AsyncEventMapScope::AsyncEventMapScope(int32_t map) : serial_(DsMap_SerialAt(map)) { g_eventMap = map; }

AsyncEventMapScope::~AsyncEventMapScope() {
    if (g_eventMap >= 0) DestroyDsMapIfSame(g_eventMap, serial_, false);
    g_eventMap = -1;
}

void Async_ResetEventMap() {
    g_eventMap = -1;
}

void DeferredCall_Queue(const RValue* method, const RValue* argument) {
    Thread_AssertMain("DeferredCall_Queue");
    DeferredCall call{};
    RValue_CopyConstruct(&call.method, method);
    RValue_CopyConstruct(&call.argument, argument);
    g_deferred.push_back(call);
}

int32_t DeferredCall_Count() {
    return int32_t(g_deferred.size());
}

void DeferredCall_Clear() {
    while (!g_deferred.empty()) {
        ReleaseCall(g_deferred.front());
        g_deferred.pop_front();
    }
}

void Async_PerformEvent(int32_t number) {
    if (!Accepted(number)) return;
    if (Async_Hooks().roomSequenceEvents != nullptr)
        Async_Hooks().roomSequenceEvents(EVENT_OTHER, number);
    // Instances created by the handlers carry a later stamp and are left out.
    Event_ForEachListed(
        EVENT_OTHER, number, Event_TakePass(), false, [number](CInstance* instance) {
            PerformEventObject(instance, instance, instance->objectIndex, EVENT_OTHER, number);
        });
}

void Async_DispatchEvents() {
    HttpThread_Reap();
    HttpMutexGuard lock;
    RunDeferredCalls();
    // Contexts made during this pass (a handler that posts an event, even
    // its own again) wait for the next one: the pass ends.
    const uint64_t madeBefore = HttpRequests_NextOrder();
    HTTP_REQ_CONTEXT* previous = nullptr;
    HTTP_REQ_CONTEXT* context = HttpRequests_Head();
    while (context != nullptr) {
        if (context->active != 0 && context->order < madeBefore) {
            if (context->onFrame != nullptr) context->onFrame(context);
            if (context->status == HTTP_STATUS_RECEIVING) {
                ReportProgress(context);
            } else if (context->status == HTTP_STATUS_FINISHED) {
                HttpRequests_Unlink(previous, context);
                Deliver(context);
                // The callbacks and handlers may have added or removed
                // contexts: the walk starts again at the head.
                previous = nullptr;
                context = HttpRequests_Head();
                continue;
            }
        }
        previous = context;
        context = context->next;
    }
}
