// Script-facing numeric built-ins: rounding, powers and logarithms,
// trigonometry, statistics over argument lists, clamping, distances,
// directions, dot products and the comparison tolerance. The functions that
// compiled code also calls directly are in math_direct.cpp and are used here,
// so both give the same results. Built without floating-point contraction.
#include "runner/lib/builtins_math.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "runner/core/arguments.h"
#include "runner/core/log.h"
#include "runner/core/value_ops.h"
#include "runner/lib/builtin_table.h"
#include "runner/lib/math_direct.h"
#include "runner/lib/math_extreme.h"
#include "runner/lib/merge_sort.h"

namespace {

// 2^63: from here on a double no longer fits a 64-bit integer.
constexpr double kInt64Limit = 9223372036854775808.0;

// The built-ins of one real argument that apply a function to it.
template <double (*Fn)(double)>
void F_Unary(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The function is a template argument, so each table row gets its own instance with the
    // built-in signature and no wrapper has to be written by hand.
    RValue_InitReal(&result, Fn(Arg_GetReal(args, argc, 0)));
}

// For example 2.5 gives 2, 3.5 gives 4 and -1.5 gives -2.
double Round(double x) {
    // Ties go to even under the default rounding mode; values beyond the
    // 64-bit range (and NaN and the infinities) are whole already.
    if (!(std::fabs(x) < kInt64Limit)) return x;
    // The result of llrint is unspecified for values a 64-bit integer can't hold, hence the range
    // test above. Passing through an integer also drops the sign of zero: -0.3 gives 0, not -0.
    return static_cast<double>(std::llrint(x));
}
double Floor(double x) { return std::floor(x); }
double Ceil(double x) { return std::ceil(x); }
// Truncation goes toward zero, so the fraction keeps the sign of its argument: 2.75 gives 0.75 and
// -2.75 gives -0.75. An infinity gives NaN.
double Frac(double x) { return x - std::trunc(x); }
double Sqr(double x) { return x * x; }
double Exp(double x) { return std::exp(x); }
// Unlike sqrt, the logarithms raise no error outside their domain: 0 gives minus infinity and a
// negative number gives NaN.
double Ln(double x) { return std::log(x); }
// The quotient of two rounded logarithms can differ from std::log2 in the last bit, so swapping
// one for the other would change script results.
double Log2(double x) { return std::log(x) / std::log(2.0); }
double Log10(double x) { return std::log10(x); }
double Tan(double x) { return std::tan(x); }
double ArcTan(double x) { return std::atan(x); }
// Multiplies before it divides; folding the constants into one factor would round differently and
// shift last digits in dsin, dcos and dtan.
double ToRadians(double x) { return x * kMathPi / 180.0; }
double ToDegrees(double x) { return x * 180.0 / kMathPi; }
// Pi is rounded, so dsin(180) gives a tiny nonzero value rather than an exact 0.
double DSin(double x) { return std::sin(ToRadians(x)); }
double DCos(double x) { return std::cos(ToRadians(x)); }
double DTan(double x) { return std::tan(ToRadians(x)); }
double DArcTan(double x) { return ToDegrees(std::atan(x)); }

// Allows a small negative input, as left by rounding, within the math epsilon. With an epsilon of
// 0.01, -0.005 gives 0 while -0.02 raises.
void F_Sqrt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const double x = Arg_GetReal(args, argc, 0);
    // Set before the checks, so the result is a number also when an error is raised.
    RValue_InitReal(&result, 0.0);
    // NaN needs its own test: it compares false with everything, so it would pass the negative
    // check below and come out as 0.
    if (std::isnan(x)) {
        Core_RaiseError("Cannot apply sqrt to NaN");
        return;
    }
    if (x < -Math_Epsilon) {
        Core_RaiseError("Cannot apply sqrt to negative number.");
        return;
    }
    // Inputs between -epsilon and 0 are raised to 0, since std::sqrt would give NaN for them.
    RValue_InitReal(&result, std::sqrt(x > 0.0 ? x : 0.0));
}

