// MD5 message digest (RFC 1321): reset a context, feed it blocks of bytes,
// finish it. Nothing is allocated; a context belongs to its caller, so any
// thread may use one.
#pragma once

#include <cstdint>

struct MD5Context {
    uint32_t bitCount[2];    // bits fed so far, low word first (modulo 2^64)
    uint32_t state[4];       // chaining values A, B, C, D
    uint8_t inputBlock[64];  // bytes waiting for a full block
    uint8_t digest[16];      // the result, filled by MD5Final
};

// Readies a context for a new message.
void MD5Init(MD5Context* context);
// Feeds length bytes; any number of calls of any sizes.
void MD5Update(MD5Context* context, const void* bytes, uint32_t length);
// Pads the message and stores the 16 digest bytes in context->digest.
void MD5Final(MD5Context* context);
// Bytes of the digest's text, NUL included.
constexpr int MD5_TEXT_BYTES = 33;
// Writes a finished digest as 32 lowercase hexadecimal digits and a NUL.
void MD5_DigestText(const MD5Context* context, char* text);
