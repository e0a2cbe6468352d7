// A small HTTP/1.1 server on 127.0.0.1 for the request tests: one thread per
// connection, every request recorded, responses chosen by path:
//   /text           "hello" with Content-Length and "X-Test: yes"
//   /cookie         as /text, setting the cookie "session=abc"
//   /echo           the method, a newline and the request body
//   /sized/N        N bytes with Content-Length
//   /unsized/N      N bytes without Content-Length (ends at close)
//   /redirect       302 to /text
//   /hold           Content-Length 10, five bytes, then the other five once
//                   the test releases the connection
//   /cut            Content-Length 10, five bytes, then the connection closes
//   /split          "ok" with "X-A: b: c", "X-Dup: first" and "X-Dup: second"
//   paths given to AddFile, with their bodies; any other path: 404 "none"
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct RecordedRequest {
    std::string method;
    std::string path;
    std::string headers;  // the header lines as received
    std::string body;
    // The value of the named header (case-blind), "" when absent.
    std::string Header(const char* name) const;
    bool HasHeader(const char* name) const;
};

// The body byte at offset i of the sized and unsized responses.
inline uint8_t BodyByte(size_t i) {
    return uint8_t('a' + i % 26);
}

class LocalHttpServer {
public:
    LocalHttpServer();
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    bool Listening() const { return listener_ >= 0; }
    uint16_t Port() const { return port_; }
    // "http://127.0.0.1:<port><path>".
    std::string Url(const char* path) const;
    std::vector<RecordedRequest> Requests();
    // Number of /hold connections waiting to be released.
    int32_t Held();
    // Lets count held connections (the oldest first) finish their bodies.
    void Release(int32_t count);
    // Serves body with "200 OK" at path from now on.
    void AddFile(const std::string& path, std::string body);

private:
    void AcceptLoop();
    // Copies the body added for path; false when none was.
    bool FileAt(const std::string& path, std::string* body);
    void Serve(int client);

    int listener_ = -1;
    uint16_t port_ = 0;
    bool stopping_ = false;
    std::thread acceptor_;
    std::vector<std::thread> connections_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<RecordedRequest> requests_;
    std::vector<std::pair<std::string, std::string>> files_;
    int32_t held_ = 0;
    int32_t released_ = 0;   // releases not yet taken
    int64_t nextTicket_ = 0;
    int64_t servedTicket_ = 0;
};

// A port on 127.0.0.1 that nothing listens on.
uint16_t UnusedLocalPort();
