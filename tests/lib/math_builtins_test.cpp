// Tests of the numeric built-ins through the registry, with the edge cases
// of rounding, the domain slack of sqrt and arccos, the single-precision
// directions and their signs of zero, min and max handing back the argument
// itself, the statistics and the tolerance setters; and the direct-call
// functions against the built-ins of the same names, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "runner/core/value_ops.h"
#include "runner/lib/builtins_math.h"
#include "runner/lib/math_direct.h"
#include "tests/vm/vm_test_support.h"

namespace {

// NaN compares unequal even to itself, so a NaN expectation has to go through SameNumber, Bits or
// std::isnan; a plain EXPECT_EQ on two NaNs fails.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Number tests go through Real, which wraps doubles as RValues and passes them to Call; tests that
// need another kind of argument, or the kind of the result, use Call directly. Math_Epsilon is
// process-wide state, so the fixture sets it on both sides of each test.
class MathBuiltinsTest : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        Builtins_MathNumeric_Register();
        Builtins_MathClampLerp_Register();
        Builtins_MathGeometry_Register();
        // The slack rows of the table rest on this value: sqrt of -0.000001 lies within 0.00001 of
        // the domain and gives 0, while -0.1 lies outside and raises.
        Math_Epsilon = 0.00001;
    }
    void TearDown() override {
        // The epsilon test ends with 0.25 in force, which would otherwise leak into whatever runs
        // next in the process.
        Math_Epsilon = 0.00001;
        VMTest::TearDown();
    }

    // Takes over the arguments: they are freed here once the built-in has returned, so a caller
    // must not free a string it passed in. The result stays the caller's to free.
    static RValue Call(const char* name, std::vector<RValue> args) {
        RValue result = CallBuiltinByName(name, args);
        for (RValue& arg : args) RValue_Free(&arg);
        return result;
    }
    static double Real(const char* name, const std::vector<double>& numbers) {
        std::vector<RValue> args;
        for (double x : numbers) args.push_back(RValue_MakeReal(x));
        RValue result = Call(name, args);
        // A wrong kind is recorded but does not stop the helper, so the number returned after such
        // a failure means nothing.
        EXPECT_EQ(RValue_Kind(&result), VALUE_REAL) << name;
        return result.real;
    }
    static RValue Str(const char* text) {
        RValue value{};
        Value_InitString(&value, text);
        return value;
    }
};

