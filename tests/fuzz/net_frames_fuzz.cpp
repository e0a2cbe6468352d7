// Fuzz target for cutting a peer's bytes into messages (UnpackVNS), the way
// the stream and datagram receive paths run it. The first byte chooses the
// socket: bit 0 a datagram kind, bit 1 raw, bit 2 a server's client awaiting
// its login, bit 3 one awaiting its upgrade; the second the message size
// limit (times 8). The rest is the reads, each a length byte and that many
// bytes, so that a partial frame and the skip of an oversized message carry
// across reads. Every message handed on must lie inside what was read or
// the socket's store, and every message must advance the range, or the
// networking pass would never end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runner/core/log.h"
#include "runner/net/vns_frames.h"
#include "runner/net/zq_socket.h"

namespace {

void Quiet(const char*) {}

void Check(bool condition) {
    if (!condition) std::abort();
}

bool Inside(const uint8_t* at, int32_t length, const uint8_t* start, size_t size) {
    return length >= 0 && at >= start && at + length <= start + size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    Core_SetPrintHooks(Quiet, Quiet);
    const uint8_t mode = data[0];
    const bool datagram = (mode & 1) != 0;
    zqSocket socket(datagram ? eSocketType_udp : eSocketType_tcp, int32_t(data[1]) * 8);
    socket.id = 3;
    socket.raw = (mode & 2) != 0 ? 1 : 0;
    // Only whether the socket has a server matters to UnpackVNS.
    static char marker;
    if (!datagram && (mode & 12) != 0) {
        socket.ownerServer = reinterpret_cast<zqServer*>(&marker);
        socket.state =
            (mode & 4) != 0 ? SOCKET_STATE_AWAITING_LOGIN : SOCKET_STATE_AWAITING_UPGRADE;
    }

    size_t at = 2;
    while (at < size) {
        const size_t want = data[at++];
        const size_t take = want < size - at ? want : size - at;
        // A read of its own, so that reading past it is caught.
        std::vector<uint8_t> read(data + at, data + at + take);
        at += take;
        const uint8_t* bytes = read.data();
        int32_t length = int32_t(read.size());
        const uint8_t* message = nullptr;
        int32_t messageLength = 0;
        int32_t before = length + socket.partial.length;
        while (UnpackVNS(&socket, &bytes, &length, &message, &messageLength)) {
            Check(Inside(message, messageLength, read.data(), read.size()) ||
                  Inside(message, messageLength, socket.partial.data,
                         size_t(socket.partial.capacity)));
            Check(length < before);
            before = length;
            // The server's side takes the login or upgrade and goes on with
            // frames.
            if (socket.ownerServer) socket.state = SOCKET_STATE_CONNECTED;
            if (datagram) break;
        }
        Check(length >= 0 && socket.skip >= 0);
        Check(socket.partial.length >= 0 && socket.partial.length <= socket.partial.capacity);
        if (datagram) {
            const uint8_t* payload = nullptr;
            int32_t payloadLength = 0;
            if (Vns_FramedPayload(read.data(), int32_t(read.size()), &payload, &payloadLength))
                Check(Inside(payload, payloadLength, read.data(), read.size()));
        }
    }
    socket.ownerServer = nullptr;
    return 0;
}
