// Cutting received bytes into the engine's messages, the frame words and the
// hex dump of network debugging.
#include "runner/net/vns_frames.h"

#include <cstdio>
#include <cstring>

#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/net/websocket.h"
#include "runner/net/zq_socket.h"

namespace {

void Advance(const uint8_t** bytes, int32_t* length, int32_t count) {
    *bytes += count;
    *length -= count;
}

// A message larger than the socket's limit: dropped, with the rest of it
// still to come skipped as it arrives on a stream. True when the loop goes on
// behind it.
bool Discard(zqSocket* socket, const uint8_t** bytes, int32_t* length, int32_t reported,
             int64_t total) {
    Core_OutputPrintf(
        "WARNING: Discarding %d byte message on socket %d - use network_set_config() to increase "
        "message size limit\n",
        reported, socket->id);
    if (total <= *length) {
        Advance(bytes, length, int32_t(total));
        return true;
    }
    // A datagram holds all it will ever hold: carrying the rest over would
    // eat into the next, unrelated datagram.
    if (!SocketKind_IsDatagram(socket->kind)) socket->skip = int32_t(total - *length);
    Advance(bytes, length, *length);
    return false;
}

}  // namespace

// Grows the store to at least need bytes, keeping its content. It grows by
// half again at least, so that a large frame arriving in many small reads is
// copied a bounded number of times; it only ever holds bytes received.
void SocketBytes_Reserve(SocketBytes& store, int32_t need) {
    if (need <= store.capacity) return;
    int64_t grown = int64_t(store.capacity) + store.capacity / 2;
    if (grown < need) grown = need;
    if (grown > INT32_MAX) grown = INT32_MAX;
    store.data = static_cast<uint8_t*>(
        MemoryManager_Realloc(store.data, size_t(grown), __FILE__, __LINE__, false));
    store.capacity = int32_t(grown);
}

// Makes the bytes the store's whole content; they may lie inside the store.
void SocketBytes_Keep(SocketBytes& store, const uint8_t* bytes, int32_t length) {
    const bool inside =
        store.data != nullptr && bytes >= store.data && bytes < store.data + store.capacity;
    if (!inside) {
        store.length = 0;
        SocketBytes_Reserve(store, length);
    }
    // An incomplete frame at the store's start stays where it is: moving it
    // onto itself on every read would cost its whole size each time.
    if (length > 0 && bytes != store.data) std::memmove(store.data, bytes, size_t(length));
    store.length = length;
}

// Joins the stored start of a frame with the new bytes; the range then lies
// in the store, which counts as empty again.
void SocketBytes_JoinPartial(SocketBytes& store, const uint8_t** bytes, int32_t* length) {
    const int64_t joined = int64_t(store.length) + *length;
    // A store never holds more than one message's header and payload, each
    // within a 32-bit size; a join past that would be a broken invariant.
    if (joined > INT32_MAX) {
        store.length = 0;
        return;
    }
    SocketBytes_Reserve(store, int32_t(joined));
    if (*length > 0) std::memcpy(store.data + store.length, *bytes, size_t(*length));
    *bytes = store.data;
    *length = int32_t(joined);
    store.length = 0;
}