// The domain check of the inverse sine and cosine, with the math epsilon as
// slack: false (after raising) outside [-1 - ε, 1 + ε] and for NaN, else x
// clamped to [-1, 1].
bool UnitArgument(double x, const char* error, double* clamped) {
    // Asks whether x is inside and negates the answer. Written as "below or above", the test would
    // let NaN through, because both comparisons are false for it. With an epsilon of 0.01, 1.005
    // passes and is clamped to 1, while 1.02 raises.
    if (!(x >= -1.0 - Math_Epsilon && x <= 1.0 + Math_Epsilon)) {
        Core_RaiseError("%s", error);
        return false;
    }
    *clamped = x < -1.0 ? -1.0 : (x > 1.0 ? 1.0 : x);
    return true;
}

constexpr const char* kArcSinError = "Error in function arcsin().";
constexpr const char* kArcCosError = "Error in function arccos().";

// The inverse sine and cosine built-ins, in radians or degrees.
void InverseBuiltin(RValue& result, double x, double (*inverse)(double), const char* error, bool degrees) {
    // The result is 0 when the domain check fails; otherwise the inverse is taken of the clamped
    // value, so asin and acos never see an argument outside [-1, 1].
    RValue_InitReal(&result, 0.0);
    double c = 0.0;
    if (!UnitArgument(x, error, &c)) return;
    RValue_InitReal(&result, degrees ? ToDegrees(inverse(c)) : inverse(c));
}

double ArcSin(double x) { return std::asin(x); }
double ArcCos(double x) { return std::acos(x); }

void F_ArcSin(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    InverseBuiltin(result, Arg_GetFloat(args, argc, 0), ArcSin, kArcSinError, false);
}
void F_ArcCos(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    InverseBuiltin(result, Arg_GetReal(args, argc, 0), ArcCos, kArcCosError, false);
}
void F_DArcSin(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    InverseBuiltin(result, Arg_GetReal(args, argc, 0), ArcSin, kArcSinError, true);
}
void F_DArcCos(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    InverseBuiltin(result, Arg_GetReal(args, argc, 0), ArcCos, kArcCosError, true);
}

// The built-ins of two real arguments, read in order.
template <double (*Fn)(double, double)>
void F_Binary(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Two separate statements fix the reading order; inside one call expression C++ would leave
    // the order of the two reads open.
    const double a = Arg_GetReal(args, argc, 0);
    const double b = Arg_GetReal(args, argc, 1);
    RValue_InitReal(&result, Fn(a, b));
}

// The vertical part comes first, as in std::atan2: darctan2(1, 0) gives 90 and darctan2(-1, 0)
// gives -90. Results lie between minus and plus half a turn.
double ArcTan2(double y, double x) { return std::atan2(y, x); }
double DArcTan2(double y, double x) { return ToDegrees(std::atan2(y, x)); }
// Follows std::pow at the edges: an exponent of 0 gives 1 for any base, and a negative base with a
// fractional exponent gives NaN, with no error raised.
double Power(double x, double n) { return std::pow(x, n); }

// The script passes the base first: logn(2, 8) divides ln 8 by ln 2 and gives about 3. A base of 1
// divides by zero, so an x above 1 gives infinity.
void F_LogN(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The value is read before the base, so its type error is the one raised.
    const double x = Arg_GetReal(args, argc, 1);
    const double n = Arg_GetReal(args, argc, 0);
    RValue_InitReal(&result, std::log(x) / std::log(n));
}

// Serves both min and max. The arguments are read as reals only to compare them; the result is
// assigned from the chosen argument itself, not from the real it was read as.
void PickExtreme(RValue& result, int argc, RValue* args, bool largest) {
    // Without arguments there is no element to choose, so this must return before args is indexed.
    if (argc <= 0) {
        RValue_InitReal(&result, 0.0);
        return;
    }
    const int32_t chosen =
        Math_PickExtreme(argc, largest, [args, argc](int32_t i) { return Arg_GetReal(args, argc, i); });
    RValue_Assign(&result, &args[chosen]);
}

