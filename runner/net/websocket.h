// WebSocket frames (RFC 6455) on the runner's sockets: the frame writers, the
// server side of kind-6 servers, whose clients send an HTTP upgrade request
// and then frames (zqSocket::ParseWebSocketFrames, zqSocket::SendWebSocket
// and zqServer::HandleWebSocketUpgrade, declared with their classes), and the
// connecting side's entry points (the client itself: websocket_client.h).
// Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class zqSocket;

// WebSocket opcodes.
enum WebSocketOpcode : uint8_t {
    WS_OPCODE_CONTINUATION = 0,
    WS_OPCODE_TEXT = 1,
    WS_OPCODE_BINARY = 2,
    WS_OPCODE_CLOSE = 8,
    WS_OPCODE_PING = 9,
    WS_OPCODE_PONG = 10,
};

// Writes one final text or binary frame of the bytes into buffer: true with
// *capacity set to the frame's size; false with *capacity set to the size
// needed when the buffer is too small. With mask, the key is the low 32 bits
// of the microsecond clock and the payload is masked.
bool WebSocket_WriteFrame(uint8_t* buffer, int32_t* capacity, const uint8_t* bytes, int32_t length, bool mask,
                          bool text);

// One final frame of the opcode from a client: the payload masked with the
// key given.
std::vector<uint8_t> WebSocket_MaskedFrame(uint8_t opcode, const uint8_t* bytes, int32_t length,
                                           const uint8_t key[4]);

// The Sec-WebSocket-Accept value of a key: base64 of the SHA-1 of the key
// followed by the protocol's GUID.
std::string WebSocket_AcceptValue(const std::string& key);

// The position just past the blank line that ends an HTTP request in
// bytes[0, length), or -1 when it has not come yet; the search starts at
// from (the bytes before it were searched before).
int32_t WebSocket_RequestEnd(const uint8_t* bytes, int32_t length, int32_t from);

// The hooks through which the socket paths reach this work.
bool WebSocket_UpgradeHook(zqSocket* client, const uint8_t* bytes, int32_t length);
int32_t WebSocket_SendHook(zqSocket* socket, const uint8_t* bytes, int32_t length, bool text);

// The client side (websocket_connect.cpp). Starts a connecting socket's
// client WebSocket on the URL (the port argument, when not 0, replacing the
// URL's): 0; a bad URL is raised as an error and gives -1 when errors are
// suppressed.
int32_t WebSocket_ConnectHook(zqSocket* socket, const char* target, int32_t port);
// A pending client WebSocket's progress: 1 connected, -1 failed (the client
// destroyed), 0 not yet.
int32_t WebSocket_PollHook(zqSocket* socket);
// Waits for a synchronous connect in 50 ms slices, servicing this process's
// servers between them, up to the connect time-out on the clock given
// (microseconds): true connected; else the client is destroyed.
bool WebSocket_WaitForConnect(zqSocket* socket, int64_t (*clock)());
