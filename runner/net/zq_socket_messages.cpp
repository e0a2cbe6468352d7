// Framed messages on a socket: the framed senders, the stream and datagram
// receive paths of the networking pass, and the delivery of each message to
// scripts as a buffer and a data event.
#include <cstdio>
#include <cstring>

#include "platform/net/net_errors.h"
#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/net/network_events.h"
#include "runner/net/vns_frames.h"
#include "runner/net/websocket_client.h"
#include "runner/net/zq_server.h"
#include "runner/net/zq_socket.h"

namespace {

// Bytes a stream socket holds back for a peer that reads slowly; a send that
// would pass it is refused whole.
constexpr int64_t kPendingOutLimit = 64 * 1024 * 1024;

// Grows a buffer of the socket to at least size bytes, keeping its content.
void GrowTo(uint8_t** buffer, int32_t* capacity, int32_t size) {
    if (size <= *capacity) return;
    *buffer = static_cast<uint8_t*>(
        MemoryManager_Realloc(*buffer, size_t(size), __FILE__, __LINE__, false));
    *capacity = size;
}

// Builds the frame header and payload in the socket's send buffer: false
// when the length cannot be framed.
bool BuildFrame(uint8_t** sendBuffer, int32_t* sendBufferSize, const void* data, int32_t length) {
    if (length < 0 || length > INT32_MAX - kFrameHeaderSize) return false;
    GrowTo(sendBuffer, sendBufferSize, length + kFrameHeaderSize);
    Vns_WriteFrameHeader(*sendBuffer, length);
    if (length > 0) std::memcpy(*sendBuffer + kFrameHeaderSize, data, size_t(length));
    return true;
}

}  // namespace

int32_t zqSocket::SendFramed(const void* data, int32_t length) {
    if (g_CommandLineOptions.networkDebug) {
        Core_OutputPrintf("WRI : ");
        Network_HexDump(static_cast<const uint8_t*>(data), length);
    }
    if (!BuildFrame(&sendBuffer, &sendBufferSize, data, length)) return -1;
    return WriteStream(sendBuffer, length + kFrameHeaderSize);
}

bool zqSocket::FlushPending() {
    const NetCalls& calls = PlatformNet_Calls();
    while (pendingOutStart < pendingOut.length) {
        const int64_t sent = calls.send(handle, pendingOut.data + pendingOutStart,
                                        size_t(pendingOut.length - pendingOutStart));
        if (sent < 0 && calls.lastError() == NET_EWOULDBLOCK) return true;
        if (sent <= 0) {
            pendingOut.length = 0;
            pendingOutStart = 0;
            return sent == 0;
        }
        pendingOutStart += int32_t(sent);
    }
    pendingOut.length = 0;
    pendingOutStart = 0;
    return true;
}

int32_t zqSocket::WriteStream(const void* data, int32_t length) {
    if (length < 0) return -1;
    if (!FlushPending()) return -1;
    const NetCalls& calls = PlatformNet_Calls();
    int32_t sent = 0;
    if (pendingOut.length == 0) {
        const int64_t result = calls.send(handle, data, size_t(length));
        if (result < 0 && calls.lastError() != NET_EWOULDBLOCK) return int32_t(result);
        if (result > 0) sent = int32_t(result);
        if (sent == length) return length;
    }
    const int32_t rest = length - sent;
    const int64_t held = int64_t(pendingOut.length) - pendingOutStart;
    // Once part of the message went, the rest must follow whatever it costs,
    // or the peer would read the next message's header as payload.
    if (sent == 0 && held + rest > kPendingOutLimit) return -1;
    // What went already is moved out of the way only once it is most of the
    // store, so the copies stay linear in the bytes sent.
    if (pendingOutStart > 0 && pendingOutStart >= pendingOut.length / 2) {
        std::memmove(pendingOut.data, pendingOut.data + pendingOutStart, size_t(held));
        pendingOut.length = int32_t(held);
        pendingOutStart = 0;
    }
    if (int64_t(pendingOut.length) + rest > INT32_MAX) return -1;
    const int32_t need = pendingOut.length + rest;
    SocketBytes_Reserve(pendingOut, need);
    std::memcpy(pendingOut.data + pendingOut.length, static_cast<const uint8_t*>(data) + sent,
                size_t(rest));
    pendingOut.length = need;
    return length;
}

int32_t zqSocket::SendTo(const char* hostName, int32_t port_, const void* data, int32_t length,
                         bool framed) {
    if (length < 0) return -1;
    if (!framed) {
        const int32_t result = SendDatagram(hostName, port_, data, length);
        return result < 0 ? result : length;
    }
    if (!BuildFrame(&sendBuffer, &sendBufferSize, data, length)) return -1;
    const int32_t result = SendDatagram(hostName, port_, sendBuffer, length + kFrameHeaderSize);
    return result < 0 ? result : length + kFrameHeaderSize;
}

int32_t zqSocket::ReadExact(void* buffer, int32_t n) {
    if (wsClient) {
        // Each handshake message is one WebSocket message.
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        bool text = false;
        if (!wsClient->Receive(&bytes, &length, &text)) return 1;
        if (length != n) return 0;
        if (n > 0) std::memcpy(buffer, bytes, size_t(n));
        return 2;
    }
    if (AvailableBytes() < n) return 1;
    return Read(buffer, n) == n ? 2 : 0;
}

