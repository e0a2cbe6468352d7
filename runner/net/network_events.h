// The networking events (asynchronous event 68) that sockets and servers
// post, each a ds_map read through async_load, and the hooks through which
// the networking pass reaches the work of later areas (reliable datagrams,
// WebSockets, the debugger link). Main thread.
#pragma once

#include <cstdint>

class zqSocket;

// The event number of networking events.
constexpr int32_t kNetworkEvent = 68;

// The networking event types ("type").
enum NetworkEventType : int32_t {
    NETWORK_TYPE_CONNECT = 1,
    NETWORK_TYPE_DISCONNECT = 2,
    NETWORK_TYPE_DATA = 3,
    NETWORK_TYPE_NON_BLOCKING_CONNECT = 4,
};

// Message types of data events: none, or a WebSocket message's kind.
enum NetworkMessageType : int32_t {
    NETWORK_MESSAGE_NONE = 0,
    NETWORK_MESSAGE_BINARY = 1,
    NETWORK_MESSAGE_TEXT = 2,
};

// A server's client came (type 1) or went (type 2): {"type", "id" (the
// server), "socket" (the client), "port", "other_port", "ip"}.
void Network_PostConnectEvent(int32_t serverId, int32_t socketId, int32_t port, int32_t otherPort,
                              const char* address, bool connected);
// Data arrived on the socket of the slot (type 3): {"type", "id", "size",
// "server" for a server's client, "buffer", "ip", "port", "message_type" for
// a WebSocket message}; the buffer goes with the event. Takes "SocketMutex",
// then "DsMutex".
void Network_PostDataEvent(int32_t socketId, int32_t buffer, int32_t size, int32_t messageType);
// The end of a non-blocking connect (type 4): {"type", "socket", "id",
// "succeeded", "ip", "port"}. Takes "SocketMutex", then "DsMutex".
void Network_PostConnectResultEvent(int32_t socketId, bool succeeded);

// Work of later areas that the networking pass calls; a null entry stands
// for work not built yet, as each comment says. They run inside the pass
// over a server's clients: none may free a socket or server there, except
// webSocketUpgrade, which frees its client through FreeSocket and says so.
struct NetworkHooks {
    // Reliable datagrams: checks a received datagram, true with the payload
    // to unpack, false when it carries none. Null: datagrams are taken as
    // they come.
    bool (*reliableReceive)(zqSocket* socket, const uint8_t* bytes, int32_t length,
                            const uint8_t** payload, int32_t* payloadLength);
    // WebSocket connects: starts a client WebSocket connect (0 or negative),
    // and advances a pending one (as the pending TCP connect: 1 connected,
    // -1 failed, 0 not yet). Null: WebSocket connects fail.
    int32_t (*webSocketConnect)(zqSocket* socket, const char* target, int32_t port);
    int32_t (*webSocketPoll)(zqSocket* socket);
    // The HTTP upgrade request of a WebSocket server's client (its bytes):
    // false when the client was freed. Null: such a client is freed.
    bool (*webSocketUpgrade)(zqSocket* client, const uint8_t* bytes, int32_t length);
    // The debugger link: a packet from a debugger client (answers go through
    // the client), its login, its disconnect. Null: the packet is dropped
    // with a console line; the login and disconnect do nothing more.
    void (*debugPacket)(zqSocket* client, const uint8_t* bytes, int32_t length);
    void (*debuggerConnected)(zqSocket* client);
    void (*debuggerDisconnected)(zqSocket* client);
    // Reliable datagrams: sends a framed message as one reliable packet from
    // a socket with reliable on (the socket's id, host:port, the message's
    // bytes): its result. Null: the frame goes as a plain datagram.
    int32_t (*reliableSend)(zqSocket* socket, int32_t socketId, const char* host, int32_t port,
                            const uint8_t* bytes, int32_t length);
    // WebSockets: sends one message, text or binary, on a WebSocket kind's
    // socket: the length, or -1. Null: nothing is sent (-1).
    int32_t (*webSocketSend)(zqSocket* socket, const uint8_t* bytes, int32_t length, bool text);
};
// Installs the hooks (copied); null removes them. Main thread, outside the
// networking pass.
void Network_SetHooks(const NetworkHooks* hooks);
const NetworkHooks& Network_Hooks();