uint32_t Vns_ReadWord(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

void Vns_WriteWord(uint8_t* bytes, uint32_t word) {
    bytes[0] = uint8_t(word);
    bytes[1] = uint8_t(word >> 8);
    bytes[2] = uint8_t(word >> 16);
    bytes[3] = uint8_t(word >> 24);
}

void Vns_WriteFrameHeader(uint8_t* bytes, int32_t length) {
    Vns_WriteWord(bytes, kFrameMagic);
    Vns_WriteWord(bytes + 4, uint32_t(kFrameHeaderSize));
    Vns_WriteWord(bytes + 8, uint32_t(length));
}

bool Vns_FramedPayload(const uint8_t* bytes, int32_t length, const uint8_t** payload,
                       int32_t* payloadLength) {
    if (length < kFrameHeaderSize || Vns_ReadWord(bytes) != kFrameMagic ||
        Vns_ReadWord(bytes + 4) != uint32_t(kFrameHeaderSize))
        return false;
    const int32_t size = int32_t(Vns_ReadWord(bytes + 8));
    if (size < 0 || int64_t(kFrameHeaderSize) + size > length) return false;
    *payload = bytes + kFrameHeaderSize;
    *payloadLength = size;
    return true;
}

bool UnpackVNS(zqSocket* socket, const uint8_t** bytes, int32_t* length, const uint8_t** message,
               int32_t* messageLength) {
    if (*length < 0) *length = 0;
    if (socket->skip > 0) {
        const int32_t dropped = socket->skip < *length ? socket->skip : *length;
        Advance(bytes, length, dropped);
        socket->skip -= dropped;
    }
    const int32_t searched = socket->partial.length;
    if (socket->partial.length > 0) SocketBytes_JoinPartial(socket->partial, bytes, length);

    if (socket->ownerServer) {
        if (socket->state == SOCKET_STATE_AWAITING_UPGRADE) {
            if (*length == 0) return false;
            // TCP may hand the request over in pieces: it is answered once
            // its blank line has come, or when it has grown past the limit.
            if (WebSocket_RequestEnd(*bytes, *length, searched - 3) < 0 && *length < socket->maxMessageSize) {
                SocketBytes_Keep(socket->partial, *bytes, *length);
                Advance(bytes, length, *length);
                return false;
            }
            *message = *bytes;
            *messageLength = *length;
            Advance(bytes, length, *length);
            return true;
        }
        if (socket->state == SOCKET_STATE_AWAITING_LOGIN) {
            if (*length < kLoginSize) {
                SocketBytes_Keep(socket->partial, *bytes, *length);
                Advance(bytes, length, *length);
                return false;
            }
            *message = *bytes;
            *messageLength = kLoginSize;
            Advance(bytes, length, kLoginSize);
            return true;
        }
    }
    const bool stream = SocketKind_IsStream(socket->kind);
    if (socket->raw && stream) {
        if (*length == 0) return false;
        *message = *bytes;
        *messageLength = *length;
        Advance(bytes, length, *length);
        return true;
    }

    while (*length >= kFrameHeaderSize) {
        const uint32_t magic = Vns_ReadWord(*bytes);
        const uint32_t second = Vns_ReadWord(*bytes + 4);
        const int32_t size = int32_t(Vns_ReadWord(*bytes + 8));
        bool malformed = false;
        int64_t total = 0;    // bytes of the whole message
        int32_t skipped = 0;  // bytes in front of what is handed on
        if (magic == kFrameMagic) {
            malformed = second != uint32_t(kFrameHeaderSize) || size < 0;
            total = int64_t(kFrameHeaderSize) + size;
            skipped = kFrameHeaderSize;
        } else if (magic == kDebugPacketMagic) {
            // A total below its own header would hand on a message that
            // never advances the range.
            malformed = second != uint32_t(kDebugPacketWord) || size < kFrameHeaderSize;
            total = size;
        } else {
            malformed = true;
        }
        if (malformed) {
            if (!stream) break;
            Core_OutputPrintf(
                "WARNING: Discarding malformed data on socket %d - are you mixing raw/non-raw "
                "network APIs?\n",
                socket->id);
            Advance(bytes, length, *length);
            return false;
        }
        if (size > socket->maxMessageSize) {
            if (Discard(socket, bytes, length, size, total)) continue;
            return false;
        }
        if (total > *length) break;
        *message = *bytes + skipped;
        *messageLength = int32_t(total) - skipped;
        Advance(bytes, length, int32_t(total));
        return true;
    }

    if (!stream) {
        if (*length == 0) return false;
        *message = *bytes;
        *messageLength = *length;
        Advance(bytes, length, *length);
        return true;
    }
    SocketBytes_Keep(socket->partial, *bytes, *length);
    Advance(bytes, length, *length);
    return false;
}

void Network_HexDump(const uint8_t* bytes, int32_t length) {
    for (int32_t row = 0; row < length; row += 16) {
        const int32_t end = row + 16 < length ? row + 16 : length;
        char line[16 * 3 + 16 * 2 + 32];
        int used = std::snprintf(line, sizeof line, "%08x :: ", unsigned(row));
        for (int32_t i = row; i < end; ++i)
            used += std::snprintf(line + used, sizeof line - size_t(used), " %02x", bytes[i]);
        used += std::snprintf(line + used, sizeof line - size_t(used), "\t");
        for (int32_t i = row; i < end; ++i) {
            const uint8_t b = bytes[i];
            const bool shown =
                (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
            const char c = shown ? char(b) : '.';
            used += std::snprintf(line + used, sizeof line - size_t(used), " %c", c);
        }
        Core_OutputPrintf("%s\n", line);
    }
}
