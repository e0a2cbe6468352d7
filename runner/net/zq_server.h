// The server record: a listening socket and the set of sockets it reads,
// with its client count and limit; and the socket set it waits on. A server
// lives in a slot of the socket table; its clients take slots of their own.
// Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/net/net_calls.h"

class zqSocket;

// Up to 1024 sockets registered in three sets (read, write, except), each a
// master set and a working copy that Select overwrites with what is ready.
// It waits with poll, so handles numbered 1024 or more wait too.
class SocketSet {
public:
    enum Which : int32_t { READ = 0, WRITE = 1, EXCEPT = 2 };
    static constexpr int32_t kCapacity = 1024;

    // Empties the sets and the list.
    void Clear();
    // Registers the socket in the chosen sets and appends it to the list;
    // false when the list is full.
    bool Add(zqSocket* socket, bool read, bool write, bool except);
    // Takes the socket out of the list (the last entry takes its place) and
    // its handle out of the sets; false when it was not listed.
    bool Remove(zqSocket* socket);
    // Waits up to ms milliseconds (negative: without limit) for the
    // registered sets: the number of readinesses found, 0 on time-out, -1
    // on failure (the socket error is kept).
    int32_t Select(int32_t milliseconds);
    // Entry i was found ready in the set by the last Select.
    bool IsReady(int32_t i, int32_t set) const;
    zqSocket* Get(int32_t i) const;
    int32_t Count() const { return int32_t(list_.size()); }

private:
    struct HandleSet {
        std::vector<NetHandle> master;
        int32_t registrations = 0;
        std::vector<NetHandle> working;  // sorted after Select
    };
    HandleSet sets_[3];
    std::vector<zqSocket*> list_;
};

class zqServer {
public:
    // Client limit at construction.
    static constexpr int32_t kMaxClients = 1014;

    // An empty server; starts networking when it is not started.
    explicit zqServer(bool raw);
    ~zqServer();
    zqServer(const zqServer&) = delete;
    zqServer& operator=(const zqServer&) = delete;

    // Takes the client out of the socket set; when it was there, lowers the
    // client count. True when it was there.
    bool RemoveClient(zqSocket* client);
    // The server's slot index, given to the listener too.
    void SetId(int32_t index);
    // Destroys the listener and the debugger clients (which have no slot)
    // and frees the socket set and the receive buffer.
    void Destroy();
    // Opens the listener: a kind's socket bound to the port on every
    // address, or on loopback with loopbackOnly (a stream kind listening with a backlog of 5), with its socket
    // set. 0, or negative with the failure on the console.
    int32_t Start(int32_t kind, int32_t port, int32_t maxClients, bool debugger);
    // Serves the server once: a stream server accepts one client and reads
    // the clients that are ready, a datagram server reads every queued
    // datagram. From the networking pass and from synchronous connects.
    void Update();
    // The stream server's pass, under "SocketMutex".
    void UpdateStream();
    // One message from a client (or, for a datagram server, a datagram to
    // the listener): the login of a client awaiting it, else the message
    // handed to scripts. False when the client was freed on the way.
    bool OnData(zqSocket* client, const uint8_t* bytes, int32_t length, int32_t messageType);
    // Answers a kind-6 client's upgrade request (websocket.cpp): the 101
    // response, then a raw server's connect event or the engine greeting as
    // a binary message. A bad request frees the client: false then.
    bool HandleWebSocketUpgrade(zqSocket* client, const uint8_t* bytes, int32_t length);

    zqSocket* listener = nullptr;
    std::unique_ptr<SocketSet> sockets;
    uint8_t* recvBuffer = nullptr;
    int32_t recvBufferSize = 0;
    int32_t id = -1;
    uint8_t raw = 0;
    int32_t kind = 0;
    int32_t maxClients = kMaxClients;
    int32_t clientCount = 0;
    // Start binds to loopback only (the debug server) instead of every
    // address.
    bool loopbackOnly = false;
};

// Makes a server in a slot of its own (network_create_server and its raw
// form): the slot index, or -1. A client limit outside 1 to 1014, the kinds
// 2 (Bluetooth) and 7 (secure WebSocket) and a full table raise script
// errors; a server that cannot start logs why. Main thread.
int32_t Network_CreateServer(int32_t kind, int32_t port, int32_t maxClients, bool raw);
