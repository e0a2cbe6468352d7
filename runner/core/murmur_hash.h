// MurmurHash3, the x86 32-bit variant: 4-byte little-endian blocks, a tail
// of 1 to 3 bytes and the final avalanche with the length. Pure; any thread.
#pragma once

#include <cstdint>

// The hash of length bytes of key with the seed.
uint32_t MurmurHash3_x86_32(const void* key, int length, uint32_t seed);
// The hash of a string's bytes without its NUL, seed 0.
uint32_t MurmurHash3_String(const char* text);
