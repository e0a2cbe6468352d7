// The scrambling of the two skeleton texts (JSON and atlas) that a skeleton
// sprite keeps in the game data's sprite chunk: a running 8-bit key is added
// to each byte when written and subtracted when read; it starts at the seed
// for each text and after each byte becomes key x (key + 1) modulo 256.
// Shared by the runner's reader and the game-data writer, so it includes
// nothing of the runner.
#pragma once

#include <cstddef>
#include <cstdint>

// The key's starting value for each text.
constexpr uint8_t SKELETON_TEXT_SEED = 0x5B;

// The key after one byte.
constexpr uint8_t SkeletonText_NextKey(uint8_t key) { return uint8_t(unsigned(key) * (unsigned(key) + 1u)); }

// Restores n scrambled bytes from in into out (which may be in).
inline void SkeletonText_Unscramble(const uint8_t* in, uint8_t* out, size_t n) {
    uint8_t key = SKELETON_TEXT_SEED;
    for (size_t i = 0; i < n; ++i) {
        out[i] = uint8_t(in[i] - key);
        key = SkeletonText_NextKey(key);
    }
}

// Scrambles n bytes from in into out (which may be in): the writer's side.
inline void SkeletonText_Scramble(const uint8_t* in, uint8_t* out, size_t n) {
    uint8_t key = SKELETON_TEXT_SEED;
    for (size_t i = 0; i < n; ++i) {
        out[i] = uint8_t(in[i] + key);
        key = SkeletonText_NextKey(key);
    }
}
