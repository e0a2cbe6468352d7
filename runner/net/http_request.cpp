// HTTP request contexts, the starters, the error texts, the response headers
// map and the settings the HTTP built-ins hand to new requests.
#include "runner/net/http_request.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/http/http_platform.h"
#include "runner/core/log.h"
#include "runner/core/main_thread.h"
#include "runner/net/http_thread.h"

namespace {

constexpr const char* kAgent = "Vandrel HTTP";
constexpr int32_t kDefaultConnectTimeout = 60000;
constexpr int32_t kMaxConnectTimeout = 600000;
constexpr int32_t kDefaultStallTimeout = 60;
// The formatting error reported when the backend has no text for a code.
constexpr int32_t kNoMessage = -1;

int32_t g_HttpConnectTimeout = kDefaultConnectTimeout;
int32_t g_HttpStallTimeout = kDefaultStallTimeout;
bool g_HttpErrorsLogged = false;

// The copy comes from new[], so its owner frees it with delete[], as the full context's destructor
// does. Null stays null, which keeps "no text" apart from an empty one.
char* CopyText(const char* text) {
    if (text == nullptr) return nullptr;
    const size_t length = std::strlen(text);
    auto* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

// The client's set-up, made by the first request; a failure is logged and
// the next request tries again.
bool OpenInternet() {
    const int32_t code = PlatformHttp_Backend().Open(kAgent);
    if (code == 0) return true;
    HttpReq_LogWinINetError(code, "InternetOpen");
    return false;
}

// Copies the request body into the data buffer, replacing the buffer with a
// larger one when the body does not fit.
void StoreBody(HTTP_REQ_CONTEXT_WIN32* context, const uint8_t* body, int32_t length) {
    // The old bytes are dropped, not carried over, since the body replaces them. The buffer only
    // ever grows here: a body of 200000 bytes swaps the initial 131072 for exactly 200000, while
    // one of 100 bytes keeps 131072 and sets just bodyLength to 100.
    if (length > context->bufferSize) {
        delete[] context->data;
        context->data = new uint8_t[size_t(length)];
        context->bufferSize = length;
    }
    // The length test also covers a null body, which LoadSave_HttpRequest passes with length 0;
    // memcpy must not be given a null pointer.
    if (length > 0) std::memcpy(context->data, body, size_t(length));
    context->bodyLength = length;
}

int32_t Start(HTTP_REQ_CONTEXT_WIN32* context, HttpThreadBody body, HttpRequestStatus waiting) {
    // Read before the start: a thread that cannot be made discards the
    // context.
    const int32_t id = context->id;
    // The context is touched again only when no thread was started. After a true answer it may
    // already be gone or in the request thread's hands, so nothing but the saved id is used.
    if (!HttpThread_Start(context, body)) context->status = waiting;
    return id;
}

void WriteErrorText(HTTP_REQ_CONTEXT_WIN32* context, const char* callName, const char* message) {
    // The buffer is made at the first error and reused, so a later error overwrites the earlier
    // text. snprintf cuts a long message at 511 characters and still ends it with a zero.
    if (context->errorText == nullptr) context->errorText = new char[kHttpErrorTextSize];
    std::snprintf(context->errorText, kHttpErrorTextSize, "%s: %s\n", callName, message);
}

}  // namespace

HTTP_REQ_CONTEXT_WIN32::HTTP_REQ_CONTEXT_WIN32(const char* requestUrl, HttpCompleteFn complete,
                                               HttpCleanupFn cleanup, void* userRecord, int32_t timeout)
    : HTTP_REQ_CONTEXT(requestUrl, kHttpBufferSize, complete, cleanup, userRecord, false),
      connectTimeout(timeout) {
    // 0 until a response head has come.
    httpStatus = 0;
}

HTTP_REQ_CONTEXT_WIN32::~HTTP_REQ_CONTEXT_WIN32() {
    delete[] errorText;
}

// A null method becomes "GET", while null headers stay null. Both texts are copied, so the caller
// may free its own once the constructor returns.
HTTP_REQ_CONTEXT_FULL::HTTP_REQ_CONTEXT_FULL(const char* requestUrl, const char* requestMethod,
                                             const char* requestHeaders, HttpCompleteFn complete,
                                             HttpCleanupFn cleanup, void* userRecord, int32_t timeout,
                                             bool withoutCookies)
    : HTTP_REQ_CONTEXT_WIN32(requestUrl, complete, cleanup, userRecord, timeout),
      method(CopyText(requestMethod != nullptr ? requestMethod : "GET")),
      headers(CopyText(requestHeaders)),
      noCookies(withoutCookies ? 1 : 0) {}

// Reached through the base class's virtual destructor when the context is deleted as an
// HTTP_REQ_CONTEXT; the error text, buffer, URL and headers map are then freed by the base
// destructors.
HTTP_REQ_CONTEXT_FULL::~HTTP_REQ_CONTEXT_FULL() {
    delete[] method;
    delete[] headers;
}

int32_t LoadSave_HttpGet(const char* url, HttpCompleteFn complete, HttpCleanupFn cleanup, void* user,
                         int32_t connectTimeout) {
    Thread_AssertMain("LoadSave_HttpGet");
    // Tested before the context exists, so on -1 neither complete nor cleanup is called and the
    // user record still belongs to the caller. The other two starters do the same.
    if (!OpenInternet()) return -1;
    auto* context = new HTTP_REQ_CONTEXT_WIN32(url, complete, cleanup, user, connectTimeout);
    return Start(context, HttpReq_GetThread, HTTP_STATUS_WAITING_GET);
}

int32_t LoadSave_HttpPostString(const char* url, const char* body, HttpCompleteFn complete,
                                HttpCleanupFn cleanup, void* user, int32_t connectTimeout) {
    Thread_AssertMain("LoadSave_HttpPostString");
    if (!OpenInternet()) return -1;
    auto* context = new HTTP_REQ_CONTEXT_WIN32(url, complete, cleanup, user, connectTimeout);
    const char* text = body != nullptr ? body : "";
    // The terminating zero is not counted: "a=1" gives a bodyLength of 3, and a null body counts
    // as empty and gives 0.
    StoreBody(context, reinterpret_cast<const uint8_t*>(text), int32_t(std::strlen(text)));
    return Start(context, HttpReq_PostThread, HTTP_STATUS_WAITING_POST);
}

int32_t LoadSave_HttpRequest(const char* url, const char* method, const char* headers, const uint8_t* body,
                             HttpCompleteFn complete, HttpCleanupFn cleanup, void* user, int32_t connectTimeout,
                             int32_t bodyLength, bool noCookies) {
    Thread_AssertMain("LoadSave_HttpRequest");
    if (!OpenInternet()) return -1;
    auto* context =
        new HTTP_REQ_CONTEXT_FULL(url, method, headers, complete, cleanup, user, connectTimeout, noCookies);
    // A missing body is an empty one, whatever length came with it.
    if (body == nullptr) bodyLength = 0;
    // Must follow the null test above, as strlen needs a real, zero-terminated text. A length of
    // -1 with the body "abc" becomes 3; a length of 0 or more is taken as given, so the body may
    // hold zero bytes.
    if (bodyLength < 0) bodyLength = int32_t(std::strlen(reinterpret_cast<const char*>(body)));
    StoreBody(context, body, bodyLength);
    return Start(context, HttpReq_RequestThread, HTTP_STATUS_WAITING_FULL);
}

void HttpReq_LogWinINetError(int32_t code, const char* callName) {
    Core_OutputPrintf("%s: %s\n", callName, PlatformHttp_Backend().ErrorText(code).c_str());
}

void HttpReq_FormatWinINetError(int32_t code, const char* callName, HTTP_REQ_CONTEXT_WIN32* context) {
    const std::string message = PlatformHttp_Backend().ErrorText(code);
    if (!message.empty()) {
        WriteErrorText(context, callName, message.c_str());
        return;
    }
    // Reached when the backend's text is empty. For code 5 in "Send" the result is "Error -1 while
    // formatting message for 5 in Send".
    if (context->errorText == nullptr) context->errorText = new char[kHttpErrorTextSize];
    std::snprintf(context->errorText, kHttpErrorTextSize, "Error %d while formatting message for %d in %s\n",
                  kNoMessage, code, callName);
}

void HttpReq_SetErrorText(HTTP_REQ_CONTEXT_WIN32* context, const char* callName, const char* message) {
    WriteErrorText(context, callName, message);
}

// Walks the list with a trailing pointer because the entries link forward only. The lock is held
// over the whole walk, the clean-up and the delete; the destructor takes it again, which works
// because it is re-entrant.
void HttpRequest_RemoveAndDelete(HTTP_REQ_CONTEXT* context) {
    HttpMutexGuard lock;
    HTTP_REQ_CONTEXT* previous = nullptr;
    for (HTTP_REQ_CONTEXT* walk = HttpRequests_Head(); walk != nullptr; walk = walk->next) {
        if (walk == context) {
            HttpRequests_Unlink(previous, context);
            // The caller's user record goes with the context.
            if (context->onCleanup != nullptr) context->onCleanup(context);
            // Comes after the clean-up, which still reads context->user. The return that follows
            // keeps the loop from reading next out of the freed context.
            delete context;
            return;
        }
        previous = walk;
    }
}

void HttpReq_SetConnectTimeout(int32_t milliseconds) {
    // Out-of-range values are pulled to the nearest limit: 0 or a negative number gives 1, and
    // 700000 gives 600000. Contexts already made keep the time-out they were constructed with.
    g_HttpConnectTimeout = std::clamp(milliseconds, 1, kMaxConnectTimeout);
}

int32_t HttpReq_GetConnectTimeout() {
    return g_HttpConnectTimeout;
}

void HttpReq_SetStallTimeout(int32_t seconds) {
    // Only the lower end is limited: 0 and negative values become 1, and large ones pass
    // unchanged.
    g_HttpStallTimeout = std::max(1, seconds);
}

int32_t HttpReq_GetStallTimeout() {
    return g_HttpStallTimeout;
}

void HttpReq_SetErrorsLogged(bool on) {
    g_HttpErrorsLogged = on;
}

bool HttpReq_ErrorsLogged() {
    return g_HttpErrorsLogged;
}
