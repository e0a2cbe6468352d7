// Fuzz target for a response as a request thread reads it: the bytes up to
// the first blank line are the head (status line and header lines, read into
// the status code, the content length and the headers map), the rest the body
// appended in chunks of at most 32768 bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/http/http_backend.h"
#include "platform/http/http_head.h"
#include "runner/net/http_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t blank = input.find("\r\n\r\n");
    const std::string head(input.substr(0, blank == std::string_view::npos ? size : blank + 2));
    const std::string_view body = blank == std::string_view::npos ? std::string_view() : input.substr(blank + 4);

    auto* context = new HTTP_REQ_CONTEXT_WIN32(nullptr, nullptr, nullptr, nullptr, 1000);
    HttpResponseHead response;
    response.statusCode = HttpHead_StatusCode(std::string_view(head).substr(0, head.find('\n')));
    response.rawHeaders = head.c_str();
    response.contentLength = HttpHead_ContentLength(head);
    if (HttpReq_ReadResponse(context, response)) {
        for (size_t offset = 0; offset < body.size(); offset += 32768) {
            const size_t chunk = std::min<size_t>(32768, body.size() - offset);
            if (!HttpReq_AppendBody(context, reinterpret_cast<const uint8_t*>(body.data()) + offset, chunk)) break;
        }
    }
    HttpRequest_RemoveAndDelete(context);
    return 0;
}
