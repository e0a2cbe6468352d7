// Tests of the random built-ins as scripts reach them through the registry:
// registration, results after a known seed, argument handling, choose's
// sharing of values, and the seed lock. Derived values are worked by hand in
// random_test.cpp's header comment (first word 0xCF0C5FEC, first 63-bit draw
// v with v mod 3 = 0, v mod 5 = 1, v mod 16 = 12).
#include "runner/core/run_clock.h"
#include "runner/lib/builtins_random.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "runner/core/log.h"
#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/lib/random.h"
#include "runner/vm/function_registry.h"

namespace builtins_random_tests {

namespace {

// Dividing by 2^32 maps a word into the range from 0 up to but not including 1; this one is about
// 0.809.
constexpr double kFirstUnit = 3473694700.0 / 4294967296.0;  // word 0xCF0C5FEC scaled
// The first three words after Random_Seed16(0). Tests compare the next word with one of these to
// learn how many a call consumed: entry 0 means none, entry 1 one, entry 2 two.
constexpr uint32_t kSeed16ZeroDraws[3] = {0xCF0C5FEC, 0xE6E40FCE, 0x4D8D590E};

std::vector<std::string> g_errors;
// What the fake clock returns; a test sets it before calling randomise or randomize.
int64_t g_clockReading = 0;

// Returns after recording, so the built-in that raised continues. ThrowError records too, but then
// leaves the built-in by exception.
void RecordError(const char* message) { g_errors.emplace_back(message); }
void ThrowError(const char* message) {
    g_errors.emplace_back(message);
    throw std::runtime_error(message);
}

RValue Real(double x) {
    RValue v{};
    RValue_InitReal(&v, x);
    return v;
}

// The value holds a string reference, which the caller must release with RValue_Free.
RValue Text(const char* text) {
    RValue v{};
    RValue_InitUndefined(&v);
    Value_SetString(&v, text);
    return v;
}

// Empties the function registry and registers only the random built-ins and choose, so the exact
// count of names can be tested. Errors go to a recording hook and time comes from a settable
// number, which makes every result repeatable. The registry, hook, lock and clock are globals, so
// TearDown resets them. Call looks up a built-in by name and invokes it; CallReal adds the check
// that a real came back.
class RandomBuiltinsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Function_FreeAll();
        Builtins_Random_Register();
        Builtins_Choose_Register();
        g_errors.clear();
        Core_SetRaiseErrorHook(RecordError);
        Random_SeedLocked = false;
        // The first function supplies the reading; the second does nothing.
        const RunClock clock = {[](void*) { return g_clockReading; }, [](void*, int64_t, bool) {}, nullptr};
        Run_SetClock(&clock);
    }
    void TearDown() override {
        Function_FreeAll();
        Core_SetRaiseErrorHook(nullptr);
        Random_SeedLocked = false;
        Run_SetClock(nullptr);
    }

    // Calls the named built-in with a result preset to undefined.
    static RValue Call(const char* name, std::vector<RValue> args = {}) {
        int32_t index = -1;
        // EXPECT is used because ASSERT cannot return from a function with a return value. The
        // null check below covers a failed lookup.
        EXPECT_TRUE(Function_FindByName(name, &index)) << name;
        const char* found = nullptr;
        BuiltinFunction function = nullptr;
        int32_t argc = 0;
        EXPECT_TRUE(Function_GetInfo(index, &found, &function, &argc));
        RValue result{};
        RValue_InitUndefined(&result);
        if (function != nullptr) {
            // Arguments are not released here. A test that passes Text keeps its own vector and
            // frees the strings afterwards.
            function(result, nullptr, nullptr, static_cast<int>(args.size()), args.empty() ? nullptr : args.data());
        }
        return result;
    }

    static double CallReal(const char* name, std::vector<RValue> args = {}) {
        const RValue result = Call(name, std::move(args));
        EXPECT_EQ(RValue_Kind(&result), VALUE_REAL) << name;
        return result.real;
    }
};

