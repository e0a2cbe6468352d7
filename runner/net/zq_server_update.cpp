// Network servers at work: starting the listener, accepting, greeting and
// refusing clients, the server's side of the connect handshake, reading the
// clients and the datagrams, and making a server in a slot of the table.
#include <cstdio>
#include <cstring>

#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/net/network_events.h"
#include "runner/net/socket_table.h"
#include "runner/net/vns_frames.h"
#include "runner/net/winsock.h"
#include "runner/net/zq_server.h"
#include "runner/net/zq_socket.h"
#include "runner/vm/vm_error.h"

namespace {

// The refusal of a client over the limit or without a slot; it is not
// counted and never reaches scripts.
void Refuse(zqSocket* client) {
    client->FetchPeerName();
    Core_OutputPrintf("Client Refused: %s\n", client->host);
    // A failed send is only logged, as the client is closed and deleted either way. It was never
    // put in the set or a slot, so nothing else has to be undone.
    if (client->Write(kRefusal, kRefusalSize) < kRefusalSize) Core_OutputPrintf("send error");
    client->Close();
    delete client;
}

// Frees a client the server drops: through its slot (its index answered),
// or, for a debugger client (which has none), directly (-1).
int32_t DropClient(zqServer* server, zqSocket* client) {
    // The set finds the handle through the client, so the client leaves the set before anything
    // frees or closes it.
    server->RemoveClient(client);
    const int32_t index = FreeSocket(client);
    if (index >= 0) return index;
    client->Close();
    client->state = SOCKET_STATE_CLOSED;
    delete client;
    return -1;
}

}  // namespace

int32_t zqServer::Start(int32_t kind_, int32_t port, int32_t maxClients_, bool debugger) {
    maxClients = maxClients_;
    kind = kind_;
    // A kind out of range is turned away before the old listener is destroyed. Kinds 3, 4 and 5
    // pass this test but fail at CreateHandle, which has no system socket for them.
    if (kind_ < 0 || kind_ >= 8 || kind_ == eSocketType_bluetooth) return -1;
    // Start may be called on a server that already runs: the old listener and its set go first.
    // After a failure below, listener stays null and Update does nothing.
    delete listener;
    listener = nullptr;
    sockets.reset();
    auto* socket = new zqSocket(kind_, kSocketLimitServer);
    socket->Init();
    // UpdateStream reads this flag from the listener to decide whether the clients it accepts are
    // debugger clients without slots.
    socket->isDebugger = debugger ? 1 : 0;
    if (socket->CreateHandle() != 0 || socket->handle == kNetInvalidHandle) {
        Core_OutputPrintf("Error: Can't open main server socket\n");
        delete socket;
        return -1;
    }
    NetAddress address;
    address.family = NET_FAMILY_INET6;
    address.port = Net_PortToNetwork(port);
    if (loopbackOnly) {
        // ::ffff:127.0.0.1, which the dual-stack listener takes IPv4 peers on.
        address.addr[10] = 0xFF;
        address.addr[11] = 0xFF;
        address.addr[12] = 127;
        address.addr[15] = 1;
    }
    int32_t result = socket->Bind(address);
    if (result != 0) {
        Core_OutputPrintf("cannot bind port ");
        delete socket;
        // A positive failure code becomes -1, so the caller gets 0 for success and a negative
        // number for failure.
        return result < 0 ? result : -1;
    }
    if (SocketKind_IsStream(kind_)) {
        result = socket->Listen(5);
        if (result != 0) {
            Core_OutputPrintf("cannot listen on selected port");
            delete socket;
            return result < 0 ? result : -1;
        }
    }
    // The socket becomes the listener only once it is bound and, for a stream kind, listening. For
    // a server made by Network_CreateServer the id copied below is still -1; SetId gives both the
    // real one afterwards.
    listener = socket;
    listener->port = port;
    listener->id = id;
    sockets = std::make_unique<SocketSet>();
    sockets->Add(listener, true, false, false);
    return 0;
}

void zqServer::Update() {
    if (!listener || !sockets) return;
    if (SocketKind_IsStream(kind)) {
        UpdateStream();
        return;
    }
    // A wait of 0 only polls, so a server without traffic does not hold up the caller.
    if (sockets->Select(0) <= 0) return;
    for (int32_t i = 0; i < sockets->Count(); ++i) {
        if (!sockets->IsReady(i, SocketSet::READ) || sockets->Get(i) != listener) continue;
        for (;;) {
            const int32_t available = listener->QueuedDatagramBytes();
            // Only a negative size means the queue is empty. An empty datagram gives 0 and must
            // still be received, or it would stay at the head of the queue.
            if (available < 0) break;
            if (available > recvBufferSize) {
                // The buffer grows by 32768 bytes, or to 32768 more than the datagram when that is
                // not enough. From 65536 bytes, 70000 waiting gives 98304, and 100000 waiting
                // gives 132768.
                const int32_t grown = recvBufferSize + 0x8000 >= available ? recvBufferSize + 0x8000
                                                                           : available + 0x8000;
                recvBuffer = static_cast<uint8_t*>(
                    MemoryManager_Realloc(recvBuffer, size_t(grown), __FILE__, __LINE__, false));
                recvBufferSize = grown;
            }
            const char* sender = nullptr;
            int32_t senderPort = 0;
            const int32_t got =
                listener->ReceiveFrom(recvBuffer, recvBufferSize, &sender, &senderPort);
            if (got < 0) break;
            // The listener stands in for the sender while OnData runs, so its host and ports are
            // overwritten for each datagram. The text is copied because it is valid only until the
            // next receive.
            std::snprintf(listener->host, sizeof listener->host, "%s", sender ? sender : "");
            listener->port = senderPort;
            listener->otherPort = senderPort;
            OnData(listener, recvBuffer, got, NETWORK_MESSAGE_NONE);
        }
    }
}

