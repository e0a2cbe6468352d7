// The comparison instruction set and the conversion instruction conv (with
// its specialised int32-to-value form): the pairs each takes, the epsilon of
// number comparisons, and the texts and numbers the conversions make.
#include <cinttypes>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "runner/core/shared_string.h"
#include "runner/core/string_parse.h"
#include "runner/core/value_convert.h"
#include "runner/core/value_ops.h"
#include "runner/vm/bytecode.h"
#include "runner/vm/vm_exec.h"
#include "runner/vm/vm_handlers.h"
#include "runner/vm/vm_operand.h"
#include "runner/vm/vm_stack_item.h"

namespace {

using C = VMOperandClass;

// Picks out the four kinds that need an order between the operands. Under them unreadable text is
// reported and then taken as 0, and arrays are refused; equal and not equal get a plain answer
// instead.
bool IsOrdering(int32_t kind) {
    return kind != VM_CMP_EQ && kind != VM_CMP_NE;
}

// A number difference against the kind, with the epsilon; a difference that
// is no number is only "not equal".
bool Decide(int32_t kind, double d, double epsilon) {
    // Must come before the switch: each comparison with NaN is false, so VM_CMP_NE would otherwise
    // answer false as well.
    if (std::isnan(d)) return kind == VM_CMP_NE;
    // The strict kinds need a difference outside the epsilon band, the others accept one inside
    // it. With an epsilon of 0.1 and d = -0.05, LT is false while LE, EQ and GE are true. An
    // epsilon of 0 makes this a plain sign test.
    switch (kind) {
        case VM_CMP_LT: return d < -epsilon;
        case VM_CMP_LE: return d <= epsilon;
        case VM_CMP_EQ: return d >= -epsilon && d <= epsilon;
        case VM_CMP_NE: return d < -epsilon || d > epsilon;
        case VM_CMP_GE: return d >= -epsilon;
        // Stands for VM_CMP_GT alone, because DoSet turns away kinds outside VM_CMP_LT to
        // VM_CMP_GT.
        default: return d > epsilon;
    }
}

// The difference of two integers as a real. It is formed in 64 bits, not in
// the operands' own width, so that numbers far apart keep their order; an
// int64 difference past the range keeps its sign.
double IntegerDifference(int64_t a, int64_t b) {
    int64_t d = 0;
    // INT64_MAX minus -1 does not fit in 64 bits; since a is not below b the answer is +infinity,
    // which Decide still sees as greater.
    if (__builtin_sub_overflow(a, b, &d)) return a < b ? -HUGE_VAL : HUGE_VAL;
    return double(d);
}

// The classes Compare subtracts from one another. Float is not among them, so Compare gives it a
// numeric rule only against a string.
bool IsNumber(C type) {
    return type == C::Double || type == C::Int32 || type == C::Int64 || type == C::Bool || type == C::Reference;
}
bool IsAddress(C type) {
    return type == C::Pointer || type == C::Struct || type == C::Array;
}
// The classes whose number is read from the operand's integer field, that is IsNumber without
// Double.
bool IsInteger(C type) {
    return type == C::Int32 || type == C::Int64 || type == C::Bool || type == C::Reference;
}

// A string against a number of class against: the string's number for that
// class, or false when it is none (reported under an ordering kind, and
// then taken as 0).
bool ParseAgainst(const VMOperand& text, C against, bool ordering, VMOperand* out) {
    bool failed = false;
    // The number decides how the text is read. The type is stored along with the result because
    // Compare looks at it to choose between the real and the integer field.
    if (against == C::Double || against == C::Float) {
        out->type = C::Double;
        out->real = String_ToReal(text.text, ordering, &failed);
        if (failed) out->real = 0;
    } else {
        out->type = C::Int64;
        out->integer = String_ToInt64(text.text, ordering, &failed);
        if (failed) out->integer = 0;
    }
    return !failed || ordering;
}

// The result of set for two operands of known kinds.
bool Compare(int32_t kind, const VMOperand& left, const VMOperand& right, VMContext* context, bool* refused) {
    const bool ordering = IsOrdering(kind);
    if (IsNumber(left.type) && IsNumber(right.type)) {
        // One Double is enough to compare both sides as reals. Without one, the integers are
        // subtracted exactly before the result becomes a real.
        if (left.type == C::Double || right.type == C::Double) {
            return Decide(kind, VMOperand_Real(left) - VMOperand_Real(right), Math_Epsilon);
        }
        return Decide(kind, IntegerDifference(left.integer, right.integer), Math_Epsilon);
    }
    const bool leftText = left.type == C::String;
    const bool rightText = right.type == C::String;
    if (leftText && rightText) {
        const int order = std::strcmp(left.text, right.text);
        // strcmp promises only the sign of its result, so it is reduced to -1, 0 or 1 and judged
        // with no epsilon.
        return Decide(kind, order < 0 ? -1 : order > 0 ? 1 : 0, 0);
    }
    if (leftText != rightText) {
        // The operands are renamed by role here, but LT and GT depend on the sides, so leftText is
        // used below to subtract in the original order.
        const VMOperand& text = leftText ? left : right;
        const VMOperand& number = leftText ? right : left;
        // Against a bool the text becomes 0 or 1. A text read as true on the left and a false bool
        // on the right give 1 - 0 = 1, so GT, GE and NE hold. The failed flag is not consulted;
        // the flag returned is compared as it is.
        if (number.type == C::Bool) {
            bool failed = false;
            const int64_t flag = String_ToBoolReport(text.text, ordering, &failed) ? 1 : 0;
            const int64_t other = number.integer;
            return Decide(kind, leftText ? IntegerDifference(flag, other) : IntegerDifference(other, flag), 0);
        }
        if (number.type == C::Double || number.type == C::Float || IsInteger(number.type)) {
            VMOperand parsed;
            if (!ParseAgainst(text, number.type, ordering, &parsed)) return kind == VM_CMP_NE;
            // Puts the parsed text back on its own side: Int32 5 on the left and "7" on the right
            // give 5 - 7 = -2, so LT holds for a small epsilon.
            const VMOperand& a = leftText ? parsed : number;
            const VMOperand& b = leftText ? number : parsed;
            if (parsed.type == C::Double) return Decide(kind, VMOperand_Real(a) - VMOperand_Real(b), Math_Epsilon);
            return Decide(kind, IntegerDifference(a.integer, b.integer), Math_Epsilon);
        }
    }
    if (IsAddress(left.type) && IsAddress(right.type)) {
        // Arrays can be tested for equality by address but have no order. Setting refused tells
        // DoSet that the false returned here is not a result to push.
        if (ordering && (left.type == C::Array || right.type == C::Array)) {
            VM_Error(context, "illegal array use");
            *refused = true;
            return false;
        }
        const double order = left.address < right.address ? -1 : left.address > right.address ? 1 : 0;
        return Decide(kind, order, 0);
    }
    // Two undefined operands are told apart by the low 32 bits of their integer field.
    if (left.type == C::Undefined && right.type == C::Undefined) {
        return Decide(kind, IntegerDifference(int32_t(left.integer), int32_t(right.integer)), Math_Epsilon);
    }
    // Reached by pairs that no rule above took, such as undefined against a number or a string
    // against a struct: only "not equal" is true.
    return kind == VM_CMP_NE;
}

// Both classes count as malformed only when fromValue is set; DoSet then reports an error instead
// of calling Compare.
bool UnknownKind(const VMOperand& operand) {
    return operand.fromValue && (operand.type == C::Unset || operand.type == C::Other);
}

// Texts of conversions are new string records.
SharedString* NewText(const char* format, ...) __attribute__((format(printf, 1, 2)));
SharedString* NewText(const char* format, ...) {
    // Ample for the formats used here: the longest int64 text, "-9223372036854775808", has 20
    // characters. vsnprintf would cut anything longer and still terminate it.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return SharedString_CreateCopy(text);
}

// A real rounded to single precision; finite reals past the float range
// become infinities (a plain narrowing would be undefined).
float ToSingle(double x) {
    // This is halfway between the largest float, 0x1.fffffep127, and 2^128. Reals from here up
    // round to infinity, hence >=, while those just below still round to the largest float. NaN
    // fails both tests and passes through the cast.
    constexpr double kRoundsToInfinity = 0x1.ffffffp127;
    if (x >= kRoundsToInfinity) return HUGE_VALF;
    if (x <= -kRoundsToInfinity) return -HUGE_VALF;
    return float(x);
}

// The source of conv as a real for .d, .f and .v (numbers only).
double RealOf(const VMOperand& from, bool* failed) {
    switch (from.type) {
        case C::Bool: return from.integer != 0 ? 1 : 0;
        case C::String: return String_ToReal(from.text, true, failed);
        case C::Pointer:
        // A double holds integers exactly only up to 2^53, so an address above that may be
        // rounded.
        case C::Struct: return double(from.address);
        default: return VMOperand_Real(from);
    }
}

// The source of conv as an int64 for .i and .l.
int64_t IntegerOf(const VMOperand& from, bool* failed) {
    switch (from.type) {
        case C::String: return String_ToInt64(from.text, true, failed);
        // The address cases serve conv to int32 only, since DoConv leaves its int64 case before
        // calling this for an address.
        case C::Pointer:
        case C::Struct: return int64_t(from.address);
        default: return VMOperand_Int64(from);
    }
}

// Reals must exceed one half: 0.5 gives false, 0.6 true and -3 false. Integers must be positive,
// so -1 gives false, but a Bool operand is true for any nonzero number.
bool BoolOf(const VMOperand& from) {
    switch (from.type) {
        case C::Double: return from.real > 0.5;
        case C::Float: return from.single > 0.5f;
        case C::String: {
            bool failed = false;
            return String_ToBoolReport(from.text, true, &failed);
        }
        case C::Pointer:
        case C::Struct: return from.address != 0;
        default: return from.integer > 0 || (from.type == C::Bool && from.integer != 0);
    }
}

// The text of conv to .s.
SharedString* TextOf(const VMOperand& from) {
    switch (from.type) {
        // %g keeps six significant digits and drops trailing zeros: 0.1 becomes "0.1" and 1234567
        // becomes "1.23457e+06".
        case C::Double: return NewText("%g", from.real);
        case C::Float: return NewText("%g", double(from.single));
        case C::Int32:
        case C::Reference: return NewText("%d", int32_t(from.integer));
        case C::Int64: return NewText("%" PRId64, from.integer);
        case C::Bool: return NewText("%s", from.integer != 0 ? "true" : "false");
        // From DoConv this is where pointers and structs arrive, giving the address in decimal;
        // strings keep their record and do not come here.
        default: return NewText("%" PRId64, int64_t(from.address));
    }
}

}  // namespace

