// SHA-1 after RFC 3174: 64-byte blocks, words assembled big-endian, an
// 80-word message schedule and four rounds of twenty steps.
#include "runner/core/sha1.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Computes SHA-1 digests over input that may arrive in pieces of any size. SHA1Input collects
// bytes in the context's 64-byte block and runs the compression each time it fills, so between
// calls the block holds 0 to 63 bytes. SHA1Result pads and compresses the rest once, after which
// the digest words are final and further input corrupts the context until SHA1Reset.
// SHA1_DigestText only prints the words, so SHA1Result must have returned 1 first. Rotation counts
// must stay within 1 to 31, since a shift by 32 is undefined.
uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void SHA1ProcessMessageBlock(SHA1Context* context) {
    static const uint32_t kRoundConstants[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};
    uint32_t w[80];
    const uint8_t* block = context->messageBlock;
    for (int t = 0; t < 16; ++t) {
        w[t] = uint32_t(block[4 * t]) << 24 | uint32_t(block[4 * t + 1]) << 16 | uint32_t(block[4 * t + 2]) << 8 |
               uint32_t(block[4 * t + 3]);
    }
    for (int t = 16; t < 80; ++t) w[t] = RotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    uint32_t a = context->messageDigest[0], b = context->messageDigest[1], c = context->messageDigest[2],
             d = context->messageDigest[3], e = context->messageDigest[4];
    // One loop a round, so that no step chooses its function.
    const auto step = [&](int t, uint32_t f) {
        // Computed before the shuffle because it needs the old a and e. t / 20 picks the round's
        // constant: steps 0 to 19 use the first, 60 to 79 the last.
        const uint32_t temp = RotateLeft(a, 5) + f + e + w[t] + kRoundConstants[t / 20];
        e = d;
        d = c;
        // Must run before b takes the value of a, or the old b would be lost.
        c = RotateLeft(b, 30);
        b = a;
        a = temp;
    };
    for (int t = 0; t < 20; ++t) step(t, (b & c) | (~b & d));
    for (int t = 20; t < 40; ++t) step(t, b ^ c ^ d);
    for (int t = 40; t < 60; ++t) step(t, (b & c) | (b & d) | (c & d));
    for (int t = 60; t < 80; ++t) step(t, b ^ c ^ d);
    // The working words are added to the chaining values, modulo 2^32, so each block's result
    // depends on all blocks before it.
    context->messageDigest[0] += a;
    context->messageDigest[1] += b;
    context->messageDigest[2] += c;
    context->messageDigest[3] += d;
    context->messageDigest[4] += e;
    context->messageBlockIndex = 0;
}

// Pads to 56 bytes modulo 64 (an extra block when the last one is too full)
// and appends the bit length big-endian.
void SHA1PadMessage(SHA1Context* context) {
    uint8_t* block = context->messageBlock;
    // There is room for this byte because a full block is compressed at once, leaving at most 63
    // bytes here.
    block[context->messageBlockIndex++] = 0x80;
    // The last 8 bytes are kept for the length. With 55 message bytes the index is now 56 and one
    // block is enough; with 56 it is 57, so this block is zero-filled and compressed, and the
    // length goes into a second one.
    if (context->messageBlockIndex > 56) {
        while (context->messageBlockIndex < 64) block[context->messageBlockIndex++] = 0;
        SHA1ProcessMessageBlock(context);
    }
    while (context->messageBlockIndex < 56) block[context->messageBlockIndex++] = 0;
    for (int i = 0; i < 4; ++i) {
        block[56 + i] = uint8_t(context->lengthHigh >> (24 - 8 * i));
        block[60 + i] = uint8_t(context->lengthLow >> (24 - 8 * i));
    }
    SHA1ProcessMessageBlock(context);
}

}  // namespace

void SHA1Reset(SHA1Context* context) {
    context->lengthLow = 0;
    context->lengthHigh = 0;
    context->messageBlockIndex = 0;
    context->messageDigest[0] = 0x67452301;
    context->messageDigest[1] = 0xEFCDAB89;
    context->messageDigest[2] = 0x98BADCFE;
    context->messageDigest[3] = 0x10325476;
    context->messageDigest[4] = 0xC3D2E1F0;
    context->computed = 0;
    context->corrupted = 0;
}

void SHA1Input(SHA1Context* context, const void* bytes, uint32_t length) {
    // Tested before the state, so empty input leaves even a finished context intact and bytes may
    // then be null.
    if (length == 0) return;
    if (context->computed || context->corrupted) {
        context->corrupted = 1;
        return;
    }
    const auto* input = static_cast<const uint8_t*>(bytes);
    // The message block is filled a piece at a time; the 64-bit bit count
    // grows by each piece, and passing 2^64 bits corrupts the context.
    while (length > 0) {
        const uint32_t piece = std::min<uint32_t>(length, 64u - uint32_t(context->messageBlockIndex));
        std::memcpy(context->messageBlock + context->messageBlockIndex, input, piece);
        const uint32_t bits = piece * 8;
        context->lengthLow += bits;
        // An unsigned sum smaller than what was added has wrapped: 0xFFFFFFF8 + 16 gives 8, and
        // the carry goes to lengthHigh. The high word is touched only on a carry, and its wrapping
        // to 0 means 2^64 bits.
        if (context->lengthLow < bits && ++context->lengthHigh == 0) {
            context->corrupted = 1;
            return;
        }
        context->messageBlockIndex += int32_t(piece);
        input += piece;
        length -= piece;
        if (context->messageBlockIndex == 64) SHA1ProcessMessageBlock(context);
    }
}

int SHA1Result(SHA1Context* context) {
    if (context->corrupted) return 0;
    // Padding twice would change the digest, so a repeated call just reports success again.
    if (!context->computed) {
        SHA1PadMessage(context);
        for (uint8_t& byte : context->messageBlock) byte = 0;
        context->lengthLow = 0;
        context->lengthHigh = 0;
        context->computed = 1;
    }
    return 1;
}

void SHA1_DigestText(const SHA1Context* context, char* text) {
    for (int i = 0; i < SHA1_HASH_WORDS; ++i) {
        // Each call writes 8 digits and a NUL that the next call overwrites; the last NUL lands at
        // text[40].
        std::snprintf(text + 8 * i, 9, "%08x", static_cast<unsigned>(context->messageDigest[i]));
    }
}
