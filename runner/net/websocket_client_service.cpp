// The client WebSocket's service thread: resolve, connect, TLS for wss, the
// upgrade request and the server's answer, then the frames: data into the
// inbox, pings answered, the close answered, and the send in flight written.
// Every wait ends when CloseHandles wakes the transport.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/net/net_transport.h"
#include "runner/core/base64.h"
#include "runner/core/log.h"
#include "runner/net/websocket.h"
#include "runner/net/websocket_client.h"
#include "runner/net/websocket_reader.h"
#include "runner/net/winsock.h"

namespace {

// The body of a refusal is logged up to this many bytes.
constexpr size_t kBodyLimit = 64 * 1024;
// Control frames waiting to go out past which nothing more is read, so a
// server that pings without reading our pongs cannot make them pile up.
constexpr size_t kControlCap = 64 * 1024;
// A refusal's body that stops coming is given up after this long.
constexpr int32_t kBodyWaitMs = 2000;
// Codes of ours for what has no errno.
constexpr uint32_t kMalformed = EBADMSG;
constexpr uint32_t kProtocol = EPROTO;

}  // namespace

class WinHTTPWebSocketClient::Service final : public WebSocketReaderSink {
public:
    explicit Service(WinHTTPWebSocketClient& client)
        : c_(client), t_(*client.transport_), reader_(client.maxMessageSize_) {}

    void Run() {
        if (!Open()) return;
        Loop();
    }

    void OnData(const uint8_t* bytes, int32_t length, bool text, bool last) override {
        std::lock_guard<std::mutex> hold(c_.receiveLock_);
        if (c_.inbox_.empty() || c_.inbox_.back().kind != Chunk::Data || c_.inbox_.back().last) {
            c_.inbox_.emplace_back();
            c_.inbox_.back().text = text;
        }
        Chunk& chunk = c_.inbox_.back();
        if (length > 0) chunk.bytes.insert(chunk.bytes.end(), bytes, bytes + length);
        chunk.last = last;
        c_.inboxBytes_ += length;
    }

    void OnOversize(int64_t size) override {
        char text[192];
        std::snprintf(text, sizeof text,
                      "WARNING: Discarding %d byte message on socket %d - use network_set_config() to increase "
                      "message size limit\n",
                      size > INT32_MAX ? INT32_MAX : int32_t(size), c_.socketId_);
        c_.Note(text);
        Push(Chunk::Drop);
    }

    void OnPing(const uint8_t* payload, int32_t length) override { QueueControl(WS_OPCODE_PONG, payload, length); }

    void OnClose(int32_t code) override {
        uint8_t status[2] = {uint8_t(code >> 8), uint8_t(code)};
        QueueControl(WS_OPCODE_CLOSE, status, code >= 0 ? 2 : 0);
        Push(Chunk::Lost);
        closing_ = true;
    }

    void OnProtocolError(const char*) override {
        c_.Note(Core_Format("WinHttpWebSocketReceive: %u\n", kProtocol));
        const uint8_t status[2] = {0x03, 0xEA};  // 1002, protocol error
        QueueControl(WS_OPCODE_CLOSE, status, 2);
        Push(Chunk::Broken);
        closing_ = true;
    }

private:
    bool Stopping() {
        std::lock_guard<std::mutex> hold(c_.stateLock_);
        return c_.stopping_;
    }

    void Push(Chunk::Kind kind) {
        std::lock_guard<std::mutex> hold(c_.receiveLock_);
        c_.inbox_.emplace_back();
        c_.inbox_.back().kind = kind;
    }

    void QueueControl(uint8_t opcode, const uint8_t* payload, int32_t length) {
        uint8_t key[4] = {};
        PlatformNet_Transport().randomBytes(key, sizeof key);
        const std::vector<uint8_t> frame = WebSocket_MaskedFrame(opcode, payload, length, key);
        control_.insert(control_.end(), frame.begin(), frame.end());
    }

    // Writes every byte, waiting as needed: 0 or a code.
    int32_t WriteAll(const std::string& bytes) {
        size_t at = 0;
        while (at < bytes.size()) {
            const int64_t sent = t_.Write(bytes.data() + at, bytes.size() - at);
            if (sent < 0) return t_.LastError();
            at += size_t(sent);
            if (at == bytes.size()) break;
            const NetWait waited = t_.Wait(false, true, -1);
            if (waited == NetWait::Woken) return kNetTransportWoken;
            if (waited == NetWait::Failed) return t_.LastError();
        }
        return 0;
    }

    // Reads more of the answer into in_: > 0 bytes, 0 at the end, -1 on
    // failure (code in *code), -2 when woken or out of time.
    int64_t ReadMore(int32_t timeoutMs, int32_t* code) {
        uint8_t chunk[4096];
        for (;;) {
            const int64_t got = t_.Read(chunk, sizeof chunk);
            if (got > 0) {
                in_.insert(in_.end(), chunk, chunk + got);
                return got;
            }
            if (got == 0) return 0;
            if (got == -2) {
                *code = t_.LastError();
                return -1;
            }
            const NetWait waited = t_.Wait(true, false, timeoutMs);
            if (waited == NetWait::Failed) {
                *code = t_.LastError();
                return -1;
            }
            if (waited != NetWait::Ready) return -2;
        }
    }

