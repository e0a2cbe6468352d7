// The http_* built-ins in the file family's order: the four that start a
// request (answering its id, or -1 for a URL that is not http:// or
// https://), the cross-origin pair, which does nothing here, and the connect
// time-out.
#include "runner/net/builtins_http.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "runner/core/arguments.h"
#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_convert.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/data/file_support.h"
#include "runner/data/save_paths.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/net/http_headers.h"
#include "runner/net/http_request.h"
#include "runner/net/http_results.h"
#include "runner/vm/vm_error.h"

namespace builtins_http {

namespace {

constexpr size_t kMappedPathBytes = 1024;

void SetReal(RValue& result, double value) { RValue_InitReal(&result, value); }

// Every built-in starts here: false (with the error raised) in a live
// wallpaper.
bool Refused(const char* name) {
    if (!g_CommandLineOptions.wallpaper) return false;
    VM_RaiseError("Error :: %s invalid in a Live Wallpaper\n", name);
    return true;
}

// The request built-ins also turn on the logging of failed requests.
bool BeginRequest(const char* name) {
    if (Refused(name)) return false;
    HttpReq_SetErrorsLogged(true);
    return true;
}

bool AcceptedUrl(const char* url) {
    return std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0;
}

// A number used as an index: a real that is NaN, infinite or past the int32
// range, or an int64 past it, names nothing (INT32_MIN) instead of the index
// its low bits would give. False for other kinds, which the accessors read.
bool NumberIndex(const RValue* value, int32_t* index) {
    if (RValue_Kind(value) == VALUE_REAL) {
        *index = Real_TruncateToInt32(value->real);
        return true;
    }
    if (RValue_Kind(value) == VALUE_INT64 && (value->v64 < INT32_MIN || value->v64 > INT32_MAX)) {
        *index = INT32_MIN;
        return true;
    }
    return false;
}

int32_t MapArgument(const RValue* args, int argc, int position) {
    int32_t index = 0;
    if (NumberIndex(Arg_GetValue(args, argc, position), &index)) return index;
    return Arg_GetInt32(args, argc, position);
}

int32_t BufferArgument(const RValue* args, int argc, int position) {
    int32_t index = 0;
    if (NumberIndex(Arg_GetValue(args, argc, position), &index)) return index;
    return Arg_GetRefIndexValidated(args, argc, position, int32_t(REF_BUFFER), nullptr, true, false);
}

// The method goes into the request line as it is: only a method of token
// characters, so that it cannot end the line or add one.
bool AcceptedMethod(const char* method) {
    for (const char* c = method; *c != '\0'; ++c) {
        if (!std::isalnum(static_cast<unsigned char>(*c)) && std::strchr("!#$%&'*+-.^_`|~", *c) == nullptr) {
            Core_DebugPrintf("http_request: refused, the method holds a character a method may not\n");
            return false;
        }
    }
    return true;
}

void HttpGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, -1);
    if (!BeginRequest("http_get")) return;
    const char* url = Arg_GetString(args, argc, 0);
    if (!AcceptedUrl(url)) return;
    SetReal(result, LoadSave_HttpGet(url, Http_StringResult, nullptr, nullptr, HttpReq_GetConnectTimeout()));
}

void HttpGetFile(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, -1);
    if (!BeginRequest("http_get_file")) return;
    const char* url = Arg_GetString(args, argc, 0);
    const char* name = Arg_GetString(args, argc, 1);
    if (!AcceptedUrl(url)) return;
    // A name the save area refuses (a way out of it, a path elsewhere) gets
    // no request: nothing could be written.
    char mapped[kMappedPathBytes];
    if (LoadSave_MapToSavePath(mapped, sizeof mapped, name) != 0 || mapped[0] == '\0') return;
    Support_CreateDirectoriesForFile(mapped);
    char* path = MemoryManager_StrDup(mapped, __FILE__, __LINE__);
    const int32_t id =
        LoadSave_HttpGet(url, Http_FileResult, Http_FileCleanup, path, HttpReq_GetConnectTimeout());
    if (id < 0) MemoryManager_Free(path);
    SetReal(result, id);
}