void F_Max(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { PickExtreme(result, argc, args, true); }

void F_Min(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { PickExtreme(result, argc, args, false); }

// An empty list gives 0 instead of dividing by zero.
void F_Mean(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    double sum = 0.0;
    for (int i = 0; i < argc; ++i) sum += Arg_GetReal(args, argc, i);
    RValue_InitReal(&result, argc > 0 ? sum / argc : 0.0);
}

// Takes the element at argc / 2 of the ascending values and never averages. For an even count that
// is the upper of the two middle ones: 4, 1, 3, 2 sorts to 1, 2, 3, 4 and index 2 gives 3.
void F_Median(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc <= 0) {
        RValue_InitReal(&result, 0.0);
        return;
    }
    std::vector<double> values(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i) values[static_cast<size_t>(i)] = Arg_GetReal(args, argc, i);
    // Compared by difference: NaN counts as greater, which is no ordering, so
    // the sort must be one that stays in bounds whatever the answers.
    MergeSort_Bounded(values.data(), values.size(), [](double a, double b) { return a - b < 0.0; });
    RValue_InitReal(&result, values[static_cast<size_t>(argc / 2)]);
}

void F_Clamp(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const double x = Arg_GetReal(args, argc, 0);
    const double lo = Arg_GetReal(args, argc, 1);
    const double hi = Arg_GetReal(args, argc, 2);
    RValue_InitReal(&result, Math_Clamp(x, lo, hi));
}

// The weight t is not limited to 0..1, so it extrapolates: lerp(10, 20, 1.5) gives 1.5 * 10 + 10 =
// 25.
void F_Lerp(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const double a = Arg_GetReal(args, argc, 0);
    const double b = Arg_GetReal(args, argc, 1);
    const double t = Arg_GetReal(args, argc, 2);
    RValue_InitReal(&result, t * (b - a) + a);
}

// Computes in single precision throughout and widens only the final result. For (1, 2) and (4, 6)
// the differences are 3 and 4 and the result is 5. Coordinates are rounded to float first, so
// 16777217 and 16777216 count as the same position.
void F_PointDistance(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const float x1 = Arg_GetFloat(args, argc, 0);
    const float y1 = Arg_GetFloat(args, argc, 1);
    const float x2 = Arg_GetFloat(args, argc, 2);
    const float y2 = Arg_GetFloat(args, argc, 3);
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    RValue_InitReal(&result, std::sqrt(dy * dy + dx * dx));
}

void F_PointDistance3D(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const float x1 = Arg_GetFloat(args, argc, 0);
    const float y1 = Arg_GetFloat(args, argc, 1);
    const float z1 = Arg_GetFloat(args, argc, 2);
    const float x2 = Arg_GetFloat(args, argc, 3);
    const float y2 = Arg_GetFloat(args, argc, 4);
    const float z2 = Arg_GetFloat(args, argc, 5);
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    const float dz = z2 - z1;
    // The parentheses fix the order of the float additions and so the rounding. From the origin to
    // (2, 3, 6) the sum is 9 + 4 + 36 = 49 and the result 7.
    RValue_InitReal(&result, std::sqrt((dy * dy + dx * dx) + dz * dz));
}

void F_PointDirection(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Read last to first, so the last argument's type error is the one raised.
    const float y2 = Arg_GetFloat(args, argc, 3);
    const float x2 = Arg_GetFloat(args, argc, 2);
    const float y1 = Arg_GetFloat(args, argc, 1);
    const float x1 = Arg_GetFloat(args, argc, 0);
    // The values were read in reverse but are passed on in the script's order, first point then
    // second.
    RValue_InitReal(&result, Math_PointDirection(x1, y1, x2, y2));
}

void F_LengthdirX(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The direction is the second argument but is read first, so when both have the wrong type its
    // error is the one raised. The length and direction are then passed on in script order.
    const float dir = Arg_GetFloat(args, argc, 1);
    const float len = Arg_GetFloat(args, argc, 0);
    RValue_InitReal(&result, Math_LengthdirX(len, dir));
}

void F_LengthdirY(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const float dir = Arg_GetFloat(args, argc, 1);
    const float len = Arg_GetFloat(args, argc, 0);
    RValue_InitReal(&result, Math_LengthdirY(len, dir));
}

// Gives the signed turn from b to a in [-180, 180). The inner fmod leaves a value between -360 and
// 360, adding 540 makes it positive, and the outer one brings it into [0, 360). For 10 and 350:
// -340 + 540 = 200, minus 180 gives 20. Opposite directions give -180 whichever comes first.
void F_AngleDifference(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const float a = Arg_GetFloat(args, argc, 0);
    const float b = Arg_GetFloat(args, argc, 1);
    RValue_InitReal(&result, std::fmod(std::fmod(a - b, 360.0f) + 540.0f, 360.0f) - 180.0f);
}

// Works in doubles, unlike the normalised forms below, which read their arguments as floats. For
// (1, 2) and (3, 4) it gives 3 + 8 = 11.
void F_DotProduct(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const double x1 = Arg_GetReal(args, argc, 0);
    const double y1 = Arg_GetReal(args, argc, 1);
    const double x2 = Arg_GetReal(args, argc, 2);
    const double y2 = Arg_GetReal(args, argc, 3);
    RValue_InitReal(&result, x1 * x2 + y1 * y2);
}

void F_DotProduct3D(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const double x1 = Arg_GetReal(args, argc, 0);
    const double y1 = Arg_GetReal(args, argc, 1);
    const double z1 = Arg_GetReal(args, argc, 2);
    const double x2 = Arg_GetReal(args, argc, 3);
    const double y2 = Arg_GetReal(args, argc, 4);
    const double z2 = Arg_GetReal(args, argc, 5);
    RValue_InitReal(&result, (x1 * x2 + y1 * y2) + z1 * z2);
}

// Divides the dot product by both lengths, which gives the cosine of the angle between the
// vectors: (1, 0) and (1, 1) give about 0.707. A vector of length zero makes this 0 / 0, so the
// result is NaN.
void F_DotProductNormalised(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const float x1 = Arg_GetFloat(args, argc, 0);
    const float y1 = Arg_GetFloat(args, argc, 1);
    const float x2 = Arg_GetFloat(args, argc, 2);
    const float y2 = Arg_GetFloat(args, argc, 3);
    const float lengths = std::sqrt(y2 * y2 + x2 * x2) * std::sqrt(y1 * y1 + x1 * x1);
    RValue_InitReal(&result, (y1 * y2 + x1 * x2) / lengths);
}

void F_DotProduct3DNormalised(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const float x1 = Arg_GetFloat(args, argc, 0);
    const float y1 = Arg_GetFloat(args, argc, 1);
    const float z1 = Arg_GetFloat(args, argc, 2);
    const float x2 = Arg_GetFloat(args, argc, 3);
    const float y2 = Arg_GetFloat(args, argc, 4);
    const float z2 = Arg_GetFloat(args, argc, 5);
    // The squares are added in the same fixed order for both vectors, y and x first and then z,
    // because float addition rounds differently when regrouped.
    const float lengths =
        std::sqrt((y2 * y2 + x2 * x2) + z2 * z2) * std::sqrt((y1 * y1 + x1 * x1) + z1 * z1);
    RValue_InitReal(&result, ((y1 * y2 + x1 * x2) + z1 * z2) / lengths);
}

// Leaves the result as the caller set it, also when the value is ignored.
void F_MathSetEpsilon(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    Math_SetEpsilon(Arg_GetReal(args, argc, 0));
}

void F_MathGetEpsilon(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_InitReal(&result, Math_Epsilon);
}

}  // namespace

