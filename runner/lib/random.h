// The one process-wide pseudo-random generator (WELL512a over sixteen 32-bit
// words) behind every random draw of the runner and of game code. Its
// sequence depends only on the seed and the draws made, so replays and
// rollback can reproduce a game exactly by saving and restoring the state.
// Main thread only; the generator has no lock.
#pragma once

#include <bit>
#include <cstdint>

struct RValue;

// The generator's state; the one instance lives in random.cpp, readable and
// writable only through the snapshot calls below.
struct RandomState {
    uint32_t words[16];  // the WELL512a ring
    uint32_t index;      // current ring position, 0..15; walks downwards
    uint32_t seed;       // the last seed given (random_get_seed)
};

// The saved form of the state: 72 bytes, little-endian, kept as raw bytes in
// rollback frame states.
struct RandomSnapshot {
    uint32_t words[16];
    uint32_t index;
    uint32_t seed;
};
static_assert(sizeof(RandomSnapshot) == 72, "the saved state is 72 raw bytes");
static_assert(std::endian::native == std::endian::little, "the saved state is little-endian");

// Set by the rollback session while scripts may not reseed (random_set_seed,
// randomise); false at start.
extern bool Random_SeedLocked;

// The next 32-bit word of the sequence (one WELL512a step).
uint32_t Random_Next();
// Reseeds with 16-bit words from the seed (x := (x * 214013 + 2531011) >> 16)
// and restarts at index 0; returns the seed. The start state is seed 0.
uint32_t Random_Seed16(uint32_t seed);
// Reseeds with 31-bit words from the seed (x := (x * 214013 + 2531011) mod
// 2^31) and restarts at index 0; returns the seed.
uint32_t Random_Seed31(uint32_t seed);
// The last seed given (0 at start).
uint32_t Random_GetSeed();
// Copies the whole state into the snapshot.
void Random_SaveState(RandomSnapshot* snapshot);
// Copies the whole state back; the next draw continues where the saved
// state would have.
void Random_RestoreState(const RandomSnapshot* snapshot);

// The next word scaled into [0, x) (for x > 0): word * 2^-32 * x.
double Random_Real(double x);
// The next word modulo |n| (|n| as a 32-bit magnitude). n must not be 0.
uint32_t Random_Int(int32_t n);
// A 63-bit draw (two words, low first) modulo |n|, negated for negative n:
// 0..n-1 or n+1..0. n must not be 0.
int64_t Random_Int63(int64_t n);

// An integer 0..n (n >= 0) or n..0 (n < 0), both ends included: the draw of
// Random_Int63(n + 1) or Random_Int63(n - 1), valid up to the int64 limits.
int64_t Random_IntInclusive(int64_t n);

// Reseeds (31-bit words) from the runner's clock (Run_Now) and returns the
// seed used: the sum of the reading's two 32-bit halves XOR the low half
// rotated by 16 bits.
uint32_t Random_SeedFromClock();

// The helpers compiled game code calls directly for the random built-ins.
// Random_Real(1) * x.
double Math_Random(double x);
// A real in [min(a, b), max(a, b)).
double Math_RandomRange(double a, double b);
// An integer 0..n (n >= 0) or n..0 (n < 0) as a real; n + 1 or n - 1 is formed
// in double precision.
double Math_IRandom(int64_t n);
// An integer min(a, b)..max(a, b), both ends included, as a real.
double Math_IRandomRange(int64_t a, int64_t b);
// Assigns to result one of the n values picked by Random_Int(n); real 0 and
// no draw when n is 0.
void Math_Choose(RValue* result, int32_t n, RValue* const* values);