void HttpPostString(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, -1);
    if (!BeginRequest("http_post_string")) return;
    const char* url = Arg_GetString(args, argc, 0);
    const char* body = Arg_GetString(args, argc, 1);
    if (!AcceptedUrl(url)) return;
    SetReal(result, LoadSave_HttpPostString(url, body, Http_StringResult, nullptr, nullptr,
                                            HttpReq_GetConnectTimeout()));
}

void HttpRequest(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, -1);
    if (!BeginRequest("http_request")) return;
    const char* url = Arg_GetString(args, argc, 0);
    const char* method = Arg_GetString(args, argc, 1);
    const int32_t map = MapArgument(args, argc, 2);
    const bool textBody = RValue_Kind(Arg_GetValue(args, argc, 3)) == VALUE_STRING;
    const int32_t bufferIndex = textBody ? -1 : BufferArgument(args, argc, 3);
    int32_t contentLength = -1;
    if (const IBuffer* buffer = Buffer_FromIndex(bufferIndex); buffer != nullptr && buffer->usedSize != 0)
        contentLength = int32_t(buffer->usedSize);
    bool cookies = false;
    const std::string headers = HttpReq_BuildHeaders(map, &contentLength, &cookies);
    if (!AcceptedUrl(url) || !AcceptedMethod(method)) return;

    const uint8_t* body = nullptr;
    int32_t bodyLength = -1;
    HttpCompleteFn complete = Http_StringResult;
    HttpCleanupFn cleanup = nullptr;
    void* user = nullptr;
    // Looked up again: a value's toString, run while the headers were made,
    // may have deleted or refilled the buffer.
    const IBuffer* buffer = Buffer_FromIndex(bufferIndex);
    if (textBody) {
        body = reinterpret_cast<const uint8_t*>(Arg_GetString(args, argc, 3));
    } else if (buffer != nullptr && buffer->usedSize != 0) {
        // The header may only shorten what is sent, never read past the
        // bytes the buffer holds.
        const auto used = int32_t(buffer->usedSize);
        body = buffer->data;
        bodyLength = contentLength >= 0 ? std::min(contentLength, used) : used;
    } else if (buffer != nullptr && Buffer_AcquireInUse(bufferIndex)) {
        complete = Http_BufferResult;
        cleanup = Http_BufferCleanup;
        user = Http_BufferUser(bufferIndex);
    }
    const int32_t id = LoadSave_HttpRequest(url, method, headers.c_str(), body, complete, cleanup, user,
                                            HttpReq_GetConnectTimeout(), bodyLength, cookies);
    if (id < 0 && user != nullptr) Buffer_ReleaseInUse(bufferIndex);
    SetReal(result, id);
}

void HttpGetRequestCrossOrigin(RValue& result, CInstance*, CInstance*, int, RValue*) {
    if (Refused("http_get_request_crossorigin")) return;
    Value_SetString(&result, "");
}

void HttpSetRequestCrossOrigin(RValue&, CInstance*, CInstance*, int, RValue*) {
    Refused("http_set_request_crossorigin");
}

void HttpGetConnectTimeout(RValue& result, CInstance*, CInstance*, int, RValue*) {
    if (Refused("http_get_connect_timeout")) return;
    RValue_InitInt32(&result, HttpReq_GetConnectTimeout());
}

void HttpSetConnectTimeout(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (Refused("http_set_connect_timeout")) return;
    // Held to the int32 range before the clamp: a large number must not
    // wrap round to a short time-out (NaN reads as 0, hence 1 ms).
    HttpReq_SetConnectTimeout(Real_ClampToInt32(Arg_GetReal(args, argc, 0)));
}

const BuiltinRow kRows[] = {
    {"http_post_string", 2, HttpPostString},
    {"http_get", 1, HttpGet},
    {"http_get_file", 2, HttpGetFile},
    {"http_request", 4, HttpRequest},
    {"http_get_request_crossorigin", 0, HttpGetRequestCrossOrigin},
    {"http_set_request_crossorigin", 1, HttpSetRequestCrossOrigin},
    {"http_get_connect_timeout", 0, HttpGetConnectTimeout},
    {"http_set_connect_timeout", 1, HttpSetConnectTimeout},
};

}  // namespace

}  // namespace builtins_http

std::span<const BuiltinRow> Builtins_HttpRows() { return builtins_http::kRows; }