void zqServer::UpdateStream() {
    SocketTableGuard lock;
    const int32_t ready = sockets->Select(0);
    if (ready == 0) return;
    // A failed Select leaves the working sets empty, so the loop below finds no entry ready and
    // ends without reading or accepting.
    if (ready < 0) Winsock_LogError();
    // The step is left to the body, because a dropped client's place is taken by the last entry.
    for (int32_t i = 0; i < sockets->Count();) {
        zqSocket* entry = sockets->Get(i);
        if (!sockets->IsReady(i, SocketSet::READ)) {
            ++i;
            continue;
        }
        if (entry != listener) {
            const int32_t before = sockets->Count();
            const bool read = entry->ReceiveStream(this);
            if (read) {
                // A client freed while its bytes were read has left the set:
                // the entry now at i is another one, still to be looked at.
                if (sockets->Count() >= before) ++i;
                continue;
            }
            Core_OutputPrintf("Client(%d) Disconnected: %s\n", entry->id, entry->host);
            if (entry->isDebugger) {
                // The hook is called before the drop, while the client still exists.
                if (Network_Hooks().debuggerDisconnected)
                    Network_Hooks().debuggerDisconnected(entry);
                DropClient(this, entry);
                continue;
            }
            // DropClient frees the client, so what the disconnect event needs is copied out first.
            const uint32_t state = entry->state;
            const int32_t port = entry->port;
            const int32_t otherPort = entry->otherPort;
            char host[sizeof entry->host];
            std::memcpy(host, entry->host, sizeof host);
            const int32_t index = DropClient(this, entry);
            // Only a client that was announced is announced gone: one still
            // awaiting its WebSocket upgrade never was.
            if (state == SOCKET_STATE_CONNECTED && index >= 0)
                Network_PostConnectEvent(id, index, port, otherPort, host, false);
            // No step here: with listener, A, B, C in the list, dropping A at 1 puts C there, and
            // C has not been looked at yet.
            continue;
        }
        // Stepping past the listener first lets each continue below go on to the next entry.
        ++i;
        // One new client per update.
        const NetHandle handle = listener->Accept();
        // No client came after all (another took it, or it was reset on
        // the way): nothing is made, counted or given a slot.
        if (handle == kNetInvalidHandle) continue;
        auto* client = new zqSocket(handle, kind, kSocketLimitServer, true);
        client->Init();
        client->ownerServer = this;
        client->raw = raw;
        // With a limit of 2 and two clients counted, a third is refused. Debugger clients count
        // towards the limit too.
        if (clientCount >= maxClients) {
            Refuse(client);
            continue;
        }
        int32_t index = -1;
        if (listener->isDebugger) {
            client->isDebugger = 1;
        } else {
            index = SocketTable_AllocSlot();
            if (index < 0) {
                Refuse(client);
                continue;
            }
            // The slot is filled before the greeting is sent, so that a failed greeting can drop
            // the client through its slot.
            SocketTable_Slot(index).socket = client;
            SocketTable_Slot(index).ownerServer = this;
        }
        // Raised together with the Add below, since RemoveClient lowers the count only for a
        // listed client. The limit of 1014 clients plus the listener makes 1015 entries, within
        // the set's 1024.
        ++clientCount;
        sockets->Add(client, true, false, false);
        client->FetchPeerName();
        Core_OutputPrintf("Client(%d) Connected: %s\n", index, client->host);
        client->port = listener->port;
        // Only this kind of server speaks first. A raw client gets no greeting, and a WebSocket
        // client must send its upgrade request before anything is written to it.
        if (!raw && kind != eSocketType_ws) {
            client->state = SOCKET_STATE_AWAITING_LOGIN;
            if (client->Write(kHandshakeGreeting, kHandshakeGreetingSize) <
                kHandshakeGreetingSize) {
                // A client that never got its greeting can never log in: it
                // goes now, with its slot, rather than staying unread.
                Core_OutputPrintf("send error");
                DropClient(this, client);
                continue;
            }
        }
        // A debugger client has no slot and keeps the id -1.
        if (index >= 0) client->id = index;
        // Tested before raw, so a raw WebSocket server does not announce a client here either; its
        // connect has to wait for the upgrade.
        if (kind == eSocketType_ws) {
            client->state = SOCKET_STATE_AWAITING_UPGRADE;
        } else if (raw) {
            client->state = SOCKET_STATE_CONNECTED;
            Network_PostConnectEvent(id, client->id, client->port, client->otherPort, client->host,
                                     true);
        }
    }
}

