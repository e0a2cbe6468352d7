// The HTTP built-ins' completions: the event maps of text, file and buffer
// requests, and the clean-ups of their user records.
#include "runner/net/http_results.h"

#include <cstdint>
#include <string>

#include "runner/core/memory_manager.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/data/ds_map.h"
#include "runner/data/save_paths.h"
#include "runner/net/http_req_context.h"

namespace http_results {

namespace {

const char* const kNone = nullptr;

const char* UrlOf(const HTTP_REQ_CONTEXT* context) {
    return context->url != nullptr ? context->url : "";
}

double BodyStatus(const HTTP_REQ_CONTEXT* context) {
    return context->done != 0 ? 0.0 : -1.0;
}

int32_t BufferOf(const void* user) {
    return int32_t(reinterpret_cast<intptr_t>(user) - 1);
}

// The five keys every completion's map has, with its own "result" and
// "status".
int32_t CommonMap(const HTTP_REQ_CONTEXT* context, double resultReal, const char* resultText, double status) {
    return CreateDsMap(6, "id", double(context->id), kNone, "url", 0.0, UrlOf(context), "result", resultReal,
                       resultText, "http_status", double(context->httpStatus.load()), kNone, "response_headers",
                       double(context->headersMap), kNone, "status", status, kNone);
}

}  // namespace

}  // namespace http_results

int32_t Http_StringResult(HTTP_REQ_CONTEXT* context, void*, int32_t* eventMap) {
    using namespace http_results;
    const int32_t received = context->received.load();
    std::string text;
    if (context->data != nullptr && received > 0)
        text.assign(reinterpret_cast<const char*>(context->data), size_t(received));
    *eventMap = CommonMap(context, 0.0, text.c_str(), BodyStatus(context));
    return kHttpEventNumber;
}

int32_t Http_FileResult(HTTP_REQ_CONTEXT* context, void* user, int32_t* eventMap) {
    using namespace http_results;
    const char* path = user != nullptr ? static_cast<const char*>(user) : "";
    // A body cut short must not replace a good file: only a whole one is
    // written, and the old file stays until the new one is complete.
    bool written = false;
    if (context->done != 0 && path[0] != '\0') {
        const int32_t received = context->received.load();
        written = LoadSave_WriteFile(path, context->data, uint32_t(received > 0 ? received : 0));
    }
    *eventMap = CommonMap(context, 0.0, path, written ? 0.0 : -1.0);
    return kHttpEventNumber;
}

void Http_FileCleanup(HTTP_REQ_CONTEXT* context) {
    MemoryManager_Free(context->user);
    context->user = nullptr;
}

void* Http_BufferUser(int32_t buffer) {
    return reinterpret_cast<void*>(intptr_t(buffer) + 1);
}

int32_t Http_BufferResult(HTTP_REQ_CONTEXT* context, void* user, int32_t* eventMap) {
    using namespace http_results;
    const int32_t received = context->received.load();
    double position = -1;
    double status = -1;
    if (user != nullptr) {
        const int32_t index = BufferOf(user);
        if (IBuffer* buffer = Buffer_FromIndex(index)) {
            if (context->data != nullptr && received > 0) {
                const int32_t end =
                    Buffer_CopyFromMemory(buffer, context->data, received, 0, received, int32_t(buffer->position), true,
                                          buffer->kind == buffer_wrap, false);
                if (end >= 0) buffer->position = uint32_t(end);
            }
            position = buffer->position;
            status = BodyStatus(context);
        }
        Buffer_ReleaseInUse(index);
        // Let go once: the clean-up that follows finds nothing to release.
        context->user = nullptr;
    }
    *eventMap = CommonMap(context, position, kNone, status);
    DsMapAddRealChecked(*eventMap, "contentLength", double(received));
    DsMapAddRealChecked(*eventMap, "sizeDownloaded", double(received));
    return kHttpEventNumber;
}

void Http_BufferCleanup(HTTP_REQ_CONTEXT* context) {
    if (context->user == nullptr) return;
    Buffer_ReleaseInUse(http_results::BufferOf(context->user));
    context->user = nullptr;
}
