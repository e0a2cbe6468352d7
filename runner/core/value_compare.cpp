// Three-way comparison of script values and the comparison operators.
#include <cmath>
#include <cstring>

#include "runner/core/log.h"
#include "runner/core/shared_string.h"
#include "runner/core/string_parse.h"
#include "runner/core/value_convert.h"
#include "runner/core/value_ops.h"

// Turns a pair of script values into one order code: 0 for equal, 1 or -1 for the left side being
// greater or less, and -2 for pairs without an order. RValue_Compare picks a rule from the two
// kinds, testing the rules in a fixed sequence so that narrow ones catch their pairs before
// broader ones do. The operators pass it the shared Math_Epsilon, read anew on each call, and
// reduce the code to a bool. The variants for a plain integer wrap it in a temporary value first,
// and the kind of that value decides which rule applies.
double Math_Epsilon = 0.00001;

namespace {

// Negative, so a bare test for less than 0 would accept it; the less-than operators exclude it by
// name, while tests for greater or equal to 0 reject it anyway.
constexpr int32_t kUnordered = -2;

// Both kinds keep their payload in the real field, so a pair of them can be subtracted directly.
bool IsRealOrBool(uint32_t kind) {
    return kind == VALUE_REAL || kind == VALUE_BOOL;
}
bool IsInt32OrRef(uint32_t kind) {
    return kind == VALUE_INT32 || kind == VALUE_REF;
}

// Kinds that, met by unset, make the comparison an error.
bool MeetsUnset(uint32_t kind) {
    switch (kind) {
        case VALUE_UNSET:
        case VALUE_REAL:
        case VALUE_ARRAY:
        case VALUE_OBJECT:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_BOOL:
        case VALUE_REF:
            return true;
        // Strings and undefined end up here: against unset they raise nothing and reach the final
        // fallback of RValue_Compare, which gives 1.
        default:
            return false;
    }
}

// Kinds that an array or undefined cannot be ordered against.
bool IsScalarOrStruct(uint32_t kind) {
    switch (kind) {
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_BOOL:
        case VALUE_REF:
        case VALUE_OBJECT:
            return true;
        default:
            return false;
    }
}

// Integers compare by their true order; a wrapped difference would put
// numbers more than half the range apart the wrong way round.
int32_t CompareIntegers(int64_t a, int64_t b) {
    return a == b ? 0 : a < b ? -1 : 1;
}

// Sign of a difference with the epsilon; a NaN difference counts as greater.
int32_t DifferenceSign(double d, double epsilon) {
    // The bound is inclusive. With epsilon 0.00001, 1.0 against 1.000005 gives 0 and 1.0 against
    // 1.1 gives -1.
    if (std::fabs(d) <= epsilon) return 0;
    return d < 0 ? -1 : 1;
}

// Double to single precision, rounding to nearest; finite values beyond the
// float range become infinities (a plain cast would be undefined).
float ToSingle(double x) {
    // Halfway between the largest float and 2^128. A tie rounds to infinity, hence the inclusive
    // tests below; NaN fails both of them and stays NaN through the cast.
    constexpr double kRoundsToInfinity = 0x1.ffffffp127;
    if (x >= kRoundsToInfinity) return HUGE_VALF;
    if (x <= -kRoundsToInfinity) return -HUGE_VALF;
    return static_cast<float>(x);
}

// A missing string record and a missing text both read as the empty string, so the parsers never
// get null.
const char* TextOf(const RValue* value) {
    return value->str != nullptr && value->str->text != nullptr ? value->str->text : "";
}

// A real against a string's number. Infinities of the same sign are equal.
int32_t CompareRealWithText(double a, double b, double epsilon) {
    // Subtracting equal infinities gives NaN, which DifferenceSign would report as greater.
    if (std::isinf(a) && std::isinf(b) && (a > 0) == (b > 0)) return 0;
    return DifferenceSign(a - b, epsilon);
}

// Comparisons where one side is a string and the other is not; the string's
// parsed value stands on the string's side. Answers false when the pair is
// not one of these.
bool CompareStringWithOther(const RValue* text, const RValue* other, bool textOnLeft,
                            double epsilon, bool ordering, int32_t* result) {
    bool failed = false;
    switch (RValue_Kind(other)) {
        case VALUE_REAL: {
            double number = String_ToReal(TextOf(text), ordering, &failed);
            // Text that does not parse gives 1 on whichever side it stands, so it is unequal to
            // the number.
            if (failed) {
                *result = 1;
            } else {
                *result = textOnLeft ? CompareRealWithText(number, other->real, epsilon)
                                     : CompareRealWithText(other->real, number, epsilon);
            }
            return true;
        }
        case VALUE_INT32:
        case VALUE_REF:
        case VALUE_INT64: {
            int64_t number = String_ToInt64(TextOf(text), ordering, &failed);
            if (failed) {
                *result = 1;
                return true;
            }
            int64_t a = number;
            int64_t b = other->v64;
            if (RValue_Kind(other) != VALUE_INT64) {
                // The other side has only 32 bits here, so the parsed number is cut to its low 32
                // bits: "4294967297" compares as 1.
                a = static_cast<int32_t>(number);
                b = other->v32;
            }
            *result = textOnLeft ? CompareIntegers(a, b) : CompareIntegers(b, a);
            return true;
        }
        case VALUE_BOOL: {
            bool flag = String_ToBoolReport(TextOf(text), ordering, &failed);
            if (failed) {
                *result = 1;
                return true;
            }
            int64_t a = flag ? 1 : 0;
            // A bool is stored as a real, so it is truncated to match the 0 or 1 parsed from the
            // text; no epsilon is involved.
            int64_t b = Real_TruncateToInt32(other->real);
            *result = textOnLeft ? CompareIntegers(a, b) : CompareIntegers(b, a);
            return true;
        }
        default:
            // Undefined, arrays and structs fall through to the later rules of RValue_Compare.
            return false;
    }
}

// The integer of an int32, ref or bool operand against another integer:
// refs by their index, bools truncated.
int64_t NarrowInteger(const RValue* value) {
    return RValue_Kind(value) == VALUE_BOOL ? Real_TruncateToInt32(value->real) : value->v32;
}

}  // namespace

