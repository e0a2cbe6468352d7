// The request tests' HTTP server over POSIX sockets.
#include "tests/net/servers/local_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

// Answers plain HTTP requests on loopback, with an accept thread that gives each client a thread
// of its own. That thread reads one request, records it, sends the response its path selects and
// closes the connection. The records, added files and hold counters are shared with the test's
// thread under one mutex, and a condition variable wakes held connections on a release or at
// destruction. The destructor ends the accept thread before it joins the connection threads.
int ListenLocal(uint16_t* port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // sin_port is still zero, so the system picks a free port; getsockname then writes the chosen
    // one back into address.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 64) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

// Loops because send may take only part of the bytes. MSG_NOSIGNAL turns a client that has gone
// away into a false result instead of a SIGPIPE, which by default would end the test process.
bool SendAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += size_t(n);
    }
    return true;
}

// Reads one request: the head up to the blank line, then Content-Length
// bytes of body.
bool ReadRequest(int fd, RecordedRequest* request) {
    std::string data;
    char buffer[4096];
    size_t headEnd;
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        data.append(buffer, size_t(n));
    }
    // Keeps the last line's CRLF, so the search for a line end succeeds even without headers: for
    // a bare "GET / HTTP/1.1", headEnd is 14, head has 16 characters, lineEnd is 14 and headers
    // becomes empty.
    const std::string head = data.substr(0, headEnd + 2);
    const size_t firstSpace = head.find(' ');
    const size_t secondSpace = head.find(' ', firstSpace + 1);
    const size_t lineEnd = head.find("\r\n");
    request->method = head.substr(0, firstSpace);
    request->path = head.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    request->headers = head.substr(lineEnd + 2);
    const size_t length = size_t(std::atol(request->Header("Content-Length").c_str()));
    // The reads above may have taken in the start of the body along with the head; the loop below
    // fetches what is still missing.
    request->body = data.substr(headEnd + 4);
    while (request->body.size() < length) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        request->body.append(buffer, size_t(n));
    }
    return true;
}

std::string Pattern(size_t size) {
    std::string body(size, '\0');
    for (size_t i = 0; i < size; ++i) body[i] = char(BodyByte(i));
    return body;
}

// extraHeaders must be whole lines, each ending in CRLF, since more text is appended straight
// after them. With withLength false, the close of the connection marks the end of the body.
std::string Response(const char* status, const std::string& extraHeaders, const std::string& body,
                     bool withLength = true) {
    std::string text = std::string("HTTP/1.1 ") + status + "\r\nConnection: close\r\n" + extraHeaders;
    if (withLength) text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return text + "\r\n" + body;
}

}  // namespace

std::string RecordedRequest::Header(const char* name) const {
    const size_t nameLength = std::strlen(name);
    size_t start = 0;
    while (start < headers.size()) {
        size_t end = headers.find("\r\n", start);
        if (end == std::string::npos) end = headers.size();
        const std::string line = headers.substr(start, end - start);
        // The colon must stand right after the name, so "Content" does not match a Content-Length
        // line; the size check comes first to keep that index in range. The first match wins when
        // a header is repeated.
        if (line.size() > nameLength && line[nameLength] == ':' &&
            strncasecmp(line.c_str(), name, nameLength) == 0) {
            size_t value = nameLength + 1;
            while (value < line.size() && line[value] == ' ') ++value;
            return line.substr(value);
        }
        start = end + 2;
    }
    return "";
}

bool RecordedRequest::HasHeader(const char* name) const {
    const std::string needle = std::string("\r\n") + name + ":";
    const std::string haystack = "\r\n" + headers;
    return strcasestr(haystack.c_str(), needle.c_str()) != nullptr;
}

LocalHttpServer::LocalHttpServer() {
    listener_ = ListenLocal(&port_);
    if (listener_ >= 0) acceptor_ = std::thread([this] { AcceptLoop(); });
}

LocalHttpServer::~LocalHttpServer() {
    {
        // Set under the mutex so that a held connection cannot test the flag, miss the change and
        // then sleep through the notification.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (listener_ >= 0) {
        // Makes the blocked accept fail, which ends AcceptLoop. The close waits for the join, so
        // the descriptor's number cannot be reused while that thread may still call accept on it.
        shutdown(listener_, SHUT_RDWR);
        acceptor_.join();
        close(listener_);
    }
    for (std::thread& connection : connections_) connection.join();
}

