// SHA-1 message digest (FIPS 180-1, the context and calls of RFC 3174):
// reset a context, feed it blocks of bytes, take the result. Nothing is
// allocated; a context belongs to its caller, so any thread may use one.
#pragma once

#include <cstdint>

// The digest in words; as bytes each word is big-endian, H0 first.
constexpr int SHA1_HASH_WORDS = 5;

struct SHA1Context {
    uint32_t messageDigest[SHA1_HASH_WORDS];  // chaining values H0..H4
    uint32_t lengthLow;                       // bits fed so far (64 bits)
    uint32_t lengthHigh;
    uint8_t messageBlock[64];                 // bytes waiting for a full block
    int32_t messageBlockIndex;                // bytes in messageBlock
    uint8_t computed;                         // the result has been computed
    uint8_t corrupted;                        // length overflow, or input after the result
};

// Readies a context for a new message.
void SHA1Reset(SHA1Context* context);
// Feeds length bytes. Input to a finished or corrupted context marks it
// corrupted and is ignored.
void SHA1Input(SHA1Context* context, const void* bytes, uint32_t length);
// Pads and finishes the message (once); 1 with the digest in
// messageDigest, 0 for a corrupted context.
int SHA1Result(SHA1Context* context);
// Bytes of the digest's text, NUL included.
constexpr int SHA1_TEXT_BYTES = 41;
// Writes a computed digest as 40 lowercase hexadecimal digits (each word as
// eight, H0 first) and a NUL.
void SHA1_DigestText(const SHA1Context* context, char* text);
