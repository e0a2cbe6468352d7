// The client WebSocket's operations on the main thread: the state and the
// wait for the connection, the send queue with one send in flight, the paced
// receive of whole messages, and the end of the client.
#include "runner/net/websocket_client.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/net/net_transport.h"
#include "runner/core/log.h"
#include "runner/net/websocket.h"

namespace {

// Each line goes through "%s", so a percent sign in its text is not taken as a format.
void LogAll(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) Core_OutputPrintf("%s", line.c_str());
}

}  // namespace

WinHTTPWebSocketClient::WinHTTPWebSocketClient(int32_t socketId, const WebSocketUrl& url,
                                               const std::string& protocol, int32_t maxMessageSize)
    : socketId_(socketId), url_(url), protocol_(protocol), maxMessageSize_(maxMessageSize) {
    int32_t code = 0;
    transport_ = PlatformNet_Transport().open(url_.secure != 0, &code);
    // Without a transport no thread is started and transport_ stays null, which is why the other
    // methods test it before use. The next GetState reports the failure.
    if (!transport_) {
        Core_OutputPrintf("Error opening WinHTTP session (error code %u)\n", unsigned(code));
        failed_ = true;
        return;
    }
    thread_ = std::thread([this] { Run(); });
}

WinHTTPWebSocketClient::~WinHTTPWebSocketClient() {
    CloseHandles();
}

// The order matters: stopping_ is set first, Wake then lets a waiting thread notice it, and the
// transport is closed and deleted only after the join, since the thread may use it until then.
// Repeated calls return at once, so a failed state and the destructor can both come here.
void WinHTTPWebSocketClient::CloseHandles() {
    if (closedHandles_) return;
    closedHandles_ = true;
    {
        std::lock_guard<std::mutex> hold(stateLock_);
        stopping_ = true;
    }
    if (transport_) transport_->Wake();
    if (thread_.joinable()) thread_.join();
    if (transport_) {
        transport_->Close();
        delete transport_;
        transport_ = nullptr;
    }
    // With the thread ended, this prints whatever notes were still waiting.
    FlushNotes();
}

void WinHTTPWebSocketClient::Note(std::string line) {
    std::lock_guard<std::mutex> hold(stateLock_);
    notes_.push_back(std::move(line));
}

void WinHTTPWebSocketClient::FlushNotes() {
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> hold(stateLock_);
        // Swapping keeps the lock short: the lines are printed after it is released, so a thread
        // adding a note does not wait for the console.
        lines.swap(notes_);
    }
    LogAll(lines);
}

int32_t WinHTTPWebSocketClient::GetState() {
    std::vector<std::string> lines;
    int32_t state = WEBSOCKET_CONNECTING;
    {
        std::lock_guard<std::mutex> hold(stateLock_);
        lines.swap(notes_);
        // connected_ is tested first and wins if both flags are set.
        state = connected_ ? WEBSOCKET_CONNECTED : failed_ ? WEBSOCKET_FAILED : WEBSOCKET_CONNECTING;
    }
    LogAll(lines);
    // CloseHandles takes stateLock_ itself and joins the thread, so it must run outside the locked
    // scope above.
    if (state == WEBSOCKET_FAILED) CloseHandles();
    return state;
}

int32_t WinHTTPWebSocketClient::WaitForConnection(int32_t milliseconds) {
    std::vector<std::string> lines;
    int32_t state = WEBSOCKET_CONNECTING;
    {
        std::unique_lock<std::mutex> hold(stateLock_);
        // The condition also covers a result that came before the wait began, and wake-ups without
        // cause. A negative time waits without limit; with 50, a connection still pending after 50
        // ms returns WEBSOCKET_CONNECTING.
        auto done = [this] { return connected_ || failed_; };
        if (milliseconds < 0) {
            stateChanged_.wait(hold, done);
        } else {
            stateChanged_.wait_for(hold, std::chrono::milliseconds(milliseconds), done);
        }
        lines.swap(notes_);
        if (connected_ || failed_) sendingRequest_ = false;
        state = connected_ ? WEBSOCKET_CONNECTED : failed_ ? WEBSOCKET_FAILED : WEBSOCKET_CONNECTING;
    }
    LogAll(lines);
    if (state == WEBSOCKET_FAILED) CloseHandles();
    return state;
}

bool WinHTTPWebSocketClient::Send(const uint8_t* bytes, int32_t length, bool text) {
    FlushNotes();
    {
        // The two states are read under their own locks, one after the other, so this method never
        // holds both.
        std::lock_guard<std::mutex> hold(stateLock_);
        if (!connected_) return false;
    }
    {
        std::lock_guard<std::mutex> hold(receiveLock_);
        if (closed_) {
            Core_OutputPrintf("Attempted to send packet on closed WebSocket\n");
            return false;
        }
    }
    if (length < 0 || (length > 0 && !bytes)) return false;
    uint8_t key[4];
    // Each message gets a new random mask key; when none can be had, nothing is queued.
    if (!PlatformNet_Transport().randomBytes(key, sizeof key)) {
        Core_OutputPrintf("WinHttpWebSocketSend: %u\n", unsigned(EIO));
        return false;
    }
    Outgoing message;
    // The frame is a complete masked copy, so the caller's bytes are not needed once this returns.
    message.frame = WebSocket_MaskedFrame(text ? WS_OPCODE_TEXT : WS_OPCODE_BINARY, bytes, length, key);
    message.text = text;
    bool start = false;
    {
        std::lock_guard<std::mutex> hold(sendLock_);
        // Only a message that finds the queue empty starts a send. Any other lines up behind those
        // waiting, which keeps the order and a single send in flight.
        start = sendQueue_.empty();
        sendQueue_.push_back(std::move(message));
        if (start) sendInProgress_ = true;
    }
    if (start && transport_) transport_->Wake();
    return true;
}

