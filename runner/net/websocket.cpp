// WebSocket frames and the server side of kind-6 servers: writing frames,
// parsing a client's frames into messages (unmasking, fragments, ping, close),
// sending messages to a client, and answering its upgrade request.
#include "runner/net/websocket.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "runner/core/base64.h"
#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/core/run_clock.h"
#include "runner/core/sha1.h"
#include "runner/net/network_events.h"
#include "runner/net/socket_table.h"
#include "runner/net/vns_frames.h"
#include "runner/net/websocket_client.h"
#include "runner/net/zq_server.h"
#include "runner/net/zq_socket.h"

namespace {

// RFC 6455 fixes this string. A client computes the same hash over it, so any other text here
// would make it reject the handshake.
constexpr char kGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

// The header's size for a payload length, with or without a mask key.
int32_t HeaderSize(uint64_t length, bool mask) {
    // A length up to 125 fits in the second byte, one up to 65535 takes two more bytes, and a
    // larger one takes eight. A masked payload of 200 bytes gets 4 + 4 = 8 bytes of header.
    // WriteHeader must switch at the same limits, since buffers are sized from this result.
    const int32_t base = length <= 125 ? 2 : length < 65536 ? 4 : 10;
    return base + (mask ? 4 : 0);
}

// Writes a final frame's header of the opcode; the header's size.
int32_t WriteHeader(uint8_t* out, uint8_t opcode, uint64_t length, const uint8_t* key) {
    // 0x80 is the final-fragment bit, so a binary frame begins with 0x82.
    out[0] = uint8_t(0x80 | opcode);
    const uint8_t maskBit = key ? 0x80 : 0;
    int32_t at = 2;
    if (length <= 125) {
        out[1] = uint8_t(maskBit | length);
    } else if (length < 65536) {
        // 126 announces a 16-bit length, high byte first: 300 bytes are written as 126, 0x01,
        // 0x2C.
        out[1] = uint8_t(maskBit | 126);
        out[2] = uint8_t(length >> 8);
        out[3] = uint8_t(length);
        at = 4;
    } else {
        out[1] = uint8_t(maskBit | 127);
        // 127 announces a 64-bit length, again from the high byte down, with shifts of 56 to 0.
        for (int i = 0; i < 8; ++i) out[2 + i] = uint8_t(length >> (56 - 8 * i));
        at = 10;
    }
    if (key) {
        // The key stands between the length and the payload, so the position returned is where the
        // payload starts.
        std::memcpy(out + at, key, 4);
        at += 4;
    }
    return at;
}

// A pong carrying the ping's payload, after whatever is still to go out.
void SendPong(zqSocket* socket, const uint8_t* payload, int32_t length) {
    // The parser has already unmasked the ping's payload in place, so it can be echoed as it is in
    // an unmasked frame.
    std::vector<uint8_t> frame(size_t(HeaderSize(uint64_t(length), false) + length));
    const int32_t header = WriteHeader(frame.data(), WS_OPCODE_PONG, uint64_t(length), nullptr);
    if (length > 0) std::memcpy(frame.data() + header, payload, size_t(length));
    socket->WriteStream(frame.data(), int32_t(frame.size()));
}

// The size can be whatever 64-bit value a peer wrote in a header, so it is capped at INT32_MAX
// before it is printed with %d.
void WarnOversized(const zqSocket* socket, uint64_t size) {
    Core_OutputPrintf(
        "WARNING: Discarding %d byte message on socket %d - use network_set_config() to increase message size "
        "limit\n",
        size > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(size), socket->id);
}

void LogHandshakeFailure(const zqSocket* client, const char* why) {
    Core_OutputPrintf("Socket(%d): WS handshake failed (%s).\n", client->id, why);
}

// The value of a header line: from two characters past the ":" to the end of
// the line.
std::string LineValue(const std::string& line, size_t colon) {
    // In "Upgrade: websocket" the colon is at 7 and the value starts at 9. The test gives an empty
    // value for a line that ends at its colon, where substr would throw.
    return colon + 2 <= line.size() ? line.substr(colon + 2) : std::string();
}

}  // namespace

