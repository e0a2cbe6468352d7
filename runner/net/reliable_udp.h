// Reliable datagrams: on a datagram socket with reliable on, each
// network_send_udp message goes as a checksummed, numbered packet kept until
// the receiver acknowledges it and resent while it does not; received
// packets are checked, duplicates dropped and what came acknowledged once a
// second. Delivery keeps arrival order. The state is process-wide: one
// sequence counter, the peers heard from, the packets waiting for an
// acknowledgement. Main thread, under "SocketMutex".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class zqSocket;

// Packet types (the byte at offset 4).
enum ReliablePacketType : uint8_t {
    RELIABLE_UNSEQUENCED = 0,
    RELIABLE_DATA = 1,
    RELIABLE_ACK = 2,
};

// Received numbers a peer remembers for the duplicate test.
constexpr int32_t kReliableRingSize = 255;
// Numbers one acknowledgement carries at most.
constexpr int32_t kReliableAckMost = kReliableRingSize - 1;

// The next packet's number, shared by every socket; 1 at start.
extern int32_t g_network_reliable_sequence;
// Seconds between a peer's acknowledgements, and before a packet is resent.
extern float g_network_reliable_ack_time;
extern float g_network_reliable_resend_time;

// A sender heard from on one socket, found by its address text, port and
// the socket's id.
struct ReliablePeer {
    std::string host;
    int32_t port = 0;
    int32_t socketId = -1;
    uint32_t ring[kReliableRingSize] = {};
    uint8_t ackStart = 0;       // first ring position not yet acknowledged
    uint8_t writePosition = 0;  // where the next number goes
    ReliablePeer* next = nullptr;
    ReliablePeer* previous = nullptr;
    int64_t lastAckTime = 0;  // microseconds of the run clock

    // Numbers recorded but not yet acknowledged.
    int32_t Unacknowledged() const;
    // Sends one acknowledgement for what the peer has not had acknowledged,
    // kept pending like data; nothing when there is nothing to acknowledge.
    void SendAck();
};

// A packet waiting for its acknowledgement, in send order (oldest first).
struct ReliablePending {
    int32_t sequence = 0;
    std::vector<uint8_t> packet;  // the whole packet as sent
    std::string host;             // as the sender named it
    std::string peerText;         // its address as datagrams from it name it
    int32_t port = 0;
    int32_t socketId = -1;
    int64_t sendTime = 0;
    ReliablePending* next = nullptr;
    ReliablePending* previous = nullptr;

    // Unlinks the record and frees it.
    void Remove();
};

// The reliable branch of network_send_udp: the bytes as one data packet to
// host:port from the socket of socketId, kept pending whether or not the
// send went. A negative send result as it is, -4 when 12 bytes or fewer
// went, else the payload's length.
int32_t Reliable_Send(int32_t socketId, const char* host, int32_t port, const uint8_t* bytes,
                      int32_t length);
// Checks a datagram that the socket of socketId received from sender:port:
// true with the payload (inside the datagram) to deliver; false for an
// acknowledgement, a duplicate, or a datagram dropped with its line.
bool Reliable_Receive(int32_t socketId, const uint8_t* datagram, int32_t length, const char* sender,
                      int32_t senderPort, const uint8_t** payload, int32_t* payloadLength);
// Records a number received from the peer: false for a duplicate of one of
// the last 255.
bool Reliable_RecordReceived(int32_t socketId, const char* host, int32_t port, uint32_t sequence);
// Appends a pending record of the packet, sent now.
void Reliable_RememberSent(int32_t socketId, const char* host, int32_t port, std::vector<uint8_t> packet,
                           int32_t sequence);
// Sends bytes without framing to host:port from the socket of socketId (a
// server's slot: its listener): the bytes handed over, or negative.
int32_t Reliable_SendRaw(int32_t socketId, const char* host, int32_t port, const uint8_t* bytes,
                         int32_t length);
// The timer passes of the networking pass: acknowledgements of peers not
// acknowledged for the ack time, then at most one resend.
void Reliable_Timers();
// Forgets the peers and pending packets of a socket being freed, so a new
// socket in its slot starts afresh.
void Reliable_ForgetSocket(int32_t socketId);
// Forgets every peer and pending packet and starts numbering at 1 again
// (networking's end).
void Reliable_Shutdown();

// The lists, for tests: the first peer and the oldest pending packet.
ReliablePeer* Reliable_Peers();
ReliablePending* Reliable_PendingPackets();

// The hooks through which the socket paths reach this work.
bool Reliable_ReceiveHook(zqSocket* socket, const uint8_t* bytes, int32_t length, const uint8_t** payload,
                          int32_t* payloadLength);
int32_t Reliable_SendHook(zqSocket* socket, int32_t socketId, const char* host, int32_t port,
                          const uint8_t* bytes, int32_t length);
