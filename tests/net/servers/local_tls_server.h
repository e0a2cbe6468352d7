// A TLS server on 127.0.0.1 whose certificate nobody trusts: a self-signed
// certificate made when the server starts. It takes connections and runs
// the handshake; a client that checks certificates gives up during it.
#pragma once

#include <cstdint>
#include <thread>

class LocalTlsServer {
public:
    LocalTlsServer();
    ~LocalTlsServer();
    LocalTlsServer(const LocalTlsServer&) = delete;
    LocalTlsServer& operator=(const LocalTlsServer&) = delete;

    bool Listening() const { return listener_ >= 0 && context_ != nullptr; }
    uint16_t Port() const { return port_; }

private:
    void AcceptLoop();

    int listener_ = -1;
    uint16_t port_ = 0;
    void* context_ = nullptr;  // the OpenSSL server context
    std::thread acceptor_;
};