int32_t RValue_Compare(const RValue* left, const RValue* right, double epsilon, bool ordering) {
    const uint32_t lk = RValue_Kind(left);
    const uint32_t rk = RValue_Kind(right);

    // The most frequent pair first.
    if (lk == VALUE_INT32 && rk == VALUE_INT32) return CompareIntegers(left->v32, right->v32);

    // Has to come before the kind rules, which would otherwise give such pairs an ordinary result.
    // The 0 is what the caller sees if raising the error returns.
    if ((lk == VALUE_UNSET && MeetsUnset(rk)) || (rk == VALUE_UNSET && MeetsUnset(lk))) {
        Core_RaiseError("Cannot compare unset variables");
        return 0;
    }

    if (IsRealOrBool(lk) && IsRealOrBool(rk)) {
        double d = left->real - right->real;
        // The difference is NaN when an operand is NaN or when both are infinities of the same
        // sign; only the second case counts as equal.
        if (std::isnan(d))
            return std::isinf(left->real) && std::isinf(right->real) ? 0 : kUnordered;
        return DifferenceSign(d, epsilon);
    }
    if (lk == VALUE_REAL && IsInt32OrRef(rk)) {
        // Compared in single precision, so large neighbours merge: int32 16777217 becomes 16777216
        // as a float and equals the real 16777216. A NaN real gives 1 here, not kUnordered.
        float d = ToSingle(left->real) - static_cast<float>(right->v32);
        return DifferenceSign(d, epsilon);
    }
    if (IsInt32OrRef(lk) && rk == VALUE_REAL) {
        float d = static_cast<float>(left->v32) - ToSingle(right->real);
        return DifferenceSign(d, epsilon);
    }
    if (lk == VALUE_REAL && rk == VALUE_INT64) {
        // Done in double precision, where integers past 2^53 may round: 9007199254740993 equals
        // the real 9007199254740992.
        return DifferenceSign(left->real - static_cast<double>(right->v64), epsilon);
    }
    if (lk == VALUE_INT64 && rk == VALUE_REAL) {
        return DifferenceSign(static_cast<double>(left->v64) - right->real, epsilon);
    }

    if (lk == VALUE_STRING && rk == VALUE_STRING) {
        const char* a = left->str != nullptr ? left->str->text : nullptr;
        const char* b = right->str != nullptr ? right->str->text : nullptr;
        // A null text equals an empty one; against non-empty text the result is 1 on either side.
        if ((a == nullptr && b != nullptr && *b != '\0') ||
            (b == nullptr && a != nullptr && *a != '\0'))
            return 1;
        int order = std::strcmp(a != nullptr ? a : "", b != nullptr ? b : "");
        // strcmp promises only a sign, so its result is reduced to -1 or 1; a raw -2 would be
        // taken for kUnordered. The order is by bytes, which puts "10" before "9".
        return order == 0 ? 0 : order < 0 ? -1 : 1;
    }
    int32_t result = 0;
    if (lk == VALUE_STRING && CompareStringWithOther(left, right, true, epsilon, ordering, &result))
        return result;
    // The operands are swapped so that the string comes first; textOnLeft = false keeps the result
    // as seen from the left value.
    if (rk == VALUE_STRING &&
        CompareStringWithOther(right, left, false, epsilon, ordering, &result))
        return result;

    // Refs compare by all 64 bits. This must stay above the narrow rule, which also accepts refs
    // but looks only at their low 32 bits.
    if (lk == VALUE_REF && rk == VALUE_REF) return CompareIntegers(left->v64, right->v64);
    const bool leftNarrow = IsInt32OrRef(lk) || lk == VALUE_BOOL;
    const bool rightNarrow = IsInt32OrRef(rk) || rk == VALUE_BOOL;
    // Two bools never get here, having been compared as reals above. A bool beside an int32 or ref
    // is truncated and compared exactly.
    if (leftNarrow && rightNarrow)
        return CompareIntegers(NarrowInteger(left), NarrowInteger(right));
    if (lk == VALUE_INT64 && rk == VALUE_INT64) return CompareIntegers(left->v64, right->v64);
    if (IsInt32OrRef(lk) && rk == VALUE_INT64) return CompareIntegers(left->v32, right->v64);
    if (lk == VALUE_INT64 && IsInt32OrRef(rk)) return CompareIntegers(left->v64, right->v32);
    if (lk == VALUE_BOOL && rk == VALUE_INT64)
        return CompareIntegers(Real_TruncateToInt64(left->real), right->v64);
    if (lk == VALUE_INT64 && rk == VALUE_BOOL)
        return CompareIntegers(left->v64, Real_TruncateToInt64(right->real));

    if ((lk == VALUE_PTR && rk == VALUE_PTR) || (lk == VALUE_OBJECT && rk == VALUE_OBJECT)) {
        auto a = reinterpret_cast<uintptr_t>(left->ptr);
        auto b = reinterpret_cast<uintptr_t>(right->ptr);
        // Equality is identity: two structs with the same members but different addresses differ.
        // Otherwise the lower address counts as the greater value.
        return a == b ? 0 : a < b ? 1 : -1;
    }
    // Arrays are equal only when they share one record; contents are not looked at, and two arrays
    // without a record are unequal.
    if (lk == VALUE_ARRAY && rk == VALUE_ARRAY)
        return left->arr != nullptr && left->arr == right->arr ? 0 : 1;
    // An array value without a record equals undefined.
    if (lk == VALUE_ARRAY && rk == VALUE_UNDEFINED) return left->arr != nullptr ? 1 : 0;
    if (lk == VALUE_UNDEFINED && rk == VALUE_ARRAY) return right->arr != nullptr ? 1 : 0;
    if (lk == VALUE_UNDEFINED && rk == VALUE_UNDEFINED) return 0;
    if ((lk == VALUE_ARRAY && IsScalarOrStruct(rk)) ||
        (rk == VALUE_ARRAY && IsScalarOrStruct(lk))) {
        // Only the ordering operators raise; an equality test of an array against a number just
        // answers unequal.
        if (ordering) Core_RaiseError("Illegal array use");
        return 1;
    }
    if ((lk == VALUE_UNDEFINED && IsScalarOrStruct(rk)) ||
        (rk == VALUE_UNDEFINED && IsScalarOrStruct(lk))) {
        // Makes all four ordering operators answer false, while the values still count as unequal.
        return kUnordered;
    }
    // Fallback for pairs with no rule, such as a real and a struct: -1 with the real on the left,
    // 1 with it on the right.
    return lk == VALUE_REAL ? -1 : 1;
}