// Same value and the same sign (so -0 differs from 0); NaN equals NaN.
bool SameNumber(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

// Halves round to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Directions treat y as growing
// downwards, so a target at (0, 10) lies at 270 and lengthdir_y(10, 90) is -10. angle_difference
// wraps: 10 - 350 = -340 becomes 20. An even count gives the upper middle as median: 1, 2, 3, 4
// gives 3. With reversed bounds the upper one wins, so clamp(5, 10, 0) is 0.
TEST_F(MathBuiltinsTest, TableOfResults) {
    struct Case {
        const char* name;
        std::vector<double> args;
        double expected;
    } cases[] = {
        {"round", {0.5}, 0},        {"round", {1.5}, 2},
        {"round", {2.5}, 2},        {"round", {3.5}, 4},
        {"round", {-2.5}, -2},      {"round", {-0.5}, 0},
        {"round", {kNaN}, kNaN},    {"round", {-kInf}, -kInf},
        {"round", {1e300}, 1e300},  {"round", {-9.3e18}, -9.3e18},
        {"abs", {-0.0}, 0},         {"abs", {-3}, 3},
        {"sign", {kNaN}, -1},       {"sign", {-0.0}, 0},
        {"sign", {-2}, -1},         {"sign", {7}, 1},
        {"frac", {-1.25}, -0.25},   {"floor", {-1.5}, -2},
        {"ceil", {-1.5}, -1},       {"sqr", {-3}, 9},
        {"sqrt", {-0.000001}, 0},   {"sqrt", {16}, 4},
        {"arccos", {1.000001}, 0},  {"arcsin", {-1.000001}, -kMathPi / 2},
        {"log2", {8}, 3},           {"logn", {2, 8}, 3},
        {"ln", {0}, -kInf},         {"power", {-8, 1.0 / 3}, kNaN},
        {"darcsin", {1}, 90},       {"darctan2", {1, 1}, 45},
        {"degtorad", {180}, kMathPi}, {"radtodeg", {kMathPi}, 180},
        {"dcos", {0}, 1},
        {"point_direction", {0, 0, 0, 10}, 270},
        {"point_direction", {0, 0, 0, -10}, 90},
        {"point_direction", {0, 0, 0, 0}, 0},
        {"point_direction", {0, 0, -1, 0}, 180},
        {"point_direction", {0, 0, 1, 0}, -0.0},
        {"point_direction", {0, 0, 1, 1}, 315},
        {"lengthdir_x", {10, 90}, -0.0},
        {"lengthdir_y", {10, 180}, 0},
        {"lengthdir_y", {10, 90}, -10},
        {"lengthdir_y", {10, 0}, -0.0},
        {"lengthdir_x", {10, 0}, 10},
        {"angle_difference", {0, 180}, -180},
        {"angle_difference", {10, 350}, 20},
        {"angle_difference", {350, 10}, -20},
        {"point_distance", {0, 0, 3, 4}, 5},
        {"point_distance_3d", {0, 0, 0, 2, 3, 6}, 7},
        {"dot_product", {1, 2, 3, 4}, 11},
        {"dot_product_3d", {1, 2, 3, 4, 5, 6}, 32},
        {"dot_product_normalised", {2, 0, 0, 5}, 0},
        {"dot_product_normalized", {3, 0, 1, 0}, 1},
        {"dot_product_normalised", {0, 0, 1, 0}, kNaN},
        {"dot_product_3d_normalised", {0, 0, 2, 0, 0, 3}, 1},
        {"median", {4, 1, 3, 2}, 3},  {"median", {5}, 5},
        {"median", {}, 0},            {"mean", {1, 2}, 1.5},
        {"mean", {}, 0},              {"min", {}, 0},
        {"clamp", {5, 10, 0}, 0},     {"clamp", {kNaN, 0, 1}, kNaN},
        {"clamp", {5, kNaN, 3}, 3},   {"clamp", {-1, 0, 1}, 0},
        {"lerp", {10, 20, 0.25}, 12.5},
    };
    for (const Case& c : cases) {
        // Names repeat in the table, so the message adds the zero-based row, taken from the
        // distance between c and the start of the array.
        EXPECT_PRED2(SameNumber, Real(c.name, c.args), c.expected) << c.name << " case " << (&c - cases);
    }
}

// The inputs lie beyond the slack, or are NaN, which no slack admits. darcsin and darccos raise
// the texts of arcsin and arccos, so the message does not tell the degree forms apart.
TEST_F(MathBuiltinsTest, DomainErrorsRaiseTheirTexts) {
    const struct {
        const char* name;
        double x;
        const char* text;
    } cases[] = {
        {"sqrt", -0.1, "Cannot apply sqrt to negative number."},
        {"sqrt", kNaN, "Cannot apply sqrt to NaN"},
        {"arccos", 1.1, "Error in function arccos()."},
        {"arccos", kNaN, "Error in function arccos()."},
        {"arcsin", -1.1, "Error in function arcsin()."},
        {"darcsin", 2, "Error in function arcsin()."},
        {"darccos", -2, "Error in function arccos()."},
    };
    for (const auto& c : cases) {
        EXPECT_NE(RaisedMessage([&] { Real(c.name, {c.x}); }).find(c.text), std::string::npos) << c.name;
    }
}

TEST_F(MathBuiltinsTest, MinAndMaxHandBackTheArgumentItself) {
    RValue five = Str("5");
    RValue chosen = Call("max", {RValue_MakeReal(1), five, RValue_MakeReal(3)});
    ASSERT_EQ(RValue_Kind(&chosen), VALUE_STRING);
    // The pointers are compared, not the characters: an equal copy of "5" would fail. Call has
    // already freed its arguments, so five serves only as an address here, and chosen must keep
    // the string alive by itself.
    EXPECT_EQ(chosen.str, five.str);
    EXPECT_EQ(Text(&chosen), "5");
    RValue_Free(&chosen);

    // On a tie the earlier argument is kept. Both values are 2, so only the kind of the result
    // shows which one came back.
    RValue first = Call("max", {RValue_MakeReal(2), RValue_MakeInt32(2)});
    EXPECT_EQ(RValue_Kind(&first), VALUE_REAL);
    RValue lowest = Call("min", {RValue_MakeInt32(2), RValue_MakeReal(2), RValue_MakeReal(7)});
    EXPECT_EQ(RValue_Kind(&lowest), VALUE_INT32);
    // A NaN in first place is kept, although -4 follows it.
    RValue nanFirst = Call("min", {RValue_MakeReal(kNaN), RValue_MakeReal(-4)});
    EXPECT_TRUE(std::isnan(nanFirst.real));
}

TEST_F(MathBuiltinsTest, EpsilonSetterTakesOnlyValuesBelowOne) {
    const struct {
        double set;
        double expected;
    } cases[] = {{0, 1e-11}, {2, 1e-11}, {-0.5, 1e-11}, {kNaN, 1e-11}, {0.25, 0.25}, {1, 0.25}};
    for (const auto& c : cases) {
        Call("math_set_epsilon", {RValue_MakeReal(c.set)});
        EXPECT_EQ(Real("math_get_epsilon", {}), c.expected) << c.set;
    }
    // The wider slack is what sqrt then allows.
    EXPECT_EQ(Real("sqrt", {-0.2}), 0);
}

// Bits of a double, so that -0 and NaN payloads count.
uint64_t Bits(double x) {
    uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

TEST_F(MathBuiltinsTest, DirectCallsGiveTheBuiltInsBits) {
    // Chosen for the edges of both precisions: narrowed to float, 7e-310 becomes 0 and 1e300 and
    // -1e39 become infinite, while 1e38 still fits.
    const double sweep[] = {0.0,    -0.0,  1.0,    -1.0,   0.5,     -2.5,   90.0,    180.0, 270.0,
                            359.99, 1e-9,  -1e-9,  1e15,   -3e17,   1e300,  kMathPi, kNaN,  kInf,
                            -kInf,  12.34, -45.6,  2.00005, 7e-310, 1e38,   -1e39};
    struct Unary {
        const char* name;
        double (*direct)(double);
    } unary[] = {{"abs", Math_Abs}, {"sign", Math_Sign}, {"sin", Math_Sin}, {"cos", Math_Cos},
                 {"degtorad", Math_DegToRad}};
    for (const Unary& u : unary) {
        for (double x : sweep) EXPECT_EQ(Bits(Real(u.name, {x})), Bits(u.direct(x))) << u.name << " " << x;
    }
    for (double a : sweep) {
        for (double b : sweep) {
            // The direct calls get floats and the built-ins get the full doubles, so the bits
            // agree only if the built-ins work from equally narrowed arguments.
            const float fa = static_cast<float>(a);
            const float fb = static_cast<float>(b);
            EXPECT_EQ(Bits(Real("lengthdir_x", {a, b})), Bits(Math_LengthdirX(fa, fb))) << a << " " << b;
            EXPECT_EQ(Bits(Real("lengthdir_y", {a, b})), Bits(Math_LengthdirY(fa, fb))) << a << " " << b;
            // The arguments make the differences b - a and a - b, so equal values also cover the
            // case of two coinciding points.
            EXPECT_EQ(Bits(Real("point_direction", {a, b, b, a})), Bits(Math_PointDirection(fa, fb, fb, fa)))
                << a << " " << b;
            // Values of b above 3 give reversed bounds, and the next check sweeps both bounds
            // around a fixed 1, NaN included.
            EXPECT_EQ(Bits(Real("clamp", {a, b, 3.0})), Bits(Math_Clamp(a, b, 3.0))) << a << " " << b;
            EXPECT_EQ(Bits(Real("clamp", {1.0, a, b})), Bits(Math_Clamp(1.0, a, b))) << a << " " << b;

            // Every pair occurs in both orders, so ties between 0 and -0, and NaN in either place,
            // are checked from both sides. Both arguments are reals, which is why direct.real can
            // be read and direct reused for Math_Min without a free.
            RValue values[2] = {RValue_MakeReal(a), RValue_MakeReal(b)};
            RValue* pointers[2] = {&values[0], &values[1]};
            RValue direct{};
            RValue_InitUndefined(&direct);
            Math_Max(&direct, 2, pointers);
            EXPECT_EQ(Bits(Real("max", {a, b})), Bits(direct.real));
            Math_Min(&direct, 2, pointers);
            EXPECT_EQ(Bits(Real("min", {a, b})), Bits(direct.real));
        }
    }
}

}  // namespace
