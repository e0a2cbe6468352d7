// The math functions that compiled game code calls directly, beside the
// built-ins of the same names. Each built-in calls the function here, so the
// direct call and the registered built-in give the same bits. They take and
// give plain numbers, allocate nothing and raise no argument errors.
#pragma once

#include <cstdint>

#include "runner/core/rvalue.h"

// π in single precision, as the single-precision geometry uses it.
constexpr float kMathPiFloat = 3.1415927f;
// π in double precision.
constexpr double kMathPi = 3.141592653589793;

// |x| (the sign bit cleared, so -0 gives 0).
double Math_Abs(double x);
// -1 when x < 0 or NaN, 0 when x is 0, else 1.
double Math_Sign(double x);
// lo when lo > x, else x; then hi when hi < that. lo > hi gives hi, NaN x NaN.
double Math_Clamp(double x, double lo, double hi);
// sin(x) and cos(x), x in radians.
double Math_Sin(double x);
double Math_Cos(double x);
// x × π / 180.
double Math_DegToRad(double x);
// len × cos(dir°), and −(len × sin(dir°)), in single precision; a value just
// beyond an integer (away from zero, by less than 1e-4) snaps to it.
float Math_LengthdirX(float len, float dir);
float Math_LengthdirY(float len, float dir);
// Direction in degrees from (x1, y1) to (x2, y2) with y growing downwards:
// 0 right, 90 up, 180 left, 270 down. Single precision.
float Math_PointDirection(float x1, float y1, float x2, float y2);
// Assigns to result a copy of the value whose real value is largest
// (smallest); the first wins ties and a NaN first value stays. n = 0 gives 0.
void Math_Max(RValue* result, int32_t n, RValue** values);
void Math_Min(RValue* result, int32_t n, RValue** values);