bool WebSocket_WriteFrame(uint8_t* buffer, int32_t* capacity, const uint8_t* bytes, int32_t length, bool mask,
                          bool text) {
    // A negative length, or a frame past INT32_MAX, returns false with *capacity untouched.
    // SendWebSocket relies on this to tell a frame that cannot be written from a buffer that is
    // merely too small.
    if (length < 0) return false;
    const int64_t need = int64_t(HeaderSize(uint64_t(length), mask)) + length;
    if (need > INT32_MAX) return false;
    if (!buffer || *capacity < need) {
        *capacity = int32_t(need);
        return false;
    }
    uint8_t key[4];
    const uint32_t clock = uint32_t(Run_Now());
    std::memcpy(key, &clock, 4);
    const int32_t header =
        WriteHeader(buffer, text ? WS_OPCODE_TEXT : WS_OPCODE_BINARY, uint64_t(length), mask ? key : nullptr);
    // The key repeats every four bytes, counted from the payload's start and not the frame's:
    // payload byte 5 is combined with key[1].
    for (int32_t i = 0; i < length; ++i) buffer[header + i] = mask ? uint8_t(bytes[i] ^ key[i % 4]) : bytes[i];
    *capacity = int32_t(need);
    return true;
}

std::vector<uint8_t> WebSocket_MaskedFrame(uint8_t opcode, const uint8_t* bytes, int32_t length,
                                           const uint8_t key[4]) {
    // A negative length is taken as an empty payload, which still gives a valid frame of header
    // and key alone.
    if (length < 0) length = 0;
    std::vector<uint8_t> frame(size_t(HeaderSize(uint64_t(length), true)) + size_t(length));
    const int32_t header = WriteHeader(frame.data(), opcode, uint64_t(length), key);
    for (int32_t i = 0; i < length; ++i) frame[size_t(header + i)] = uint8_t(bytes[i] ^ key[i % 4]);
    return frame;
}

std::string WebSocket_AcceptValue(const std::string& key) {
    SHA1Context context;
    SHA1Reset(&context);
    // The key is hashed as the text that was received; its base64 is not decoded first.
    const std::string text = key + kGuid;
    SHA1Input(&context, text.data(), uint32_t(text.size()));
    SHA1Result(&context);
    uint8_t digest[20];
    for (int i = 0; i < 5; ++i) {
        // The hash comes as five 32-bit words and is laid out high byte first whatever the
        // machine's byte order: 0x01020304 becomes 01 02 03 04.
        for (int b = 0; b < 4; ++b) digest[4 * i + b] = uint8_t(context.messageDigest[i] >> (24 - 8 * b));
    }
    // 20 bytes encode to 28 characters, so 32 leaves room for the NUL.
    char encoded[32] = "";
    Base64_Encode(digest, sizeof digest, encoded, sizeof encoded);
    return encoded;
}

int32_t WebSocket_RequestEnd(const uint8_t* bytes, int32_t length, int32_t from) {
    // UnpackVNS passes the length it had stored less 3, which is negative for a new request. Bytes
    // before this position are still looked at as predecessors of a line feed, so a blank line
    // split over two reads is found.
    if (from < 0) from = 0;
    for (int32_t i = from; i < length; ++i) {
        if (bytes[i] != '\n') continue;
        // Two line feeds with nothing or one CR between them end the request. For "\r\n\r\n" alone
        // the match is at index 3 and the result is 4.
        if (i >= 1 && bytes[i - 1] == '\n') return i + 1;
        if (i >= 2 && bytes[i - 1] == '\r' && bytes[i - 2] == '\n') return i + 1;
    }
    return -1;
}

