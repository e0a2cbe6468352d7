// The reader of a server's WebSocket frames on the client side: bytes in as
// they arrive, in any pieces; out come data bytes with their message's end,
// ping payloads, the close and protocol errors. Holds at most one frame
// header and one control payload (125 bytes); data bytes pass straight
// through. Costs linear in the bytes given. One thread at a time.
#pragma once

#include <cstdint>
#include <vector>

// What the reader hands on.
class WebSocketReaderSink {
public:
    virtual ~WebSocketReaderSink() = default;
    // Bytes of the current message; last with its final byte (a message of
    // no bytes comes as one call with none).
    virtual void OnData(const uint8_t* bytes, int32_t length, bool text, bool last) = 0;
    // The current message passed the size limit: what came of it is
    // dropped, and its further bytes are skipped.
    virtual void OnOversize(int64_t size) = 0;
    virtual void OnPing(const uint8_t* payload, int32_t length) = 0;
    // The server's close, with its status code when it sent one (else -1).
    virtual void OnClose(int32_t code) = 0;
    // The server broke the protocol; the reader reads nothing more.
    virtual void OnProtocolError(const char* why) = 0;
};

class WebSocketReader {
public:
    // Messages above limit bytes are dropped.
    explicit WebSocketReader(int64_t limit) : limit_(limit < 0 ? 0 : limit) {}
    // Reads the bytes; false once a close or a protocol error ended the
    // stream (later bytes are ignored).
    bool Feed(const uint8_t* bytes, int32_t length, WebSocketReaderSink& sink);
    bool Ended() const { return ended_; }

private:
    bool StartFrame(WebSocketReaderSink& sink);
    void EndControl(WebSocketReaderSink& sink);

    int64_t limit_;
    uint8_t header_[14] = {};
    int32_t headerHave_ = 0;
    bool inFrame_ = false;    // the header is read, payload bytes follow
    uint8_t opcode_ = 0;
    bool fin_ = false;
    uint64_t payloadLeft_ = 0;
    std::vector<uint8_t> control_;
    bool inMessage_ = false;  // a fragmented message is under way
    bool messageText_ = false;
    bool discarding_ = false;  // the message under way passed the limit
    int64_t messageSize_ = 0;
    bool ended_ = false;
};
