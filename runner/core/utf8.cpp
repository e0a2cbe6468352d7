// Measuring, classifying, comparing and searching UTF-8 text, and narrowing
// 16-bit text; the per-character decoders and encoders are inline in utf8.h.
#include "runner/core/utf8.h"

#include <bit>
#include <cstring>
#include <cwctype>

#include "runner/core/memory_manager.h"

namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Continuation bytes among the eight bytes of a word: bit 7 set, bit 6 clear.
int ContinuationBytesIn(uint64_t word) {
    return std::popcount(word & ~(word << 1) & 0x8080808080808080ull);
}

// Lower-case mapping for the case-blind comparison. wint_t holds a whole
// code point here, so characters outside the 16-bit range keep their
// identity instead of aliasing a 16-bit one.
uint32_t LowerCase(uint32_t code) { return static_cast<uint32_t>(std::towlower(static_cast<wint_t>(code))); }

}  // namespace

size_t UTF8_WholePrefix(const char* text, size_t length) {
    // Back over continuation bytes to the lead of the last sequence; at most
    // three can belong to it.
    size_t lead = length;
    while (lead > 0 && length - lead < 4 && IsContinuation(static_cast<unsigned char>(text[lead - 1]))) --lead;
    if (lead == 0) return length;
    --lead;
    const auto first = static_cast<unsigned char>(text[lead]);
    const size_t needed = first < 0x80 ? 1 : first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    return lead + needed <= length ? length : lead;
}

int UTF8_Length(const char* text) {
    // The length is found first so that the word-wide count below reads only
    // bytes of the string, never past its terminator.
    const size_t bytes = std::strlen(text);
    size_t continuations = 0;
    size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        uint64_t word;
        std::memcpy(&word, text + i, sizeof(word));
        continuations += static_cast<size_t>(ContinuationBytesIn(word));
    }
    for (; i < bytes; ++i) {
        if (IsContinuation(static_cast<unsigned char>(text[i]))) ++continuations;
    }
    return static_cast<int>(bytes - continuations);
}

bool UTF8_IsWhitespace(const char* text) {
    const uint32_t code = UTF8_PeekChar(text);
    if (code >= 0x0009 && code <= 0x000D) return true;
    if (code >= 0x2000 && code <= 0x200D) return true;
    switch (code) {
        case 0x0020:
        case 0x0085:
        case 0x00A0:
        case 0x1680:
        case 0x180E:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x2060:
        case 0x3000:
        case 0xFEFF:
            return true;
        default:
            return false;
    }
}

int UTF8_CompareN(const char* first, const char* second, int n) {
    // Counting up to n (not n down) keeps any n, even INT_MIN, free of overflow.
    for (int compared = 1;; ++compared) {
        const uint32_t a = UTF8_DecodeChar(&first);
        const uint32_t b = UTF8_DecodeChar(&second);
        // Code points stay below 2^21, so the difference fits an int.
        if (a != b) return static_cast<int>(a) - static_cast<int>(b);
        if (a == 0 || compared >= n) return 0;
    }
}

int UTF8_CompareNoCase(const char* first, const char* second) {
    for (;;) {
        const uint32_t a = UTF8_DecodeChar(&first);
        const uint32_t b = UTF8_DecodeChar(&second);
        // Either text ending decides the result before any case mapping, so
        // the walk never goes on past the end of the shorter text.
        if (a == 0 || b == 0) return static_cast<int>(a) - static_cast<int>(b);
        if (LowerCase(a) != LowerCase(b)) return static_cast<int>(a) - static_cast<int>(b);
    }
}

const char* UTF8_FindLastOf(const char* text, char first, char second) {
    const char* position = text + std::strlen(text);
    const auto wantedA = static_cast<uint32_t>(static_cast<unsigned char>(first));
    const auto wantedB = static_cast<uint32_t>(static_cast<unsigned char>(second));
    while (position > text) {
        // One byte back, then over continuation bytes to the lead byte; a
        // string that begins with continuation bytes stops at its first byte.
        --position;
        while (position > text && IsContinuation(static_cast<unsigned char>(*position))) --position;
        const uint32_t code = UTF8_PeekChar(position);
        if (code == wantedA || code == wantedB) return position;
    }
    return nullptr;
}

char* String_WideToNarrow(const char16_t* wide) {
    if (wide == nullptr) return nullptr;
    size_t units = 0;
    while (wide[units] != 0) ++units;
    auto* narrow = static_cast<char*>(MemoryManager_Alloc(units + 1, __FILE__, __LINE__, true));
    for (size_t i = 0; i < units; ++i) narrow[i] = static_cast<char>(wide[i] & 0xFF);
    return narrow;
}
