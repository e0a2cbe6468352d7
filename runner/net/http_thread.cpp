// The request-thread table: starting request threads, reaping those that
// have ended, starting the requests that wait, and stopping them all at
// shutdown.
#include "runner/net/http_thread.h"

#include <atomic>
#include <cstring>

#include "runner/core/log.h"
#include "runner/core/platform.h"
#include "runner/net/http_request.h"

namespace {

struct HttpThreadSlot {
    PlatformThread* thread;
    HTTP_REQ_CONTEXT_WIN32* context;
};

// Main thread only.
HttpThreadSlot g_slots[kHttpMaxThreads];
int32_t g_count = 0;
// Read by the request threads' transfers.
std::atomic<bool> g_stopping{false};

void EndThread(PlatformThread* thread) {
    thread->Join();
    thread->Close();
    delete thread;
}

bool IsWaiting(int32_t status) {
    return status == HTTP_STATUS_WAITING_POST || status == HTTP_STATUS_WAITING_GET ||
           status == HTTP_STATUS_WAITING_FULL;
}

// The oldest waiting request: requests enter the list at its head, so the
// last waiting one.
HTTP_REQ_CONTEXT_WIN32* OldestWaiting() {
    HttpMutexGuard lock;
    HTTP_REQ_CONTEXT_WIN32* oldest = nullptr;
    for (HTTP_REQ_CONTEXT* context = HttpRequests_Head(); context != nullptr; context = context->next) {
        if (context->active == 0 || !IsWaiting(context->status)) continue;
        if (auto* request = dynamic_cast<HTTP_REQ_CONTEXT_WIN32*>(context)) oldest = request;
    }
    return oldest;
}

void StartWaiting() {
    while (g_count < kHttpMaxThreads) {
        HTTP_REQ_CONTEXT_WIN32* request = OldestWaiting();
        if (request == nullptr) return;
        const int32_t kind = request->status;
        request->status = HTTP_STATUS_WORKING;
        HttpThreadBody body = HttpReq_GetThread;
        if (kind == HTTP_STATUS_WAITING_POST) body = HttpReq_PostThread;
        if (kind == HTTP_STATUS_WAITING_FULL) body = HttpReq_RequestThread;
        HttpThread_Start(request, body);
    }
}

}  // namespace

bool HttpThread_Start(HTTP_REQ_CONTEXT_WIN32* context, HttpThreadBody body) {
    if (g_count >= kHttpMaxThreads) return false;
    auto* thread = new PlatformThread();
    if (!thread->Start(body, context, "HTTP request", 1)) {
        Core_OutputPrintf("Create Http Thread: %s\n", std::strerror(int(thread->lastError)));
        delete thread;
        HttpRequest_RemoveAndDelete(context);
        return true;
    }
    g_slots[g_count++] = {thread, context};
    return true;
}

void HttpThread_Reap() {
    bool freed = false;
    for (int32_t i = 0; i < g_count;) {
        HttpThreadSlot& slot = g_slots[i];
        if (slot.thread->running.load() != 0) {
            ++i;
            continue;
        }
        EndThread(slot.thread);
        HTTP_REQ_CONTEXT_WIN32* context = slot.context;
        if (context->errorText != nullptr && HttpReq_ErrorsLogged())
            Core_OutputPrintf("HttpError:%s\n", context->errorText);
        context->status = HTTP_STATUS_FINISHED;
        // The last slot moves here and is looked at next.
        slot = g_slots[--g_count];
        freed = true;
    }
    // Every free thread takes a waiting request, however many ended at once.
    if (freed) StartWaiting();
}

int32_t HttpThread_Count() {
    return g_count;
}

int32_t HttpThread_EndedCount() {
    int32_t ended = 0;
    for (int32_t i = 0; i < g_count; ++i) ended += g_slots[i].thread->running.load() == 0 ? 1 : 0;
    return ended;
}

bool HttpThread_Stopping() {
    return g_stopping.load();
}

void HttpThread_Shutdown() {
    g_stopping = true;
    for (int32_t i = 0; i < g_count; ++i) EndThread(g_slots[i].thread);
    g_count = 0;
    g_stopping = false;
}
