// WebSocket URLs, the client's upgrade request and the reader of the
// server's answer.
#include "runner/net/websocket_url.h"

#include <cstring>
#include <strings.h>

#include "runner/net/websocket.h"

namespace {

// The parameter is unsigned so that bytes from 0x80 up compare as large values and pass; as a
// signed char they would be negative and count as blank.
bool Blank(unsigned char c) {
    return c <= 0x20 || c == 0x7F;
}

// Moves both ends inward and copies what lies between. Text of nothing but spaces and tabs ends
// with from equal to to, which gives an empty string.
std::string Trimmed(const std::string& text) {
    size_t from = 0;
    size_t to = text.size();
    while (from < to && (text[from] == ' ' || text[from] == '\t')) ++from;
    while (to > from && (text[to - 1] == ' ' || text[to - 1] == '\t')) --to;
    return text.substr(from, to - from);
}

// Tries the word at each position. A text shorter than the word fails the loop's first test and
// gives false; i + n is used rather than size() - n, which would wrap around for such a text.
bool ContainsNoCase(const std::string& text, const char* word) {
    const size_t n = std::strlen(word);
    for (size_t i = 0; i + n <= text.size(); ++i) {
        if (strncasecmp(text.c_str() + i, word, n) == 0) return true;
    }
    return false;
}

}  // namespace

// Works from left to right with at as the read position: scheme, host, port, path. Each part
// leaves at on the first byte it did not take, and the next part decides whether that byte may
// stand there.
std::optional<WebSocketUrl> ParseWebSocketUrl(const char* text, bool secureByDefault) {
    if (!text) return std::nullopt;
    const std::string url = text;
    for (unsigned char c : url) {
        // A blank or line break would change the request line or add
        // header lines.
        if (Blank(c)) return std::nullopt;
    }
    WebSocketUrl out;
    out.secure = secureByDefault ? 1 : 0;
    size_t at = 0;
    if (url.size() >= 3) {
        const size_t scheme = url.find("://");
        // Without "://" both the default security and at = 0 stay, so "host:81/x" is read from its
        // first byte as a host.
        if (scheme != std::string::npos) {
            const std::string name = url.substr(0, scheme);
            if (name == "ws") {
                out.secure = 0;
            } else if (name == "wss") {
                out.secure = 1;
            } else {
                return std::nullopt;
            }
            at = scheme + 1;
            while (at < url.size() && url[at] == '/') ++at;
        }
    }
    // An IPv6 address holds colons itself, so its end is found by the bracket and not by the
    // port's colon. "[::1]:8080/x" gives the host "::1" and leaves at on ":8080/x".
    if (at < url.size() && url[at] == '[') {
        const size_t close = url.find(']', at);
        if (close == std::string::npos) return std::nullopt;
        out.host = url.substr(at + 1, close - at - 1);
        out.ipv6Literal = 1;
        at = close + 1;
    } else {
        // A query or fragment straight after the host is no path.
        const size_t end = url.find_first_of(":/?#", at);
        const size_t stop = end == std::string::npos ? url.size() : end;
        out.host = url.substr(at, stop - at);
        at = stop;
    }
    if (out.host.empty()) return std::nullopt;
    if (at < url.size() && url[at] == ':') {
        ++at;
        // At least one digit must follow the colon, so "host:" and "host:/x" are refused and do
        // not fall back to the default port.
        if (at >= url.size() || url[at] < '0' || url[at] > '9') return std::nullopt;
        uint32_t port = 0;
        while (at < url.size() && url[at] >= '0' && url[at] <= '9') {
            port = port * 10 + uint32_t(url[at] - '0');
            // Tested after each digit, which also keeps the sum from overflowing: port is at most
            // 65535 before a step, so the step yields at most 655359. "70000" passes at 7000 and
            // is refused at its last digit.
            if (port > 65535) return std::nullopt;
            ++at;
        }
        out.port = uint16_t(port);
    } else {
        // Depends on secure being settled above, by the scheme or by the default.
        out.port = out.secure ? 443 : 80;
    }
    if (at >= url.size()) {
        out.path = "/";
    } else if (url[at] == '/') {
        out.path = url.substr(at);
    } else {
        // Reached when something other than a slash follows the host or port, as in "host?x",
        // "host:80abc" or "[::1]x".
        return std::nullopt;
    }
    return out;
}

// A null text is shown as an empty one, since building a std::string from null is undefined.
std::string WebSocket_InvalidUrlMessage(const char* text) {
    return std::string("Invalid WebSocket URL '") + (text ? text : "") + "'";
}

