// Registration of the array built-ins, and the deep comparison of arrays
// that array_equals uses.
#pragma once

#include <cstdint>

struct ValueArray;

// Adds array_length .. @@array_set_owner@@ in the math family's order.
// Start-up only.
void Builtins_Array_Register();

// How deep nested arrays are compared; deeper ones are never equal.
constexpr int32_t ARRAY_COMPARE_MAX_DEPTH = 1000;
// 0 when both arrays have the same length and, slot by slot, nested arrays
// compare equal recursively and other pairs compare equal within the math
// epsilon (b's element as the left operand); else non-zero. A pair of arrays
// met again inside itself (an array that contains itself) counts as equal
// while the rest decides; nesting past ARRAY_COMPARE_MAX_DEPTH is unequal
// and sets *tooDeep when given.
int32_t ValueArray_Compare(const ValueArray* a, const ValueArray* b, bool* tooDeep = nullptr);
