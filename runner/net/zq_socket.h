// The socket object: one socket of the runner, its kind and state, its
// buffers and flags, and the socket operations over the platform's socket
// calls. Sockets live in the socket table (socket_table.h), or on their own
// for the live-wallpaper link. Main thread only.
#pragma once

#include <cstdint>
#include <set>

#include "platform/net/net_calls.h"

class zqServer;
struct WebSocketUrl;
class WebSocketClient;

// Socket kinds as scripts give them. 3, 4 and 5 have no name: they pass the
// class tests below but get no system socket, so they never carry traffic.
enum eSocketType : int32_t {
    eSocketType_tcp = 0,
    eSocketType_udp = 1,
    eSocketType_bluetooth = 2,
    eSocketType_ws = 6,
    eSocketType_wss = 7,
};

// Stream kinds {0, 3, 6, 7}, datagram kinds {1, 4, 5}, WebSocket kinds {6, 7}.
bool SocketKind_IsStream(int32_t kind);
bool SocketKind_IsDatagram(int32_t kind);
bool SocketKind_IsWebSocket(int32_t kind);

// Message size limits given at construction.
constexpr int32_t kSocketLimitScript = 0x4000000;      // network_create_socket(_ext)
constexpr int32_t kSocketLimitServer = 0x400000;       // a server's listener and its clients
constexpr int32_t kSocketLimitWallpaper = 0x7FFFFFFF;  // the live-wallpaper link
// Receive buffer sizes.
constexpr int32_t kSocketReceiveScript = 0x10000;
constexpr int32_t kSocketReceiveClient = 4096;

// Connection states; only a server's clients pass through 1, 2 and 4.
enum SocketState : uint32_t {
    SOCKET_STATE_NONE = 0,
    SOCKET_STATE_AWAITING_LOGIN = 1,
    SOCKET_STATE_CONNECTED = 2,
    SOCKET_STATE_CLOSED = 3,
    SOCKET_STATE_AWAITING_UPGRADE = 4,
};

// Bytes kept between reads, from the tracked allocator.
struct SocketBytes {
    uint8_t* data = nullptr;
    int32_t length = 0;
    int32_t capacity = 0;
    // Frees the bytes and empties the record.
    void Free();
};

class zqSocket {
public:
    // A socket without a system socket yet; clears the last network error.
    zqSocket(int32_t kind, int32_t maxMessageSize);
    // A socket over a handle (an accepted client); withBuffer gives it a
    // 4096-byte receive buffer.
    zqSocket(NetHandle handle, int32_t kind, int32_t maxMessageSize, bool withBuffer);
    // Frees the buffers and closes the handle; closing ends its group
    // memberships.
    ~zqSocket();
    zqSocket(const zqSocket&) = delete;
    zqSocket& operator=(const zqSocket&) = delete;

    // Run by every creator right after construction; 0.
    int32_t Init();
    // Gives the socket a receive buffer of size bytes (any earlier one freed).
    void SetReceiveBuffer(int32_t size);
    // Frees the receive, send and copy buffers, the reassembly buffer, the
    // protocol text, and the client WebSocket with its URL.
    void ReleaseBuffers();

    // The socket operations (zq_socket_io.cpp). Each logs its failures on the
    // console and answers as the comments say.
    // Makes the system socket for a stream or datagram kind: 0, or the
    // failing call's result (-1 for kinds without one).
    int32_t CreateHandle();
    // Binds, retrying once with SO_REUSEADDR: 0 or -1.
    int32_t Bind(const NetAddress& address);
    int32_t Listen(int32_t backlog);
    // The accepted handle (the peer's address kept), or kNetInvalidHandle.
    NetHandle Accept();
    // Connects a stream socket to host:port: with g_network_async_connect
    // the connect is left pending (connectStart from the run clock); else it
    // waits up to g_network_connect_timeout milliseconds. 0 or negative.
    int32_t Connect(const char* hostName, int32_t port);
    // An asynchronous connect's progress: 1 connected, -1 failed, 0 not yet.
    int32_t PollConnect();
    // Bytes waiting to be read (0 when the query fails).
    int32_t AvailableBytes();
    int32_t Read(void* buffer, int32_t size);
    int32_t Write(const void* data, int32_t length);
    // One datagram: its length or -1; the sender's address text (valid
    // until the next receive) and port.
    int32_t ReceiveFrom(void* buffer, int32_t size, const char** senderText, int32_t* senderPort);
    // One datagram to host:port, the host resolved for each: 0 sent, -1 the
    // host does not resolve, -2 send error, -3 sent short.
    int32_t SendDatagram(const char* hostName, int32_t port, const void* data, int32_t length);
    // To 255.255.255.255 and, with multicast on, to FF02::1 on every
    // link-local interface: 0 or negative.
    int32_t SendBroadcast(int32_t port, const void* data, int32_t length);
    void SetMulticast(bool on);
    // Leaves the groups not wanted, joins the wanted ones not joined.
    void SyncMulticastGroups(const std::set<uint32_t>& wanted);
    int32_t SetTimeouts(int32_t readMs, int32_t writeMs);
    // Closing resets the connection from now on: 0 or the failing result.
    int32_t SetLingerReset();
    // The peer's numeric address into host and its port into otherPort.
    void FetchPeerName();
    void Close();

