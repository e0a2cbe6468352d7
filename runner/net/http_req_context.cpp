// The request list, its lock and the contexts' construction and destruction.
#include "runner/net/http_req_context.h"

#include <cstring>

#include "runner/core/platform.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_table.h"

namespace {

// Guarded by "HttpMutex". The tail pointer lets posts append without a walk.
HTTP_REQ_CONTEXT* g_head = nullptr;
// Means something only while g_head is set: Link overwrites both on an empty list, and taking out
// the last entry sets both back to null.
HTTP_REQ_CONTEXT* g_tail = nullptr;
int32_t g_count = 0;
int32_t g_nextId = 0;
uint64_t g_nextOrder = 0;

// On an empty list both pointers take the context and appendAtTail makes no difference. The tail
// branch writes no terminator because a new context's next is already null.
void Link(HTTP_REQ_CONTEXT* context, bool appendAtTail) {
    if (g_head == nullptr) {
        g_head = g_tail = context;
    } else if (appendAtTail) {
        g_tail->next = context;
        g_tail = context;
    } else {
        context->next = g_head;
        g_head = context;
    }
    ++g_count;
}

}  // namespace

Mutex* HttpMutex_Get() {
    // A static local is made exactly once even when threads arrive together.
    static Mutex* mutex = [] {
        auto* made = new Mutex();
        return Mutex_Create(made, "HttpMutex");
    }();
    return mutex;
}

HttpMutexGuard::HttpMutexGuard() {
    Mutex_Lock(HttpMutex_Get());
}
HttpMutexGuard::~HttpMutexGuard() {
    Mutex_Unlock(HttpMutex_Get());
}

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* requestUrl, int32_t size, HttpCompleteFn complete,
                                   HttpCleanupFn cleanup, void* userRecord, bool appendAtTail)
    : user(userRecord), onComplete(complete), onCleanup(cleanup), bufferSize(size) {
    HttpMutexGuard lock;
    DsMutexGuard dsLock;
    if (size > 0) {
        // A size of 0 or less skips this and leaves data null, so readers of the buffer check for
        // that.
        data = new uint8_t[size_t(size)];
        std::memset(data, 0xFF, size_t(size));
    }
    id = g_nextId++;
    order = g_nextOrder++;
    headersMap = CreateDsMap(0);
    // Read under the same DsMutex hold that made the map, so the serial surely belongs to this map
    // and not to a later one in the slot.
    headersMapSerial = DsMap_SerialAt(headersMap);
    if (requestUrl != nullptr) {
        const size_t length = std::strlen(requestUrl);
        url = new char[length + 1];
        std::memcpy(url, requestUrl, length + 1);
    }
    Link(this, appendAtTail);
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT() {
    HttpMutexGuard lock;
    delete[] data;
    data = nullptr;
    delete[] url;
    url = nullptr;
    if (headersMap >= 0) {
        // The index alone is not enough, since the slot may by now hold another map; the serial
        // tells the two apart.
        DestroyDsMapIfSame(headersMap, headersMapSerial, true);
        headersMap = -1;
    }
}

uint64_t HttpRequests_NextOrder() {
    return g_nextOrder;
}

int32_t HttpRequests_NextId() {
    HttpMutexGuard lock;
    return g_nextId;
}

int32_t* HttpRequests_IdCounter() { return &g_nextId; }

HTTP_REQ_CONTEXT* HttpRequests_Head() {
    return g_head;
}

// previous must be the direct predecessor, as nothing here checks it. With a single entry previous
// is null, so head and tail both become null.
void HttpRequests_Unlink(HTTP_REQ_CONTEXT* previous, HTTP_REQ_CONTEXT* context) {
    if (previous == nullptr) {
        g_head = context->next;
    } else {
        previous->next = context->next;
    }
    if (g_tail == context) g_tail = previous;
    context->next = nullptr;
    --g_count;
}

int32_t HttpRequests_Count() {
    HttpMutexGuard lock;
    return g_count;
}
