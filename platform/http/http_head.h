// Reading a response head: the status code of its status line and its
// announced body length. The head comes from the server, so nothing here
// trusts it.
#pragma once

#include <cstdint>
#include <string_view>

// Calls visit with each non-empty line of the text, lines ending at CR or LF.
template <typename Visit>
void HttpHead_ForEachLine(std::string_view text, Visit&& visit) {
    while (!text.empty()) {
        const size_t end = text.find_first_of("\r\n");
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty()) visit(line);
    }
}

// True when the text begins with the prefix, ignoring ASCII case.
bool HttpHead_StartsWithNoCase(std::string_view text, std::string_view prefix);
// The status code of a status line ("HTTP/1.1 200 OK" gives 200); 0 when
// the line holds none.
int32_t HttpHead_StatusCode(std::string_view line);
// The first Content-Length of the header lines; -1 when there is none or it
// is not a number. Values past the 64-bit range saturate.
int64_t HttpHead_ContentLength(std::string_view head);
