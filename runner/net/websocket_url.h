// WebSocket URLs and the HTTP exchange that opens a client WebSocket: the URL
// parser, the upgrade request, and the reader of the server's answer, which
// trusts nothing in it. Any thread (no shared state).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A parsed WebSocket URL.
struct WebSocketUrl {
    int32_t secure = 0;  // wss
    std::string host;
    uint8_t ipv6Literal = 0;  // the host was written in brackets
    uint16_t port = 0;
    std::string path;  // begins with "/"
};

// Parses "ws://host:port/path", "wss://..." or a URL without a scheme, which
// takes secureByDefault; nothing when the text breaks a rule (an unknown
// scheme, an empty host, a port without digits or above 65535, anything but
// a path after the host, or a blank or control byte anywhere).
std::optional<WebSocketUrl> ParseWebSocketUrl(const char* text, bool secureByDefault);
// The message of a refused URL.
std::string WebSocket_InvalidUrlMessage(const char* text);

// The upgrade request for the URL with the base64 key and, when not empty,
// the protocol text (which must hold no control bytes; the caller checks).
std::string WebSocket_UpgradeRequest(const WebSocketUrl& url, const std::string& key, const std::string& protocol);
// True when the protocol text can go into a header line: at most 512
// characters, no control bytes.
bool WebSocket_ProtocolFits(const std::string& protocol);

// Where the reading of a server's answer stands.
enum class WebSocketAnswer {
    Incomplete,  // the head's blank line has not come
    Malformed,   // not an HTTP response, or a head past the limit
    NoStatus,    // the status line has no readable code
    Complete,
};

// The head of a server's answer.
struct WebSocketResponse {
    int32_t status = 0;
    int32_t headEnd = 0;  // bytes of the head, blank line included
    int64_t contentLength = -1;  // -1: none given
    std::vector<std::pair<std::string, std::string>> headers;  // names as sent
    // The value of the first header of the name, compared without case.
    const std::string* Find(const char* name) const;
};

// Heads longer than this are refused.
constexpr int32_t kWebSocketHeadLimit = 16 * 1024;

// Reads the head from bytes[0, length). Linear in the bytes.
WebSocketAnswer WebSocket_ReadResponse(const uint8_t* bytes, int32_t length, WebSocketResponse* out);
// True when a 101 answer opens the WebSocket for the key: "Upgrade" is
// "websocket", "Connection" holds "upgrade" (both without case) and
// "Sec-WebSocket-Accept" is the key's accept value.
bool WebSocket_AnswerAccepts(const WebSocketResponse& response, const std::string& key);
