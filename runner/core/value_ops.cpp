// Arithmetic and bitwise operators on script values.
#include "runner/core/value_ops.h"

#include <cmath>
#include <cstring>

#include "runner/core/log.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_convert.h"

namespace {

// Two's-complement wrapping without signed overflow.
int32_t Add32(int32_t a, int32_t b) {
    // Unsigned arithmetic wraps modulo 2^32: 2147483647 + 1 gives -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t Sub32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
int32_t Mul32(int32_t a, int32_t b) {
    // Keeps the low 32 bits of the product: 65536 * 65536 gives 0.
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
int64_t Add64(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int64_t Sub64(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
int64_t Mul64(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

// Quotient and remainder truncate toward zero. The most negative integer
// divided by -1 wraps to itself (remainder 0) instead of trapping.
bool Div32(int32_t a, int32_t b, int32_t* quotient) {
    // On a zero divisor the quotient is not written. RValue_DivAssign stores it only when the
    // answer is true, so the left operand keeps its value.
    if (b == 0) {
        Core_RaiseError("divide by zero");
        return false;
    }
    *quotient = b == -1 ? Sub32(0, a) : a / b;
    return true;
}
bool Rem32(int32_t a, int32_t b, int32_t* remainder) {
    // As in Div32, the output stays unwritten on failure. Otherwise the remainder takes the sign
    // of the dividend: -7 and 3 give -1.
    if (b == 0) {
        Core_RaiseError("unable to mod by 0");
        return false;
    }
    *remainder = b == -1 ? 0 : a % b;
    return true;
}
bool Div64(int64_t a, int64_t b, int64_t* quotient) {
    if (b == 0) {
        Core_RaiseError("divide by zero");
        return false;
    }
    *quotient = b == -1 ? Sub64(0, a) : a / b;
    return true;
}
bool Rem64(int64_t a, int64_t b, int64_t* remainder) {
    if (b == 0) {
        Core_RaiseError("unable to mod by 0");
        return false;
    }
    *remainder = b == -1 ? 0 : a % b;
    return true;
}

bool RealRemainder(double a, double b, double* remainder) {
    // Negative zero compares equal to 0 and is refused too. For other divisors fmod keeps the sign
    // of the dividend: -7.5 and 2 give -1.5.
    if (b == 0 || std::isnan(b)) {
        Core_RaiseError("unable to mod by 0");
        return false;
    }
    *remainder = std::fmod(a, b);
    return true;
}

// The right operand as a real: the payload of a real, else the conversion.
double RealOf(const RValue* value) {
    return RValue_Kind(value) == VALUE_REAL ? value->real : RValue_ToReal(value);
}

// The right operand of an int64 operation: int32 sign-extended.
int64_t WideOf(const RValue* value) {
    // Callers pass an int32 or an int64 and nothing else. An int32 must be read through v32:
    // StoreInt32 clears the upper half, so the v64 of an int32 -1 would read as 4294967295.
    return RValue_Kind(value) == VALUE_INT32 ? value->v32 : value->v64;
}

void StoreReal(RValue* value, double real) {
    // A string left operand owns a payload that must be released before the real overwrites it.
    // Callers work out the real beforehand, while the text is still there to parse.
    if (RValue_NeedsRelease(value)) RValue_Free(value);
    value->real = real;
    value->kind = VALUE_REAL;
}

// Releases nothing, unlike StoreReal: its callers have already found the left operand to be an
// int32. The same holds for StoreInt64.
void StoreInt32(RValue* value, int32_t number) {
    // Clears the whole payload first so that no old bits stay in the upper half. Done after the
    // next line, it would wipe the number.
    value->v64 = 0;
    value->v32 = number;
    value->kind = VALUE_INT32;
}

void StoreInt64(RValue* value, int64_t number) {
    value->v64 = number;
    value->kind = VALUE_INT64;
}

// left (a string) becomes a new string: its text followed by right's.
void Concatenate(RValue* left, const RValue* right) {
    const SharedString* a = left->str;
    const SharedString* b = right->str;
    // A missing shared string or missing text counts as length 0, and the guards on the copies
    // below then keep memcpy away from a null source.
    int64_t lengthA = a != nullptr && a->text != nullptr ? SharedString_Length(a) : 0;
    int64_t lengthB = b != nullptr && b->text != nullptr ? SharedString_Length(b) : 0;
    RValue joined;
    joined.flags = 0;
    char* text = Value_NewStringText(&joined, lengthA + lengthB);
    // With no new text, left keeps its old string.
    if (text == nullptr) return;
    if (lengthA > 0) std::memcpy(text, a->text, static_cast<size_t>(lengthA));
    if (lengthB > 0) std::memcpy(text + lengthA, b->text, static_cast<size_t>(lengthB));
    // Released only after both copies, because right may be the same value as left or share its
    // text, as in s += s.
    RValue_Free(left);
    // The new string passes to left, so joined is not released.
    left->str = joined.str;
}

bool IsNumericLeft(uint32_t kind) {
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

// Changes the value in place by step, which is 1 or -1. Integers keep their kind and wrap; strings
// and bools turn into reals.
RValue* StepByOne(RValue* value, int32_t step, const char* op) {
    switch (RValue_Kind(value)) {
        case VALUE_STRING:
            // The text is parsed as a number, so "5" incremented becomes the real 6. This differs
            // from +=, where a string plus a number raises an error.
            StoreReal(value, RValue_ToReal(value) + step);
            break;
        case VALUE_INT32:
            value->v32 = Add32(value->v32, step);
            break;
        case VALUE_INT64:
            value->v64 = Add64(value->v64, step);
            break;
        case VALUE_REAL:
        case VALUE_BOOL:
            StoreReal(value, value->real + step);
            break;
        default:
            // There is no right operand to show, so the value is reported on both sides.
            RValue_ReportInvalidOperands(op, value, value);
            break;
    }
    return value;
}

enum class Bitwise { And, Or, Xor };

int64_t Combine(int64_t a, int64_t b, Bitwise op) {
    switch (op) {
        case Bitwise::And:
            return a & b;
        case Bitwise::Or:
            return a | b;
        case Bitwise::Xor:
            return a ^ b;
    }
    // Reached only for a value outside the three enumerators; it gives the function a result on
    // every path.
    return a;
}

RValue* BitwiseAssign(RValue* value, int64_t operand, Bitwise op, const char* text) {
    switch (RValue_Kind(value)) {
        case VALUE_INT32:
            // The operand is cut to its low 32 bits, so 4294967297 acts as 1. Both sides are
            // sign-extended for Combine, and narrowing the result gives the plain 32-bit answer.
            value->v32 =
                static_cast<int32_t>(Combine(value->v32, static_cast<int32_t>(operand), op));
            break;
        case VALUE_INT64:
            value->v64 = Combine(value->v64, operand, op);
            break;
        case VALUE_REAL:
        case VALUE_BOOL:
            // The real is truncated toward zero before the bits are combined and the result is a
            // real again: 6.9 & 3 becomes 6 & 3, stored as 2.0.
            StoreReal(value,
                      static_cast<double>(Combine(Real_TruncateToInt64(value->real), operand, op)));
            break;
        default: {
            // Wraps the raw operand as a value just so the report can print it. Strings end up
            // here too, since bitwise operators do not parse them.
            RValue right{};
            RValue_InitInt64(&right, operand);
            RValue_ReportInvalidOperands(text, value, &right);
            break;
        }
    }
    return value;
}

RValue CopyOf(const RValue* value) {
    RValue copy;
    RValue_CopyConstruct(&copy, value);
    return copy;
}

// A binary form: result starts as a copy of the left operand. Should the
// operator raise, the copy is released before the error travels on.
RValue Binary(RValue result, const RValue* right, RValue* (*assign)(RValue*, const RValue*)) {
    try {
        // The operator works on the copy, so the caller's left operand stays unchanged. On success
        // the result passes to the caller, who then owns it.
        assign(&result, right);
    } catch (...) {
        RValue_Free(&result);
        throw;
    }
    return result;
}

}  // namespace

RValue* RValue_Increment(RValue* value) {
    return StepByOne(value, 1, "++");
}

RValue* RValue_Decrement(RValue* value) {
    return StepByOne(value, -1, "--");
}

// The left kind picks the branch and the right kind decides whether the result widens. A real on
// either side of a numeric sum gives a real, and an int32 plus an int64 gives an int64.
RValue* RValue_AddAssign(RValue* left, const RValue* right) {
    uint32_t rightKind = RValue_Kind(right);
    switch (RValue_Kind(left)) {
        case VALUE_STRING:
            if (rightKind == VALUE_STRING) {
                Concatenate(left, right);
            } else {
                // Nothing is converted to text here: a string accepts only another string, and
                // left is unchanged otherwise.
                Core_RaiseError("unable to add a number to string");
            }
            break;
        case VALUE_INT32:
            if (rightKind == VALUE_REAL) {
                StoreReal(left, left->v32 + right->real);
            } else if (rightKind == VALUE_INT64) {
                // Widened before adding, so int32 2147483647 plus int64 1 gives 2147483648 instead
                // of wrapping.
                StoreInt64(left, Add64(left->v32, right->v64));
            } else {
                // Other right kinds are converted to int32 and the sum stays int32: 1 plus the
                // string "2" gives 3. A bool is truncated on the way.
                StoreInt32(left, Add32(left->v32, RValue_ToInt32(right)));
            }
            break;
        case VALUE_INT64:
            if (rightKind == VALUE_REAL) {
                StoreReal(left, static_cast<double>(left->v64) + right->real);
            } else {
                left->v64 = Add64(left->v64, RValue_ToInt64(right));
            }
            break;
        case VALUE_REAL:
        case VALUE_BOOL:
            // A bool on the left is treated as its real payload, and the result is a real.
            StoreReal(left, left->real + RealOf(right));
            break;
        default:
            RValue_ReportInvalidOperands("+=", left, right);
            break;
    }
    return left;
}

RValue* RValue_SubAssign(RValue* left, const RValue* right) {
    uint32_t rightKind = RValue_Kind(right);
    switch (RValue_Kind(left)) {
        case VALUE_STRING: {
            // Strings are parsed for subtraction, so "10" - 3 gives the real 7. Converting left in
            // its own statement fixes the order: a bad left operand is reported before right is
            // looked at.
            double a = RValue_ToReal(left);
            StoreReal(left, a - RealOf(right));
            break;
        }
        case VALUE_INT32:
            if (rightKind == VALUE_REAL) {
                StoreReal(left, left->v32 - right->real);
            } else if (rightKind == VALUE_INT64) {
                StoreInt64(left, Sub64(left->v32, right->v64));
            } else {
                StoreInt32(left, Sub32(left->v32, RValue_ToInt32(right)));
            }
            break;
        case VALUE_INT64:
            if (rightKind == VALUE_REAL) {
                StoreReal(left, static_cast<double>(left->v64) - right->real);
            } else {
                left->v64 = Sub64(left->v64, RValue_ToInt64(right));
            }
            break;
        case VALUE_REAL:
        case VALUE_BOOL:
            StoreReal(left, left->real - RealOf(right));
            break;
        default:
            RValue_ReportInvalidOperands("-=", left, right);
            break;
    }
    return left;
}

RValue* RValue_MulAssign(RValue* left, const RValue* right) {
    uint32_t rightKind = RValue_Kind(right);
    uint32_t leftKind = RValue_Kind(left);
    // A number times a string repeats the string: 3 * "ab" gives "ababab". This must come before
    // the switch, where RealOf would parse the text as a number. The reverse order, a string on
    // the left, is reported as invalid operands.
    if (IsNumericLeft(leftKind) && rightKind == VALUE_STRING) {
        RValue_RepeatString(left, right);
        return left;
    }
    switch (leftKind) {
        case VALUE_INT32:
            if (rightKind == VALUE_INT32) {
                StoreInt32(left, Mul32(left->v32, right->v32));
            } else if (rightKind == VALUE_INT64) {
                // The product is formed in 64 bits, so int32 65536 times int64 65536 gives
                // 4294967296, where two int32 operands would wrap to 0.
                StoreInt64(left, Mul64(left->v32, right->v64));
            } else {
                // Other right kinds multiply as reals, so an int32 times a bool gives a real,
                // whereas adding the two gives an int32.
                StoreReal(left, left->v32 * RealOf(right));
            }
            break;
        case VALUE_INT64:
            if (rightKind == VALUE_INT32 || rightKind == VALUE_INT64) {
                left->v64 = Mul64(left->v64, WideOf(right));
            } else {
                StoreReal(left, static_cast<double>(left->v64) * RealOf(right));
            }
            break;
        case VALUE_REAL:
        case VALUE_BOOL:
            StoreReal(left, left->real * RealOf(right));
            break;
        default:
            RValue_ReportInvalidOperands("*=", left, right);
            break;
    }
    return left;
}

// Two integers divide as integers and raise an error on a zero divisor. With a real involved the
// division is a floating-point one with no zero check, so dividing by 0 gives an infinity or NaN.
RValue* RValue_DivAssign(RValue* left, const RValue* right) {
    uint32_t rightKind = RValue_Kind(right);
    switch (RValue_Kind(left)) {
        case VALUE_STRING: {
            double a = RValue_ToReal(left);
            StoreReal(left, a / RealOf(right));
            break;
        }
        case VALUE_INT32:
            if (rightKind == VALUE_INT32) {
                int32_t quotient;
                // Truncates toward zero and stays int32: 7 / 2 gives 3 and -7 / 2 gives -3.
                if (Div32(left->v32, right->v32, &quotient)) StoreInt32(left, quotient);
            } else if (rightKind == VALUE_INT64) {
                int64_t quotient;
                if (Div64(left->v32, right->v64, &quotient)) StoreInt64(left, quotient);
            } else {
                // A real divisor keeps the fraction: 7 / 2.0 gives 3.5.
                StoreReal(left, left->v32 / RealOf(right));
            }
            break;
        case VALUE_INT64:
            // Reported here so that the message shows both operands; RealOf would raise one that
            // names just the pointer's kind.
            if (rightKind == VALUE_PTR) {
                RValue_ReportInvalidOperands("/=", left, right);
            } else if (rightKind == VALUE_INT32 || rightKind == VALUE_INT64) {
                int64_t quotient;
                if (Div64(left->v64, WideOf(right), &quotient)) left->v64 = quotient;
            } else {
                StoreReal(left, static_cast<double>(left->v64) / RealOf(right));
            }
            break;
        case VALUE_REAL:
        case VALUE_BOOL:
            if (rightKind == VALUE_PTR) {
                RValue_ReportInvalidOperands("/=", left, right);
            } else {
                StoreReal(left, left->real / RealOf(right));
            }
            break;
        default:
            RValue_ReportInvalidOperands("/=", left, right);
            break;
    }
    return left;
}

RValue* RValue_ModAssign(RValue* left, const RValue* right) {
    uint32_t rightKind = RValue_Kind(right);
    uint32_t leftKind = RValue_Kind(left);
    // A string on the left is let through, and its pointer divisor then meets the error in
    // RealOf's conversion.
    if (rightKind == VALUE_PTR && leftKind != VALUE_STRING) {
        RValue_ReportInvalidOperands("%=", left, right);
        return left;
    }
    // Written only when RealRemainder succeeds, so each store below depends on its answer.
    double remainder;
    switch (leftKind) {
        case VALUE_STRING: {
            double a = RValue_ToReal(left);
            if (RealRemainder(a, RealOf(right), &remainder)) StoreReal(left, remainder);
            break;
        }
        case VALUE_INT32:
            if (rightKind == VALUE_INT32) {
                int32_t r32;
                if (Rem32(left->v32, right->v32, &r32)) StoreInt32(left, r32);
            } else if (rightKind == VALUE_INT64) {
                int64_t r64;
                if (Rem64(left->v32, right->v64, &r64)) StoreInt64(left, r64);
            } else if (RealRemainder(left->v32, RealOf(right), &remainder)) {
                // A non-integer divisor gives a real: 7 % 2.5 stores 2.0. Unlike real division, a
                // zero divisor raises an error here as well.
                StoreReal(left, remainder);
            }
            break;
        case VALUE_INT64:
            if (rightKind == VALUE_INT32 || rightKind == VALUE_INT64) {
                int64_t r64;
                if (Rem64(left->v64, WideOf(right), &r64)) left->v64 = r64;
            } else if (RealRemainder(static_cast<double>(left->v64), RealOf(right), &remainder)) {
                StoreReal(left, remainder);
            }
            break;
        case VALUE_REAL:
        case VALUE_BOOL:
            if (RealRemainder(left->real, RealOf(right), &remainder)) StoreReal(left, remainder);
            break;
        default:
            RValue_ReportInvalidOperands("%=", left, right);
            break;
    }
    return left;
}

// The result is a real even for integers on the left, so int32 5 plus 2.0 becomes the real 7.
RValue* RValue_AddAssignReal(RValue* value, double x) {
    switch (RValue_Kind(value)) {
        case VALUE_STRING:
            Core_RaiseError("unable to add a number to string");
            break;
        case VALUE_INT32:
            StoreReal(value, value->v32 + x);
            break;
        case VALUE_INT64:
            StoreReal(value, static_cast<double>(value->v64) + x);
            break;
        case VALUE_REAL:
        case VALUE_BOOL:
            StoreReal(value, value->real + x);
            break;
        default: {
            RValue right = RValue_MakeReal(x);
            RValue_ReportInvalidOperands("+=", value, &right);
            break;
        }
    }
    return value;
}

// Integers keep their kind and wrap at their own width, unlike in RValue_AddAssignReal; a bool
// still becomes a real.
RValue* RValue_AddAssignInt(RValue* value, int32_t n) {
    switch (RValue_Kind(value)) {
        case VALUE_STRING:
            Core_RaiseError("unable to add a number to string");
            break;
        case VALUE_INT32:
            value->v32 = Add32(value->v32, n);
            break;
        case VALUE_INT64:
            value->v64 = Add64(value->v64, n);
            break;
        case VALUE_REAL:
        case VALUE_BOOL:
            StoreReal(value, value->real + n);
            break;
        default: {
            RValue right = RValue_MakeInt32(n);
            RValue_ReportInvalidOperands("+=", value, &right);
            break;
        }
    }
    return value;
}

// Changes the value in place, as the two operators below do; the operator text is used only in the
// error message.
RValue* RValue_AndAssignInt(RValue* value, int64_t operand) {
    return BitwiseAssign(value, operand, Bitwise::And, "&=");
}
RValue* RValue_OrAssignInt(RValue* value, int64_t operand) {
    return BitwiseAssign(value, operand, Bitwise::Or, "|=");
}
RValue* RValue_XorAssignInt(RValue* value, int64_t operand) {
    return BitwiseAssign(value, operand, Bitwise::Xor, "^=");
}

RValue RValue_PostIncrement(RValue* value) {
    // Must be copied before the step, which may replace a string by a real: for "5" the caller
    // gets "5" back while value becomes 6.
    RValue old = CopyOf(value);
    RValue_Increment(value);
    return old;
}

RValue RValue_PostDecrement(RValue* value) {
    RValue old = CopyOf(value);
    RValue_Decrement(value);
    return old;
}

// Works on a copy of left and so follows the conversion rules of RValue_AddAssign. The four
// operators after it do the same with their assigning forms.
RValue RValue_Add(const RValue* left, const RValue* right) {
    return Binary(CopyOf(left), right, RValue_AddAssign);
}
RValue RValue_Sub(const RValue* left, const RValue* right) {
    return Binary(CopyOf(left), right, RValue_SubAssign);
}
RValue RValue_Mul(const RValue* left, const RValue* right) {
    return Binary(CopyOf(left), right, RValue_MulAssign);
}
RValue RValue_Div(const RValue* left, const RValue* right) {
    return Binary(CopyOf(left), right, RValue_DivAssign);
}
RValue RValue_Mod(const RValue* left, const RValue* right) {
    return Binary(CopyOf(left), right, RValue_ModAssign);
}
// The operand is passed as an int32, so an integer on the left keeps its kind and wraps: an int32
// stays int32 and an int64 stays int64.
RValue RValue_AddInt(const RValue* left, int32_t right) {
    RValue operand = RValue_MakeInt32(right);
    return Binary(CopyOf(left), &operand, RValue_AddAssign);
}
RValue RValue_SubInt(const RValue* left, int32_t right) {
    RValue operand = RValue_MakeInt32(right);
    return Binary(CopyOf(left), &operand, RValue_SubAssign);
}
RValue RValue_MulInt(const RValue* left, int32_t right) {
    RValue operand = RValue_MakeInt32(right);
    return Binary(CopyOf(left), &operand, RValue_MulAssign);
}
// The divisor is a real, so integers divide with a fraction and a zero divisor raises no error.
RValue RValue_DivReal(const RValue* left, double right) {
    RValue operand = RValue_MakeReal(right);
    return Binary(CopyOf(left), &operand, RValue_DivAssign);
}
RValue RValue_MulReal(const RValue* left, double right) {
    RValue operand = RValue_MakeReal(right);
    return Binary(CopyOf(left), &operand, RValue_MulAssign);
}
RValue RValue_AddReal(const RValue* left, double right) {
    RValue operand = RValue_MakeReal(right);
    return Binary(CopyOf(left), &operand, RValue_AddAssign);
}
// The left number is turned into a real first, so the result is a real even when right is an
// integer: 2 plus int32 3 gives 5.0. A string on the right is parsed as a number.
RValue RValue_IntAdd(int32_t left, const RValue* right) {
    return Binary(RValue_MakeReal(left), right, RValue_AddAssign);
}
RValue RValue_IntSub(int32_t left, const RValue* right) {
    return Binary(RValue_MakeReal(left), right, RValue_SubAssign);
}
// A string on the right is repeated left times rather than parsed, through the first test in
// RValue_MulAssign.
RValue RValue_IntMul(int32_t left, const RValue* right) {
    return Binary(RValue_MakeReal(left), right, RValue_MulAssign);
}
// With a string on the right the count is truncated: 2.9 * "ab" gives "abab".
RValue RValue_RealMul(double left, const RValue* right) {
    return Binary(RValue_MakeReal(left), right, RValue_MulAssign);
}
RValue RValue_RealAdd(double left, const RValue* right) {
    return Binary(RValue_MakeReal(left), right, RValue_AddAssign);
}

RValue RValue_IntDivInt64(const RValue* value, int64_t divisor) {
    RValue result{};
    switch (RValue_Kind(value)) {
        case VALUE_INT32: {
            // Starts as the dividend because Div64 leaves it unwritten for a zero divisor; the
            // dividend is then the result if the raise returns.
            int64_t quotient = value->v32;
            Div64(value->v32, divisor, &quotient);
            // A quotient is never larger in size than the dividend, so one case overflows:
            // -2147483648 divided by -1 gives 2147483648, which narrows back to -2147483648.
            RValue_InitInt32(&result, static_cast<int32_t>(quotient));
            break;
        }
        case VALUE_INT64: {
            int64_t quotient = value->v64;
            Div64(value->v64, divisor, &quotient);
            RValue_InitInt64(&result, quotient);
            break;
        }
        default: {
            double real = RValue_Kind(value) == VALUE_REAL ? value->real : RValue_ToReal(value);
            // The fraction is dropped before dividing: 7.9 by 2 becomes 7 / 2, giving the real 3.
            // Strings and other kinds come through here as well, by way of RValue_ToReal.
            int64_t whole = Real_TruncateToInt64(real);
            int64_t quotient = whole;
            Div64(whole, divisor, &quotient);
            RValue_InitReal(&result, static_cast<double>(quotient));
            break;
        }
    }
    return result;
}

void RValue_ReportInvalidOperands(const char* op, const RValue* left, const RValue* right) {
    // The destructor frees both text buffers, so they are released even when the raise leaves by
    // an exception.
    struct Texts {
        TextBuffer left{};
        TextBuffer right{};
        ~Texts() {
            TextBuffer_Free(&left);
            TextBuffer_Free(&right);
        }
    } texts;
    TextBuffer_AppendValue(&texts.left, left);
    TextBuffer_AppendValue(&texts.right, right);
    // Both texts must stay alive until the message is built. A buffer with no data prints as "",
    // and the kinds are shown as their numeric codes.
    Core_RaiseError(
        "invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)", op,
        texts.left.data != nullptr ? texts.left.data : "", static_cast<int>(RValue_Kind(left)),
        texts.right.data != nullptr ? texts.right.data : "", static_cast<int>(RValue_Kind(right)));
}