// Unlike in a URL, spaces are allowed here, so a list such as "a, b" fits. Control bytes are
// refused because a line break would end the header line and begin another. An empty text fits
// too, and the request then has no protocol line.
bool WebSocket_ProtocolFits(const std::string& protocol) {
    if (protocol.size() > 512) return false;
    for (unsigned char c : protocol) {
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

// Joins its parts without checking them: the path is free of blanks and line breaks because
// ParseWebSocketUrl refused them, and the protocol must have passed WebSocket_ProtocolFits.
std::string WebSocket_UpgradeRequest(const WebSocketUrl& url, const std::string& key, const std::string& protocol) {
    // Parsing took the brackets off, and the Host header needs them back to keep the address apart
    // from a port.
    std::string host = url.ipv6Literal ? "[" + url.host + "]" : url.host;
    // The port is named when it differs from the scheme's own: ws on 8080 gives "host:8080", ws on
    // 80 gives "host", and ws on 443 still gives "host:443".
    if (url.port != (url.secure ? 443 : 80)) host += ":" + std::to_string(url.port);
    std::string request = "GET " + url.path + " HTTP/1.1\r\nHost: " + host +
                          "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key +
                          "\r\nSec-WebSocket-Version: 13\r\n";
    if (!protocol.empty()) request += "Sec-WebSocket-Protocol: " + protocol + "\r\n";
    // The second line break makes the empty line that ends the request head.
    request += "User-Agent: Vandrel\r\n\r\n";
    return request;
}

// The pointer leads into headers, so it holds until that vector is changed or destroyed. Of
// duplicate headers the earliest one sent wins.
const std::string* WebSocketResponse::Find(const char* name) const {
    for (const auto& header : headers) {
        if (strcasecmp(header.first.c_str(), name) == 0) return &header.second;
    }
    return nullptr;
}

// The result is reset at the start, so nothing of an earlier call stays in it. Fields are filled
// as the reading proceeds: after Malformed or NoStatus, headEnd and some headers may already be
// set.
WebSocketAnswer WebSocket_ReadResponse(const uint8_t* bytes, int32_t length, WebSocketResponse* out) {
    *out = WebSocketResponse{};
    const int32_t end = WebSocket_RequestEnd(bytes, length < 0 ? 0 : length, 0);
    // Incomplete invites a further call with more bytes. Once more than 16384 bytes have come
    // without an end the answer is Malformed, which bounds what a caller has to gather.
    if (end < 0) return length > kWebSocketHeadLimit ? WebSocketAnswer::Malformed : WebSocketAnswer::Incomplete;
    if (end > kWebSocketHeadLimit) return WebSocketAnswer::Malformed;
    out->headEnd = end;
    const char* head = reinterpret_cast<const char*>(bytes);
    // Lines end at "\n", with or without "\r" before it.
    std::vector<std::string> lines;
    // The head's closing blank line becomes an empty entry in lines, which the header loop below
    // passes over.
    for (int32_t at = 0; at < end;) {
        int32_t stop = at;
        while (stop < end && head[stop] != '\n') ++stop;
        int32_t lineEnd = stop;
        if (lineEnd > at && head[lineEnd - 1] == '\r') --lineEnd;
        lines.emplace_back(head + at, size_t(lineEnd - at));
        at = stop + 1;
    }
    if (lines.empty() || lines[0].compare(0, 5, "HTTP/") != 0) return WebSocketAnswer::Malformed;
    const std::string& status = lines[0];
    const size_t space = status.find(' ');
    // Three characters must follow the space. "HTTP/1.1 101" has its space at 8 and a size of 12,
    // which just suffices; a reason text is not required.
    if (space == std::string::npos || status.size() < space + 4) return WebSocketAnswer::NoStatus;
    int32_t code = 0;
    for (size_t i = space + 1; i < space + 4; ++i) {
        if (status[i] < '0' || status[i] > '9') return WebSocketAnswer::NoStatus;
        code = code * 10 + (status[i] - '0');
    }
    // A fourth digit would otherwise be cut off, and "1010" would read as 101.
    if (status.size() > space + 4 && status[space + 4] != ' ') return WebSocketAnswer::NoStatus;
    out->status = code;
    for (size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        const size_t colon = lines[i].find(':');
        // The first colon parts name from value, so a value may hold colons itself: "Date: 10:00"
        // gives "Date" and "10:00". A line without a name is refused.
        if (colon == std::string::npos || colon == 0) return WebSocketAnswer::Malformed;
        out->headers.emplace_back(lines[i].substr(0, colon), Trimmed(lines[i].substr(colon + 1)));
    }
    if (const std::string* size = out->Find("Content-Length")) {
        int64_t value = 0;
        if (size->empty()) return WebSocketAnswer::Malformed;
        for (char c : *size) {
            // The bound is tested before the next digit is added, so value is at most ten times
            // 2^40 plus 9, far inside int64_t. Signs, spaces and lists are refused as non-digits.
            if (c < '0' || c > '9' || value > (int64_t(1) << 40)) return WebSocketAnswer::Malformed;
            value = value * 10 + (c - '0');
        }
        out->contentLength = value;
    }
    return WebSocketAnswer::Complete;
}

bool WebSocket_AnswerAccepts(const WebSocketResponse& response, const std::string& key) {
    const std::string* upgrade = response.Find("Upgrade");
    const std::string* connection = response.Find("Connection");
    const std::string* accept = response.Find("Sec-WebSocket-Accept");
    // Each pointer is tested before it is read, so a missing header gives false. Connection is
    // searched because it can be a list such as "keep-alive, Upgrade". The accept value is
    // compared exactly, since case matters in base64.
    return response.status == 101 && upgrade && strcasecmp(upgrade->c_str(), "websocket") == 0 && connection &&
           ContainsNoCase(*connection, "upgrade") && accept && *accept == WebSocket_AcceptValue(key);
}
