// MurmurHash3, the x86 32-bit variant, that the runner's name tables hash with.
#include "runner/core/murmur_hash.h"

#include <cstring>

namespace {

// r must be 1 to 31, since a shift by 32 is undefined. The callers use 13 and 15.
uint32_t Rotl32(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

// Each step can be undone, so two different inputs cannot end up with the same result.
uint32_t FinalMix(uint32_t h) {
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

}  // namespace

uint32_t MurmurHash3_x86_32(const void* key, int length, uint32_t seed) {
    const auto* data = static_cast<const uint8_t*>(key);
    const int blocks = length / 4;
    const uint32_t c1 = 0xCC9E2D51u;
    const uint32_t c2 = 0x1B873593u;
    uint32_t h = seed;

    for (int i = 0; i < blocks; ++i) {
        // Little-endian block read, independent of the host's alignment rules.
        uint32_t k = uint32_t(data[i * 4]) | uint32_t(data[i * 4 + 1]) << 8 |
                     uint32_t(data[i * 4 + 2]) << 16 | uint32_t(data[i * 4 + 3]) << 24;
        k *= c1;
        k = Rotl32(k, 15);
        k *= c2;
        h ^= k;
        h = Rotl32(h, 13);
        h = h * 5 + 0xE6546B64u;
    }

    const uint8_t* tail = data + blocks * 4;
    uint32_t k = 0;
    // The cases fall through to gather the left-over bytes: length 7 is one block plus three
    // bytes, mixed into h once at case 1.
    switch (length & 3) {
        case 3:
            k ^= uint32_t(tail[2]) << 16;
            [[fallthrough]];
        case 2:
            k ^= uint32_t(tail[1]) << 8;
            [[fallthrough]];
        case 1:
            k ^= tail[0];
            k *= c1;
            k = Rotl32(k, 15);
            k *= c2;
            h ^= k;
            break;
        default:
            break;
    }

    // Separates keys that mix alike: an empty key and a single zero byte both leave h at the seed
    // until here.
    h ^= uint32_t(length);
    return FinalMix(h);
}

// text must not be null, because strlen reads it at once.
uint32_t MurmurHash3_String(const char* text) {
    return MurmurHash3_x86_32(text, static_cast<int>(std::strlen(text)), 0);
}
