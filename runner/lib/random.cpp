// The WELL512a generator, its seeding and snapshots, the scaled and ranged
// draws built on it, and the direct-call helpers of compiled code.
#include "runner/lib/random.h"

#include <cassert>
#include <cstring>

#include "runner/core/run_clock.h"
#include "runner/core/rvalue.h"

bool Random_SeedLocked = false;

namespace {

constexpr uint32_t kLcgMultiplier = 214013;
constexpr uint32_t kLcgIncrement = 2531011;
constexpr double kTwoToMinus32 = 1.0 / 4294967296.0;

constexpr void FillSeed16(RandomState& state, uint32_t seed) {
    state.seed = seed;
    uint32_t x = seed;
    for (uint32_t& word : state.words) {
        x = (x * kLcgMultiplier + kLcgIncrement) >> 16;
        word = x;
    }
    state.index = 0;
}

// The state at program start: what seed 0 gives. Built at compile time so
// that a draw from any static initialiser already sees it.
constexpr RandomState Random_StaticInit() {
    RandomState state{};
    FillSeed16(state, 0);
    return state;
}

constinit RandomState g_random = Random_StaticInit();

// Two words, the low one drawn first, with bit 63 cleared.
uint64_t Draw63() {
    const uint64_t low = Random_Next();
    const uint64_t high = Random_Next();
    return ((high << 32) | low) & 0x7FFFFFFFFFFFFFFFull;
}

// |n| as an unsigned magnitude, so that the most negative value has one too.
uint64_t Magnitude(int64_t n) { return n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n); }

}  // namespace

uint32_t Random_Next() {
    uint32_t* w = g_random.words;
    uint32_t i = g_random.index;
    uint32_t a = w[i];
    uint32_t c = w[(i + 13) & 15];
    const uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
    c = w[(i + 9) & 15];
    c ^= c >> 11;
    a = b ^ c;
    w[i] = a;
    const uint32_t d = a ^ ((a << 5) & 0xDA442D24u);
    i = (i + 15) & 15;
    g_random.index = i;
    a = w[i];
    w[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
    return w[i];
}

uint32_t Random_Seed16(uint32_t seed) {
    FillSeed16(g_random, seed);
    return seed;
}

uint32_t Random_Seed31(uint32_t seed) {
    g_random.seed = seed;
    uint32_t x = seed;
    for (uint32_t& word : g_random.words) {
        x = (x * kLcgMultiplier + kLcgIncrement) & 0x7FFFFFFFu;
        word = x;
    }
    g_random.index = 0;
    return seed;
}

uint32_t Random_GetSeed() { return g_random.seed; }

void Random_SaveState(RandomSnapshot* snapshot) {
    std::memcpy(snapshot->words, g_random.words, sizeof(snapshot->words));
    snapshot->index = g_random.index;
    snapshot->seed = g_random.seed;
}

void Random_RestoreState(const RandomSnapshot* snapshot) {
    std::memcpy(g_random.words, snapshot->words, sizeof(g_random.words));
    // A snapshot from outside (a recording header) must not index off the ring.
    g_random.index = snapshot->index & 15;
    g_random.seed = snapshot->seed;
}

double Random_Real(double x) { return static_cast<double>(Random_Next()) * kTwoToMinus32 * x; }

uint32_t Random_Int(int32_t n) {
    assert(n != 0);
    const uint32_t modulus = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    return Random_Next() % modulus;
}

int64_t Random_Int63(int64_t n) {
    assert(n != 0);
    const auto r = static_cast<int64_t>(Draw63() % Magnitude(n));
    return n > 0 ? r : -r;
}

int64_t Random_IntInclusive(int64_t n) {
    // The moduli n + 1 and |n| + 1 are formed unsigned: at the int64 limits
    // they do not fit an int64, and the draw stays below 2^63 either way.
    const uint64_t modulus = Magnitude(n) + 1;
    const auto r = static_cast<int64_t>(Draw63() % modulus);
    return n >= 0 ? r : -r;
}


uint32_t Random_SeedFromClock() {
    const auto t = static_cast<uint64_t>(Run_Now());
    const auto high = static_cast<uint32_t>(t >> 32);
    const auto low = static_cast<uint32_t>(t);
    const uint32_t seed = (high + low) ^ (low >> 16) ^ ((low & 0xFFFFu) << 16);
    return Random_Seed31(seed);
}

double Math_Random(double x) { return Random_Real(1.0) * x; }

double Math_RandomRange(double a, double b) {
    const double low = b > a ? a : b;
    const double span = b > a ? b - a : a - b;
    return Random_Real(1.0) * span + low;
}

double Math_IRandom(int64_t n) {
    const double bound = n >= 0 ? static_cast<double>(n) + 1.0 : static_cast<double>(n) - 1.0;
    // Near the int64 limits the rounded bound can lie outside int64, where
    // a plain conversion is undefined: it saturates instead.
    int64_t m;
    if (bound >= 9223372036854775808.0) {
        m = INT64_MAX;
    } else if (bound < -9223372036854775808.0) {
        m = INT64_MIN;
    } else {
        m = static_cast<int64_t>(bound);
    }
    return static_cast<double>(Random_Int63(m));
}

double Math_IRandomRange(int64_t a, int64_t b) {
    const int64_t low = a < b ? a : b;
    const int64_t high = a < b ? b : a;
    // |b - a| + 1 in unsigned arithmetic: the difference of two int64 values
    // can exceed INT64_MAX, and for the full range the modulus wraps to 0,
    // which here means no reduction.
    const uint64_t modulus = static_cast<uint64_t>(high) - static_cast<uint64_t>(low) + 1;
    const uint64_t v = Draw63();
    const uint64_t r = modulus != 0 ? v % modulus : v;
    return static_cast<double>(static_cast<int64_t>(static_cast<uint64_t>(low) + r));
}

void Math_Choose(RValue* result, int32_t n, RValue* const* values) {
    if (n <= 0) {
        RValue_AssignReal(result, 0.0);
        return;
    }
    RValue_Assign(result, values[Random_Int(n)]);
}
