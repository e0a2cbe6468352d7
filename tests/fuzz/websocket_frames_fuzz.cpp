// Fuzz target for cutting a WebSocket client's bytes into messages
// (zqSocket::ParseWebSocketFrames), the way a kind-6 server's client is
// read. The first byte sets the message size limit (times 16); the rest is
// the reads, each a length byte and that many bytes, so that incomplete
// frames, fragments and the skip of oversized frames carry across reads.
// Every message handed on must lie inside what was read or the socket's
// stores, and the range must shrink with each message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "runner/core/log.h"
#include "runner/net/zq_socket.h"

namespace {

void Quiet(const char*) {}

void Check(bool condition) {
    if (!condition) std::abort();
}

bool Inside(const uint8_t* at, int32_t length, const uint8_t* start, size_t size) {
    return length >= 0 && (length == 0 || (at >= start && at + length <= start + size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    Core_SetPrintHooks(Quiet, Quiet);
    zqSocket socket(eSocketType_ws, int32_t(data[0]) * 16);
    socket.id = 3;
    size_t at = 1;
    while (at < size) {
        const size_t want = data[at++];
        const size_t take = want < size - at ? want : size - at;
        // A read of its own, so that reading past it is caught.
        std::vector<uint8_t> read(data + at, data + at + take);
        at += take;
        uint8_t* range = read.data();
        int32_t length = int32_t(read.size());
        const uint8_t* payload = nullptr;
        int32_t payloadLength = 0;
        bool text = false;
        int64_t before = int64_t(length) + socket.wsPartial.length;
        while (socket.ParseWebSocketFrames(&range, &length, &payload, &payloadLength, &text)) {
            Check(Inside(payload, payloadLength, read.data(), read.size()) ||
                  Inside(payload, payloadLength, socket.wsPartial.data, size_t(socket.wsPartial.capacity)) ||
                  Inside(payload, payloadLength, socket.wsMessage.data, size_t(socket.wsMessage.capacity)));
            Check(payloadLength <= socket.maxMessageSize);
            Check(length < before);
            before = length;
        }
        Check(length == 0 && socket.wsSkip >= 0);
        Check(socket.wsPartial.length >= 0 && socket.wsPartial.length <= socket.wsPartial.capacity);
    }
    Core_SetPrintHooks(nullptr, nullptr);
    return 0;
}