std::string LocalHttpServer::Url(const char* path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<RecordedRequest> LocalHttpServer::Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

int32_t LocalHttpServer::Held() {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
}

// Releases add up and are kept if nothing is held yet. Every waiter is woken because notify_one
// might pick one whose ticket is not next.
void LocalHttpServer::Release(int32_t count) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ += count;
    }
    changed_.notify_all();
}

void LocalHttpServer::AcceptLoop() {
    for (;;) {
        const int client = accept(listener_, nullptr, nullptr);
        if (client < 0) return;
        // Only this thread touches the connection list until the destructor
        // has joined it.
        connections_.emplace_back([this, client] { Serve(client); });
    }
}

void LocalHttpServer::AddFile(const std::string& path, std::string body) {
    std::lock_guard<std::mutex> lock(mutex_);
    files_.emplace_back(path, std::move(body));
}

bool LocalHttpServer::FileAt(const std::string& path, std::string* body) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [name, bytes] : files_) {
        if (name == path) {
            *body = bytes;
            return true;
        }
    }
    return false;
}

void LocalHttpServer::Serve(int client) {
    RecordedRequest request;
    if (!ReadRequest(client, &request)) {
        close(client);
        return;
    }
    {
        // Recorded before the answer goes out, so a client that has its response can already find
        // the request in Requests().
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
    }
    const std::string& path = request.path;
    if (path == "/text" || path == "/cookie") {
        const std::string cookie = path == "/cookie" ? "Set-Cookie: session=abc; Path=/\r\n" : "";
        SendAll(client, Response("200 OK", "X-Test: yes\r\n" + cookie, "hello"));
    } else if (path == "/echo") {
        SendAll(client, Response("200 OK", "", request.method + "\n" + request.body));
    } else if (path.rfind("/sized/", 0) == 0) {
        SendAll(client, Response("200 OK", "", Pattern(size_t(std::atol(path.c_str() + 7)))));
    } else if (path.rfind("/unsized/", 0) == 0) {
        SendAll(client, Response("200 OK", "", Pattern(size_t(std::atol(path.c_str() + 9))), false));
    } else if (path == "/redirect") {
        SendAll(client, Response("302 Found", "Location: /text\r\n", "moved"));
    } else if (path == "/cut") {
        SendAll(client, "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 10\r\n\r\nabcde");
    } else if (path == "/split") {
        SendAll(client, Response("200 OK", "X-A: b: c\r\nX-Dup: first\r\nX-Dup: second\r\n", "ok"));
    } else if (path == "/hold") {
        SendAll(client, "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 10\r\n\r\nabcde");
        std::unique_lock<std::mutex> lock(mutex_);
        // Tickets keep the releases in arrival order.
        const int64_t ticket = nextTicket_++;
        ++held_;
        // With tickets 0 and 1 held, Release(1) lets ticket 0 through: released_ drops to 0 and
        // servedTicket_ rises to 1, so ticket 1 waits on. After Release(2), ticket 0 leaves
        // released_ at 1 and its notify_all lets ticket 1 follow. On stopping, the body stays at
        // five bytes.
        changed_.wait(lock, [&] { return stopping_ || (released_ > 0 && servedTicket_ == ticket); });
        --held_;
        if (!stopping_) {
            --released_;
            ++servedTicket_;
            lock.unlock();
            changed_.notify_all();
            SendAll(client, "fghij");
        }
    } else if (std::string file; FileAt(path, &file)) {
        SendAll(client, Response("200 OK", "", file));
    } else {
        SendAll(client, Response("404 Not Found", "", "none"));
    }
    shutdown(client, SHUT_WR);
    close(client);
}

// Lets the system choose a free port, then closes the listener again. Returns 0 when no listener
// could be made.
uint16_t UnusedLocalPort() {
    uint16_t port = 0;
    const int fd = ListenLocal(&port);
    if (fd >= 0) close(fd);
    return port;
}