// Hands on at most one message per call. True leaves the range just behind the frame that
// completed it, so calling again with the same range takes up the next; false leaves the range
// empty. Payloads are unmasked in place, which is why the bytes are not const. The payload
// returned may lie in the input, in wsPartial or in wsMessage, so it must be used before the next
// call.
bool zqSocket::ParseWebSocketFrames(uint8_t** bytes, int32_t* length, const uint8_t** payload,
                                    int32_t* payloadLength, bool* text) {
    if (*length < 0) *length = 0;
    // wsSkip counts the bytes of an oversized frame that had not arrived yet. They go before any
    // parsing, because payload bytes would otherwise be read as frame headers.
    if (wsSkip > 0) {
        const int64_t dropped = wsSkip < *length ? wsSkip : *length;
        *bytes += dropped;
        *length -= int32_t(dropped);
        wsSkip -= dropped;
    }
    // The range moves into wsPartial here and the caller's pointer follows it. If the frame is
    // still incomplete, SocketBytes_Keep at the end accepts bytes that already lie in its store.
    if (wsPartial.length > 0) {
        const uint8_t* joined = *bytes;
        SocketBytes_JoinPartial(wsPartial, &joined, length);
        *bytes = const_cast<uint8_t*>(joined);
    }
    while (*length > 0) {
        uint8_t* frame = *bytes;
        const int32_t left = *length;
        // Each break in this loop means that the frame is not all here. Nothing of it has been
        // consumed or changed by then, so it can be kept and parsed again from its first byte.
        if (left < 2) break;
        const uint8_t opcode = frame[0] & 0x0F;
        const bool fin = (frame[0] & 0x80) != 0;
        const bool masked = (frame[1] & 0x80) != 0;
        uint64_t size = frame[1] & 0x7F;
        int32_t header = 2;
        if (size == 126) {
            header = 4;
            if (left < header) break;
            size = uint64_t(frame[2]) << 8 | frame[3];
        } else if (size == 127) {
            header = 10;
            if (left < header) break;
            size = 0;
            for (int i = 0; i < 8; ++i) size = size << 8 | frame[2 + i];
        }
        // The key follows the length field, at offset 2, 4 or 10. The pointer is taken before
        // header grows by the key's four bytes, and it is read only for masked frames.
        const uint8_t* key = frame + header;
        if (masked) header += 4;
        if (left < header) break;
        const bool data = opcode <= WS_OPCODE_BINARY;
        const bool control = opcode >= WS_OPCODE_CLOSE && opcode <= WS_OPCODE_PONG;
        // Opcodes 3 to 7 and 11 to 15 end up here. The whole range is dropped and nothing goes
        // into wsPartial.
        if (!data && !control) {
            Core_OutputPrintf("Socket(%d): Unknown WebSocket opcode %d (header is 0x%x, length is %d)\n", id,
                              int(opcode), unsigned(frame[0]), left);
            *bytes += left;
            *length = 0;
            return false;
        }
        // Lengths are 64-bit on the wire: compared before anything narrows.
        if (size > uint64_t(maxMessageSize < 0 ? 0 : maxMessageSize)) {
            WarnOversized(this, size);
            // A length near 2^64 must not wrap the total round to a small
            // number (the loop would then never advance).
            const uint64_t total = size > UINT64_MAX - uint64_t(header) ? UINT64_MAX : uint64_t(header) + size;
            // When the oversized frame is all here it is just stepped over: a total of 2004 with
            // 3000 bytes left leaves 996 to parse.
            if (total <= uint64_t(left)) {
                *bytes += total;
                *length -= int32_t(total);
                continue;
            }
            // Otherwise later calls drop the rest: a total of 2004 with 500 bytes here leaves
            // 1504. The cap keeps the signed count from turning negative.
            wsSkip = int64_t(total - uint64_t(left) > uint64_t(INT64_MAX) ? INT64_MAX : total - uint64_t(left));
            *bytes += left;
            *length = 0;
            return false;
        }
        // The limit check above bounds size, so this sum cannot wrap and the payload length fits
        // the narrower type.
        if (uint64_t(header) + size > uint64_t(left)) break;
        uint8_t* body = frame + header;
        const int32_t bodyLength = int32_t(size);
        // Unmasking waits until the whole frame is present. Bytes kept in wsPartial are therefore
        // still masked, and none is combined with the key twice.
        if (masked) {
            for (int32_t i = 0; i < bodyLength; ++i) body[i] ^= key[i % 4];
        }
        *bytes += header + bodyLength;
        *length -= header + bodyLength;

        // Control frames may come between the fragments of a message, so ping and pong leave
        // wsMessage, wsText and wsDiscarding alone.
        if (opcode == WS_OPCODE_PING) {
            SendPong(this, body, bodyLength);
            continue;
        }
        if (opcode == WS_OPCODE_PONG) continue;
        if (opcode == WS_OPCODE_CLOSE) {
            if (bodyLength >= 2) {
                // The status code is the first two payload bytes, high byte first: 0x03 0xE8
                // prints 1000.
                Core_OutputPrintf("Socket(%d): Connection closed, error code %d.\n", id, int(body[0]) << 8 | body[1]);
            } else {
                Core_OutputPrintf("Socket(%d): Connection closed, no error.\n", id);
            }
            *bytes += *length;
            *length = 0;
            return false;
        }
        if (opcode != WS_OPCODE_CONTINUATION) {
            // A text or binary frame starts a new message and forgets any unfinished one. Its type
            // is remembered because continuation frames carry opcode 0 and cannot tell it.
            wsText = opcode == WS_OPCODE_TEXT ? 1 : 0;
            wsMessage.length = 0;
            wsDiscarding = 0;
            // A message in a single frame is handed on where it lies, without a copy through
            // wsMessage.
            if (fin) {
                *payload = body;
                *payloadLength = bodyLength;
                *text = wsText != 0;
                return true;
            }
        } else if (wsDiscarding) {
            // The final fragment of a refused message is skipped too, but ends the discarding.
            if (fin) wsDiscarding = 0;
            continue;
        }
        // A fragment: the message is gathered up to the socket's limit, past
        // which it is dropped whole and its further fragments skipped.
        const int64_t gathered = int64_t(wsMessage.length) + bodyLength;
        // Each fragment passed the limit by itself, but the sum counts as well: with a limit of
        // 1000, fragments of 600 and 500 are refused at 1100.
        if (gathered > maxMessageSize) {
            WarnOversized(this, uint64_t(gathered));
            wsMessage.length = 0;
            // If the fragment that crossed the limit was the last, no more will follow and there
            // is nothing left to skip.
            wsDiscarding = fin ? 0 : 1;
            continue;
        }
        SocketBytes_Reserve(wsMessage, int32_t(gathered));
        // Fragments are copied because the input range need not outlive this call.
        if (bodyLength > 0) std::memcpy(wsMessage.data + wsMessage.length, body, size_t(bodyLength));
        wsMessage.length = int32_t(gathered);
        if (!fin) continue;
        *payload = wsMessage.data;
        *payloadLength = wsMessage.length;
        *text = wsText != 0;
        // The store is written again only by a later call, after the caller
        // is done with this message.
        wsMessage.length = 0;
        return true;
    }
    // What remains is the start of one incomplete frame; the next call joins it with the new
    // bytes.
    if (*length > 0) SocketBytes_Keep(wsPartial, *bytes, *length);
    *bytes += *length;
    *length = 0;
    return false;
}

