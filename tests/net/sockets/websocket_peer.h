// A python3-websockets server for the client WebSocket tests
// (tests/net/servers/ws_server.py), the throw-away certificate its TLS runs
// on, and a fixture with the real socket calls, the TLS client stream and
// the WebSocket hooks installed. Loopback only.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/net/net_transport.h"
#include "platform/net/tls/tls_transport.h"
#include "runner/core/memory_manager.h"
#include "runner/net/websocket.h"
#include "runner/net/websocket_client.h"
#include "tests/net/sockets/loopback_support.h"
#include "tests/net/sockets/python_peer.h"
#include "tests/support/temp_path.h"

namespace socket_tests {

class WebSocketServerPeer {
public:
    // Starts the scenario (with TLS when a certificate is given): false when
    // the server did not come up.
    bool Start(const char* scenario, const std::string& certificate = "", const std::string& key = "") {
        std::vector<std::string> arguments = {scenario};
        if (!certificate.empty()) arguments.insert(arguments.end(), {certificate, key});
        if (!peer_.StartScript("ws_server.py", arguments)) return false;
        if (!peer_.WaitFor("\n", [] {})) return false;
        const size_t at = peer_.text().find("listening ");
        if (at == std::string::npos) return false;
        port_ = std::atoi(peer_.text().c_str() + at + 10);
        return port_ > 0;
    }
    int32_t port() const { return port_; }
    // Waits for the line, running the networking pass meanwhile unless told
    // not to.
    bool WaitFor(const std::string& line, bool pump = true) {
        return peer_.WaitFor(line, [pump] {
            if (pump) Network_Update();
        });
    }
    const std::string& text() const { return peer_.text(); }
    ~WebSocketServerPeer() { peer_.Kill(); }

private:
    PythonPeer peer_;
    int32_t port_ = 0;
};

// A self-signed certificate for "localhost" and 127.0.0.1, made by the
// openssl tool in a folder of its own.
class ThrowAwayCertificate {
public:
    ThrowAwayCertificate() : dir_(Test_TempPath("wscert")) {
        const std::string command = "mkdir -p '" + dir_ + "' && openssl req -x509 -newkey ec -pkeyopt "
                                    "ec_paramgen_curve:prime256v1 -nodes -days 1 -subj /CN=localhost -addext "
                                    "subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout '" + key() + "' -out '" +
                                    certificate() + "' >/dev/null 2>&1";
        made_ = std::system(command.c_str()) == 0 && access(certificate().c_str(), R_OK) == 0;
    }
    ~ThrowAwayCertificate() { std::system(("rm -rf '" + dir_ + "'").c_str()); }
    bool made() const { return made_; }
    std::string certificate() const { return dir_ + "/cert.pem"; }
    std::string key() const { return dir_ + "/key.pem"; }

private:
    std::string dir_;
    bool made_ = false;
};

// Trusts the file for the life of the scope (OpenSSL reads SSL_CERT_FILE
// when each client's context is made); an empty name trusts nothing.
class TrustOnly {
public:
    explicit TrustOnly(const std::string& file) {
        setenv("SSL_CERT_FILE", file.empty() ? "/nonexistent/none.pem" : file.c_str(), 1);
        setenv("SSL_CERT_DIR", "/nonexistent", 1);
    }
    ~TrustOnly() {
        unsetenv("SSL_CERT_FILE");
        unsetenv("SSL_CERT_DIR");
    }
};

class WebSocketClientTest : public LoopbackTest {
protected:
    void SetUp() override {
        LoopbackTest::SetUp();
        if (IsSkipped()) return;
        if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3";
        PlatformNet_InstallTransport(&TlsNet_Transport());
        NetworkHooks hooks{};
        hooks.webSocketUpgrade = WebSocket_UpgradeHook;
        hooks.webSocketSend = WebSocket_SendHook;
        hooks.webSocketConnect = WebSocket_ConnectHook;
        hooks.webSocketPoll = WebSocket_PollHook;
        Network_SetHooks(&hooks);
    }
    void TearDown() override {
        LoopbackTest::TearDown();
        PlatformNet_InstallTransport(nullptr);
    }

    // A raw socket of the kind in a slot, connected to the target (0 or -1),
    // with the protocol text when given; its index in *index.
    int32_t Connect(const std::string& target, int32_t* index, int32_t port = 0, int32_t kind = eSocketType_ws,
                    const char* protocol = nullptr) {
        *index = OpenInSlot(kind);
        zqSocket* socket = SlotSocket(*index);
        socket->raw = 1;
        if (protocol) {
            socket->wsProtocol = static_cast<char*>(
                MemoryManager_Alloc(std::strlen(protocol) + 1, __FILE__, __LINE__, false));
            std::memcpy(socket->wsProtocol, protocol, std::strlen(protocol) + 1);
        }
        return socket->ConnectWrap(target.c_str(), port, false);
    }
    static bool SendText(int32_t index, const std::string& bytes, bool text) {
        return SlotSocket(index)->SendWebSocket(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                int32_t(bytes.size()), false, text) == int32_t(bytes.size());
    }
    // The networking pass runs until an event came (two seconds at most):
    // the events of that pass.
    static std::vector<PostedEvent> FirstEvents() {
        std::vector<PostedEvent> events;
        PumpUntil([&] {
            for (PostedEvent& event : TakePostedEvents()) events.push_back(std::move(event));
            return !events.empty();
        });
        return events;
    }
    // The networking pass runs until count data events came: "type:bytes"
    // each, blank-separated.
    static std::string Messages(size_t count) {
        std::vector<std::string> got;
        PumpUntil([&] {
            for (PostedEvent& event : TakePostedEvents()) {
                if (event["type"] == "3") got.push_back(event["message_type"] + ":" + event.bytes);
            }
            return got.size() >= count;
        });
        std::string out;
        for (const std::string& one : got) out += (out.empty() ? "" : " ") + one;
        return out;
    }
};

}  // namespace socket_tests