bool RValue_Equal(const RValue* left, const RValue* right) {
    // Passing false for ordering keeps array mismatches from raising. kUnordered is not 0, so such
    // pairs are unequal.
    return RValue_Compare(left, right, Math_Epsilon, false) == 0;
}

bool RValue_NotEqual(const RValue* left, const RValue* right) {
    return RValue_Compare(left, right, Math_Epsilon, false) != 0;
}

bool RValue_Less(const RValue* left, const RValue* right) {
    int32_t order = RValue_Compare(left, right, Math_Epsilon, true);
    // Values within epsilon are not less: 4.999999 against 5 differs by 0.000001, which gives 0
    // and so false, while RValue_LessEqual answers true.
    return order < 0 && order != kUnordered;
}

bool RValue_LessEqual(const RValue* left, const RValue* right) {
    int32_t order = RValue_Compare(left, right, Math_Epsilon, true);
    return order <= 0 && order != kUnordered;
}

bool RValue_Greater(const RValue* left, const RValue* right) {
    // kUnordered is negative, so this test needs no separate check for it.
    return RValue_Compare(left, right, Math_Epsilon, true) > 0;
}

bool RValue_GreaterEqual(const RValue* left, const RValue* right) {
    return RValue_Compare(left, right, Math_Epsilon, true) >= 0;
}

