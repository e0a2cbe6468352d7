// MD5 after RFC 1321: 64-byte blocks, words assembled little-endian, four
// rounds of sixteen steps.
#include "runner/core/md5.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Row is the round and column the step modulo 4, so step 17 rotates by kShift[1][1], which is 9.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// n must stay between 1 and 31, since a shift by 32 is undefined; kShift holds 4 to 23.
uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void MD5Transform(uint32_t state[4], const uint8_t block[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) {
        // Assembling bytes by shifts gives the same words on any host byte order and needs no
        // alignment of block.
        x[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 | uint32_t(block[4 * i + 2]) << 16 |
               uint32_t(block[4 * i + 3]) << 24;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    // One loop a round, so that no step chooses its function.
    const auto step = [&](int i, uint32_t f, int word) {
        // f was computed by the caller from the old b, c and d, so the four variables may rotate
        // here only after next is known.
        const uint32_t next = b + RotateLeft(a + f + kSine[i] + x[word], kShift[i / 16][i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    };
    for (int i = 0; i < 16; ++i) step(i, (b & c) | (~b & d), i);
    // The word index visits all sixteen words in a new order: steps 16, 17 and 18 read words 1, 6
    // and 11.
    for (int i = 16; i < 32; ++i) step(i, (d & b) | (~d & c), (5 * i + 1) % 16);
    for (int i = 32; i < 48; ++i) step(i, b ^ c ^ d, (3 * i + 5) % 16);
    for (int i = 48; i < 64; ++i) step(i, c ^ (b | ~d), (7 * i) % 16);
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace

void MD5Init(MD5Context* context) {
    context->bitCount[0] = context->bitCount[1] = 0;
    context->state[0] = 0x67452301;
    context->state[1] = 0xefcdab89;
    context->state[2] = 0x98badcfe;
    context->state[3] = 0x10325476;
}

// A length of 0 changes nothing, and bytes is then not read.
void MD5Update(MD5Context* context, const void* bytes, uint32_t length) {
    const auto* input = static_cast<const uint8_t*>(bytes);
    uint32_t index = (context->bitCount[0] >> 3) & 0x3F;
    const uint32_t addedBits = length << 3;
    context->bitCount[0] += addedBits;
    // A sum smaller than what was added has wrapped, so one carries into the high word.
    if (context->bitCount[0] < addedBits) ++context->bitCount[1];
    // These are the three bits that length << 3 lost: 0x20000000 bytes add 0 to the low word and 1
    // here.
    context->bitCount[1] += length >> 29;
    const uint32_t room = 64 - index;
    uint32_t i = 0;
    // With 60 bytes waiting and 10 fed, 4 complete the block and the other 6 start the next one at
    // index 0.
    if (length >= room) {
        std::memcpy(context->inputBlock + index, input, room);
        MD5Transform(context->state, context->inputBlock);
        for (i = room; i + 63 < length; i += 64) MD5Transform(context->state, input + i);
        index = 0;
    }
    if (length > i) std::memcpy(context->inputBlock + index, input + i, length - i);
}

void MD5Final(MD5Context* context) {
    uint8_t lengthBytes[8];
    // The length must be saved before the padding, because MD5Update counts padding bytes too.
    for (int i = 0; i < 8; ++i) lengthBytes[i] = uint8_t(context->bitCount[i / 4] >> (8 * (i % 4)));
    const uint32_t index = (context->bitCount[0] >> 3) & 0x3F;
    // Leaves 8 bytes free in the last block: index 55 takes 1 byte of padding, index 56 takes 64
    // and runs into another block.
    const uint32_t padding = index < 56 ? 56 - index : 120 - index;
    static const uint8_t kPadding[64] = {0x80};
    MD5Update(context, kPadding, padding);
    MD5Update(context, lengthBytes, 8);
    for (int i = 0; i < 16; ++i) context->digest[i] = uint8_t(context->state[i / 4] >> (8 * (i % 4)));
}

void MD5_DigestText(const MD5Context* context, char* text) {
    // Each call's NUL is overwritten by the next pair; the last lands at text[32], so text needs
    // MD5_TEXT_BYTES bytes.
    for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", context->digest[i]);
}