bool WinHTTPWebSocketClient::StartQueuedSend() {
    std::lock_guard<std::mutex> hold(sendLock_);
    // Takes up messages left waiting when no send is in flight. The flag is tested and set under
    // one lock, so a send cannot be started twice.
    if (sendInProgress_ || sendQueue_.empty()) return false;
    sendInProgress_ = true;
    return true;
}

// Hands over at most one message and copies at most kWebSocketReceiveChunk bytes per call, so a
// large message is gathered over several calls. The bytes handed over lie in receiveBuffer_ and
// must be used before the next call, which may overwrite them.
bool WinHTTPWebSocketClient::Receive(const uint8_t** bytes, int32_t* length, bool* text) {
    FlushNotes();
    {
        std::lock_guard<std::mutex> hold(stateLock_);
        if (!connected_) return false;
    }
    if (StartQueuedSend() && transport_) transport_->Wake();
    bool lost = false;
    bool wake = false;
    bool handed = false;
    {
        std::lock_guard<std::mutex> hold(receiveLock_);
        if (closed_) return false;
        const int64_t before = inboxBytes_;
        int32_t budget = kWebSocketReceiveChunk;
        while (!messageComplete_ && !inbox_.empty()) {
            Chunk& chunk = inbox_.front();
            if (chunk.kind == Chunk::Drop) {
                // What was gathered of the current message is given up, and the next chunk starts
                // from the buffer's beginning.
                bytesReceived_ = 0;
                inbox_.pop_front();
                continue;
            }
            if (chunk.kind == Chunk::Lost || chunk.kind == Chunk::Broken) {
                lost = chunk.kind == Chunk::Lost;
                // Either kind ends the connection: from here on Receive returns false and Send
                // refuses. Only Lost is also logged, below.
                closed_ = true;
                inbox_.pop_front();
                break;
            }
            const size_t left = chunk.bytes.size() - chunk.taken;
            // An empty chunk passes even with the budget used up, so a message whose last chunk
            // has no bytes can still complete.
            if (budget == 0 && left > 0) break;
            const int32_t take = int32_t(left < size_t(budget) ? left : size_t(budget));
            if (take > 0) {
                // The buffer grows but is not shrunk here, so bytesReceived_ and not its size
                // tells the message's length.
                if (receiveBuffer_.size() < size_t(bytesReceived_) + size_t(take))
                    receiveBuffer_.resize(size_t(bytesReceived_) + size_t(take));
                std::memcpy(receiveBuffer_.data() + bytesReceived_, chunk.bytes.data() + chunk.taken, size_t(take));
                chunk.taken += size_t(take);
                bytesReceived_ += take;
                budget -= take;
                inboxBytes_ -= take;
            }
            // The budget ran out inside this chunk; the next call goes on at chunk.taken.
            if (chunk.taken < chunk.bytes.size()) break;
            if (chunk.last) {
                messageComplete_ = true;
                messageText_ = chunk.text;
                inbox_.pop_front();
            } else if (inbox_.size() > 1) {
                inbox_.pop_front();
            } else {
                // The thread goes on filling this chunk.
                chunk.bytes.clear();
                chunk.taken = 0;
                break;
            }
        }
        // Wakes the thread only when this call brings the inbox from the cap or above to below it,
        // not on each read of a short inbox.
        wake = before >= kWebSocketInboxCap && inboxBytes_ < kWebSocketInboxCap;
        if (messageComplete_ && !closed_) {
            *bytes = receiveBuffer_.data();
            *length = bytesReceived_;
            *text = messageText_;
            // Only the counters are reset; the bytes stay in place for the caller.
            messageComplete_ = false;
            bytesReceived_ = 0;
            handed = true;
        }
    }
    if (wake && transport_) transport_->Wake();
    if (lost) Core_OutputPrintf("Socket(%d) - Lost connection to %s\n", socketId_, url_.host.c_str());
    return handed;
}

// Receive sets closed_ when it reaches the chunk that marks the end, so messages queued in front
// of that chunk are still delivered first.
bool WinHTTPWebSocketClient::HasError() {
    std::lock_guard<std::mutex> hold(receiveLock_);
    return closed_;
}

int64_t WinHTTPWebSocketClient::PendingBytes() {
    std::lock_guard<std::mutex> hold(receiveLock_);
    // Bytes already copied into receiveBuffer_ are not counted, as Receive takes them off when it
    // copies them.
    return inboxBytes_;
}
