// The client WebSocket of a socket of kind 6 or 7: the abstract
// WebSocketClient that the socket paths call, and WinHTTPWebSocketClient, our
// own client over the platform's client stream (platform/net/net_transport.h)
// with one service thread per client. The operations are called from the
// main thread; the service thread connects, upgrades, reads frames into the
// inbox and writes what is queued. Locks: state (with the condition
// variable), receive, send; the thread may take receive then state, never
// the other way round. Lines of the thread are logged by the next call of
// the main thread, so every line comes out on the main thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runner/net/websocket_url.h"

class NetTransport;

// Connection states of GetState and WaitForConnection.
enum WebSocketClientState : int32_t {
    WEBSOCKET_CONNECTING = 0,
    WEBSOCKET_CONNECTED = 1,
    WEBSOCKET_FAILED = 2,
};

// Payload bytes one Receive takes at most.
constexpr int32_t kWebSocketReceiveChunk = 4096;
// Received bytes past which the service thread stops reading the connection
// until Receive has taken some.
constexpr int64_t kWebSocketInboxCap = 256 * 1024;

class WebSocketClient {
public:
    virtual ~WebSocketClient() = default;
    // 0 connecting, 1 connected, 2 failed.
    virtual int32_t GetState() = 0;
    // Waits up to milliseconds (negative: without limit) for the connection:
    // the state as GetState gives it.
    virtual int32_t WaitForConnection(int32_t milliseconds) = 0;
    // Queues one message; false when not connected or closed.
    virtual bool Send(const uint8_t* bytes, int32_t length, bool text) = 0;
    // Starts a queued send, then takes up to 4096 bytes of the current
    // message: true with the message once it is whole (valid until the next
    // call).
    virtual bool Receive(const uint8_t** bytes, int32_t* length, bool* text) = 0;
    // True once the server closed the connection (or it was lost).
    virtual bool HasError() = 0;
};

class WinHTTPWebSocketClient final : public WebSocketClient {
public:
    // Starts the connection to the URL on the service thread; the protocol
    // text may be empty. Messages above maxMessageSize bytes are dropped.
    WinHTTPWebSocketClient(int32_t socketId, const WebSocketUrl& url, const std::string& protocol,
                           int32_t maxMessageSize);
    // Closes the handles.
    ~WinHTTPWebSocketClient() override;

    int32_t GetState() override;
    int32_t WaitForConnection(int32_t milliseconds) override;
    bool Send(const uint8_t* bytes, int32_t length, bool text) override;
    bool Receive(const uint8_t** bytes, int32_t* length, bool* text) override;
    bool HasError() override;

    // Wakes and joins the service thread, ends TLS and closes the
    // connection. Safe to call twice, main thread.
    void CloseHandles();
    // Payload bytes received and not yet taken by Receive.
    int64_t PendingBytes();

private:
    // What the thread hands to Receive, in order.
    struct Chunk {
        enum Kind : uint8_t { Data, Drop, Lost, Broken } kind = Data;
        bool text = false;
        bool last = false;
        std::vector<uint8_t> bytes;
        size_t taken = 0;
    };
    struct Outgoing {
        std::vector<uint8_t> frame;  // masked, ready for the wire
        bool text = false;
    };
    class Service;
    friend class Service;

    void Run();  // the service thread (websocket_client_service.cpp)
    void Note(std::string line);
    void FlushNotes();
    bool StartQueuedSend();

    const int32_t socketId_;
    const WebSocketUrl url_;
    const std::string protocol_;
    const int32_t maxMessageSize_;

    std::mutex stateLock_;
    std::condition_variable stateChanged_;
    bool sendingRequest_ = false;
    bool receivingResponse_ = false;
    bool connected_ = false;
    bool failed_ = false;
    bool stopping_ = false;
    std::vector<std::string> notes_;  // lines the main thread logs

    std::mutex receiveLock_;
    std::deque<Chunk> inbox_;
    int64_t inboxBytes_ = 0;
    std::vector<uint8_t> receiveBuffer_;
    int32_t bytesReceived_ = 0;
    bool messageComplete_ = false;
    bool messageText_ = false;
    bool closed_ = false;

    std::mutex sendLock_;
    std::deque<Outgoing> sendQueue_;
    bool sendInProgress_ = false;

    NetTransport* transport_ = nullptr;  // set before the thread starts
    std::thread thread_;
    bool closedHandles_ = false;
};
