// Reliable datagrams: the packets, the peers' rings of received numbers, the
// pending packets and the timer passes that acknowledge and resend.
#include "runner/net/reliable_udp.h"

#include <cstring>

#include "runner/core/crc32.h"
#include "runner/core/log.h"
#include "runner/core/run_clock.h"
#include "runner/net/socket_table.h"
#include "runner/net/vns_frames.h"
#include "runner/net/winsock.h"
#include "runner/net/zq_server.h"
#include "runner/net/zq_socket.h"

// One counter serves all sockets and peers, data and acknowledgements alike. A single peer may
// therefore see gaps, which do no harm: receivers only test whether a number was seen before.
int32_t g_network_reliable_sequence = 1;
// Seconds since a peer's last acknowledgement after which its outstanding numbers are sent.
float g_network_reliable_ack_time = 1.0f;
// Seconds a pending packet waits for its acknowledgement before it is sent again.
float g_network_reliable_resend_time = 3.0f;

namespace {

// Three words: the checksum at 0, the type at 4 and the number at 8. An unsequenced packet has no
// number, so its payload starts at 8.
constexpr int32_t kHeaderSize = 12;
constexpr int32_t kUnsequencedHeaderSize = 8;

ReliablePeer* g_peers = nullptr;
ReliablePeer* g_lastPeer = nullptr;
// Kept in order of send time, oldest first, because records are appended with the current time.
// Reliable_Timers relies on this to stop at the first young record.
ReliablePending* g_pending = nullptr;
ReliablePending* g_lastPending = nullptr;

// Copied because a word inside a datagram need not be aligned. Words travel in the machine's own
// byte order.
uint32_t ReadWord(const uint8_t* bytes) {
    uint32_t word = 0;
    std::memcpy(&word, bytes, 4);
    return word;
}

void WriteWord(uint8_t* bytes, uint32_t word) { std::memcpy(bytes, &word, 4); }

// Seconds since a time of the run clock, in single precision as compared.
float AgeSeconds(int64_t since) { return float(Run_Now() - since) / 1000000.0f; }

// A packet of the type with its number and body, its checksum filled in.
std::vector<uint8_t> BuildPacket(uint8_t type, uint32_t sequence, const uint8_t* body, size_t bodyLength) {
    // The checksum is written last since it covers everything after itself: type, number and body.
    // Changing a byte afterwards makes the receiver discard the packet.
    std::vector<uint8_t> packet(size_t(kHeaderSize) + bodyLength);
    WriteWord(packet.data() + 4, type);
    WriteWord(packet.data() + 8, sequence);
    if (bodyLength > 0) std::memcpy(packet.data() + kHeaderSize, body, bodyLength);
    WriteWord(packet.data(), Crc32_Buffer(packet.data() + 4, int64_t(packet.size()) - 4));
    return packet;
}

// The address text that datagrams from host carry (the host as given when
// it does not resolve), so an acknowledgement can be matched to what it
// acknowledges.
std::string PeerText(const char* host) {
    char text[64] = "";
    if (Network_ResolveToText(host, text, sizeof text)) return text;
    return host ? host : "";
}

void AppendPending(ReliablePending* record) {
    record->next = nullptr;
    record->previous = g_lastPending;
    if (g_lastPending) {
        g_lastPending->next = record;
    } else {
        g_pending = record;
    }
    g_lastPending = record;
}

// Does not free the record, so Reliable_Timers can move one to the tail with this and
// AppendPending.
void UnlinkPending(ReliablePending* record) {
    if (record->previous) {
        record->previous->next = record->next;
    } else {
        g_pending = record->next;
    }
    if (record->next) {
        record->next->previous = record->previous;
    } else {
        g_lastPending = record->previous;
    }
    record->next = record->previous = nullptr;
}

// Leaves the peer's own links as they were; callers delete it straight after and must save its
// next pointer first.
void UnlinkPeer(ReliablePeer* peer) {
    if (peer->previous) {
        peer->previous->next = peer->next;
    } else {
        g_peers = peer->next;
    }
    if (peer->next) {
        peer->next->previous = peer->previous;
    } else {
        g_lastPeer = peer->previous;
    }
}

// The host is compared as text, so a peer is found again only under the same spelling of its
// address. The same host on another port or socket is a separate peer with its own ring.
ReliablePeer* FindPeer(int32_t socketId, const char* host, int32_t port) {
    for (ReliablePeer* peer = g_peers; peer; peer = peer->next) {
        if (peer->socketId == socketId && peer->port == port && peer->host == host) return peer;
    }
    return nullptr;
}

// Removes the first pending packet of the number that the acknowledging
// peer was sent: another peer cannot cancel packets meant for someone else.
void RemoveAcknowledged(int32_t socketId, const char* sender, int32_t senderPort, int32_t sequence) {
    for (ReliablePending* record = g_pending; record; record = record->next) {
        if (record->sequence == sequence && record->socketId == socketId && record->port == senderPort &&
            record->peerText == sender) {
            // This deletes the record, so the loop must end here rather than read its next
            // pointer.
            record->Remove();
            return;
        }
    }
}

bool Malformed(const char* sender, int32_t senderPort) {
    Core_OutputPrintf("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", sender, senderPort);
    return false;
}

}  // namespace

