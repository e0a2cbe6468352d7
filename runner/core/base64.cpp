// Base64 encoding and decoding with the standard alphabet and "=" padding.
#include "runner/core/base64.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <climits>
#include <cstring>

#include "runner/core/log.h"

namespace {

// Turns bytes into padded Base64 text and back. Encoding checks the output size first, then maps
// three bytes at a time to four characters, with a separate step for one or two bytes left over.
// Decoding looks each character up in a reverse table built from the alphabet at compile time and
// stops at the first one outside it, so padding, a foreign character and the terminating NUL all
// end the text alike.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Outside the index range 0 to 63, so it cannot be mistaken for a decoded value.
constexpr unsigned char kNotBase64 = 255;

constexpr std::array<unsigned char, 256> MakeIndexTable() {
    std::array<unsigned char, 256> table{};
    table.fill(kNotBase64);
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
    return table;
}

constexpr std::array<unsigned char, 256> kIndex = MakeIndexTable();

unsigned char IndexOf(char c) { return kIndex[static_cast<unsigned char>(c)]; }

// The error message prints with %d, so 64-bit sizes are capped at INT_MAX instead of wrapping.
int ClampToInt(int64_t value) { return static_cast<int>(std::min<int64_t>(value, INT_MAX)); }

}  // namespace

int64_t Base64_EncodedSize(int64_t length) {
    if (length <= 0) return 1;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 + 1 = 9, two groups and the NUL.
    return (length + 2) / 3 * 4 + 1;
}

bool Base64_Encode(const void* bytes, int64_t length, char* output, int64_t outputSize) {
    if (length < 0) length = 0;
    int64_t needed = Base64_EncodedSize(length);
    // Checked before anything is written: the raise may not return, and a
    // half-written output would pass for a result.
    if (needed > outputSize) {
        Core_RaiseError(
            "base64_encode:: error too small a buffer passed in to base64_encode, encoded size "
            "%d, buffer size %d\n",
            ClampToInt(needed - 1), ClampToInt(std::max<int64_t>(outputSize, 0)));
        return false;
    }
    assert(output && (bytes || length == 0));
    const auto* in = static_cast<const unsigned char*>(bytes);
    char* out = output;
    int64_t i = 0;
    for (; i + 3 <= length; i += 3) {
        unsigned a = in[i], b = in[i + 1], c = in[i + 2];
        *out++ = kAlphabet[a >> 2];
        *out++ = kAlphabet[((a & 3) << 4) | (b >> 4)];
        *out++ = kAlphabet[((b & 15) << 2) | (c >> 6)];
        *out++ = kAlphabet[c & 63];
    }
    int64_t tail = length - i;
    if (tail > 0) {
        unsigned a = in[i], b = tail == 2 ? in[i + 1] : 0;
        *out++ = kAlphabet[a >> 2];
        *out++ = kAlphabet[((a & 3) << 4) | (b >> 4)];
        *out++ = tail == 2 ? kAlphabet[(b & 15) << 2] : '=';
        *out++ = '=';
    }
    *out = '\0';
    return true;
}

int32_t Base64_DecodedLength(const char* text) {
    if (!text || !*text) return 0;
    int64_t length = static_cast<int64_t>(std::strlen(text));
    int64_t groups = (length + 3) / 4;
    // Only the last group can be short; its first character alone gives no
    // byte, so the count starts at its second.
    int64_t last = 0;
    for (int64_t pos = 4 * groups - 3; pos <= 4 * groups - 1 && pos < length; ++pos) {
        if (IndexOf(text[pos]) == kNotBase64) break;
        ++last;
    }
    return static_cast<int32_t>(std::min<int64_t>(3 * (groups - 1) + last, INT32_MAX));
}

int32_t Base64_Decode(const char* text, void* output, int64_t outputSize, bool terminate) {
    assert(output || outputSize <= 0);
    auto* out = static_cast<unsigned char*>(output);
    // Holds back one byte for the NUL; with an outputSize of 0 this is -1 and put refuses
    // everything.
    int64_t room = terminate ? outputSize - 1 : outputSize;
    int64_t written = 0;
    auto put = [&](unsigned value) {
        if (written >= room) return false;
        out[written++] = static_cast<unsigned char>(value);
        return true;
    };

    unsigned char group[4];
    int count = 0;
    bool full = false;
    for (const char* p = text ? text : ""; !full; ++p) {
        unsigned char index = IndexOf(*p);
        if (index == kNotBase64) break;
        group[count++] = index;
        if (count == 4) {
            // The || chain stops at the first byte that does not fit, which also ends the loop.
            // Bits above the low eight, already written with the previous byte, are dropped by the
            // cast in put.
            full = !put((group[0] << 2) | ((group[1] >> 4) & 3)) ||
                   !put((group[1] << 4) | ((group[2] >> 2) & 15)) ||
                   !put((group[2] << 6) + group[3]);
            count = 0;
        }
    }
    // A short final group of k characters gives k - 1 bytes; the characters
    // it lacks only feed bytes that are not written.
    if (!full && count >= 2) {
        if (put((group[0] << 2) | ((group[1] >> 4) & 3)) && count == 3) {
            put((group[1] << 4) | ((group[2] >> 2) & 15));
        }
    }
    // written never exceeds outputSize - 1 here, so the NUL stays inside the buffer.
    if (terminate && outputSize > 0) out[written] = '\0';
    return static_cast<int32_t>(std::min<int64_t>(written, INT32_MAX));
}
