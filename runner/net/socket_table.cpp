// The socket table, its lock and freeing rules, and the per-update
// networking pass.
#include "runner/net/socket_table.h"

#include <cassert>

#include "runner/core/log.h"
#include "runner/core/platform.h"
#include "runner/vm/function_registry.h"
#include "runner/net/builtins_network.h"
#include "runner/net/reliable_udp.h"
#include "runner/net/winsock.h"
#include "runner/net/zq_server.h"
#include "runner/net/zq_socket.h"

// Keeps sockets and servers in a fixed array of slots, hands out and frees those slots, and walks
// them once per update to drive connects, sends and receives. Every way of freeing ends in
// SocketTable_FreeIndex, which takes down whatever the slot holds and raises its generation.
// Freeing and walking share one lock, which the same thread may take again, so a free can happen
// in the middle of a walk; the walk compares generations to notice it.
int32_t g_network_connect_timeout = 50000;
bool g_network_async_connect = false;

namespace {

SocketSlot g_slots[kSocketSlotCount];
NetworkTimersHook g_reliableTimers = nullptr;

// The function-local static is built on the first call, and the language makes that safe when
// several threads arrive at once, so no start-up order is needed.
Mutex& SocketMutex() {
    static Mutex mutex = [] {
        Mutex made;
        Mutex_Create(&made, "SocketMutex");
        return made;
    }();
    return mutex;
}

// Leaves the generation raised rather than reset: it has to differ from any value a walk read
// before the free.
void ClearSlot(SocketSlot& slot) {
    slot.inUse = false;
    slot.socket = nullptr;
    slot.server = nullptr;
    slot.ownerServer = nullptr;
    ++slot.generation;
}

void DestroySocket(zqSocket* socket) {
    socket->Close();
    socket->state = SOCKET_STATE_CLOSED;
    delete socket;
}

}  // namespace

void SocketTable_Lock() {
    Mutex_Lock(&SocketMutex());
}

void SocketTable_Unlock() {
    Mutex_Unlock(&SocketMutex());
}

SocketSlot& SocketTable_Slot(int32_t index) {
    assert(index >= 0 && index < kSocketSlotCount);
    return g_slots[index];
}

int32_t SocketTable_AllocSlot() {
    SocketTableGuard lock;
    for (int32_t i = 0; i < kSocketSlotCount; ++i) {
        SocketSlot& slot = g_slots[i];
        if (slot.inUse) continue;
        slot.inUse = true;
        slot.socket = nullptr;
        slot.server = nullptr;
        slot.ownerServer = nullptr;
        return i;
    }
    return -1;
}

void SocketTable_FreeIndex(int32_t index) {
    if (index < 0 || index >= kSocketSlotCount) {
        Core_OutputPrintf("FreeSocket: Specified socket %d invalid\n", index);
        return;
    }
    SocketTableGuard lock;
    SocketSlot& slot = g_slots[index];
    if (!slot.inUse) return;
    // Marked free before the teardown, so a nested call for the same index returns at the test
    // above instead of destroying the contents twice.
    slot.inUse = false;
    if (zqServer* server = slot.server) {
        // Its clients go first: no slot may keep naming a destroyed server.
        for (SocketSlot& client : g_slots) {
            if (client.ownerServer != server) continue;
            if (client.socket) {
                // The server lets go of the pointer before the socket is deleted, so its set never
                // names freed memory.
                server->RemoveClient(client.socket);
                DestroySocket(client.socket);
            }
            ClearSlot(client);
            // The pointer difference is the client's slot index: the client at g_slots + 7 gives
            // 7.
            Reliable_ForgetSocket(int32_t(&client - g_slots));
        }
        server->Destroy();
        delete server;
    }
    if (zqSocket* socket = slot.socket) {
        if (socket->ownerServer) socket->ownerServer->RemoveClient(socket);
        DestroySocket(socket);
    }
    ClearSlot(slot);
    // A new socket in this slot must not inherit what peers sent this one.
    Reliable_ForgetSocket(index);
}

int32_t FreeSocket(zqSocket* socket) {
    if (!socket) return -1;
    SocketTableGuard lock;
    for (int32_t i = 0; i < kSocketSlotCount; ++i) {
        // A slot being torn down is already marked free, so asking for its socket again finds
        // nothing and gives -1.
        if (g_slots[i].inUse && g_slots[i].socket == socket) {
            SocketTable_FreeIndex(i);
            return i;
        }
    }
    return -1;
}

void SocketTable_FreeAll() {
    SocketTableGuard lock;
    // A slot still held (a run that never reached its shutdown) is freed
    // properly rather than dropped.
    for (int32_t i = 0; i < kSocketSlotCount; ++i) {
        if (g_slots[i].inUse) SocketTable_FreeIndex(i);
        // Runs for free slots too, so a slot that was held has its generation raised twice here, a
        // free one once.
        ClearSlot(g_slots[i]);
    }
}

void Network_RegisterBuiltins() {
    SocketTable_FreeAll();
    for (const BuiltinRow& row : Builtins_NetworkRows()) Function_Add(row.name, row.function, row.argc);
}

void Network_Update() {
    const bool rebuilt = Network_RefreshInterfaces();
    SocketTableGuard lock;
    for (int32_t i = 0; i < kSocketSlotCount; ++i) {
        SocketSlot& slot = g_slots[i];
        if (!slot.inUse) continue;
        if (zqServer* server = slot.server) {
            if (rebuilt && server->listener && server->listener->multicast) {
                server->listener->SyncMulticastGroups(g_network_interfaces);
            }
            server->Update();
            continue;
        }
        zqSocket* socket = slot.socket;
        if (!socket) continue;
        // If the generation is 4 here and the connect frees the slot, it becomes 5. The test below
        // then fails even when the slot was taken again at once and the new socket has the same
        // address.
        const uint32_t generation = slot.generation;
        if (rebuilt && socket->multicast) socket->SyncMulticastGroups(g_network_interfaces);
        socket->UpdateConnect();
        // The connect's end may have freed the slot.
        if (!slot.inUse || slot.generation != generation || slot.socket != socket) continue;
        if (socket->pendingOut.length > 0) socket->FlushPending();
        // Clients of a server are flushed above but not read here; this pass reaches them only
        // through their server's Update.
        if (!socket->recvBuffer || slot.ownerServer || socket->ownerServer) continue;
        if (socket->connectPending || socket->webSocketPending || socket->handshakePending)
            continue;
        if (SocketKind_IsStream(socket->kind)) {
            socket->ReceiveStream(nullptr);
        } else if (SocketKind_IsDatagram(socket->kind)) {
            socket->ReceiveDatagrams();
        }
    }
    // Still under the lock, after every slot has had its turn.
    if (g_reliableTimers) g_reliableTimers();
}

void Network_ProcessServers() {
    SocketTableGuard lock;
    for (SocketSlot& slot : g_slots) {
        if (slot.inUse && slot.server) slot.server->Update();
    }
}

void Network_Shutdown() {
    // Sockets are closed while Winsock is still running, so stopping it comes last.
    for (int32_t i = 0; i < kSocketSlotCount; ++i) SocketTable_FreeIndex(i);
    Reliable_Shutdown();
    Network_StopWinsock();
}

void Network_SetReliableTimers(NetworkTimersHook hook) {
    g_reliableTimers = hook;
}
