// The untrusted TLS server over OpenSSL.
#include "tests/net/servers/local_tls_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A server context with a fresh P-256 key and a self-signed certificate for
// "localhost"; null when OpenSSL refuses.
SSL_CTX* MakeContext() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    bool made = key != nullptr && certificate != nullptr && context != nullptr;
    if (made) {
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"),
                                   -1, -1, 0);
        // An issuer equal to the subject, with a signature by the certificate's own key, makes it
        // self-signed.
        X509_set_issuer_name(certificate, name);
        // Signing comes after the fields are set because the signature covers them. X509_sign
        // returns the signature's length, hence the test for more than 0.
        made = X509_sign(certificate, key, EVP_sha256()) > 0 && SSL_CTX_use_certificate(context, certificate) == 1 &&
               SSL_CTX_use_PrivateKey(context, key) == 1;
    }
    // The context holds its own references by now, so these are dropped on success as well as on
    // failure; the free functions accept null.
    X509_free(certificate);
    EVP_PKEY_free(key);
    if (!made) {
        SSL_CTX_free(context);
        return nullptr;
    }
    return context;
}

}  // namespace

LocalTlsServer::LocalTlsServer() {
    context_ = MakeContext();
    if (context_ == nullptr) return;
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) close(fd);
        return;
    }
    // Set once the socket listens, so a failure above leaves -1 and the destructor skips the join.
    // The thread starts last because it reads listener_ and context_ without a lock.
    listener_ = fd;
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

LocalTlsServer::~LocalTlsServer() {
    if (listener_ >= 0) {
        shutdown(listener_, SHUT_RDWR);
        acceptor_.join();
        close(listener_);
    }
    // Freed after the join because AcceptLoop makes its sessions from it.
    SSL_CTX_free(static_cast<SSL_CTX*>(context_));
}

// Handles one client at a time while others wait in the listen backlog, and returns when the
// destructor's shutdown makes accept fail.
void LocalTlsServer::AcceptLoop() {
    for (;;) {
        const int client = accept(listener_, nullptr, nullptr);
        if (client < 0) return;
        SSL* session = SSL_new(static_cast<SSL_CTX*>(context_));
        if (session != nullptr) {
            SSL_set_fd(session, client);
            // The client refuses the certificate, so the handshake fails.
            if (SSL_accept(session) == 1) SSL_shutdown(session);
            SSL_free(session);
        }
        // SSL_set_fd leaves the descriptor with the caller, so SSL_free does not close it.
        close(client);
    }
}
