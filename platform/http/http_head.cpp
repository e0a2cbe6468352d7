// Response-head reading shared by the HTTP backends.
#include "platform/http/http_head.h"

#include <cctype>
#include <limits>

namespace {

// The decimal number at the start of the text (after blanks); -1 when none.
int64_t LeadingNumber(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // Anything but a digit after the blanks gives -1, a sign included, so "-5" is no number. The
    // cast keeps isdigit defined for bytes above 127.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text.front()))) return -1;
    int64_t value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) break;
        const int digit = c - '0';
        // Tested before multiplying, so value never overflows. At 922337203685477580 a next digit
        // 7 still fits the maximum exactly, while 8 returns the maximum.
        if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) return std::numeric_limits<int64_t>::max();
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

bool HttpHead_StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

int32_t HttpHead_StatusCode(std::string_view line) {
    const size_t space = line.find(' ');
    if (space == std::string_view::npos) return 0;
    const int64_t code = LeadingNumber(line.substr(space + 1));
    // A missing number (-1) and one of more than three significant digits both become 0, so
    // "HTTP/1.1 1000" gives 0.
    return code < 0 || code > 999 ? 0 : int32_t(code);
}

int64_t HttpHead_ContentLength(std::string_view head) {
    constexpr std::string_view kName = "content-length:";
    int64_t length = -1;
    bool found = false;
    HttpHead_ForEachLine(head, [&](std::string_view line) {
        // found is set even when the value is no number, so a later Content-Length cannot replace
        // a bad first one.
        if (found || !HttpHead_StartsWithNoCase(line, kName)) return;
        found = true;
        length = LeadingNumber(line.substr(kName.size()));
    });
    return length;
}
