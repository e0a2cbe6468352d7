// Tests of the random generator: the start state, the two seedings and the
// first draws they give, the scaled and ranged draws, snapshots, the clock
// seed, and determinism.
//
// Expected values: the seeded words and first draws are pinned from the
// generator's published figures. Values derived from them were worked by
// hand: after seeding 16-bit words with 0 the first word is 0xCF0C5FEC and
// the first 63-bit draw is v = 0x66E40FCE'CF0C5FEC, so
//   v mod 16 = 0xC = 12;
//   v mod 15 = 6 (sum of its hex digits, 156, mod 15), so v mod 3 = 0 and
//   v mod 5 = 1;
//   0xCF0C5FEC mod 16 = 12, mod 4 = 0, mod 3 = 1 (hex digit sum 85),
//   mod 2^31 = 0x4F0C5FEC.
#include "runner/core/run_clock.h"
#include "runner/lib/random.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstring>
#include <set>
#include <vector>

namespace random_tests {

namespace {

// Taken during static initialisation, before any test draws: the generator's
// state is a compile-time constant, so this is the state of a fresh process.
const RandomSnapshot kStartState = [] {
    RandomSnapshot snapshot;
    Random_SaveState(&snapshot);
    return snapshot;
}();

constexpr uint32_t kSeed16ZeroWords[16] = {0x26,   0xA2,   0x237,  0x762,  0x1842, 0x4F5D, 0x351,  0xAFB,
                                           0x2402, 0x75BC, 0x809F, 0xA42C, 0x1844, 0x4F64, 0x368,  0xB46};
constexpr uint32_t kSeed16ZeroDraws[3] = {0xCF0C5FEC, 0xE6E40FCE, 0x4D8D590E};
constexpr int64_t kFirst63 = 0x66E40FCECF0C5FEC;

RandomSnapshot Save() {
    RandomSnapshot snapshot;
    Random_SaveState(&snapshot);
    return snapshot;
}

class RandomTest : public ::testing::Test {
protected:
    void SetUp() override {
        Random_SeedLocked = false;
        Run_SetClock(nullptr);
    }
    void TearDown() override { Run_SetClock(nullptr); }
};

TEST_F(RandomTest, FreshProcessStartsAsSeedZero) {
    EXPECT_EQ(kStartState.seed, 0u);
    EXPECT_EQ(kStartState.index, 0u);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(kStartState.words[k], kSeed16ZeroWords[k]) << "word " << k;
}

TEST_F(RandomTest, Seed16ZeroWordsAndFirstDraws) {
    EXPECT_EQ(Random_Seed16(0), 0u);
    RandomSnapshot seeded = Save();
    EXPECT_EQ(seeded.index, 0u);
    EXPECT_EQ(seeded.seed, 0u);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(seeded.words[k], kSeed16ZeroWords[k]) << "word " << k;

    const uint32_t indices[3] = {15, 14, 13};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(Random_Next(), kSeed16ZeroDraws[k]) << "draw " << k;
        EXPECT_EQ(Save().index, indices[k]) << "the ring is walked downwards";
    }
}

TEST_F(RandomTest, Seed16WordsStayBelow65536) {
    for (uint32_t seed : {1u, 12345u, 0x80000000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(Random_Seed16(seed), seed);
        const RandomSnapshot s = Save();
        EXPECT_EQ(s.seed, seed);
        for (uint32_t word : s.words) EXPECT_LT(word, 65536u);
    }
}

TEST_F(RandomTest, Seed31WordsAndFirstDraw) {
    EXPECT_EQ(Random_Seed31(1), 1u);
    const RandomSnapshot s = Save();
    EXPECT_EQ(s.seed, 1u);
    EXPECT_EQ(s.index, 0u);
    EXPECT_EQ(s.words[0], 0x29E2C0u);
    EXPECT_EQ(s.words[1], 0x4823F683u);
    EXPECT_EQ(s.words[2], 0x18BE873Au);
    for (uint32_t word : s.words) EXPECT_LT(word, 0x80000000u);
    EXPECT_EQ(Random_Next(), 0xDBE1BBB0u);
}

TEST_F(RandomTest, RealScalesTheWord) {
    Random_Seed16(0);
    const double first = Random_Real(1.0);
    EXPECT_DOUBLE_EQ(first, 3473694700.0 / 4294967296.0);
    EXPECT_NEAR(first, 0.80878257, 1e-8);
    Random_Seed16(0);
    EXPECT_DOUBLE_EQ(Random_Real(10.0), 3473694700.0 / 4294967296.0 * 10.0);
    Random_Seed16(0);
    EXPECT_EQ(Random_Real(0.0), 0.0);
}

TEST_F(RandomTest, IntIsTheWordModuloTheMagnitude) {
    struct Case {
        int32_t n;
        uint32_t expected;
    };
    const Case cases[] = {{1, 0}, {16, 12}, {-16, 12}, {4, 0}, {3, 1}, {INT32_MIN, 0x4F0C5FEC}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        Random_Seed16(0);
        EXPECT_EQ(Random_Int(c.n), c.expected);
        EXPECT_EQ(Random_Next(), kSeed16ZeroDraws[1]) << "one word consumed";
    }
}

TEST_F(RandomTest, Int63DrawsTwoWordsLowFirst) {
    struct Case {
        int64_t n;
        int64_t expected;
    };
    const Case cases[] = {
        {1, 0},       {16, 12},         {-16, -12},         {3, 0}, {5, 1}, {-5, -1},
        {INT64_MAX, kFirst63}, {INT64_MIN, -kFirst63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        Random_Seed16(0);
        EXPECT_EQ(Random_Int63(c.n), c.expected);
        EXPECT_EQ(Random_Next(), kSeed16ZeroDraws[2]) << "two words consumed";
    }
}

TEST_F(RandomTest, IntInclusiveCoversBothEnds) {
    struct Case {
        int64_t n;
        int64_t expected;
    };
    // Moduli n + 1 or |n| + 1; at the limits they exceed int64.
    const Case cases[] = {
        {0, 0}, {15, 12}, {2, 0}, {4, 1}, {-2, 0}, {-4, -1},
        {INT64_MAX, kFirst63}, {INT64_MIN, -kFirst63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        Random_Seed16(0);
        EXPECT_EQ(Random_IntInclusive(c.n), c.expected);
        EXPECT_EQ(Random_Next(), kSeed16ZeroDraws[2]) << "two words consumed";
    }

    Random_Seed16(99);
    std::set<int64_t> seen;
    for (int i = 0; i < 400; ++i) {
        const int64_t r = Random_IntInclusive(-3);
        ASSERT_GE(r, -3);
        ASSERT_LE(r, 0);
        seen.insert(r);
    }
    EXPECT_EQ(seen.size(), 4u);
}

TEST_F(RandomTest, DrawsStayInTheirRanges) {
    Random_Seed16(4242);
    for (int i = 0; i < 2000; ++i) {
        const double unit = Random_Real(1.0);
        ASSERT_GE(unit, 0.0);
        ASSERT_LT(unit, 1.0);
        const double negative = Math_Random(-4.0);
        ASSERT_LE(negative, 0.0);
        ASSERT_GT(negative, -4.0);
        ASSERT_LT(Random_Int(7), 7u);
        const int64_t r = Random_Int63(-10);
        ASSERT_LE(r, 0);
        ASSERT_GT(r, -10);
        const double ranged = Math_RandomRange(6.0, 2.0);
        ASSERT_GE(ranged, 2.0);
        ASSERT_LT(ranged, 6.0);
    }
}

TEST_F(RandomTest, CompiledCodeHelpers) {
    const double first = 3473694700.0 / 4294967296.0;
    Random_Seed16(0);
    EXPECT_DOUBLE_EQ(Math_Random(1.0), first);
    // Either argument order gives the same low end and span.
    Random_Seed16(0);
    EXPECT_DOUBLE_EQ(Math_RandomRange(2.0, 6.0), first * 4.0 + 2.0);
    Random_Seed16(0);
    EXPECT_DOUBLE_EQ(Math_RandomRange(6.0, 2.0), first * 4.0 + 2.0);
    Random_Seed16(0);
    EXPECT_EQ(Math_RandomRange(5.0, 5.0), 5.0);

    struct IntCase {
        int64_t n;
        double expected;
    };
    for (const IntCase& c : {IntCase{0, 0.0}, IntCase{15, 12.0}, IntCase{4, 1.0}, IntCase{-4, -1.0},
                             IntCase{-2, 0.0}}) {
        SCOPED_TRACE(c.n);
        Random_Seed16(0);
        EXPECT_EQ(Math_IRandom(c.n), c.expected);
    }
    // The rounded bound past INT64_MAX saturates instead of overflowing.
    Random_Seed16(0);
    EXPECT_GE(Math_IRandom(INT64_MAX), 0.0);
    Random_Seed16(0);
    EXPECT_LE(Math_IRandom(INT64_MIN), 0.0);

    struct RangeCase {
        int64_t a;
        int64_t b;
        double expected;
    };
    const RangeCase ranges[] = {
        {3, 1, 1.0},       // v mod 3 = 0, plus the low end
        {1, 3, 1.0},
        {10, 14, 11.0},    // v mod 5 = 1
        {14, 10, 11.0},
        {-7, -7, -7.0},
        {INT64_MIN, INT64_MAX, static_cast<double>(INT64_MIN + kFirst63)},
    };
    for (const RangeCase& c : ranges) {
        SCOPED_TRACE(testing::Message() << c.a << ".." << c.b);
        Random_Seed16(0);
        EXPECT_EQ(Math_IRandomRange(c.a, c.b), c.expected);
    }
}

TEST_F(RandomTest, SnapshotRestoresTheSequence) {
    Random_Seed16(777);
    for (int i = 0; i < 5; ++i) Random_Next();
    const RandomSnapshot saved = Save();
    std::vector<uint32_t> first;
    for (int i = 0; i < 40; ++i) first.push_back(Random_Next());

    Random_Seed31(1);
    Random_RestoreState(&saved);
    EXPECT_EQ(Save().seed, 777u);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(Random_Next(), first[i]) << "draw " << i;
}

TEST_F(RandomTest, SnapshotLayoutIsTheSavedForm) {
    EXPECT_EQ(offsetof(RandomSnapshot, words), 0u);
    EXPECT_EQ(offsetof(RandomSnapshot, index), 64u);
    EXPECT_EQ(offsetof(RandomSnapshot, seed), 68u);

    Random_Seed16(0);
    Random_Next();
    const RandomSnapshot s = Save();
    unsigned char bytes[72];
    std::memcpy(bytes, &s, sizeof(bytes));
    EXPECT_EQ(bytes[64], 15) << "index, little-endian";
    EXPECT_EQ(bytes[65], 0);

    // An index from outside (a damaged recording) cannot leave the ring.
    RandomSnapshot damaged = s;
    damaged.index = 0xFFFFFFF3u;
    Random_RestoreState(&damaged);
    EXPECT_EQ(Save().index, 3u);
    Random_Next();  // stays on the ring (ASan would see a stray index)
}

TEST_F(RandomTest, SameSeedSameSequence) {
    auto run = [](uint32_t seed) {
        Random_Seed16(seed);
        std::vector<uint32_t> out;
        for (int i = 0; i < 100; ++i) out.push_back(Random_Next());
        return out;
    };
    const std::vector<uint32_t> a = run(12345);
    EXPECT_EQ(run(12345), a);
    EXPECT_NE(run(12346), a);
    EXPECT_EQ(Save().seed, 12346u);
}

int64_t g_clockReading = 0;

TEST_F(RandomTest, ClockSeedFoldsTheReading) {
    const RunClock clock = {[](void*) { return g_clockReading; }, [](void*, int64_t, bool) {}, nullptr};
    Run_SetClock(&clock);
    struct Case {
        int64_t reading;
        uint32_t seed;
    };
    // Sum of the halves XOR the low half rotated by 16 bits.
    const Case cases[] = {
        {0, 0},
        {0x0000000100000002, 0x00020003},
        {0x123456789ABCDEF0, 0x7201AFD4},
        {-1, 0x00000001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.reading);
        g_clockReading = c.reading;
        EXPECT_EQ(Random_SeedFromClock(), c.seed);
        const RandomSnapshot fromClock = Save();
        EXPECT_EQ(fromClock.seed, c.seed);
        Random_Seed31(c.seed);
        const RandomSnapshot seeded = Save();
        EXPECT_EQ(std::memcmp(&fromClock, &seeded, sizeof(RandomSnapshot)), 0) << "seeded with 31-bit words";
    }
}

}  // namespace

}  // namespace random_tests
