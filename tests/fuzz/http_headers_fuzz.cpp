// Fuzz target for the request header block built from a script's ds_map:
// the first two bytes give the starting content length (0xFFFF: none), the
// rest is pairs cut at 0xFF, each a key and a value cut at the first 0xFE (a
// value starting 0xFD is the number of its next eight bytes); keys and
// values keep their CR, LF, ':' and NUL bytes. Whatever the map holds, the
// block must be whole "key: value\r\n" lines with nothing a pair could add,
// and the content length may only go down.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "runner/core/log.h"
#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_table.h"
#include "runner/net/http_headers.h"

namespace http_headers_fuzz {

namespace {

void DropPrint(const char*) {}

RValue TextValue(std::string_view bytes) {
    RValue value{};
    RValue_InitUndefined(&value);
    if (char* text = Value_NewStringText(&value, int64_t(bytes.size()))) {
        if (!bytes.empty()) std::memcpy(text, bytes.data(), bytes.size());
    }
    return value;
}

RValue PieceValue(std::string_view bytes) {
    if (!bytes.empty() && uint8_t(bytes[0]) == 0xFD) {
        double number = 0;
        std::memcpy(&number, bytes.data() + 1, std::min<size_t>(sizeof number, bytes.size() - 1));
        RValue value{};
        RValue_InitReal(&value, number);
        return value;
    }
    return TextValue(bytes);
}

// Every line "key: value" with a key of no ':' and neither part holding a
// line break; the block ends at a line's end.
bool WholeLines(const std::string& block) {
    size_t start = 0;
    while (start < block.size()) {
        const size_t end = block.find("\r\n", start);
        if (end == std::string::npos) return false;
        const std::string_view line(block.data() + start, end - start);
        if (line.find_first_of("\r\n") != std::string_view::npos) return false;
        const size_t colon = line.find(':');
        if (colon == 0 || colon == std::string_view::npos || line.substr(colon, 2) != ": ") return false;
        start = end + 2;
    }
    return true;
}

}  // namespace

}  // namespace http_headers_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace http_headers_fuzz;
    static const bool quiet = [] {
        Core_SetPrintHooks(DropPrint, DropPrint);
        return true;
    }();
    (void)quiet;
    if (size < 2 || size > 1 << 16) return 0;
    const uint16_t seed = uint16_t(data[0] | data[1] << 8);
    const int32_t startLength = seed == 0xFFFF ? -1 : int32_t(seed);
    const std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);

    const int32_t index = CreateDsMap(0);
    size_t pairs = 0;
    {
        DsMutexGuard lock;
        CDS_Map* map = DsMap_FromIndex(index);
        size_t start = 0;
        while (start <= input.size()) {
            size_t end = input.find('\xFF', start);
            if (end == std::string_view::npos) end = input.size();
            const std::string_view piece = input.substr(start, end - start);
            const size_t cut = piece.find('\xFE');
            RValue key = TextValue(piece.substr(0, cut));
            RValue value = PieceValue(cut == std::string_view::npos ? std::string_view() : piece.substr(cut + 1));
            if (map->Add(&key, &value)) ++pairs;
            RValue_Free(&key);
            RValue_Free(&value);
            start = end + 1;
        }
    }

    int32_t length = startLength;
    bool cookies = false;
    const std::string block = HttpReq_BuildHeaders(index, &length, &cookies);
    DestroyDsMap(index, true);
    if (!WholeLines(block)) __builtin_trap();
    if (startLength >= 0 && (length < 0 || length > startLength)) __builtin_trap();
    if (length < -1) __builtin_trap();
    // Each pair's line is its own bytes, the separator and a number's text
    // (all its digits: at most 512 bytes).
    if (block.size() > input.size() + pairs * 516) __builtin_trap();
    return 0;
}
