// The data builder's seeded integer generator.
#include "tools/databuild/databuild_random.h"

#include <cassert>

namespace databuild {

namespace {

uint32_t Rotate(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

uint64_t SplitMix(uint64_t* x) {
    uint64_t z = (*x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

uint64_t SeedFromText(std::string_view text) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (char c : text) {
        hash ^= uint8_t(c);
        hash *= 0x100000001B3ull;
    }
    return hash;
}

SeededRandom::SeededRandom(uint64_t seed) {
    const uint64_t a = SplitMix(&seed), b = SplitMix(&seed);
    state_[0] = uint32_t(a);
    state_[1] = uint32_t(a >> 32);
    state_[2] = uint32_t(b);
    state_[3] = uint32_t(b >> 32);
    // An all-zero state would stay zero; splitmix64 never gives two zero
    // words in a row, but the guard costs nothing.
    if ((state_[0] | state_[1] | state_[2] | state_[3]) == 0) state_[0] = 1;
}

uint32_t SeededRandom::Next() {
    const uint32_t result = Rotate(state_[1] * 5, 7) * 9;
    const uint32_t t = state_[1] << 9;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = Rotate(state_[3], 11);
    return result;
}

uint32_t SeededRandom::Below(uint32_t n) {
    assert(n > 0);
    // Rejects the top slice that would make low numbers likelier.
    const uint32_t limit = uint32_t(-n) % n;
    for (;;) {
        const uint32_t r = Next();
        if (r >= limit) return r % n;
    }
}

int32_t SeededRandom::Between(int32_t lo, int32_t hi) {
    assert(lo <= hi);
    const uint32_t span = uint32_t(int64_t(hi) - int64_t(lo) + 1);
    if (span == 0) return int32_t(Next());  // the whole 32-bit range
    return int32_t(int64_t(lo) + int64_t(Below(span)));
}

}  // namespace databuild