int32_t zqSocket::QueuedDatagramBytes() {
    const int32_t available = AvailableBytes();
    if (available > 0) return available;
    // Here the count is the next datagram's size, so an empty datagram
    // reads as none: ask whether one is there all the same, or everything
    // queued behind it would wait for ever.
    return PlatformNet_Calls().datagramQueued(handle) == 1 ? 0 : -1;
}

bool zqSocket::ReceiveStream(zqServer* server) {
    if (SocketKind_IsWebSocket(kind) && !ownerServer) {
        // A client WebSocket's messages come from its client object, each
        // carrying what one stream read would.
        if (!wsClient) return false;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        bool text = false;
        bool any = false;
        while (wsClient && wsClient->Receive(&bytes, &length, &text)) {
            any = true;
            const uint8_t* message = nullptr;
            int32_t messageLength = 0;
            if (UnpackVNS(this, &bytes, &length, &message, &messageLength)) {
                DeliverMessage(messageLength, message, text ? NETWORK_MESSAGE_TEXT : NETWORK_MESSAGE_BINARY);
            } else {
                Core_OutputPrintf("Got a WebSocket message, but UnpackVNS() didn't like it, dropping!\n");
            }
        }
        return any;
    }
    int32_t available = AvailableBytes();
    if (available <= 0 || !recvBuffer) return false;
    int32_t used = 0;
    while (available > 0) {
        if (available > recvBufferSize - used) {
            if (int64_t(used) + available + 0x4000 > INT32_MAX) break;
            GrowTo(&recvBuffer, &recvBufferSize, used + available + 0x4000);
        }
        const int32_t got = Read(recvBuffer + used, available);
        if (got <= 0) break;
        used += got;
        if (got == available) break;
        available = AvailableBytes();
    }
    if (used == 0) return false;

    const uint8_t* message = nullptr;
    int32_t messageLength = 0;
    if (server && kind == eSocketType_ws && state != SOCKET_STATE_AWAITING_UPGRADE) {
        // Past its upgrade a WebSocket client's bytes are frames; each
        // message carries what a TCP stream would.
        uint8_t* range = recvBuffer;
        int32_t left = used;
        const uint8_t* payload = nullptr;
        int32_t payloadLength = 0;
        bool text = false;
        while (ParseWebSocketFrames(&range, &left, &payload, &payloadLength, &text)) {
            const int32_t messageType = text ? NETWORK_MESSAGE_TEXT : NETWORK_MESSAGE_BINARY;
            while (UnpackVNS(this, &payload, &payloadLength, &message, &messageLength)) {
                if (!server->OnData(this, message, messageLength, messageType)) return true;
            }
        }
        return true;
    }
    const uint8_t* bytes = recvBuffer;
    int32_t length = used;
    while (UnpackVNS(this, &bytes, &length, &message, &messageLength)) {
        if (!server) {
            DeliverMessage(messageLength, message, NETWORK_MESSAGE_NONE);
            continue;
        }
        // A failed login frees this socket: nothing of it may be read after.
        if (!server->OnData(this, message, messageLength, NETWORK_MESSAGE_NONE)) break;
    }
    return true;
}

void zqSocket::ReceiveDatagrams() {
    if (!recvBuffer) return;
    for (;;) {
        const int32_t available = QueuedDatagramBytes();
        if (available < 0) return;
        if (available > recvBufferSize) {
            GrowTo(&recvBuffer, &recvBufferSize,
                   recvBufferSize + 0x8000 >= available ? recvBufferSize + 0x8000
                                                        : available + 0x8000);
        }
        const char* sender = nullptr;
        int32_t senderPort = 0;
        const int32_t got = ReceiveFrom(recvBuffer, recvBufferSize, &sender, &senderPort);
        if (got < 0) return;
        std::snprintf(host, sizeof host, "%s", sender ? sender : "");
        port = senderPort;

        const uint8_t* bytes = recvBuffer;
        int32_t length = got;
        const NetworkHooks& hooks = Network_Hooks();
        if (reliable && hooks.reliableReceive &&
            !hooks.reliableReceive(this, recvBuffer, got, &bytes, &length))
            continue;
        const uint8_t* message = nullptr;
        int32_t messageLength = 0;
        if (UnpackVNS(this, &bytes, &length, &message, &messageLength)) {
            DeliverMessage(messageLength, message, NETWORK_MESSAGE_NONE);
        } else {
            Core_OutputPrintf("Got a UDP packet, but UnpackVNS() didn't like it, dropping!\n");
        }
    }
}

void zqSocket::DeliverMessage(int32_t length, const uint8_t* bytes, int32_t messageType) {
    if (length < 0) return;
    if (g_CommandLineOptions.networkDebug) {
        Core_OutputPrintf("RCV : ");
        Network_HexDump(bytes, length);
    }
    GrowTo(&copyBuffer, &copyBufferSize, length);
    if (length > 0) std::memcpy(copyBuffer, bytes, size_t(length));
    const int32_t buffer = Buffer_Create(length, 0, 1);
    IBuffer* made = Buffer_FromIndex(buffer);
    if (!made) return;
    const uint32_t copied = uint32_t(length) < made->size ? uint32_t(length) : made->size;
    if (copied > 0) std::memcpy(made->data, copyBuffer, copied);
    made->usedSize = copied;
    Network_PostDataEvent(id, buffer, length, messageType);
}
