// The data builder's seeded generator: integer only, started from a seed the
// asset's file gives (never the clock), so that generated images and sounds
// are the same bytes on every build and every machine.
#pragma once

#include <cstdint>
#include <string_view>

namespace databuild {

// A 64-bit seed from text (FNV-1a): a file's name or contents.
uint64_t SeedFromText(std::string_view text);

// xoshiro128** over a state spread from the seed by splitmix64.
class SeededRandom {
public:
    explicit SeededRandom(uint64_t seed);
    // The next 32 random bits.
    uint32_t Next();
    // A number from 0 to n - 1, every one equally likely (n > 0).
    uint32_t Below(uint32_t n);
    // A number from lo to hi, both included (lo <= hi).
    int32_t Between(int32_t lo, int32_t hi);

private:
    uint32_t state_[4];
};

}  // namespace databuild
