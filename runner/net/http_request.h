// HTTP requests: their contexts, the three starters (GET, form POST of a
// string, full request), the request-thread bodies and their helpers. Each
// request runs on a request thread of its own (at most 8, the rest wait) and
// reports through its context: the main thread's dispatch posts its progress
// while the body arrives and delivers it once the reaper has seen its thread
// end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runner/net/http_req_context.h"

struct HttpResponseHead;
struct HttpUrlParts;

// The size of every HTTP context's data buffer at creation.
constexpr int32_t kHttpBufferSize = 0x20000;
// The size of a request's error text.
constexpr int32_t kHttpErrorTextSize = 512;

// A request of a GET or a form POST.
struct HTTP_REQ_CONTEXT_WIN32 : HTTP_REQ_CONTEXT {
    // Makes the context with a 131072-byte buffer at the head of the list.
    HTTP_REQ_CONTEXT_WIN32(const char* url, HttpCompleteFn complete, HttpCleanupFn cleanup, void* user,
                           int32_t connectTimeout);
    // Frees the error text.
    ~HTTP_REQ_CONTEXT_WIN32() override;

    int32_t bodyLength = 0;        // the request body, in the data buffer
    char* errorText = nullptr;     // kHttpErrorTextSize bytes from the first error
    int32_t connectTimeout = 60000;
};

// A full request: a method, headers and a body of a given length.
struct HTTP_REQ_CONTEXT_FULL : HTTP_REQ_CONTEXT_WIN32 {
    HTTP_REQ_CONTEXT_FULL(const char* url, const char* method, const char* headers, HttpCompleteFn complete,
                          HttpCleanupFn cleanup, void* user, int32_t connectTimeout, bool noCookies);
    // Frees the method and headers copies.
    ~HTTP_REQ_CONTEXT_FULL() override;

    char* method = nullptr;
    char* headers = nullptr;
    uint8_t noCookies = 0;
};

// The starters. Each sets up the client when needed (a failure is logged
// under "InternetOpen" and nothing starts: -1), makes the context and starts
// its request thread, or leaves it waiting (status 9 GET, 8 form POST, 10
// full request) while all 8 threads are busy. They answer the request id.
// Main thread.
int32_t LoadSave_HttpGet(const char* url, HttpCompleteFn complete, HttpCleanupFn cleanup, void* user,
                         int32_t connectTimeout);
int32_t LoadSave_HttpPostString(const char* url, const char* body, HttpCompleteFn complete,
                                HttpCleanupFn cleanup, void* user, int32_t connectTimeout);
// A negative body length sends the body as text up to its terminating zero.
int32_t LoadSave_HttpRequest(const char* url, const char* method, const char* headers, const uint8_t* body,
                             HttpCompleteFn complete, HttpCleanupFn cleanup, void* user, int32_t connectTimeout,
                             int32_t bodyLength, bool noCookies);

// The request-thread bodies; the argument is the request's context. They
// answer 0, or -1 after a failure written to the error text.
int64_t HttpReq_GetThread(void* context);
int64_t HttpReq_PostThread(void* context);
int64_t HttpReq_RequestThread(void* context);

// Splits the URL into its parts; a failure is logged under
// "InternetCanonicalizeUrl" or "InternetCrackUrl" and leaves them empty. A
// host still holding ":" gives the port after it. Any thread.
void HttpReq_CrackUrl(const char* url, HttpUrlParts* parts);
// Takes the final response's head: the HTTP status, the headers map, status
// 3 and the content length (the buffer grown to it plus one, up to 64 MiB).
// False when the length cannot be held or the buffer cannot grow. Request
// thread.
bool HttpReq_ReadResponse(HTTP_REQ_CONTEXT_WIN32* context, const HttpResponseHead& head);
// Appends a chunk of the body at the received size, growing the buffer by
// halves. False when it cannot grow. Request thread.
bool HttpReq_AppendBody(HTTP_REQ_CONTEXT_WIN32* context, const uint8_t* bytes, size_t length);

// Writes "name: message\n" for the backend's error code to the console.
void HttpReq_LogWinINetError(int32_t code, const char* callName);
// Writes the same text into the request's error text, or "Error %d while
// formatting message for %d in %s\n" when the backend has no text for the
// code. Request thread.
void HttpReq_FormatWinINetError(int32_t code, const char* callName, HTTP_REQ_CONTEXT_WIN32* context);
// Writes "name: message\n" into the request's error text. Request thread.
void HttpReq_SetErrorText(HTTP_REQ_CONTEXT_WIN32* context, const char* callName, const char* message);
// Unlinks the context from the request list, runs its clean-up and deletes
// it, without an event; a context not in the list is left alone. Main thread.
void HttpRequest_RemoveAndDelete(HTTP_REQ_CONTEXT* context);

// The connect time-out handed to new requests: clamped to 1..600000 ms,
// 60000 at start. Main thread.
void HttpReq_SetConnectTimeout(int32_t milliseconds);
int32_t HttpReq_GetConnectTimeout();
// How long a transfer may move less than a byte a second before it fails and
// frees its request thread: at least 1 s, 60 s at start. Main thread.
void HttpReq_SetStallTimeout(int32_t seconds);
int32_t HttpReq_GetStallTimeout();
// Set once the game has called an HTTP built-in: from then on the reaper
// logs a finished request's error text. Main thread.
void HttpReq_SetErrorsLogged(bool on);
bool HttpReq_ErrorsLogged();