// A socket with an ownerServer gets an unmasked server frame written to its stream; otherwise the
// message goes to wsClient, which masks and queues it. Success returns the caller's length without
// any headers, failure -1.
int32_t zqSocket::SendWebSocket(const uint8_t* bytes, int32_t length, bool framed, bool text) {
    if (length < 0) return -1;
    if (!ownerServer && !wsClient) return -1;
    std::vector<uint8_t> copy;
    const uint8_t* message = bytes;
    int32_t messageLength = length;
    if (framed) {
        // Keeps the length with the engine's header added within int32_t.
        if (length > INT32_MAX - kFrameHeaderSize) return -1;
        copy.resize(size_t(length) + kFrameHeaderSize);
        Vns_WriteFrameHeader(copy.data(), length);
        if (length > 0) std::memcpy(copy.data() + kFrameHeaderSize, bytes, size_t(length));
        message = copy.data();
        messageLength = int32_t(copy.size());
    }
    // For the client side, success means that the message was queued, not that it has gone out.
    if (!ownerServer) return wsClient->Send(message, messageLength, text) ? length : -1;
    int32_t capacity = sendBufferSize;
    if (!WebSocket_WriteFrame(sendBuffer, &capacity, message, messageLength, false, text)) {
        // A capacity above the buffer's size is the size needed, so the buffer grows to it and the
        // write is repeated. Otherwise no buffer would help. The grown buffer stays with the
        // socket for later sends.
        if (capacity <= sendBufferSize) return -1;
        sendBuffer = static_cast<uint8_t*>(
            MemoryManager_Realloc(sendBuffer, size_t(capacity), __FILE__, __LINE__, false));
        sendBufferSize = capacity;
        if (!WebSocket_WriteFrame(sendBuffer, &capacity, message, messageLength, false, text)) return -1;
    }
    // The successful write set capacity to the frame's size, so a partial write to the stream
    // counts as a failure.
    return WriteStream(sendBuffer, capacity) == capacity ? length : -1;
}