// The operand is a real, so a real on the left is compared in double precision with epsilon:
// 16777217.0 differs from 16777216. An int32 on the left goes through single precision, where the
// two are equal.
bool RValue_EqualInt(const RValue* left, int32_t right) {
    RValue operand = RValue_MakeReal(right);
    return RValue_Equal(left, &operand);
}

bool RValue_NotEqualInt(const RValue* left, int32_t right) {
    RValue operand = RValue_MakeReal(right);
    return RValue_NotEqual(left, &operand);
}

bool RValue_LessInt(const RValue* left, int32_t right) {
    RValue operand = RValue_MakeReal(right);
    return RValue_Less(left, &operand);
}

bool RValue_LessEqualInt(const RValue* left, int32_t right) {
    RValue operand = RValue_MakeReal(right);
    return RValue_LessEqual(left, &operand);
}

bool RValue_GreaterInt(const RValue* left, int32_t right) {
    RValue operand = RValue_MakeReal(right);
    return RValue_Greater(left, &operand);
}

bool RValue_GreaterEqualInt(const RValue* left, int32_t right) {
    RValue operand = RValue_MakeReal(right);
    return RValue_GreaterEqual(left, &operand);
}

// The operand is an int32, which turns the precision round: an int32 on the left is compared
// exactly, a real in single precision. Strings are parsed as integers instead of reals.
bool RValue_EqualInt_2(const RValue* left, int32_t right) {
    RValue operand = RValue_MakeInt32(right);
    return RValue_Equal(left, &operand);
}

bool RValue_NotEqualInt_2(const RValue* left, int32_t right) {
    RValue operand = RValue_MakeInt32(right);
    return RValue_NotEqual(left, &operand);
}

bool RValue_LessInt_2(const RValue* left, int32_t right) {
    RValue operand = RValue_MakeInt32(right);
    return RValue_Less(left, &operand);
}

bool RValue_LessEqualInt_2(const RValue* left, int32_t right) {
    RValue operand = RValue_MakeInt32(right);
    return RValue_LessEqual(left, &operand);
}

bool RValue_GreaterInt_2(const RValue* left, int32_t right) {
    RValue operand = RValue_MakeInt32(right);
    return RValue_Greater(left, &operand);
}

bool RValue_GreaterEqualInt_2(const RValue* left, int32_t right) {
    RValue operand = RValue_MakeInt32(right);
    return RValue_GreaterEqual(left, &operand);
}

// An int64, int32 or ref on the left is compared exactly at 64 bits, a real in double precision
// with epsilon.
bool RValue_EqualInt64(const RValue* left, int64_t right) {
    RValue operand = RValue_MakeInt64(right);
    return RValue_Equal(left, &operand);
}

bool RValue_NotEqualInt64(const RValue* left, int64_t right) {
    RValue operand = RValue_MakeInt64(right);
    return RValue_NotEqual(left, &operand);
}
