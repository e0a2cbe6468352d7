// Request contexts: the records of long-running requests (HTTP transfers,
// asynchronous saves and loads, dialogs) and of ready-made events, kept in
// one list under the re-entrant lock "HttpMutex". Any thread may create a
// context; the dispatch deletes them on the main thread.
#pragma once

#include <atomic>
#include <cstdint>

struct Mutex;
struct HTTP_REQ_CONTEXT;

// Builds the event's ds_map, stores its index through eventMap and answers
// the event number; below 60 delivers nothing.
using HttpCompleteFn = int32_t (*)(HTTP_REQ_CONTEXT* context, void* user, int32_t* eventMap);
// Frees what the user record holds and the record, and clears context->user.
using HttpCleanupFn = void (*)(HTTP_REQ_CONTEXT* context);
// Called at every dispatch pass while the context is listed and active.
using HttpFrameFn = void (*)(HTTP_REQ_CONTEXT* context);

// Request states.
enum HttpRequestStatus : int32_t {
    HTTP_STATUS_WORKING = 1,       // created, work under way
    HTTP_STATUS_RECEIVING = 3,     // headers received, body being read
    HTTP_STATUS_OPENED = 5,        // opened with GET, or a form POST
    HTTP_STATUS_OPENED_POST = 6,   // opened by a full request with POST
    HTTP_STATUS_FINISHED = 7,      // delivered and deleted at the next pass
    HTTP_STATUS_WAITING_POST = 8,  // waiting for a request thread
    HTTP_STATUS_WAITING_GET = 9,
    HTTP_STATUS_WAITING_FULL = 10,
};

struct HTTP_REQ_CONTEXT {
    // Under "HttpMutex", then "DsMutex": the data buffer of bufferSize bytes
    // filled with 0xFF (none for 0 or less), the next id, an empty headers
    // ds_map and a copy of the URL (null for none); linked at the head of
    // the list, or at its tail when asked. A poster must not hold "DsMutex".
    HTTP_REQ_CONTEXT(const char* url, int32_t bufferSize, HttpCompleteFn complete,
                     HttpCleanupFn cleanup, void* user, bool appendAtTail);
    // Under "HttpMutex": frees the buffer and the URL copy, and destroys the
    // headers map when it still exists. The context must be unlinked.
    virtual ~HTTP_REQ_CONTEXT();
    HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
    HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

    HTTP_REQ_CONTEXT* next = nullptr;
    uint8_t* data = nullptr;
    void* user = nullptr;
    char* url = nullptr;
    HttpCompleteFn onComplete = nullptr;
    HttpCleanupFn onCleanup = nullptr;
    HttpFrameFn onFrame = nullptr;
    uint8_t active = 1;
    // A request thread writes the status, the HTTP status, the sizes and
    // the done flag while the main thread reads them, hence atomic. The data
    // buffer and its size belong to the request thread until the reaper has
    // seen it end.
    std::atomic<int32_t> status{HTTP_STATUS_WORKING};
    int32_t id = 0;
    std::atomic<uint8_t> done{0};
    std::atomic<int32_t> httpStatus{200};
    int32_t headersMap = -1;
    // The serial of the headers map made with the context: the destructor
    // destroys the slot only while it still holds that map.
    uint64_t headersMapSerial = 0;
    // The order of construction: a dispatch pass delivers only contexts made
    // before it began.
    uint64_t order = 0;
    int32_t kindWord = 0;
    int32_t bufferSize = 0;
    std::atomic<int32_t> received{0};
    std::atomic<int32_t> contentLength{-1};
};

// The order the next context will take. Under "HttpMutex".
uint64_t HttpRequests_NextOrder();
// The request id the next context will take (the request id counter). Takes
// "HttpMutex".
int32_t HttpRequests_NextId();
// The counter itself, for native extensions that are handed its address;
// the runner changes it under "HttpMutex".
int32_t* HttpRequests_IdCounter();

// "HttpMutex": made once by whichever thread needs it first. Any thread.
Mutex* HttpMutex_Get();
// Holds "HttpMutex" for the life of the scope (re-entrant).
class HttpMutexGuard {
public:
    HttpMutexGuard();
    ~HttpMutexGuard();
    HttpMutexGuard(const HttpMutexGuard&) = delete;
    HttpMutexGuard& operator=(const HttpMutexGuard&) = delete;
};

// The request list; the caller holds "HttpMutex".
HTTP_REQ_CONTEXT* HttpRequests_Head();
// Takes the context out of the list; previous is the context before it, or
// null when it is the head.
void HttpRequests_Unlink(HTTP_REQ_CONTEXT* previous, HTTP_REQ_CONTEXT* context);
// Number of listed contexts. Takes "HttpMutex".
int32_t HttpRequests_Count();
