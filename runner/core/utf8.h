// The small, allocation-free routines through which the runner walks,
// measures, writes and compares NUL-terminated UTF-8 text. Nothing here
// validates: malformed bytes decode by the lead-byte class, and no code point
// is ever replaced. The decoders never step past the terminator, so any walk
// over untrusted text stays inside the string. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>

// Decodes the code point at *text and advances *text by its lead byte's class
// length (1 to 4). A terminator that cuts a sequence short stops the walk
// there: the missing continuation bytes count as zero bits and *text is left
// on the terminator. At the terminator itself the result is 0 and *text does
// not move.
inline uint32_t UTF8_DecodeChar(const char** text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(*text);
    const uint32_t lead = p[0];
    if (lead < 0x80) {
        if (lead != 0) ++*text;
        return lead;
    }
    int length;
    uint32_t code;
    if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
    } else if ((lead & 0x20) != 0) {
        length = 3;
        code = lead & 0x0F;
    } else {
        length = 2;
        code = lead & 0x1F;
    }
    for (int k = 1; k < length; ++k) {
        const uint32_t next = p[k];
        if (next == 0) {
            *text += k;
            return code << (6 * (length - k));
        }
        code = (code << 6) | (next & 0x3F);
    }
    *text += length;
    return code;
}

// The code point at the position, decoded as UTF8_DecodeChar does; nothing moves.
inline uint32_t UTF8_PeekChar(const char* text) { return UTF8_DecodeChar(&text); }

// Writes the 1- to 4-byte encoding of the code point (no terminator) and
// returns its length. Surrogates encode like any three-byte value; bits
// above bit 20 are dropped.
inline int UTF8_EncodeChar(char* buffer, uint32_t code) {
    unsigned char* out = reinterpret_cast<unsigned char*>(buffer);
    if (code < 0x80) {
        out[0] = static_cast<unsigned char>(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | ((code >> 6) & 0x1F));
        out[1] = static_cast<unsigned char>(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000) {
        out[0] = static_cast<unsigned char>(0xE0 | ((code >> 12) & 0x0F));
        out[1] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (code & 0x3F));
        return 3;
    }
    out[0] = static_cast<unsigned char>(0xF0 | ((code >> 18) & 0x07));
    out[1] = static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (code & 0x3F));
    return 4;
}

// A write cursor over a buffer that the caller owns and sizes; nothing here
// grows or bound-checks it.
struct TextBuilder {
    char* cursor;  // where the next byte goes

    // Writes the code point's encoding at the cursor and advances past it; no
    // terminator (append code point 0 to end the text).
    void AppendCodePoint(uint32_t code) { cursor += UTF8_EncodeChar(cursor, code); }
};

// The number of code points before the terminator: every byte that is not a
// continuation byte (10xxxxxx) starts one.
int UTF8_Length(const char* text);

// The longest prefix of the first length bytes of text that ends on a whole
// character: a lead byte at the end whose sequence would run past length is
// dropped with its continuation bytes. For cutting text to a byte limit.
size_t UTF8_WholePrefix(const char* text, size_t length);

// Whether the code point at the position is white space: U+0009..U+000D,
// U+0020, U+0085, U+00A0, U+1680, U+180E, U+2000..U+200D, U+2028, U+2029,
// U+202F, U+205F, U+2060, U+3000 and U+FEFF.
bool UTF8_IsWhitespace(const char* text);

// 0 when the first n code points of both texts are equal (or both end
// together before n), else the difference first minus second of the first
// unequal code points. At least one code point is compared. Callers use only
// the test for zero.
int UTF8_CompareN(const char* first, const char* second, int n);

// Case-blind comparison by the C library's towlower: 0 when the texts match
// to the end of both, else the difference first minus second of the raw code
// points where they part. Callers use only the test for zero.
int UTF8_CompareNoCase(const char* first, const char* second);

// The lead byte of the last code point equal to either ASCII character, or
// null when there is none (for example "\\" and "/" for the last path
// separator, "." twice for the extension).
const char* UTF8_FindLastOf(const char* text, char first, char second);

// A new byte string of the same number of units as the NUL-terminated 16-bit
// string, each byte the low 8 bits of its unit, NUL-terminated; from the
// memory manager, freed by the caller with MemoryManager_Free.
char* String_WideToNarrow(const char16_t* wide);