// Changes state shared by the whole runner: sqrt and the inverse sine and cosine above take their
// slack from it at each call.
void Math_SetEpsilon(double x) {
    // The negated range test also catches NaN. A rejected value, such as 1 or -0.5, leaves the
    // earlier tolerance in force.
    if (!(x >= 0.0 && x < 1.0)) return;
    // A stored tolerance is thus above 0, and math_get_epsilon reports 1e-11 after a script has
    // set 0.
    Math_Epsilon = x == 0.0 ? 1e-11 : x;
}

// Each row holds the script name, the argument count and the function. A count of -1 goes with the
// functions that take a list of any length and test argc themselves.
static const LibBuiltinEntry kNumericBuiltins[] = {
    {"abs", 1, F_Unary<Math_Abs>},
    {"round", 1, F_Unary<Round>},
    {"floor", 1, F_Unary<Floor>},
    {"ceil", 1, F_Unary<Ceil>},
    {"sign", 1, F_Unary<Math_Sign>},
    {"frac", 1, F_Unary<Frac>},
    {"sqrt", 1, F_Sqrt},
    {"sqr", 1, F_Unary<Sqr>},
    {"exp", 1, F_Unary<Exp>},
    {"ln", 1, F_Unary<Ln>},
    {"log2", 1, F_Unary<Log2>},
    {"log10", 1, F_Unary<Log10>},
    {"sin", 1, F_Unary<Math_Sin>},
    {"cos", 1, F_Unary<Math_Cos>},
    {"tan", 1, F_Unary<Tan>},
    {"arcsin", 1, F_ArcSin},
    {"arccos", 1, F_ArcCos},
    {"arctan", 1, F_Unary<ArcTan>},
    {"arctan2", 2, F_Binary<ArcTan2>},
    {"dsin", 1, F_Unary<DSin>},
    {"dcos", 1, F_Unary<DCos>},
    {"dtan", 1, F_Unary<DTan>},
    {"darcsin", 1, F_DArcSin},
    {"darccos", 1, F_DArcCos},
    {"darctan", 1, F_Unary<DArcTan>},
    {"darctan2", 2, F_Binary<DArcTan2>},
    {"degtorad", 1, F_Unary<Math_DegToRad>},
    {"radtodeg", 1, F_Unary<ToDegrees>},
    {"power", 2, F_Binary<Power>},
    {"logn", 2, F_LogN},
    {"min", -1, F_Min},
    {"max", -1, F_Max},
    {"mean", -1, F_Mean},
    {"median", -1, F_Median},
};