TEST_F(RandomBuiltinsTest, RegisteredNamesAndCounts) {
    struct Case {
        const char* name;
        int32_t argc;
    };
    const Case cases[] = {{"random", 1},          {"random_range", 2}, {"irandom", 1},   {"irandom_range", 2},
                          {"random_set_seed", 1}, {"random_get_seed", 0}, {"randomize", 0}, {"randomise", 0},
                          {"choose", -1}};
    // An exact count also catches a name registered by mistake; -1 for choose stands for any
    // number of arguments.
    EXPECT_EQ(Function_Count(), 9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t index = -1;
        ASSERT_TRUE(Function_FindByName(c.name, &index));
        const char* name = nullptr;
        BuiltinFunction function = nullptr;
        int32_t argc = 0;
        ASSERT_TRUE(Function_GetInfo(index, &name, &function, &argc));
        EXPECT_EQ(argc, c.argc);
    }
    int32_t a = -1;
    int32_t b = -1;
    ASSERT_TRUE(Function_FindByName("randomize", &a));
    ASSERT_TRUE(Function_FindByName("randomise", &b));
    BuiltinFunction fa = nullptr;
    BuiltinFunction fb = nullptr;
    const char* name = nullptr;
    int32_t argc = 0;
    Function_GetInfo(a, &name, &fa, &argc);
    Function_GetInfo(b, &name, &fb, &argc);
    // The two spellings must lead to the same function, not merely to similar ones.
    EXPECT_EQ(fa, fb);
    EXPECT_TRUE(g_errors.empty());
}

TEST_F(RandomBuiltinsTest, RealDraws) {
    Random_Seed16(0);
    EXPECT_DOUBLE_EQ(CallReal("random", {Real(1.0)}), kFirstUnit);
    std::vector<RValue> numericText = {Text("10")};
    Random_Seed16(0);
    EXPECT_DOUBLE_EQ(CallReal("random", numericText), kFirstUnit * 10.0) << "numeric text is a number";
    RValue_Free(&numericText[0]);
    Random_Seed16(0);
    // Reversed bounds give the same result as ordered ones: about 0.809 * 4 + 2 = 5.235 both
    // times. Reseeding before each call makes them use the same word.
    EXPECT_DOUBLE_EQ(CallReal("random_range", {Real(6.0), Real(2.0)}), kFirstUnit * 4.0 + 2.0);
    Random_Seed16(0);
    EXPECT_DOUBLE_EQ(CallReal("random_range", {Real(2.0), Real(6.0)}), kFirstUnit * 4.0 + 2.0);
    EXPECT_EQ(CallReal("random_range", {Real(5.0), Real(5.0)}), 5.0);

    Random_Seed16(31);
    for (int i = 0; i < 500; ++i) {
        const double r = CallReal("random", {Real(-4.0)});
        // Scaling a unit below 1 by -4 can reach 0 but never -4, hence the one inclusive and one
        // strict bound.
        ASSERT_LE(r, 0.0);
        ASSERT_GT(r, -4.0);
    }
    EXPECT_TRUE(g_errors.empty());
}

TEST_F(RandomBuiltinsTest, RandomRangeReadsItsSecondArgumentFirst) {
    std::vector<RValue> args = {Text("a"), Text("b")};
    // Both arguments are bad and the hook returns, so both errors are recorded in the order the
    // arguments were read.
    Call("random_range", args);
    ASSERT_EQ(g_errors.size(), 2u);
    EXPECT_NE(g_errors[0].find("argument 2 incorrect type (string) expecting a Number (ZQGR)"), std::string::npos)
        << g_errors[0];
    EXPECT_NE(g_errors[1].find("argument 1 incorrect type"), std::string::npos) << g_errors[1];
    for (RValue& v : args) RValue_Free(&v);
}