// Answers the request that UnpackVNS delivers in the awaiting-upgrade state. On every false return
// the client has been removed and freed, so the caller must not touch it again. On true it is
// either connected (raw server) or waiting for its login.
bool zqServer::HandleWebSocketUpgrade(zqSocket* client, const uint8_t* bytes, int32_t length) {
    auto fail = [&](const char* why) {
        // Logged first, because the line reads the client's id and the client is freed below.
        LogHandshakeFailure(client, why);
        RemoveClient(client);
        FreeSocket(client);
        return false;
    };
    if (length < 4 || std::memcmp(bytes, "GET", 3) != 0) {
        LogHandshakeFailure(client, "first packet isn't a HTTP request");
        std::string dump = "Request data:";
        char one[8];
        // The dump is built and printed before the client is freed, since bytes may point into
        // that socket's own partial store. Values above 31 appear as characters and the others in
        // hex, so "GE" and a line feed give " G E 0a".
        for (int32_t i = 0; i < length; ++i) {
            std::snprintf(one, sizeof one, bytes[i] > 31 ? " %c" : " %02x", bytes[i]);
            dump += one;
        }
        Core_OutputPrintf("%s\n", dump.c_str());
        RemoveClient(client);
        FreeSocket(client);
        return false;
    }
    bool upgrade = false;
    bool connection = false;
    std::string key;
    bool haveKey = false;
    for (int32_t at = 0; at < length;) {
        int32_t end = at;
        while (end < length && bytes[end] != '\r' && bytes[end] != '\n') ++end;
        const std::string line(reinterpret_cast<const char*>(bytes + at), size_t(end - at));
        // CR LF counts as one line end, as does a lone CR or LF. A last line without an end sets
        // at to length + 1, which ends the loop.
        at = end < length && bytes[end] == '\r' && end + 1 < length && bytes[end + 1] == '\n' ? end + 2 : end + 1;
        const size_t colon = line.find(':');
        // The blank line and a request line such as "GET / HTTP/1.1" have no colon and are passed
        // over.
        if (colon == std::string::npos) continue;
        const std::string name = line.substr(0, colon);
        const std::string value = LineValue(line, colon);
        if (name == "Upgrade") {
            if (value.rfind("websocket", 0) != 0) return fail("'Upgrade' is not 'websocket'");
            upgrade = true;
        } else if (name == "Connection") {
            // The header can list several tokens, as in "keep-alive, Upgrade", so the value is
            // searched and not compared.
            if (value.find("Upgrade") == std::string::npos) return fail("'Connection' does not contain 'Upgrade'");
            connection = true;
        } else if (name == "Sec-WebSocket-Key") {
            key = value;
            haveKey = true;
        }
    }
    // Presence is tested only after the loop, so the headers may come in any order.
    if (!haveKey) return fail("'Sec-WebSocket-Key' was not sent");
    if (!connection) return fail("'Connection' was not sent");
    if (!upgrade) return fail("'Upgrade' was not sent");

    const std::string response = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                 "Sec-WebSocket-Accept: " +
                                 WebSocket_AcceptValue(key) + "\r\n\r\n";
    if (client->WriteStream(response.data(), int32_t(response.size())) != int32_t(response.size())) {
        RemoveClient(client);
        FreeSocket(client);
        return false;
    }
    Core_OutputPrintf("Socket(%d): WebSocket handshake completed, switching to WS protocol.\n", client->id);
    // A raw server has no login exchange: the client counts as connected at once and the connect
    // event is posted here.
    if (raw) {
        client->state = SOCKET_STATE_CONNECTED;
        Network_PostConnectEvent(id, client->id, client->port, client->otherPort, client->host, true);
        return true;
    }
    // In this state UnpackVNS gathers kLoginSize bytes as the login instead of looking for the end
    // of an HTTP request.
    client->state = SOCKET_STATE_AWAITING_LOGIN;
    // The greeting goes out as one binary WebSocket frame without the engine's own frame header.
    if (client->SendWebSocket(reinterpret_cast<const uint8_t*>(kHandshakeGreeting), kHandshakeGreetingSize, false,
                              false) != kHandshakeGreetingSize) {
        RemoveClient(client);
        FreeSocket(client);
        return false;
    }
    return true;
}

// A socket without an ownerServer gives false with nothing freed; in the other false cases the
// client is already gone.
bool WebSocket_UpgradeHook(zqSocket* client, const uint8_t* bytes, int32_t length) {
    return client->ownerServer && client->ownerServer->HandleWebSocketUpgrade(client, bytes, length);
}

// Passes framed as false, so the engine's header is not added to these bytes.
int32_t WebSocket_SendHook(zqSocket* socket, const uint8_t* bytes, int32_t length, bool text) {
    return socket->SendWebSocket(bytes, length, false, text);
}
