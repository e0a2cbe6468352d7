// The socket table: 1024 slots, each free or holding a socket or a server,
// under the re-entrant "SocketMutex"; a socket's or server's script id is its
// slot index. The freeing rules, the per-update networking pass and the end
// of networking at shutdown. Main thread, except that the lock may be taken
// from any thread.
#pragma once

#include <cstdint>

class zqSocket;
class zqServer;

constexpr int32_t kSocketSlotCount = 1024;

struct SocketSlot {
    bool inUse = false;
    zqSocket* socket = nullptr;
    zqServer* server = nullptr;
    zqServer* ownerServer = nullptr;  // for a server's client: its server
    // Raised each time the slot is freed, so that a walk can tell that the
    // slot it is on was freed (and perhaps taken again) under it.
    uint32_t generation = 0;
};

// Milliseconds a synchronous connect waits (50000 at start).
extern int32_t g_network_connect_timeout;
// Connects are left pending and finished by the per-update pass.
extern bool g_network_async_connect;

// Enter and leave "SocketMutex" (made on first use).
void SocketTable_Lock();
void SocketTable_Unlock();
// Holds "SocketMutex" for the life of the scope.
class SocketTableGuard {
public:
    SocketTableGuard() { SocketTable_Lock(); }
    ~SocketTableGuard() { SocketTable_Unlock(); }
    SocketTableGuard(const SocketTableGuard&) = delete;
    SocketTableGuard& operator=(const SocketTableGuard&) = delete;
};
// The slot at index (0 to 1023). Hold the lock while using it.
SocketSlot& SocketTable_Slot(int32_t index);
// Takes the lowest free slot, cleared: its index, or -1 when all are taken.
int32_t SocketTable_AllocSlot();
// Frees a slot: a server's clients are destroyed first, then the server; a
// socket is taken out of its server's set, closed and destroyed. An index
// out of range is logged; a free slot is left alone.
void SocketTable_FreeIndex(int32_t index);
// Frees the in-use slot that holds the socket: its index, or -1 when no slot
// holds it.
int32_t FreeSocket(zqSocket* socket);

// Frees every slot still held, closing what it holds, and clears them all.
void SocketTable_FreeAll();
// Frees every slot, then registers the network built-ins. Once per run, by
// the built-in registration at start-up.
void Network_RegisterBuiltins();
// The per-update networking pass: interfaces, connects, servers, receives,
// reliable-datagram timers. Once per update after the begin-step events.
void Network_Update();
// Runs every server's update; synchronous connects call it while they wait.
void Network_ProcessServers();
// Frees every slot and stops networking. The runner's shutdown.
void Network_Shutdown();

// The reliable-datagram timers (acknowledgements and resends), run at the
// end of each networking pass; null for none.
using NetworkTimersHook = void (*)();
void Network_SetReliableTimers(NetworkTimersHook hook);