static const LibBuiltinEntry kClampLerpBuiltins[] = {
    {"clamp", 3, F_Clamp},
    {"lerp", 3, F_Lerp},
};

// The two spellings of the normalised products are separate names for the same function, so a
// change to one reaches both.
static const LibBuiltinEntry kGeometryBuiltins[] = {
    {"point_distance", 4, F_PointDistance},
    {"point_direction", 4, F_PointDirection},
    {"lengthdir_x", 2, F_LengthdirX},
    {"lengthdir_y", 2, F_LengthdirY},
    {"point_distance_3d", 6, F_PointDistance3D},
    {"dot_product", 4, F_DotProduct},
    {"dot_product_normalised", 4, F_DotProductNormalised},
    {"dot_product_normalized", 4, F_DotProductNormalised},
    {"dot_product_3d", 6, F_DotProduct3D},
    {"dot_product_3d_normalised", 6, F_DotProduct3DNormalised},
    {"dot_product_3d_normalized", 6, F_DotProduct3DNormalised},
    {"math_set_epsilon", 1, F_MathSetEpsilon},
    {"math_get_epsilon", 0, F_MathGetEpsilon},
    {"angle_difference", 2, F_AngleDifference},
};

void Builtins_MathNumeric_Register() { LibBuiltins_AddAll(kNumericBuiltins); }

void Builtins_MathClampLerp_Register() { LibBuiltins_AddAll(kClampLerpBuiltins); }

void Builtins_MathGeometry_Register() { LibBuiltins_AddAll(kGeometryBuiltins); }