    void Fail(const std::string& line) {
        std::lock_guard<std::mutex> hold(c_.stateLock_);
        c_.notes_.push_back(line);
        c_.failed_ = true;
        c_.sendingRequest_ = false;
        c_.receivingResponse_ = false;
        c_.stateChanged_.notify_all();
    }

    // The connection up to the open WebSocket: false when it failed (the
    // failure logged and set) or the client is closing.
    bool Open() {
        const int32_t id = c_.socketId_;
        const WebSocketUrl& url = c_.url_;
        if (!WebSocket_ProtocolFits(c_.protocol_)) {
            Fail(Core_Format("Socket(%d): Error add request headers (error code %u)\n", id, unsigned(EINVAL)));
            return false;
        }
        uint8_t nonce[16];
        char key[32] = "";
        if (!PlatformNet_Transport().randomBytes(nonce, sizeof nonce)) {
            Fail(Core_Format("Socket(%d): WebSocket connection failed (error code %u)\n", id, unsigned(EIO)));
            return false;
        }
        Base64_Encode(nonce, sizeof nonce, key, sizeof key);
        key_ = key;

        int32_t resolved = 0;
        std::optional<NetAddress> address = Network_ResolveAddressWith(url.host.c_str(), &resolved);
        if (!address) {
            Fail(Core_Format("Socket(%d): WebSocket connection failed (error code %u)\n", id,
                      uint32_t(resolved != 0 ? resolved : EHOSTUNREACH)));
            return false;
        }
        address->port = Net_PortToNetwork(url.port);
        int32_t code = t_.Connect(*address, -1);
        if (code == 0 && url.secure) code = t_.StartTls(url.host.c_str(), url.ipv6Literal || IsAddress(url.host), -1);
        if (code != 0) {
            if (code != kNetTransportWoken)
                Fail(Core_Format("Socket(%d): WebSocket connection failed (error code %u)\n", id, uint32_t(code)));
            return false;
        }
        {
            std::lock_guard<std::mutex> hold(c_.stateLock_);
            c_.sendingRequest_ = true;
        }
        code = WriteAll(WebSocket_UpgradeRequest(url, key_, c_.protocol_));
        if (code != 0) {
            if (code != kNetTransportWoken)
                Fail(Core_Format("Socket(%d): WebSocket connection failed (error code %u)\n", id, uint32_t(code)));
            return false;
        }
        {
            std::lock_guard<std::mutex> hold(c_.stateLock_);
            c_.sendingRequest_ = false;
            c_.receivingResponse_ = true;
        }
        return ReadAnswer();
    }

    static bool IsAddress(const std::string& host) {
        for (char ch : host) {
            if ((ch < '0' || ch > '9') && ch != '.') return false;
        }
        return !host.empty();
    }

    bool ReadAnswer() {
        const int32_t id = c_.socketId_;
        WebSocketResponse response;
        // The head is read once its blank line has come; until then each read
        // is searched from where the last search ended, so a server that
        // sends a byte at a time costs no more than one that sends it whole.
        int32_t searched = 0;
        for (;;) {
            const int32_t have = int32_t(in_.size());
            const bool ended = WebSocket_RequestEnd(in_.data(), have, searched > 2 ? searched - 2 : 0) >= 0;
            searched = have;
            const WebSocketAnswer answer = ended || have > kWebSocketHeadLimit
                                               ? WebSocket_ReadResponse(in_.data(), have, &response)
                                               : WebSocketAnswer::Incomplete;
            if (answer == WebSocketAnswer::Malformed) {
                Fail(Core_Format("Socket(%d): Bad response (error code %u)\n", id, kMalformed));
                return false;
            }
            if (answer == WebSocketAnswer::NoStatus) {
                Fail(Core_Format("Socket(%d): Error getting response status code (error code %u)\n", id, kMalformed));
                return false;
            }
            if (answer == WebSocketAnswer::Complete) break;
            int32_t code = 0;
            const int64_t got = ReadMore(-1, &code);
            if (got == -2) return false;
            if (got <= 0) {
                Fail(Core_Format("Socket(%d): Bad response (error code %u)\n", id,
                          uint32_t(got == 0 ? ECONNRESET : code)));
                return false;
            }
        }
        if (response.status != 101) {
            Refused(response);
            return false;
        }
        if (!WebSocket_AnswerAccepts(response, key_)) {
            Fail(Core_Format("Socket(%d): WebSocket upgrade failed (error code %u)\n", id, kProtocol));
            return false;
        }
        {
            std::lock_guard<std::mutex> hold(c_.stateLock_);
            c_.notes_.push_back(Core_Format("Socket(%d): WebSocket connection established\n", id));
            c_.receivingResponse_ = false;
            c_.connected_ = true;
            c_.stateChanged_.notify_all();
        }
        // Frames may have come behind the head.
        if (in_.size() > size_t(response.headEnd))
            reader_.Feed(in_.data() + response.headEnd, int32_t(in_.size() - size_t(response.headEnd)), *this);
        in_.clear();
        in_.shrink_to_fit();
        return true;
    }

