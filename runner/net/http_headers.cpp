// The request header block made from a script's ds_map, and the response
// header lines read into a request's headers map.
#include "runner/net/http_headers.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <limits>
#include <string_view>
#include <vector>

#include "platform/http/http_head.h"
#include "runner/core/log.h"
#include "runner/core/rvalue.h"
#include "runner/core/scoped_value.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_convert.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_table.h"
#include "runner/net/http_req_context.h"

namespace http_headers {

namespace {

// One pair of the map as text.
struct HeaderPair {
    std::string key;
    std::string value;
    bool valueIsText = false;
};

bool EqualsNoCase(std::string_view text, std::string_view word) {
    return text.size() == word.size() && HttpHead_StartsWithNoCase(text, word);
}

// A value as the header's text: strings as they are, other values as their
// text. Like every C text it ends at its first NUL.
std::string ValueText(const RValue* value) {
    if (RValue_Kind(value) == VALUE_STRING) return RValue_GetStringOrEmpty(value);
    char scalar[512];
    if (RValue_ScalarText(value, scalar, sizeof scalar)) return scalar;
    TextBuffer text{};
    TextBuffer_AppendValue(&text, value);
    std::string copy = text.data != nullptr ? std::string(text.data) : std::string();
    TextBuffer_Free(&text);
    return copy;
}

// The map's pairs copied under "DsMutex": rendering a struct's text may run
// its toString, which must not find the map locked or walk it.
std::deque<ScopedValue> CopyPairs(int32_t map) {
    std::deque<ScopedValue> values;
    DsMutexGuard lock;
    const CDS_Map* source = DsMap_FromIndex(map);
    if (source == nullptr) return values;
    source->ForEach([&](const DsMapPair& pair) {
        RValue_CopyConstruct(&values.emplace_back().value, &pair.key);
        RValue_CopyConstruct(&values.emplace_back().value, &pair.value);
    });
    return values;
}

// The key escaped for one console line.
std::string Printable(std::string_view key) {
    std::string text;
    for (const char c : key) {
        if (c == '\r') {
            text += "\\r";
        } else if (c == '\n') {
            text += "\\n";
        } else if (std::iscntrl(static_cast<unsigned char>(c))) {
            text += '?';
        } else {
            text += c;
        }
    }
    return text;
}

// Why a pair may not go out as a header line, or null when it may: a line
// break would add lines of the script's making (or start the body), and a
// key without a name or with a ':' would not be the header it names.
const char* Refusal(const HeaderPair& pair) {
    if (pair.key.empty()) return "its key is empty";
    if (pair.key.find(':') != std::string::npos) return "its key holds ':'";
    if (pair.key.find_first_of("\r\n") != std::string::npos) return "its key holds a line break";
    if (pair.value.find_first_of("\r\n") != std::string::npos) return "its value holds a line break";
    return nullptr;
}

// A length as C's atoi reads it (leading blanks, a sign, digits; none: 0),
// held to the int32 range.
int64_t LengthValue(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t number = 0;
    constexpr int64_t kMost = std::numeric_limits<int32_t>::max();
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        number = std::min<int64_t>(number * 10 + (text[i] - '0'), kMost + 1);
    }
    return negative ? -number : std::min(number, kMost);
}

}  // namespace

}  // namespace http_headers

std::string HttpReq_BuildHeaders(int32_t map, int32_t* contentLength, bool* cookies) {
    using namespace http_headers;
    const std::deque<ScopedValue> values = CopyPairs(map);
    std::vector<HeaderPair> pairs;
    pairs.reserve(values.size() / 2);
    for (size_t i = 0; i + 1 < values.size(); i += 2) {
        HeaderPair pair{ValueText(&values[i].value), ValueText(&values[i + 1].value),
                        RValue_Kind(&values[i + 1].value) == VALUE_STRING};
        if (const char* refusal = Refusal(pair)) {
            Core_DebugPrintf("http_request: header \"%s\" left out: %s\n", Printable(pair.key).c_str(), refusal);
            continue;
        }
        pairs.push_back(std::move(pair));
    }

    size_t needed = 0;
    for (const HeaderPair& pair : pairs) {
        needed += pair.key.size() + pair.value.size() + 4;
        if (!pair.valueIsText) continue;
        if (EqualsNoCase(pair.key, "Content-Length")) {
            // A negative length would read as "up to the body's first NUL".
            const int64_t length = LengthValue(pair.value);
            if (length >= 0 && (*contentLength < 0 || length < *contentLength)) *contentLength = int32_t(length);
        } else if (EqualsNoCase(pair.key, "Cookie")) {
            *cookies = true;
        }
    }

    std::string text;
    text.reserve(needed + 16);
    for (const HeaderPair& pair : pairs) {
        text += pair.key;
        text += ": ";
        if (pair.valueIsText && pair.key == "Content-Length" && *contentLength >= 0) {
            text += std::to_string(*contentLength);
        } else {
            text += pair.value;
        }
        text += "\r\n";
    }
    return text;
}

void HttpReq_ParseResponseHeaders(HTTP_REQ_CONTEXT* context, const char* rawHeaders) {
    DsMutexGuard lock;
    CDS_Map* map = DsMap_FromIndex(context->headersMap);
    // A game may destroy the map by its index; a map made in the freed slot
    // is not the request's.
    if (map == nullptr || map->Serial() != context->headersMapSerial) {
        Core_OutputPrintf("Unable to find ResponseHeaders map\n");
        return;
    }
    HttpHead_ForEachLine(rawHeaders != nullptr ? rawHeaders : "", [&](std::string_view line) {
        const size_t separator = line.find(": ");
        if (separator == std::string_view::npos) return;
        const std::string key(line.substr(0, separator));
        const std::string value(line.substr(separator + 2));
        map->AddLiteral(key.c_str(), 0.0, value.c_str());
    });
}