// Pops two operands and pushes a 4-byte 0 or 1. The kind sits in bits 8 to 15 of the word. The
// error paths push nothing.
VM_HANDLER(DoSet) {
    const uint32_t rightType = VM_Type1(word);
    const uint32_t leftType = VM_Type2(word);
    const int32_t rightWidth = VMItem_Width(rightType);
    const int32_t leftWidth = VMItem_Width(leftType);
    const int32_t kind = int32_t((word >> 8) & 0xFF);
    if (rightWidth == 0 || leftWidth == 0 || kind < VM_CMP_LT || kind > VM_CMP_GT) {
        VM_ErrorMalformed(context);
        return sp;
    }
    // Checks room for both items at once, before either is read; on failure sp is returned with
    // nothing popped.
    if (!VMItem_Holds(sp, context, rightWidth + leftWidth)) return sp;
    VMOperandItems items;
    VMOperand right = items.Take(sp, rightType);
    // The right operand was pushed last and lies on top, so the left one starts rightWidth bytes
    // above it.
    VMOperand left = items.Take(sp + rightWidth, leftType);
    // The operands are popped before they are judged, so the errors below leave the stack without
    // them.
    sp += rightWidth + leftWidth;
    if (UnknownKind(right)) {
        VM_Error(context, "DoSet :1: Malformed variable");
        return sp;
    }
    if (UnknownKind(left)) {
        VM_Error(context, "DoSet :2: Malformed variable");
        return sp;
    }
    bool refused = false;
    const int32_t result = Compare(kind, left, right, context, &refused) ? 1 : 0;
    if (refused) return sp;
    return VMItem_Push4(sp, &result);
}

