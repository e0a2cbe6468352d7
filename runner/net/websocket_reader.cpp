// The client's reader of server frames: header bytes gathered until whole,
// then the payload passed on as it comes (data) or gathered (control).
#include "runner/net/websocket_reader.h"

#include "runner/net/websocket.h"

namespace {

// The header's full size once its first two bytes are known.
int32_t HeaderSize(const uint8_t* header) {
    // The low seven bits hold the length itself, or 126 for two further length bytes, or 127 for
    // eight; the top bit adds a four-byte mask key. A second byte of 0xFE gives 4 + 4 = 8.
    const uint8_t size = header[1] & 0x7F;
    const int32_t base = size == 126 ? 4 : size == 127 ? 10 : 2;
    return base + ((header[1] & 0x80) ? 4 : 0);
}

}  // namespace

// Needs a whole header in header_. Returns false only after a protocol error, which ends the
// reader for good.
bool WebSocketReader::StartFrame(WebSocketReaderSink& sink) {
    const uint8_t first = header_[0];
    opcode_ = first & 0x0F;
    fin_ = (first & 0x80) != 0;
    uint64_t size = header_[1] & 0x7F;
    if (size == 126) {
        size = uint64_t(header_[2]) << 8 | header_[3];
    } else if (size == 127) {
        size = 0;
        for (int i = 0; i < 8; ++i) size = size << 8 | header_[2 + i];
    }
    const bool control = opcode_ >= WS_OPCODE_CLOSE;
    const char* why = nullptr;
    if (header_[1] & 0x80) {
        why = "masked frame from the server";
    } else if (first & 0x70) {
        why = "reserved bits set";
    } else if (opcode_ > WS_OPCODE_BINARY && (opcode_ < WS_OPCODE_CLOSE || opcode_ > WS_OPCODE_PONG)) {
        why = "unknown opcode";
    } else if (control && (!fin_ || size > 125)) {
        why = "fragmented or long control frame";
    } else if (opcode_ == WS_OPCODE_CONTINUATION && !inMessage_) {
        why = "continuation without a message";
    } else if ((opcode_ == WS_OPCODE_TEXT || opcode_ == WS_OPCODE_BINARY) && inMessage_) {
        why = "new message inside a fragmented one";
    } else if (size > uint64_t(INT64_MAX)) {
        // Keeps the later casts of size to int64_t from going negative.
        why = "length out of range";
    }
    if (why) {
        ended_ = true;
        sink.OnProtocolError(why);
        return false;
    }
    payloadLeft_ = size;
    inFrame_ = true;
    // Returns before the message fields are touched, so a ping between two fragments leaves the
    // message around it intact.
    if (control) {
        control_.clear();
        return true;
    }
    if (opcode_ != WS_OPCODE_CONTINUATION) {
        messageText_ = opcode_ == WS_OPCODE_TEXT;
        messageSize_ = 0;
        discarding_ = false;
    }
    // Set for a discarded message too, so that its continuation frames are still accepted and
    // skipped.
    inMessage_ = !fin_;
    if (!discarding_) {
        // Lengths are 64-bit on the wire: compared before anything narrows.
        if (size > uint64_t(limit_) || uint64_t(messageSize_) + size > uint64_t(limit_)) {
            // The limit covers the whole message: at a limit of 1000, fragments of 600 and 500
            // report 1100 here, once, after bytes of the first have already reached the sink.
            discarding_ = true;
            const uint64_t total = uint64_t(messageSize_) + size;
            sink.OnOversize(total > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(total));
        } else {
            messageSize_ += int64_t(size);
        }
    }
    // Feed sees no payload for an empty frame, so the end of the message has to be passed on here.
    if (size == 0) {
        inFrame_ = false;
        if (fin_ && !discarding_) sink.OnData(nullptr, 0, messageText_, true);
    }
    return true;
}

void WebSocketReader::EndControl(WebSocketReaderSink& sink) {
    inFrame_ = false;
    const int32_t length = int32_t(control_.size());
    if (opcode_ == WS_OPCODE_PING) {
        sink.OnPing(control_.data(), length);
    } else if (opcode_ == WS_OPCODE_CLOSE) {
        ended_ = true;
        // Status bytes 0x03 0xE8 give 1000; a payload too short for a status gives -1.
        sink.OnClose(length >= 2 ? int32_t(control_[0]) << 8 | control_[1] : -1);
    }
}

// All progress is kept in members, so a frame may be split anywhere between calls. Bytes behind a
// close or an error are ignored.
bool WebSocketReader::Feed(const uint8_t* bytes, int32_t length, WebSocketReaderSink& sink) {
    int32_t at = 0;
    while (!ended_ && at < length) {
        if (!inFrame_) {
            header_[headerHave_++] = bytes[at++];
            // HeaderSize reads the second byte, so the count is tested first.
            if (headerHave_ < 2 || headerHave_ < HeaderSize(header_)) continue;
            headerHave_ = 0;
            if (!StartFrame(sink)) break;
            if (inFrame_ && payloadLeft_ == 0 && opcode_ >= WS_OPCODE_CLOSE) EndControl(sink);
            continue;
        }
        const int64_t left = int64_t(length - at);
        const int32_t take = int32_t(payloadLeft_ < uint64_t(left) ? int64_t(payloadLeft_) : left);
        payloadLeft_ -= uint64_t(take);
        const bool done = payloadLeft_ == 0;
        if (opcode_ >= WS_OPCODE_CLOSE) {
            control_.insert(control_.end(), bytes + at, bytes + at + take);
            at += take;
            if (done) EndControl(sink);
            continue;
        }
        // Last is true only with the final byte of the final fragment.
        if (!discarding_) sink.OnData(bytes + at, take, messageText_, done && fin_);
        at += take;
        if (done) inFrame_ = false;
    }
    return !ended_;
}