// Counts from ackStart up to writePosition around the ring. With ackStart 5 and writePosition 8 it
// is 3; with writePosition wrapped to 2 it is -3 plus the ring size. Equal positions mean none, so
// the ring must never fill completely.
int32_t ReliablePeer::Unacknowledged() const {
    int32_t n = int32_t(writePosition) - int32_t(ackStart);
    if (n < 0) n += kReliableRingSize;
    return n;
}

// Sends all outstanding numbers in one packet. With none it returns without touching lastAckTime,
// so after a quiet spell the next number received is acknowledged on the following timer pass.
void ReliablePeer::SendAck() {
    const int32_t n = Unacknowledged();
    if (n == 0) return;
    std::vector<uint8_t> numbers(size_t(n) * 4);
    for (int32_t i = 0; i < n; ++i) WriteWord(numbers.data() + 4 * i, ring[(ackStart + i) % kReliableRingSize]);
    const int32_t sequence = g_network_reliable_sequence++;
    std::vector<uint8_t> packet = BuildPacket(RELIABLE_ACK, uint32_t(sequence), numbers.data(), numbers.size());
    Reliable_SendRaw(socketId, host.c_str(), port, packet.data(), int32_t(packet.size()));
    // An acknowledgement is itself kept and resent. This matters because a duplicate is dropped
    // without a fresh acknowledgement, so a lost one could otherwise never reach the peer.
    Reliable_RememberSent(socketId, host.c_str(), port, std::move(packet), sequence);
    // Moves on even if the send failed, as the remembered packet still carries these numbers.
    ackStart = writePosition;
    lastAckTime = Run_Now();
}

// Frees the record, so nothing may use it after this call.
void ReliablePending::Remove() {
    UnlinkPending(this);
    delete this;
}

int32_t Reliable_SendRaw(int32_t socketId, const char* host, int32_t port, const uint8_t* bytes,
                         int32_t length) {
    SocketTableGuard lock;
    if (socketId < 0 || socketId >= kSocketSlotCount) return -1;
    SocketSlot& slot = SocketTable_Slot(socketId);
    if (!slot.inUse) return -1;
    // A server slot sends through its listener.
    zqSocket* socket = slot.socket ? slot.socket : slot.server ? slot.server->listener : nullptr;
    if (!socket) return -1;
    return socket->SendTo(host, port, bytes, length, false);
}

void Reliable_RememberSent(int32_t socketId, const char* host, int32_t port, std::vector<uint8_t> packet,
                           int32_t sequence) {
    auto* record = new ReliablePending;
    record->sequence = sequence;
    record->packet = std::move(packet);
    record->host = host ? host : "";
    // Keeps both forms: host is used for resending, while the resolved text is what an
    // acknowledgement's sender is compared with.
    record->peerText = PeerText(host);
    record->port = port;
    record->socketId = socketId;
    record->sendTime = Run_Now();
    AppendPending(record);
}

