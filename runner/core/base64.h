// Base64 encoding and decoding with the standard alphabet and "=" padding.
#pragma once

#include <cstdint>

// Bytes of output Base64_Encode needs for length input bytes, NUL included.
int64_t Base64_EncodedSize(int64_t length);
// Encodes into output with a terminating NUL. When the output is too small,
// raises the runtime error and writes nothing; returns false then.
bool Base64_Encode(const void* bytes, int64_t length, char* output, int64_t outputSize);
// The number of bytes the text decodes to.
int32_t Base64_DecodedLength(const char* text);
// Decodes until "=", a foreign character or the end; writes only what fits
// (size bytes, or size - 1 and a NUL when terminate). Returns bytes written.
int32_t Base64_Decode(const char* text, void* output, int64_t outputSize, bool terminate);
