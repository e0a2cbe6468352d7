// The direct-call math functions. Built with contraction of floating-point
// expressions off (see CMakeLists.txt): the signs of zero and the last bits
// of the single-precision results depend on every step rounding on its own.
#include "runner/lib/math_direct.h"

#include <cmath>

#include "runner/core/value_convert.h"
#include "runner/lib/math_extreme.h"

double Math_Abs(double x) { return std::fabs(x); }

double Math_Sign(double x) {
    if (x < 0.0 || std::isnan(x)) return -1.0;
    return x == 0.0 ? 0.0 : 1.0;
}

double Math_Clamp(double x, double lo, double hi) {
    const double t = lo > x ? lo : x;
    return hi < t ? hi : t;
}

double Math_Sin(double x) { return std::sin(x); }

double Math_Cos(double x) { return std::cos(x); }

double Math_DegToRad(double x) { return x * kMathPi / 180.0; }

namespace {

// Values just beyond an integer, away from zero, come back as that integer;
// those just short of one stay as they are.
float SnapNearInteger(float v) {
    const float whole = std::trunc(v);
    const float fraction = v - whole;
    return std::fabs(fraction) < 1e-4f ? whole : v;
}

}  // namespace

float Math_LengthdirX(float len, float dir) {
    const float a = dir * kMathPiFloat / 180.0f;
    return SnapNearInteger(len * std::cos(a));
}

float Math_LengthdirY(float len, float dir) {
    const float a = dir * kMathPiFloat / 180.0f;
    return SnapNearInteger(-(len * std::sin(a)));
}

float Math_PointDirection(float x1, float y1, float x2, float y2) {
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    if (dx == 0.0f) {
        if (dy > 0.0f) return 270.0f;
        if (dy < 0.0f) return 90.0f;
        return 0.0f;
    }
    const float d = std::atan2(dy, dx) * 180.0f / kMathPiFloat;
    return d <= 0.0f ? -d : 360.0f - d;
}

void Math_Max(RValue* result, int32_t n, RValue** values) {
    if (n <= 0) {
        RValue_AssignReal(result, 0.0);
        return;
    }
    const int32_t chosen = Math_PickExtreme(n, true, [values](int32_t i) { return RValue_ToReal(values[i]); });
    RValue_Assign(result, values[chosen]);
}

void Math_Min(RValue* result, int32_t n, RValue** values) {
    if (n <= 0) {
        RValue_AssignReal(result, 0.0);
        return;
    }
    const int32_t chosen = Math_PickExtreme(n, false, [values](int32_t i) { return RValue_ToReal(values[i]); });
    RValue_Assign(result, values[chosen]);
}