int32_t Reliable_Send(int32_t socketId, const char* host, int32_t port, const uint8_t* bytes,
                      int32_t length) {
    // Keeps header plus body within 32 bits.
    if (length < 0 || length > INT32_MAX - kHeaderSize) return -1;
    const int32_t sequence = g_network_reliable_sequence++;
    std::vector<uint8_t> packet = BuildPacket(RELIABLE_DATA, uint32_t(sequence), bytes, size_t(length));
    const int32_t sent = Reliable_SendRaw(socketId, host, port, packet.data(), int32_t(packet.size()));
    // The packet is moved only after the send has used its bytes. It is remembered even when that
    // send failed, so the timers try it again.
    Reliable_RememberSent(socketId, host, port, std::move(packet), sequence);
    if (sent < 0) return sent;
    // The result counts payload bytes only: 112 bytes sent gives 100. An empty message sends just
    // the 12 header bytes and so returns -4.
    if (sent <= kHeaderSize) return -4;
    return sent - kHeaderSize;
}

// Returns true when the number is new for this peer, making the peer on first contact.
bool Reliable_RecordReceived(int32_t socketId, const char* host, int32_t port, uint32_t sequence) {
    ReliablePeer* peer = FindPeer(socketId, host, port);
    if (!peer) {
        peer = new ReliablePeer;
        peer->host = host ? host : "";
        peer->port = port;
        peer->socketId = socketId;
        peer->lastAckTime = Run_Now();
        peer->previous = g_lastPeer;
        if (g_lastPeer) {
            g_lastPeer->next = peer;
        } else {
            g_peers = peer;
        }
        g_lastPeer = peer;
    } else {
        // Searches the whole ring, including numbers already acknowledged, so a late copy is
        // caught until newer numbers overwrite its entry.
        for (uint32_t seen : peer->ring) {
            if (seen == sequence) {
                Core_OutputPrintf("Already received packet %d from %s:%d\n", int32_t(sequence), host, port);
                return false;
            }
        }
    }
    // A full ring is acknowledged before the next number overwrites one that
    // was never acknowledged.
    if (peer->Unacknowledged() == kReliableAckMost) peer->SendAck();
    peer->ring[peer->writePosition] = sequence;
    peer->writePosition = uint8_t((peer->writePosition + 1) % kReliableRingSize);
    return true;
}

// True only when there is a payload to deliver. The payload points into the datagram and is valid
// only as long as those bytes are.
bool Reliable_Receive(int32_t socketId, const uint8_t* datagram, int32_t length, const char* sender,
                      int32_t senderPort, const uint8_t** payload, int32_t* payloadLength) {
    // FindPeer compares the sender as text and the log lines print it, so null becomes empty here.
    if (!sender) sender = "";
    // Each type's header must be there before anything of it is read.
    if (!datagram || length < 5) return Malformed(sender, senderPort);
    const uint8_t type = datagram[4];
    const int32_t header = type == RELIABLE_UNSEQUENCED ? kUnsequencedHeaderSize : kHeaderSize;
    if ((type == RELIABLE_UNSEQUENCED || type == RELIABLE_DATA || type == RELIABLE_ACK) && length < header)
        return Malformed(sender, senderPort);
    // Checked before the number is recorded, so a damaged packet cannot mark a number as seen and
    // block the intact copy sent later.
    if (Crc32_Buffer(datagram + 4, length - 4) != ReadWord(datagram)) {
        Core_OutputPrintf("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", sender,
                          senderPort);
        return false;
    }
    switch (type) {
        case RELIABLE_UNSEQUENCED:
            *payload = datagram + kUnsequencedHeaderSize;
            *payloadLength = length - kUnsequencedHeaderSize;
            return true;
        case RELIABLE_DATA:
            // A duplicate stops here, so resent data is delivered once.
            if (!Reliable_RecordReceived(socketId, sender, senderPort, ReadWord(datagram + 8))) return false;
            *payload = datagram + kHeaderSize;
            *payloadLength = length - kHeaderSize;
            return true;
        case RELIABLE_ACK: {
            // Acknowledgements go through the ring as well: a repeated one is ignored, and a new
            // one is acknowledged in its turn.
            if (!Reliable_RecordReceived(socketId, sender, senderPort, ReadWord(datagram + 8))) return false;
            // A peer of ours acknowledges at most 254 numbers at once; more
            // would only make each datagram cost a search per number.
            int32_t count = length / 4 - 3;
            if (count > kReliableAckMost) count = kReliableAckMost;
            // A 20-byte packet holds 20 / 4 - 3 = 2 numbers. The division drops trailing bytes
            // that do not fill a word.
            for (int32_t i = 0; i < count; ++i) {
                RemoveAcknowledged(socketId, sender, senderPort, int32_t(ReadWord(datagram + kHeaderSize + 4 * i)));
            }
            return false;
        }
        default:
            return Malformed(sender, senderPort);
    }
}

