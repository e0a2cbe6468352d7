// Fuzz target for what a client WebSocket reads from outside: the first byte
// picks the reader. 0: the server's answer to the upgrade (the head, the
// status, the accept check); 1: a URL as a script gives it; else the server's
// frames, fed in pieces of the first byte's size with a message limit from
// the second. Each reader's promises are checked as it runs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "runner/net/websocket_reader.h"
#include "runner/net/websocket_url.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

class Sink : public WebSocketReaderSink {
public:
    explicit Sink(int64_t limit) : limit_(limit) {}
    void OnData(const uint8_t*, int32_t length, bool, bool last) override {
        Check(length >= 0 && !ended_);
        message_ += length;
        Check(message_ <= limit_);
        if (last) message_ = 0;
    }
    void OnOversize(int64_t size) override {
        Check(size > limit_);
        message_ = 0;
    }
    void OnPing(const uint8_t*, int32_t length) override { Check(length >= 0 && length <= 125); }
    void OnClose(int32_t code) override {
        Check(code >= -1 && code <= 0xFFFF);
        ended_ = true;
    }
    void OnProtocolError(const char* why) override {
        Check(why != nullptr);
        ended_ = true;
    }

private:
    int64_t limit_;
    int64_t message_ = 0;
    bool ended_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 1 << 20) return 0;
    const uint8_t pick = data[0];
    const uint8_t* bytes = data + 1;
    const int32_t length = int32_t(size - 1);
    if (pick == 0) {
        WebSocketResponse response;
        const WebSocketAnswer answer = WebSocket_ReadResponse(bytes, length, &response);
        if (answer == WebSocketAnswer::Complete) {
            Check(response.headEnd > 0 && response.headEnd <= length && response.headEnd <= kWebSocketHeadLimit);
            Check(response.status >= 0 && response.status <= 999);
            WebSocket_AnswerAccepts(response, "dGhlIHNhbXBsZSBub25jZQ==");
        }
        return 0;
    }
    if (pick == 1) {
        const std::string text(reinterpret_cast<const char*>(bytes), size_t(length));
        if (const std::optional<WebSocketUrl> url = ParseWebSocketUrl(text.c_str(), data[1] & 1)) {
            Check(!url->host.empty() && !url->path.empty() && url->path[0] == '/');
            WebSocket_UpgradeRequest(*url, "a2V5", "");
        }
        return 0;
    }
    const int64_t limit = int64_t(data[1]) * 16;
    WebSocketReader reader(limit);
    Sink sink(limit);
    const int32_t piece = pick;
    for (int32_t at = 1; at < length; at += piece) {
        const int32_t take = length - at < piece ? length - at : piece;
        reader.Feed(bytes + at, take, sink);
    }
    return 0;
}
