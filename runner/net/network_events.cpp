// The networking events' maps and their posting, and the hooks into the
// work of later areas. A map is built under "SocketMutex" (where a slot is
// read) and "DsMutex", and posted after both are left.
#include "runner/net/network_events.h"

#include "runner/core/reference.h"
#include "runner/core/shared_string.h"
#include "runner/data/buffer_table.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_table.h"
#include "runner/net/async_queue.h"
#include "runner/net/socket_table.h"
#include "runner/net/zq_server.h"
#include "runner/net/zq_socket.h"

namespace {

// Every entry starts null, so callers must test an entry before calling it.
NetworkHooks g_hooks{};

// Fills the text place in CreateDsMap's triples of name, number and text when the value is a
// number. A text value such as "ip" passes 0.0 as its number instead.
constexpr const char* kNoText = nullptr;

// The socket whose address a slot's events carry: its socket, or its
// server's listener. Hold "SocketMutex".
zqSocket* AddressSocket(int32_t socketId) {
    // An id out of range, a free slot and a slot with neither socket nor listener all give null,
    // so callers need only the one test. The slot's own socket wins over the server's listener.
    if (socketId < 0 || socketId >= kSocketSlotCount) return nullptr;
    const SocketSlot& slot = SocketTable_Slot(socketId);
    if (!slot.inUse) return nullptr;
    if (slot.socket) return slot.socket;
    return slot.server ? slot.server->listener : nullptr;
}

}  // namespace

// The caller supplies the address, so no slot is read here and the event can name a client
// whatever its slot now holds.
void Network_PostConnectEvent(int32_t serverId, int32_t socketId, int32_t port, int32_t otherPort,
                              const char* address, bool connected) {
    const double type = connected ? NETWORK_TYPE_CONNECT : NETWORK_TYPE_DISCONNECT;
    const int32_t map =
        CreateDsMap(6, "type", type, kNoText, "id", double(serverId), kNoText, "socket",
                    double(socketId), kNoText, "port", double(port), kNoText, "other_port",
                    double(otherPort), kNoText, "ip", 0.0, address ? address : "");
    Async_PostEvent(map, kNetworkEvent);
}

// Takes over the buffer: it is freed here when the slot has no socket, and otherwise leaves with
// the event.
void Network_PostDataEvent(int32_t socketId, int32_t buffer, int32_t size, int32_t messageType) {
    int32_t map = -1;
    {
        SocketTableGuard lock;
        const zqSocket* socket = AddressSocket(socketId);
        if (!socket) {
            // No slot to name: the message has nowhere to go.
            Buffer_Free(buffer);
            return;
        }
        // Null for a socket that no server owns; the map then has no "server" key.
        const zqServer* server = SocketTable_Slot(socketId).ownerServer;
        DsMutexGuard dsLock;
        // The count covers just the five triples listed here; the optional keys are added to the
        // finished map afterwards.
        map = CreateDsMap(5, "type", double(NETWORK_TYPE_DATA), kNoText, "id", double(socketId),
                          kNoText, "size", double(size), kNoText, "ip", 0.0, socket->host, "port",
                          double(socket->port), kNoText);
        if (server) DsMapAddRealChecked(map, "server", double(server->id));
        if (messageType != NETWORK_MESSAGE_NONE)
            DsMapAddRealChecked(map, "message_type", double(messageType));
        // The buffer goes in as a typed reference, not a plain number, so its key and value are
        // built by hand.
        if (CDS_Map* made = DsMap_FromIndex(map)) {
            RValue key{};
            RValue_InitUndefined(&key);
            Value_SetString(&key, "buffer");
            RValue value{};
            RValue_InitRef(&value, REF_BUFFER, buffer);
            made->Add(&key, &value);
            RValue_Free(&key);
        }
    }
    Async_PostEventWithBuffer(map, buffer, kNetworkEvent);
}

// Unlike a data event, this one is posted even when the slot has no socket, with an empty "ip" and
// port 0, so the result of the connect is still reported.
void Network_PostConnectResultEvent(int32_t socketId, bool succeeded) {
    int32_t map = -1;
    {
        SocketTableGuard lock;
        const zqSocket* socket = AddressSocket(socketId);
        DsMutexGuard dsLock;
        map = CreateDsMap(6, "type", double(NETWORK_TYPE_NON_BLOCKING_CONNECT), kNoText, "socket",
                          double(socketId), kNoText, "id", double(socketId), kNoText, "succeeded",
                          succeeded ? 1.0 : 0.0, kNoText, "ip", 0.0, socket ? socket->host : "",
                          "port", double(socket ? socket->port : 0), kNoText);
    }
    Async_PostEvent(map, kNetworkEvent);
}

// Copies the whole struct, so the caller's need not outlive the call, and entries left null
// replace ones set earlier.
void Network_SetHooks(const NetworkHooks* hooks) {
    g_hooks = hooks ? *hooks : NetworkHooks{};
}

const NetworkHooks& Network_Hooks() {
    return g_hooks;
}
