// The script language's arithmetic, bitwise and comparison operators on
// values, whose operand kinds decide the result kind. Integer arithmetic wraps
// (int32 in 32 bits, int64 in 64); an int32 meeting an int64 is sign-extended;
// a real operand makes the result real. Main thread.
#pragma once

#include <cstdint>

#include "runner/core/rvalue.h"

// Tolerance of every numeric comparison of values; 0.00001 at start, changed
// by the math built-ins.
extern double Math_Epsilon;

// In-place operators: modify left by right and return left. Operand kinds
// that the operator does not take raise the invalid-operands error and leave
// left unchanged.
RValue* RValue_Increment(RValue* value);
RValue* RValue_Decrement(RValue* value);
RValue* RValue_AddAssign(RValue* left, const RValue* right);
RValue* RValue_SubAssign(RValue* left, const RValue* right);
RValue* RValue_MulAssign(RValue* left, const RValue* right);
RValue* RValue_DivAssign(RValue* left, const RValue* right);
RValue* RValue_ModAssign(RValue* left, const RValue* right);
// value += x for a real x, and value += n for an int32 n.
RValue* RValue_AddAssignReal(RValue* value, double x);
RValue* RValue_AddAssignInt(RValue* value, int32_t n);
// Bitwise operators with an integer right operand: int32 and int64 combine in
// their own width; reals and bools are truncated to int64 and become reals.
RValue* RValue_AndAssignInt(RValue* value, int64_t operand);
RValue* RValue_OrAssignInt(RValue* value, int64_t operand);
RValue* RValue_XorAssignInt(RValue* value, int64_t operand);

// Post-increment and post-decrement: a copy of the old value (the caller
// releases it); the value itself changes in place.
RValue RValue_PostIncrement(RValue* value);
RValue RValue_PostDecrement(RValue* value);

// Binary forms: a new value (the caller releases it), made as a copy of the
// left operand changed by the in-place operator.
RValue RValue_Add(const RValue* left, const RValue* right);
RValue RValue_Sub(const RValue* left, const RValue* right);
RValue RValue_Mul(const RValue* left, const RValue* right);
RValue RValue_Div(const RValue* left, const RValue* right);
RValue RValue_Mod(const RValue* left, const RValue* right);
// Right operand an int32 value.
RValue RValue_AddInt(const RValue* left, int32_t right);
RValue RValue_SubInt(const RValue* left, int32_t right);
RValue RValue_MulInt(const RValue* left, int32_t right);
// Right operand a real value.
RValue RValue_DivReal(const RValue* left, double right);
RValue RValue_MulReal(const RValue* left, double right);
RValue RValue_AddReal(const RValue* left, double right);
// Left operand an int32 made a real value.
RValue RValue_IntAdd(int32_t left, const RValue* right);
RValue RValue_IntSub(int32_t left, const RValue* right);
RValue RValue_IntMul(int32_t left, const RValue* right);
// Left operand a real value.
RValue RValue_RealMul(double left, const RValue* right);
RValue RValue_RealAdd(double left, const RValue* right);

// Integer division: int32 and int64 divide in their width; other kinds are
// read as reals, truncated to int64, divided, and give a real. A divisor of 0
// raises "divide by zero" and gives the dividend in the result's kind.
RValue RValue_IntDivInt64(const RValue* value, int64_t divisor);

// Raises "invalid type for <op> lhs=... (type=..), rhs=... (type=..)".
void RValue_ReportInvalidOperands(const char* op, const RValue* left, const RValue* right);

// Three-way comparison: -1 left is less, 0 equal (within epsilon for
// numbers), 1 greater, -2 the pair cannot be ordered. ordering is set for <,
// <=, > and >=: then failed parses and arrays against numbers raise errors.
int32_t RValue_Compare(const RValue* left, const RValue* right, double epsilon, bool ordering);

// Comparison operators over RValue_Compare with Math_Epsilon; -2 makes every
// test false but "not equal".
bool RValue_Equal(const RValue* left, const RValue* right);
bool RValue_NotEqual(const RValue* left, const RValue* right);
bool RValue_Less(const RValue* left, const RValue* right);
bool RValue_LessEqual(const RValue* left, const RValue* right);
bool RValue_Greater(const RValue* left, const RValue* right);
bool RValue_GreaterEqual(const RValue* left, const RValue* right);
// The same with the integer right operand made a real value.
bool RValue_EqualInt(const RValue* left, int32_t right);
bool RValue_NotEqualInt(const RValue* left, int32_t right);
bool RValue_LessInt(const RValue* left, int32_t right);
bool RValue_LessEqualInt(const RValue* left, int32_t right);
bool RValue_GreaterInt(const RValue* left, int32_t right);
bool RValue_GreaterEqualInt(const RValue* left, int32_t right);
// The same with the integer right operand made an int32 value (reals then
// compare in single precision).
bool RValue_EqualInt_2(const RValue* left, int32_t right);
bool RValue_NotEqualInt_2(const RValue* left, int32_t right);
bool RValue_LessInt_2(const RValue* left, int32_t right);
bool RValue_LessEqualInt_2(const RValue* left, int32_t right);
bool RValue_GreaterInt_2(const RValue* left, int32_t right);
bool RValue_GreaterEqualInt_2(const RValue* left, int32_t right);
// The same with the right operand an int64 value.
bool RValue_EqualInt64(const RValue* left, int64_t right);
bool RValue_NotEqualInt64(const RValue* left, int64_t right);
