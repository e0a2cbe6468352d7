// The engine's socket protocol: the frame in front of every message, the
// debugger packet's header, the three messages of the connect handshake, and
// UnpackVNS, which cuts received bytes back into messages. Client, server and
// tests share these words. Main thread.
#pragma once

#include <cstdint>

class zqSocket;
struct SocketBytes;

// Frame: {magic, header size 12, payload size (signed)} then the payload.
constexpr uint32_t kFrameMagic = 0xDEADC0DE;
constexpr int32_t kFrameHeaderSize = 12;
// Debugger packet: {magic, 44, total size including these words}, handed on
// whole.
constexpr uint32_t kDebugPacketMagic = 0xBE11C0DE;
constexpr int32_t kDebugPacketWord = 44;

// The server's greeting, 18 bytes with its NUL.
constexpr char kHandshakeGreeting[] = "ZE:Deroro-Davezur";
constexpr int32_t kHandshakeGreetingSize = int32_t(sizeof kHandshakeGreeting);
static_assert(kHandshakeGreetingSize == 18, "the greeting is 18 bytes with its NUL");
// The client's login {word 1, word 2, 16, any} and the server's reply
// {word 1, word 2, 12}, little-endian words.
constexpr uint32_t kLoginWord1 = 0x31534E56;  // "VNS1"
constexpr uint32_t kLoginWord2 = 0x4E49474C;  // "LGIN"
constexpr uint32_t kReplyWord1 = 0x31534E56;  // "VNS1"
constexpr uint32_t kReplyWord2 = 0x594C5052;  // "RPLY"
constexpr int32_t kLoginSize = 16;
constexpr int32_t kReplySize = 12;
// The refusal a server sends a client over its limit (no NUL).
constexpr char kRefusal[] = "VN:BYE";
constexpr int32_t kRefusalSize = 6;

// The little-endian word at bytes.
uint32_t Vns_ReadWord(const uint8_t* bytes);
// Writes the word little-endian at bytes.
void Vns_WriteWord(uint8_t* bytes, uint32_t word);
// Writes the frame header for a payload of length bytes (12 bytes).
void Vns_WriteFrameHeader(uint8_t* bytes, int32_t length);
// The payload of a datagram that begins with a whole valid frame: true with
// the payload's place and length; false when it is to be taken whole.
bool Vns_FramedPayload(const uint8_t* bytes, int32_t length, const uint8_t** payload,
                       int32_t* payloadLength);

// Takes the next message out of *bytes / *length for the socket: true with
// the message (which may point into the socket's store of a partial frame,
// valid until the next call) and the range advanced past it; false when no
// whole message is left (an incomplete frame of a stream socket is kept for
// the next read, an oversized message's rest is skipped as it arrives,
// malformed stream bytes are dropped with a warning). Callers loop until
// false; a datagram is run once. Costs linear in the bytes given.
bool UnpackVNS(zqSocket* socket, const uint8_t** bytes, int32_t* length, const uint8_t** message,
               int32_t* messageLength);

// A socket's stores of bytes kept between reads. Grows the store to at
// least need bytes (by half again at least, so a large message arriving in
// small reads is copied a bounded number of times), keeping its content.
void SocketBytes_Reserve(SocketBytes& store, int32_t need);
// Makes the bytes the store's whole content; they may lie inside the store.
void SocketBytes_Keep(SocketBytes& store, const uint8_t* bytes, int32_t length);
// Joins the stored bytes with the new ones; the range then lies in the
// store, which counts as empty again.
void SocketBytes_JoinPartial(SocketBytes& store, const uint8_t** bytes, int32_t* length);

// Rows of 16 bytes on the console: offset, hex bytes, then the bytes as
// characters (letters and digits; "." for the rest).
void Network_HexDump(const uint8_t* bytes, int32_t length);
