// What the framed-message and server tests share: the real socket calls,
// the socket table emptied and the event queue freeing posted buffers,
// sockets made in slots as the built-ins make them, raw peers of our own
// over loopback, and waits for bytes and for the networking pass.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "runner/data/buffer_table.h"
#include "runner/net/async_queue.h"
#include "runner/net/network_events.h"
#include "runner/net/socket_table.h"
#include "runner/net/vns_frames.h"
#include "runner/net/zq_server.h"
#include "tests/net/sockets/posted_events.h"
#include "tests/net/sockets/socket_slots.h"
#include "tests/net/sockets/socket_test_support.h"

namespace socket_tests {

class LoopbackTest : public PosixSocketTest {
protected:
    void SetUp() override {
        PosixSocketTest::SetUp();
        if (IsSkipped()) return;
        SocketTable_FreeAll();
        const AsyncHooks hooks{Buffer_Free, nullptr};
        Async_SetHooks(&hooks);
        savedTimeout_ = g_network_connect_timeout;
        g_network_async_connect = false;
    }
    void TearDown() override {
        Network_Shutdown();
        TakePostedEvents();
        Async_SetHooks(nullptr);
        Network_SetHooks(nullptr);
        g_network_connect_timeout = savedTimeout_;
        g_network_async_connect = false;
        PosixSocketTest::TearDown();
    }

private:
    int32_t savedTimeout_ = 0;
};

inline zqServer* SlotServer(int32_t index) {
    return SocketTable_Slot(index).server;
}

// Waits up to two seconds for the condition.
inline bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 2000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}
// Runs the networking pass until the condition holds (two seconds at most).
inline bool PumpUntil(const std::function<bool()>& done) {
    return WaitFor([&] {
        Network_Update();
        return done();
    });
}
inline bool WaitBytes(zqSocket& socket, int32_t count) {
    return WaitFor([&] { return socket.AvailableBytes() >= count; });
}
// Reads what the peer got: count bytes once they are there, running the
// networking pass meanwhile (a server of the test may have to answer).
inline std::string ReadBytes(zqSocket& socket, int32_t count) {
    if (!PumpUntil([&] { return socket.AvailableBytes() >= count; }))
        return "<only " + std::to_string(socket.AvailableBytes()) + " bytes>";
    std::string bytes(size_t(count), '\0');
    const int32_t got = socket.Read(bytes.data(), count);
    bytes.resize(got > 0 ? size_t(got) : 0);
    return bytes;
}
inline bool Send(zqSocket& socket, const std::string& bytes) {
    return socket.Write(bytes.data(), int32_t(bytes.size())) == int32_t(bytes.size());
}
// Events posted so far, taken from the queue.
inline std::vector<PostedEvent> Events() {
    return TakePostedEvents();
}

// The words of the protocol as bytes.
inline std::string WordBytes(std::initializer_list<uint32_t> words) {
    std::string out;
    for (uint32_t word : words) {
        uint8_t bytes[4];
        Vns_WriteWord(bytes, word);
        out.append(reinterpret_cast<const char*>(bytes), 4);
    }
    return out;
}
inline std::string FrameBytes(const std::string& payload) {
    return WordBytes({kFrameMagic, 12, uint32_t(payload.size())}) + payload;
}
inline std::string LoginBytes() {
    return WordBytes({kLoginWord1, kLoginWord2, 16, 0});
}
inline std::string ReplyBytes() {
    return WordBytes({kReplyWord1, kReplyWord2, 12});
}
inline std::string GreetingBytes() {
    return std::string(kHandshakeGreeting, size_t(kHandshakeGreetingSize));
}

}  // namespace socket_tests