// The client's state decides what the bytes are: an upgrade request, a login or a message. After
// false the client is gone and the caller must not touch it again.
bool zqServer::OnData(zqSocket* client, const uint8_t* bytes, int32_t length, int32_t messageType) {
    const NetworkHooks& hooks = Network_Hooks();
    if (client->state == SOCKET_STATE_AWAITING_UPGRADE) {
        if (hooks.webSocketUpgrade) return hooks.webSocketUpgrade(client, bytes, length);
        // Without the WebSocket work no upgrade can be answered.
        DropClient(this, client);
        return false;
    }
    if (client->state == SOCKET_STATE_AWAITING_LOGIN) {
        // The length is tested first, so the three words are read only when they are there. The
        // third word must equal the login's own size.
        const bool valid = length >= kLoginSize && Vns_ReadWord(bytes) == kLoginWord1 &&
                           Vns_ReadWord(bytes + 4) == kLoginWord2 &&
                           Vns_ReadWord(bytes + 8) == uint32_t(kLoginSize);
        if (!valid) {
            Core_OutputPrintf("ERROR: login failed\n");
            DropClient(this, client);
            return false;
        }
        uint8_t reply[kReplySize];
        Vns_WriteWord(reply, kReplyWord1);
        Vns_WriteWord(reply + 4, kReplyWord2);
        Vns_WriteWord(reply + 8, uint32_t(kReplySize));
        // A WebSocket client gets the reply as one unframed binary message, other clients as plain
        // bytes. Anything short of the full reply counts as a failure.
        const bool replied = kind == eSocketType_ws
                                 ? client->SendWebSocket(reply, kReplySize, false, false) == kReplySize
                                 : client->Write(reply, kReplySize) >= kReplySize;
        if (!replied) {
            // Without its reply the peer never sees the connect: nothing is
            // announced.
            DropClient(this, client);
            return false;
        }
        // A debugger client is announced to its hook only, so scripts get no connect event for it.
        if (client->isDebugger) {
            if (hooks.debuggerConnected) hooks.debuggerConnected(client);
        } else {
            Network_PostConnectEvent(id, client->id, client->port, client->otherPort, client->host,
                                     true);
        }
        client->state = SOCKET_STATE_CONNECTED;
        return true;
    }
    // Bytes for a stream client in another state are dropped, with true because the client still
    // exists. Datagram kinds are let through, as their listener stays in the state NONE.
    if (SocketKind_IsStream(kind) && client->state != SOCKET_STATE_CONNECTED) return true;
    // At least 8 bytes are needed for the two words compared here. A matching packet goes to the
    // hook or is dropped with a log line; it is not handed to scripts.
    if (client->isDebugger && length >= 8 && Vns_ReadWord(bytes) == kDebugPacketMagic &&
        Vns_ReadWord(bytes + 4) == uint32_t(kDebugPacketWord)) {
        if (hooks.debugPacket) {
            hooks.debugPacket(client, bytes, length);
        } else {
            Core_OutputPrintf("Debugger packet of %d bytes dropped: no debugger link\n", length);
        }
        return true;
    }
    if (SocketKind_IsDatagram(client->kind)) {
        const uint8_t* payload = nullptr;
        int32_t payloadLength = 0;
        // A datagram with a valid frame is delivered without its header; one without it is
        // delivered whole, so plain senders are heard too.
        if (Vns_FramedPayload(bytes, length, &payload, &payloadLength)) {
            bytes = payload;
            length = payloadLength;
        }
    }
    client->DeliverMessage(length, bytes, messageType);
    return true;
}

int32_t Network_CreateServer(int32_t kind, int32_t port, int32_t maxClients, bool raw) {
    SocketTableGuard lock;
    Network_StartWinsock();
    // The limit and the kind are checked before a slot is taken, so these early returns have
    // nothing to give back.
    if (maxClients > zqServer::kMaxClients) {
        VM_RaiseError("Maximum number of clients for server must be less than %d on this platform",
                      zqServer::kMaxClients);
        return -1;
    }
    if (maxClients < 1) {
        VM_RaiseError("Maximum number of clients for server cannot be less than 1");
        return -1;
    }
    if (kind == eSocketType_bluetooth) {
        VM_RaiseError("Error: Bluetooth not yet implemented");
        return -1;
    }
    if (kind == eSocketType_wss) {
        VM_RaiseError("Error: WSS not yet implemented");
        return -1;
    }
    const int32_t index = SocketTable_AllocSlot();
    if (index < 0) {
        VM_RaiseError("Cannot allocate anymore sockets");
        return -1;
    }
    auto* server = new zqServer(raw);
    // The server is in its slot before Start runs, so a failed start is given up through the index
    // alone.
    SocketTable_Slot(index).server = server;
    if (server->Start(kind, port, maxClients, false) != 0) {
        SocketTable_FreeIndex(index);
        return -1;
    }
    // Called after Start, because only then is there a listener to take the index as well.
    server->SetId(index);
    return index;
}