// Sends due acknowledgements for all peers, but resends at most one packet successfully per call,
// so a backlog is spread over several passes.
void Reliable_Timers() {
    // Reliable_SendRaw takes this lock again inside, so it depends on one thread being able to
    // hold it twice.
    SocketTableGuard lock;
    for (ReliablePeer* peer = g_peers; peer; peer = peer->next) {
        if (AgeSeconds(peer->lastAckTime) > g_network_reliable_ack_time) peer->SendAck();
    }
    for (ReliablePending* record = g_pending; record;) {
        // The head is the oldest, so if it is not due, none behind it is.
        if (!(AgeSeconds(record->sendTime) > g_network_reliable_resend_time)) return;
        ReliablePending* next = record->next;
        UnlinkPending(record);
        if (Reliable_SendRaw(record->socketId, record->host.c_str(), record->port, record->packet.data(),
                             int32_t(record->packet.size())) >= 0) {
            record->sendTime = Run_Now();
            // With its new time the record belongs at the tail; leaving it in place would break
            // the order by age.
            AppendPending(record);
            return;
        }
        // A resend that fails outright gives the packet up, and the loop goes on to the next
        // oldest.
        delete record;
        record = next;
    }
}

// Clears both lists for the slot. Otherwise a later socket with the same id could have new packets
// rejected as already received, or send out its predecessor's.
void Reliable_ForgetSocket(int32_t socketId) {
    for (ReliablePeer* peer = g_peers; peer;) {
        ReliablePeer* next = peer->next;
        if (peer->socketId == socketId) {
            UnlinkPeer(peer);
            delete peer;
        }
        peer = next;
    }
    for (ReliablePending* record = g_pending; record;) {
        ReliablePending* next = record->next;
        if (record->socketId == socketId) record->Remove();
        record = next;
    }
}

void Reliable_Shutdown() {
    while (g_peers) {
        ReliablePeer* peer = g_peers;
        UnlinkPeer(peer);
        delete peer;
    }
    while (g_pending) g_pending->Remove();
    // Numbering restarts only once the rings and pending packets are gone, so no old entry can
    // match a reused number.
    g_network_reliable_sequence = 1;
}

ReliablePeer* Reliable_Peers() { return g_peers; }
ReliablePending* Reliable_PendingPackets() { return g_pending; }

bool Reliable_ReceiveHook(zqSocket* socket, const uint8_t* bytes, int32_t length, const uint8_t** payload,
                          int32_t* payloadLength) {
    // The socket's host and port are taken as the datagram's sender, so they must already name it
    // when this runs.
    return Reliable_Receive(socket->id, bytes, length, socket->host, socket->port, payload, payloadLength);
}

int32_t Reliable_SendHook(zqSocket*, int32_t socketId, const char* host, int32_t port, const uint8_t* bytes,
                          int32_t length) {
    // Goes by the id alone; Reliable_SendRaw looks the socket up again under the lock.
    return Reliable_Send(socketId, host, port, bytes, length);
}
