// Fuzz target for the UTF-8 routines over outside text: the input, cut at
// its first NUL as a C string would be, is walked, measured, classified,
// compared with its own halves, searched backwards, re-encoded and narrowed.
// Any read outside the exact-size copy is caught by the sanitizers; broken
// invariants trap.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "runner/core/memory_manager.h"
#include "runner/core/utf8.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// Walks the text by decoding; every step stays inside it and moves forward,
// and each code point survives an encode and decode.
void Walk(const char* text, size_t length) {
    const char* position = text;
    const char* end = text + length;
    for (;;) {
        const char* before = position;
        const uint32_t peeked = UTF8_PeekChar(position);
        const uint32_t code = UTF8_DecodeChar(&position);
        Check(code == peeked);
        Check(position >= before && position <= end);
        Check(code <= 0x1FFFFF);
        if (position == before) {
            Check(code == 0 && position == end);
            break;
        }
        UTF8_IsWhitespace(before);
        char encoded[5] = {};
        const int size = UTF8_EncodeChar(encoded, code);
        Check(size >= 1 && size <= 4);
        if (code != 0) {
            const char* again = encoded;
            Check(UTF8_DecodeChar(&again) == code);
            Check(again == encoded + size);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    // An exact-size, NUL-terminated heap copy.
    std::vector<char> bytes(data, data + size);
    bytes.push_back('\0');
    const char* text = bytes.data();
    const size_t length = std::strlen(text);

    Walk(text, length);
    const int count = UTF8_Length(text);
    Check(count >= 0 && static_cast<size_t>(count) <= length);

    // The two halves as separate strings, so that the comparisons run off
    // neither end.
    std::vector<char> firstHalf(text, text + length / 2);
    firstHalf.push_back('\0');
    std::vector<char> secondHalf(text + length / 2, text + length);
    secondHalf.push_back('\0');
    UTF8_CompareN(firstHalf.data(), secondHalf.data(), count);
    UTF8_CompareN(secondHalf.data(), firstHalf.data(), 1);
    UTF8_CompareNoCase(firstHalf.data(), secondHalf.data());
    UTF8_CompareNoCase(secondHalf.data(), firstHalf.data());
    Check(UTF8_CompareN(text, text, count) == 0);
    Check(UTF8_CompareNoCase(text, text) == 0);

    for (const char* found : {UTF8_FindLastOf(text, '\\', '/'), UTF8_FindLastOf(text, '.', '.')}) {
        Check(found == nullptr || (found >= text && found < text + length));
    }

    std::vector<char16_t> wide;
    for (size_t i = 0; i + 1 < size; i += 2) {
        const auto unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (unit == 0) break;
        wide.push_back(unit);
    }
    wide.push_back(0);
    char* narrow = String_WideToNarrow(wide.data());
    Check(narrow != nullptr);
    MemoryManager_Free(narrow);
    return 0;
}
