// The completions of the HTTP built-ins' requests: each turns a finished
// request into the map of its HTTP event (62) {"id", "url", "result",
// "http_status", "response_headers", "status"}, and the clean-ups of their
// user records. Called by the dispatch on the main thread.
#pragma once

#include <cstdint>

struct HTTP_REQ_CONTEXT;

// The HTTP event's number.
constexpr int32_t kHttpEventNumber = 62;

// "result" the received bytes as text (up to a NUL among them); "status" 0
// when the body was read to its end, else -1. No user record.
int32_t Http_StringResult(HTTP_REQ_CONTEXT* context, void* user, int32_t* eventMap);

// The user record is a tracked copy of the mapped path (MemoryManager_StrDup),
// freed by Http_FileCleanup. Only a body read to its end is written, as the
// whole file (the old one replaced once the new one is complete): "status" 0
// when that write succeeded, else -1 with any old file as it was. "result"
// is the path.
int32_t Http_FileResult(HTTP_REQ_CONTEXT* context, void* user, int32_t* eventMap);
void Http_FileCleanup(HTTP_REQ_CONTEXT* context);

// The user record of a receiving buffer: its index, held in use
// (Buffer_AcquireInUse) while the request runs.
void* Http_BufferUser(int32_t buffer);
// Copies the received bytes into the buffer at its position (a grow buffer
// grows, a wrap buffer wraps), moves the position past them and lets the
// buffer go; "result" the new position, "contentLength" and
// "sizeDownloaded" the bytes received, "status" as Http_StringResult's. A
// buffer gone by then gets nothing ("result" -1, "status" -1).
int32_t Http_BufferResult(HTTP_REQ_CONTEXT* context, void* user, int32_t* eventMap);
// Lets the buffer go when no completion did (a request dropped unfinished).
void Http_BufferCleanup(HTTP_REQ_CONTEXT* context);