// Pops one item of the first type and pushes one of the second. The first switch settles sources
// that have no general conversion, the second builds the result for the target.
VM_HANDLER(DoConv) {
    const uint32_t fromType = VM_Type1(word);
    const uint32_t toType = VM_Type2(word);
    const int32_t width = VMItem_Width(fromType);
    if (width == 0 || VMItem_Width(toType) == 0) {
        VM_Error(context, "DoConv :: Execution Error");
        return sp;
    }
    if (!VMItem_Holds(sp, context, width)) return sp;
    VMOperandItems items;
    VMOperand from = items.Take(sp, fromType);
    sp += width;
    switch (from.type) {
        case C::Undefined:
        case C::Null:
            if (toType == VM_TYPE_BOOL) {
                const int32_t no = 0;
                return VMItem_Push4(sp, &no);
            }
            VM_Error(context, "DoConv :1: illegal undefined/null use");
            return sp;
        case C::Array: VM_Error(context, "DoConv :1: illegal array use"); return sp;
        case C::Unset: VM_Error(context, "DoConv :1: Could not find variable"); return sp;
        case C::Other: VM_Error(context, "DoConv :1: Malformed variable"); return sp;
        // From here on a reference is treated as its plain int32 number, so the target cases need
        // no rule of their own for it.
        case C::Reference: from.type = C::Int32; break;
        default: break;
    }
    const bool address = from.type == C::Pointer || from.type == C::Struct;
    bool failed = false;
    switch (toType) {
        case VM_TYPE_DOUBLE: {
            const double real = RealOf(from, &failed);
            return VMItem_Push8(sp, &real);
        }
        case VM_TYPE_FLOAT: {
            // A Float source is passed on unchanged instead of going through a real and back.
            const float single = from.type == C::Float ? from.single : ToSingle(RealOf(from, &failed));
            return VMItem_Push4(sp, &single);
        }
        case VM_TYPE_INT32: {
            // Reals truncate in 32 bits; integers and parsed texts keep their low 32 bits.
            const int32_t number = from.type == C::Double  ? Real_TruncateToInt32(from.real)
                                   : from.type == C::Float ? Real_TruncateToInt32(from.single)
                                                           : int32_t(uint32_t(IntegerOf(from, &failed)));
            return VMItem_Push4(sp, &number);
        }
        case VM_TYPE_INT64: {
            // Leaves the switch for the error at the end: an address has no direct conversion to
            // int64, though conv to a variable does store it as one.
            if (address) break;
            const int64_t number = IntegerOf(from, &failed);
            return VMItem_Push8(sp, &number);
        }
        case VM_TYPE_BOOL: {
            // A string value is true only as the exact text "true".
            const bool flag = from.type == C::String && from.fromValue ? std::strcmp(from.text, "true") == 0
                                                                        : BoolOf(from);
            const int32_t number = flag ? 1 : 0;
            return VMItem_Push4(sp, &number);
        }
        case VM_TYPE_VARIABLE: {
            RValue value{};
            switch (from.type) {
                case C::Int64: RValue_InitInt64(&value, from.integer); break;
                case C::Bool: RValue_InitBool(&value, from.integer != 0); break;
                case C::String:
                    // The value moves to the result with the string it holds, and its flags are
                    // cleared. Disown has to go with the copy, because items must no longer count
                    // the string as its own once the result carries it.
                    value = *items.Value(0);
                    value.flags = 0;
                    items.Disown(0);
                    break;
                case C::Pointer:
                case C::Struct: RValue_InitInt64(&value, int64_t(from.address)); break;
                // Double, Float and Int32 sources, and references relabelled above, all become a
                // real value.
                default: RValue_InitReal(&value, VMOperand_Real(from)); break;
            }
            return VMItem_PushValue(sp, value);
        }
        case VM_TYPE_STRING: {
            SharedString* record = nullptr;
            if (from.type == C::String) {
                // The same record is handed on without making a new text, so items has to give it
                // up here too.
                record = from.record;
                items.Disown(0);
            } else {
                record = TextOf(from);
            }
            return VMItem_Push8(sp, &record);
        }
        default: break;
    }
    // Reached by targets without a case and by an address to int64. The source item is already
    // popped and no result takes its place.
    VM_Error(context, "DoConv :: Execution Error");
    return sp;
}

// Does the work of conv from int32 to variable without decoding types from the word: the top 4
// bytes are taken as an int32 and become a real value. Pushing at sp + 4 drops the source first.
VM_HANDLER(DoConvIntToVarFast) {
    if (!VMItem_Holds(sp, context, 4)) return sp;
    RValue value{};
    RValue_InitRealFromInt(&value, VMItem_Read4(sp));
    return VMItem_PushValue(sp + 4, value);
}