    // The size of the next queued datagram (0 for an empty one), or -1 when
    // none is queued.
    int32_t QueuedDatagramBytes();

    // Framed messages (zq_socket_messages.cpp).
    // Sends the data behind a frame header (WriteStream): the bytes handed
    // over (length + 12) or the failing send's result.
    int32_t SendFramed(const void* data, int32_t length);
    // Sends bytes on a stream socket after whatever is still held back, so
    // the peer reads them whole and in order: what the system does not take
    // at once is kept and sent by later writes and by the networking pass.
    // length, or the failing send's negative result (nothing kept), or -1
    // when more than 64 MiB would be held back.
    int32_t WriteStream(const void* data, int32_t length);
    // Sends what is held back, as far as the system takes it; false when the
    // connection failed (what was held back is dropped).
    bool FlushPending();
    // One datagram to host:port, framed or raw: the bytes handed over, or
    // the negative result of SendDatagram.
    int32_t SendTo(const char* hostName, int32_t port, const void* data, int32_t length,
                   bool framed);
    // Reads exactly n bytes once they are all there: 2 read, 1 not yet
    // there, 0 a short read.
    int32_t ReadExact(void* buffer, int32_t n);
    // Reads a stream socket and hands each message to the server's OnData
    // (a server's client) or to DeliverMessage; false when nothing could be
    // read, which a server takes as a disconnect. A client its server frees
    // on the way is not touched again.
    bool ReceiveStream(zqServer* server);
    // Reads every queued datagram and delivers each message.
    void ReceiveDatagrams();
    // One message to scripts: a new buffer with the bytes and a data event
    // (message type 0 for none, else a WebSocket message's kind).
    void DeliverMessage(int32_t length, const uint8_t* bytes, int32_t messageType);

    // WebSockets (websocket.cpp).
    // The next data message in a kind-6 server's client's bytes, which are
    // unmasked in place: true with the payload (in the range or the
    // socket's message store, valid until the next call) and whether it is
    // text. Pings are answered, pongs dropped; a close or an unknown opcode
    // ends the read; an incomplete frame is kept for the next read and an
    // oversized one skipped as it arrives. Costs linear in the bytes given.
    bool ParseWebSocketFrames(uint8_t** bytes, int32_t* length, const uint8_t** payload, int32_t* payloadLength,
                              bool* text);
    // One WebSocket message of the bytes (behind a frame header when
    // framed) to a server's client: length, or -1 (also for a socket that is
    // no server's client).
    int32_t SendWebSocket(const uint8_t* bytes, int32_t length, bool framed, bool text);

    // Destroys the client WebSocket, if any (websocket_connect.cpp).
    void DestroyWebSocketClient();

    // Connects and the connect handshake (zq_socket_connect.cpp).
    // Connects to host:port (WebSocket kinds: a URL), then runs the
    // handshake when asked: synchronously, servicing this process's servers
    // while it waits, or left to UpdateConnect with g_network_async_connect.
    // 0 or negative.
    int32_t ConnectWrap(const char* target, int32_t port, bool withHandshake);
    // One step of the client's handshake on the clock given (microseconds):
    // 0 failed, 1 in progress, 2 done.
    int32_t ProcessVNSHandshakeData2(int64_t (*clock)());
    // Progress of a pending connect, WebSocket connect or handshake, once
    // per update; posts the connect result.
    void UpdateConnect();

    NetHandle handle = kNetInvalidHandle;
    int32_t kind = eSocketType_tcp;
    NetAddress peerAddress;
    int32_t peerAddressLength = 0;
    uint32_t state = SOCKET_STATE_NONE;
    uint8_t isDebugger = 0;
    uint8_t connectPending = 0;
    uint8_t webSocketPending = 0;
    uint8_t handshake = 0;
    uint8_t handshakePending = 0;
    uint8_t reliable = 0;
    uint8_t raw = 0;
    uint8_t multicast = 0;
    uint8_t broadcastEnabled = 0;
    int32_t handshakeStep = 0;
    int64_t stepStart = 0;
    int64_t connectStart = 0;
    uint8_t* recvBuffer = nullptr;
    int32_t recvBufferSize = 0;
    uint8_t* sendBuffer = nullptr;
    int32_t sendBufferSize = 0;
    uint8_t* copyBuffer = nullptr;
    int32_t copyBufferSize = 0;
    SocketBytes partial;
    int32_t skip = 0;
    SocketBytes pendingOut;  // stream bytes not yet taken by the system
    int32_t pendingOutStart = 0;  // the first of them in pendingOut
    SocketBytes wsPartial;
    int64_t wsSkip = 0;  // wide: a frame may announce up to 2^64 bytes
    uint8_t wsDiscarding = 0;  // the fragments of an oversized message are skipped
    int32_t id = -1;
    char host[64] = {};
    int32_t port = 0;
    int32_t otherPort = 0;
    int32_t recvTimeout = 120;
    int32_t sendTimeout = 120;
    char* wsProtocol = nullptr;
    int32_t maxMessageSize = 0;
    WebSocketUrl* url = nullptr;
    WebSocketClient* wsClient = nullptr;
    zqServer* ownerServer = nullptr;
    SocketBytes wsMessage;
    uint8_t wsText = 0;
    std::set<uint32_t> joinedGroups;
};
