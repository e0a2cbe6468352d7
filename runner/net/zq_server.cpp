// The server record and the socket set it waits on.
#include "runner/net/zq_server.h"

#include <algorithm>
#include <unordered_map>

#include "runner/core/memory_manager.h"
#include "runner/net/winsock.h"
#include "runner/net/zq_socket.h"

void SocketSet::Clear() {
    for (HandleSet& set : sets_) set = HandleSet{};
    list_.clear();
}

// A null socket or a full list is refused before any set changes. The list takes the socket even
// when read, write and except are all false, and then Select never waits on it.
bool SocketSet::Add(zqSocket* socket, bool read, bool write, bool except) {
    if (!socket || Count() >= kCapacity) return false;
    const bool chosen[3] = {read, write, except};
    for (int32_t s = 0; s < 3; ++s) {
        if (!chosen[s]) continue;
        HandleSet& set = sets_[s];
        const bool listed =
            std::find(set.master.begin(), set.master.end(), socket->handle) != set.master.end();
        if (!listed && int32_t(set.master.size()) < kCapacity) set.master.push_back(socket->handle);
        // IsReady ignores the working list while registrations is 0. The first registration makes
        // that list count again, so results left from an earlier Select are dropped here.
        if (set.registrations++ == 0) set.working.clear();
    }
    list_.push_back(socket);
    return true;
}

bool SocketSet::Remove(zqSocket* socket) {
    const auto entry = std::find(list_.begin(), list_.end(), socket);
    if (entry == list_.end()) return false;
    // The handle is looked up through the socket, so a socket must be removed while it still holds
    // the handle it was added with.
    for (HandleSet& set : sets_) {
        const auto at = std::find(set.master.begin(), set.master.end(), socket->handle);
        if (at == set.master.end()) continue;
        set.master.erase(at);
        --set.registrations;
    }
    *entry = list_.back();
    // Removal changes the order: A, B, C, D without B becomes A, D, C. A loop going forward must
    // look at the same index again.
    list_.pop_back();
    return true;
}

int32_t SocketSet::Select(int32_t milliseconds) {
    static constexpr uint8_t kWanted[3] = {NET_POLL_READ, NET_POLL_WRITE, NET_POLL_PRIORITY};
    // What a set reports: closed and failed sockets read as readable (the
    // read then tells what happened) and as exceptions.
    static constexpr uint8_t kFound[3] = {NET_POLL_READ | NET_POLL_HANGUP | NET_POLL_ERROR,
                                          NET_POLL_WRITE, NET_POLL_PRIORITY | NET_POLL_ERROR};
    // Each handle gets one poll entry however many sets it is in. A handle in the read and except
    // sets that reports an error is ready in both, so it adds 2 to the result.
    std::vector<NetPollEntry> entries;
    std::unordered_map<NetHandle, size_t> at;
    for (int32_t s = 0; s < 3; ++s) {
        HandleSet& set = sets_[s];
        set.working = set.master;
        if (set.registrations <= 0) continue;
        for (NetHandle handle : set.master) {
            auto place = at.find(handle);
            if (place == at.end()) {
                if (int32_t(entries.size()) >= kCapacity) continue;
                place = at.emplace(handle, entries.size()).first;
                entries.push_back({handle, 0, 0});
            }
            entries[place->second].wanted |= kWanted[s];
        }
    }
    const int result = PlatformNet_Calls().poll(entries.data(), int(entries.size()),
                                                milliseconds < 0 ? -1 : milliseconds);
    int32_t found = 0;
    for (int32_t s = 0; s < 3; ++s) {
        HandleSet& set = sets_[s];
        // Cleared on time-out and failure too, so IsReady then finds nothing.
        set.working.clear();
        if (set.registrations <= 0 || result <= 0) continue;
        for (const NetPollEntry& e : entries) {
            // The wanted test keeps a set to its own handles: an error on a handle registered only
            // for reading does not show up in the except set.
            if ((e.wanted & kWanted[s]) && (e.found & kFound[s])) set.working.push_back(e.handle);
        }
        // IsReady searches this list by halving, which needs it sorted.
        std::sort(set.working.begin(), set.working.end());
        found += int32_t(set.working.size());
    }
    return result < 0 ? -1 : found;
}

bool SocketSet::IsReady(int32_t i, int32_t set) const {
    if (i < 0 || i >= Count() || set < 0 || set > 2) return false;
    const HandleSet& s = sets_[set];
    // The lookup goes by handle and not by position, so entries moved by Remove since the last
    // Select still give their own result.
    return s.registrations > 0 &&
           std::binary_search(s.working.begin(), s.working.end(), list_[size_t(i)]->handle);
}

zqSocket* SocketSet::Get(int32_t i) const {
    return i >= 0 && i < Count() ? list_[size_t(i)] : nullptr;
}

zqServer::zqServer(bool raw_) : raw(raw_ ? 1 : 0) {
    recvBuffer = static_cast<uint8_t*>(MemoryManager_Alloc(0x10000, __FILE__, __LINE__, true));
    recvBufferSize = 0x10000;
    Network_StartWinsock();
}

zqServer::~zqServer() {
    Destroy();
}

bool zqServer::RemoveClient(zqSocket* client) {
    // The count falls only when the client was listed, so a second call for the same client does
    // not lower it twice.
    if (!sockets || !sockets->Remove(client)) return false;
    --clientCount;
    return true;
}

void zqServer::SetId(int32_t index) {
    id = index;
    if (listener) listener->id = index;
}

void zqServer::Destroy() {
    // Debugger clients have no slot to be freed through: they go with the
    // server. Clients with slots were freed before.
    if (sockets) {
        // Going down from the end, the entry that Remove moves into the gap has already been
        // looked at.
        for (int32_t i = sockets->Count() - 1; i >= 0; --i) {
            zqSocket* client = sockets->Get(i);
            if (client == listener || !client->isDebugger) continue;
            sockets->Remove(client);
            --clientCount;
            client->Close();
            client->state = SOCKET_STATE_CLOSED;
            delete client;
        }
    }
    // The set still lists the listener here, but it holds plain pointers and goes next without
    // using them.
    delete listener;
    listener = nullptr;
    sockets.reset();
    if (recvBuffer) MemoryManager_Free(recvBuffer);
    recvBuffer = nullptr;
    recvBufferSize = 0;
}
