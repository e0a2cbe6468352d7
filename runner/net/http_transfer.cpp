// The request-thread bodies: the URL split, the transfer through the HTTP
// backend and the response read into the request's context.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "platform/http/http_platform.h"
#include "runner/net/http_headers.h"
#include "runner/net/http_request.h"
#include "runner/net/http_thread.h"

namespace {

constexpr const char* kFormContentType = "Content-Type: application/x-www-form-urlencoded";
constexpr int32_t kUnchangedStatus = -1;
// The largest buffer made on the announced content length alone.
constexpr int64_t kMaxPresize = 64 << 20;

const char* StageCallName(HttpStage stage) {
    switch (stage) {
        case HttpStage::Connect: return "InternetConnect";
        case HttpStage::Open: return "HttpOpenRequest";
        case HttpStage::Send: return "HttpSendRequest";
        case HttpStage::Read: return "InternetReadFile";
    }
    return "HttpSendRequest";
}

// Replaces the data buffer with one of the given size holding the bytes
// received so far; false (the buffer kept) when memory runs out.
bool ResizeBuffer(HTTP_REQ_CONTEXT_WIN32* context, int64_t size) {
    auto* larger = new (std::nothrow) uint8_t[size_t(size)];
    if (larger == nullptr) {
        HttpReq_SetErrorText(context, "InternetReadFile", "out of memory for the response");
        return false;
    }
    const int32_t received = context->received.load();
    if (context->data != nullptr && received > 0) std::memcpy(larger, context->data, size_t(received));
    delete[] context->data;
    context->data = larger;
    context->bufferSize = int32_t(size);
    return true;
}

// Hands the backend's reports to the request's context.
class RequestSink final : public HttpTransferSink {
public:
    RequestSink(HTTP_REQ_CONTEXT_WIN32* context, int32_t openedStatus)
        : context_(context), openedStatus_(openedStatus) {}

    void Opened() override {
        if (openedStatus_ != kUnchangedStatus) context_->status = openedStatus_;
    }
    bool Headers(const HttpResponseHead& head) override { return HttpReq_ReadResponse(context_, head); }
    bool Body(const uint8_t* bytes, size_t length) override {
        return HttpReq_AppendBody(context_, bytes, length);
    }
    bool KeepGoing() override { return !HttpThread_Stopping(); }

private:
    HTTP_REQ_CONTEXT_WIN32* context_;
    int32_t openedStatus_;
};

int64_t RunRequest(HTTP_REQ_CONTEXT_WIN32* context, const char* method, const char* headers, bool noCookies,
                   int32_t openedStatus) {
    HttpUrlParts parts;
    HttpReq_CrackUrl(context->url, &parts);

    HttpTransferRequest request;
    request.parts = &parts;
    request.secure = parts.port == 443 || parts.scheme == HTTP_SCHEME_HTTPS;
    request.method = method;
    request.headers = headers;
    request.body = context->data;
    request.bodyLength = size_t(context->bodyLength);
    request.hasBody = std::strcmp(method, "GET") != 0 || context->bodyLength > 0;
    request.connectTimeoutMs = context->connectTimeout;
    request.stallTimeoutSeconds = HttpReq_GetStallTimeout();
    request.noCookies = noCookies;

    RequestSink sink(context, openedStatus);
    const HttpTransferResult result = PlatformHttp_Backend().Perform(request, sink);
    if (result.code == 0) {
        context->done = 1;
        return 0;
    }
    // A failure of our own (memory) has written its text already.
    if (context->errorText == nullptr) HttpReq_FormatWinINetError(result.code, StageCallName(result.stage), context);
    return -1;
}

}  // namespace

void HttpReq_CrackUrl(const char* url, HttpUrlParts* parts) {
    HttpUrlStep failed = HttpUrlStep::Canonicalize;
    const int32_t code = PlatformHttp_Backend().CrackUrl(url, parts, &failed);
    if (code != 0) {
        HttpReq_LogWinINetError(code, failed == HttpUrlStep::Canonicalize ? "InternetCanonicalizeUrl"
                                                                          : "InternetCrackUrl");
        *parts = HttpUrlParts{};
        return;
    }
    // A port left in the host text ("host:port") wins; a bracketed address
    // keeps its colons.
    const size_t colon = parts->host.find(':');
    if (colon != std::string::npos && parts->host.front() != '[') {
        parts->port = uint16_t(std::atol(parts->host.c_str() + colon + 1));
        parts->host.resize(colon);
    }
}

bool HttpReq_ReadResponse(HTTP_REQ_CONTEXT_WIN32* context, const HttpResponseHead& head) {
    context->httpStatus = head.statusCode;
    HttpReq_ParseResponseHeaders(context, head.rawHeaders);
    context->status = HTTP_STATUS_RECEIVING;
    if (head.contentLength < 0) return true;
    // The body's size is kept in 32 bits with room for a closing byte.
    if (head.contentLength > std::numeric_limits<int32_t>::max() - 1) {
        HttpReq_SetErrorText(context, "InternetReadFile", "the response is too large");
        return false;
    }
    context->contentLength = int32_t(head.contentLength);
    // The server names the length: past kMaxPresize the buffer grows as the
    // bytes arrive rather than on its word.
    const int64_t size = std::min<int64_t>(head.contentLength + 1, kMaxPresize);
    if (context->bufferSize < head.contentLength && size > context->bufferSize) return ResizeBuffer(context, size);
    return true;
}

bool HttpReq_AppendBody(HTTP_REQ_CONTEXT_WIN32* context, const uint8_t* bytes, size_t length) {
    const int64_t received = context->received.load();
    const int64_t needed = received + int64_t(length);
    if (needed > std::numeric_limits<int32_t>::max()) {
        HttpReq_SetErrorText(context, "InternetReadFile", "the response is too large");
        return false;
    }
    if (needed > context->bufferSize) {
        // Three halves at a time, as many times as the chunk needs.
        int64_t size = context->bufferSize;
        while (size < needed) size = std::max(size * 3 / 2, size + 1);
        if (!ResizeBuffer(context, std::min<int64_t>(size, std::numeric_limits<int32_t>::max()))) return false;
    }
    std::memcpy(context->data + received, bytes, length);
    context->received = int32_t(needed);
    return true;
}

int64_t HttpReq_GetThread(void* context) {
    return RunRequest(static_cast<HTTP_REQ_CONTEXT_WIN32*>(context), "GET", nullptr, false,
                      HTTP_STATUS_OPENED);
}

int64_t HttpReq_PostThread(void* context) {
    return RunRequest(static_cast<HTTP_REQ_CONTEXT_WIN32*>(context), "POST", kFormContentType, false,
                      HTTP_STATUS_OPENED);
}

int64_t HttpReq_RequestThread(void* context) {
    auto* full = static_cast<HTTP_REQ_CONTEXT_FULL*>(context);
    int32_t opened = kUnchangedStatus;
    if (std::strcmp(full->method, "GET") == 0) opened = HTTP_STATUS_OPENED;
    if (std::strcmp(full->method, "POST") == 0) opened = HTTP_STATUS_OPENED_POST;
    return RunRequest(full, full->method, full->headers, full->noCookies != 0, opened);
}