TEST_F(RandomBuiltinsTest, IntegerDraws) {
    struct Case {
        const char* name;
        std::vector<RValue> args;
        double expected;
    };
    // irandom includes its limit, so a limit of 15 takes v mod 16 = 12. The ranges work on their
    // width: 10 to 14 has five values, giving 10 + (v mod 5) = 11, and 3 to 1 has three, giving 1
    // + (v mod 3) = 1. Swapped bounds change nothing.
    const Case cases[] = {
        {"irandom", {Real(0.0)}, 0.0},
        {"irandom", {Real(15.0)}, 12.0},
        {"irandom", {Real(2.9)}, 0.0},      // truncated to 2: v mod 3
        {"irandom", {Real(-4.0)}, -1.0},    // v mod 5, negated
        {"irandom_range", {Real(3.0), Real(1.0)}, 1.0},
        {"irandom_range", {Real(10.0), Real(14.0)}, 11.0},
        {"irandom_range", {Real(14.0), Real(10.0)}, 11.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.args[0].real);
        Random_Seed16(0);
        EXPECT_EQ(CallReal(c.name, c.args), c.expected);
        // Holds for irandom(0) as well: its result is fixed, yet it still advances the generator
        // by two words.
        EXPECT_EQ(Random_Next(), kSeed16ZeroDraws[2]) << "two words consumed";
    }

    Random_Seed16(8);
    // Collecting the distinct results checks both ends at once: a missing limit or a value beyond
    // it would change the set. The fixed seed makes the outcome the same on each run.
    std::set<double> negatives;
    std::set<double> ranged;
    for (int i = 0; i < 400; ++i) {
        negatives.insert(CallReal("irandom", {Real(-3.0)}));
        ranged.insert(CallReal("irandom_range", {Real(3.0), Real(1.0)}));
    }
    EXPECT_EQ(negatives, (std::set<double>{-3.0, -2.0, -1.0, 0.0}));
    EXPECT_EQ(ranged, (std::set<double>{1.0, 2.0, 3.0}));
    EXPECT_TRUE(g_errors.empty());
}

TEST_F(RandomBuiltinsTest, ChooseSharesTheChosenValue) {
    // No arguments: real 0 and no draw.
    Random_Seed16(0);
    // Having no arguments must leave the generator untouched, whereas a single argument uses up a
    // word although there is nothing to decide.
    RValue none = Call("choose");
    EXPECT_EQ(RValue_Kind(&none), VALUE_REAL);
    EXPECT_EQ(none.real, 0.0);
    EXPECT_EQ(Random_Next(), kSeed16ZeroDraws[0]);

    // One argument: that value, one word consumed.
    Random_Seed16(0);
    EXPECT_EQ(CallReal("choose", {Real(42.0)}), 42.0);
    EXPECT_EQ(Random_Next(), kSeed16ZeroDraws[1]);

    // 0xCF0C5FEC mod 3 = 1: the second of three; a string is shared, not copied.
    std::vector<RValue> args = {Real(1.0), Text("picked"), Real(3.0)};
    Random_Seed16(0);
    RValue chosen = Call("choose", args);
    ASSERT_EQ(RValue_Kind(&chosen), VALUE_STRING);
    // The same string pointer and a count of 2 show that choose added a reference. Freeing the
    // result must take away only that one.
    EXPECT_EQ(chosen.str, args[1].str);
    EXPECT_EQ(args[1].str->refcount, 2);
    RValue_Free(&chosen);
    EXPECT_EQ(args[1].str->refcount, 1);
    for (RValue& v : args) RValue_Free(&v);
}