    // A status other than 101: the code, then the body line by line.
    void Refused(const WebSocketResponse& response) {
        const int32_t id = c_.socketId_;
        std::vector<std::string> lines;
        lines.push_back(Core_Format("Socket(%d): Bad HTTP response code from server (%u)\n", id, uint32_t(response.status)));
        const size_t want = response.contentLength >= 0 && uint64_t(response.contentLength) < kBodyLimit
                                ? size_t(response.contentLength)
                                : kBodyLimit;
        int32_t code = 0;
        while (in_.size() - size_t(response.headEnd) < want && ReadMore(kBodyWaitMs, &code) > 0) {
        }
        size_t end = in_.size() - size_t(response.headEnd) < want ? in_.size() : size_t(response.headEnd) + want;
        const std::string body(reinterpret_cast<const char*>(in_.data()) + response.headEnd,
                               end - size_t(response.headEnd));
        for (size_t at = 0; at < body.size();) {
            size_t stop = body.find('\n', at);
            if (stop == std::string::npos) stop = body.size();
            std::string line = body.substr(at, stop - at);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            char text[64];
            std::snprintf(text, sizeof text, "Socket(%d): ", id);
            lines.push_back(text + line + "\n");
            at = stop + 1;
        }
        std::lock_guard<std::mutex> hold(c_.stateLock_);
        for (std::string& line : lines) c_.notes_.push_back(std::move(line));
        c_.failed_ = true;
        c_.receivingResponse_ = false;
        c_.stateChanged_.notify_all();
    }

    // Takes the next bytes to write when the wire is empty: control frames
    // first, then the message in flight.
    void FillWire() {
        if (wireAt_ < wire_.size()) return;
        wire_.clear();
        wireAt_ = 0;
        if (!control_.empty()) {
            wire_.swap(control_);
            return;
        }
        if (closing_) return;
        std::lock_guard<std::mutex> hold(c_.sendLock_);
        if (c_.sendInProgress_ && !c_.sendQueue_.empty()) {
            wire_ = c_.sendQueue_.front().frame;
            wireIsMessage_ = true;
        }
    }

    void MessageWritten() {
        wireIsMessage_ = false;
        std::lock_guard<std::mutex> hold(c_.sendLock_);
        if (!c_.sendQueue_.empty()) c_.sendQueue_.pop_front();
        c_.sendInProgress_ = false;
    }

    // Writes what the system takes; false when the connection failed.
    bool WriteSome() {
        for (;;) {
            FillWire();
            if (wireAt_ >= wire_.size()) return true;
            const int64_t sent = t_.Write(wire_.data() + wireAt_, wire_.size() - wireAt_);
            if (sent < 0) {
                if (wireIsMessage_) {
                    c_.Note(Core_Format("WinHttpWebSocketSend: %u\n", uint32_t(t_.LastError())));
                    MessageWritten();
                }
                return false;
            }
            if (sent == 0) return true;
            wireAt_ += size_t(sent);
            if (wireAt_ == wire_.size() && wireIsMessage_) MessageWritten();
        }
    }

    // Reads while there is room for what comes; false at the end of the
    // stream.
    bool ReadSome() {
        uint8_t chunk[16384];
        while (RoomToRead()) {
            const int64_t got = t_.Read(chunk, sizeof chunk);
            if (got == -1) return true;
            if (got <= 0) {
                if (!reader_.Ended()) Push(Chunk::Lost);
                return false;
            }
            if (!reader_.Feed(chunk, int32_t(got), *this)) return false;
        }
        return true;
    }

    bool RoomToRead() {
        if (control_.size() >= kControlCap) return false;
        std::lock_guard<std::mutex> hold(c_.receiveLock_);
        return c_.inboxBytes_ < kWebSocketInboxCap;
    }

    void Loop() {
        bool reading = !reader_.Ended();
        for (;;) {
            if (Stopping()) return;
            if (!WriteSome()) {
                if (reading) Push(Chunk::Lost);
                return;
            }
            if (reading) reading = ReadSome();
            FillWire();
            const bool wantWrite = wireAt_ < wire_.size();
            // Once the close went out (or the stream ended), nothing more is
            // read or written: the connection is closed, so the server does
            // not wait for it.
            if (!reading && !wantWrite) {
                t_.Close();
                WaitForStop();
                return;
            }
            if (t_.Wait(reading && RoomToRead(), wantWrite, -1) == NetWait::Failed) {
                if (reading) Push(Chunk::Lost);
                return;
            }
        }
    }

    void WaitForStop() {
        while (!Stopping()) t_.Wait(false, false, -1);
    }

    WinHTTPWebSocketClient& c_;
    NetTransport& t_;
    WebSocketReader reader_;
    std::string key_;
    std::vector<uint8_t> in_;
    std::vector<uint8_t> control_;
    std::vector<uint8_t> wire_;
    size_t wireAt_ = 0;
    bool wireIsMessage_ = false;
    bool closing_ = false;
};

void WinHTTPWebSocketClient::Run() {
    Service service(*this);
    service.Run();
}