TEST_F(RandomBuiltinsTest, SetAndGetSeed) {
    RValue none = Call("random_set_seed", {Real(12345.0)});
    EXPECT_EQ(RValue_Kind(&none), VALUE_UNDEFINED);
    EXPECT_EQ(CallReal("random_get_seed"), 12345.0);
    std::vector<double> first;
    for (int i = 0; i < 20; ++i) first.push_back(CallReal("random", {Real(1.0)}));
    Call("random_set_seed", {Real(12345.0)});
    // Setting the same seed again must restart the sequence from its first draw, not carry on from
    // draw 21.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(CallReal("random", {Real(1.0)}), first[i]) << "draw " << i;

    // One argument seeds 16-bit words; any other count 31-bit words.
    Call("random_set_seed", {Real(0.0)});
    EXPECT_EQ(Random_Next(), kSeed16ZeroDraws[0]);
    Call("random_set_seed", {Real(1.0), Real(0.0)});
    EXPECT_EQ(Random_Next(), 0xDBE1BBB0u);

    // A negative seed is read as an unsigned 32-bit value.
    Call("random_set_seed", {Real(-1.0)});
    // -1 wraps to 2^32 - 1 = 4294967295, and that is the value reported back.
    EXPECT_EQ(CallReal("random_get_seed"), 4294967295.0);
    EXPECT_TRUE(g_errors.empty());
}

TEST_F(RandomBuiltinsTest, RandomiseSeedsFromTheClock) {
    g_clockReading = 0x0000000100000002;
    // Both expected seeds fit one sum: add the halves of the reading, then xor with the low half
    // rotated by 16 bits. Here 1 + 2 = 3, and 3 xor 0x00020000 = 0x00020003. Below, 0x12345678 +
    // 0x9ABCDEF0 = 0xACF13568, and xor 0xDEF09ABC gives 0x7201AFD4.
    EXPECT_EQ(CallReal("randomise"), 131075.0);  // 0x00020003
    EXPECT_EQ(CallReal("random_get_seed"), 131075.0);
    g_clockReading = 0x123456789ABCDEF0;
    EXPECT_EQ(CallReal("randomize"), static_cast<double>(0x7201AFD4u));
    RandomSnapshot state;
    Random_SaveState(&state);
    // Seeding leaves the generator at index 0, so no word has been drawn yet.
    EXPECT_EQ(state.index, 0u);
    EXPECT_TRUE(g_errors.empty());
}

TEST_F(RandomBuiltinsTest, SeedLockRefusesReseeding) {
    const char* kLocked = "The random number seed is set to be read-only";
    Random_Seed16(777);
    // Moves the generator off its freshly seeded state, so that even a reseed with 777 would show
    // up in the comparison.
    Random_Next();
    RandomSnapshot before;
    Random_SaveState(&before);
    Random_SeedLocked = true;
    Core_SetRaiseErrorHook(ThrowError);

    g_clockReading = 5;
    EXPECT_THROW(Call("randomise"), std::runtime_error);
    EXPECT_THROW(Call("randomize"), std::runtime_error);
    // The lock is checked before the argument is read.
    EXPECT_THROW(Call("random_set_seed", {Real(1.0)}), std::runtime_error);
    std::vector<RValue> bad = {Text("not a number")};
    EXPECT_THROW(Call("random_set_seed", bad), std::runtime_error);
    RValue_Free(&bad[0]);
    ASSERT_EQ(g_errors.size(), 4u);
    // The unreadable text must also give the lock message; a type error here would mean that the
    // argument was read first.
    for (const std::string& e : g_errors) EXPECT_EQ(e, kLocked);

    RandomSnapshot after;
    Random_SaveState(&after);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof(RandomSnapshot)), 0);
    EXPECT_EQ(CallReal("random_get_seed"), 777.0);
    // Any draw satisfies this bound; what counts is that the call returns a real instead of
    // throwing.
    EXPECT_GT(CallReal("random", {Real(1.0)}), -1.0) << "draws are not locked";

    // With errors suppressed the raise comes back and the call goes on.
    Core_SetRaiseErrorHook(RecordError);
    g_errors.clear();
    // The lock is still on, but the recording hook returns, so the seed does change to 99. The
    // lock stops a reseed only when the raise does not come back.
    Call("random_set_seed", {Real(99.0)});
    EXPECT_EQ(g_errors, std::vector<std::string>{kLocked});
    EXPECT_EQ(CallReal("random_get_seed"), 99.0);
}

}  // namespace

}  // namespace builtins_random_tests
