// The arithmetic and bitwise instructions (add, sub, mul, div, rem, mod, and,
// or, xor, shl, shr) and the unary neg and not: their operand rules, the
// errors they raise and where their results go. Number results come from the
// value operators wherever the rules are the same, so both agree.
#include <cmath>
#include <cstring>

#include "runner/core/shared_string.h"
#include "runner/core/value_convert.h"
#include "runner/core/value_ops.h"
#include "runner/vm/bytecode.h"
#include "runner/vm/vm_exec.h"
#include "runner/vm/vm_handlers.h"
#include "runner/vm/vm_operand.h"
#include "runner/vm/vm_stack_item.h"

namespace {

// The order matters: HandlerName turns each enumerator into an index, so one added or moved here
// has to be added or moved in the name table too.
enum class Op { Add, Sub, Mul, Div, Rem, Mod, And, Or, Xor, Shl, Shr };

const char* HandlerName(Op op) {
    // These strings go straight into error texts such as "DoMod :: Execution Error", so changing
    // one changes what a failing script reports.
    static const char* const kNames[] = {"DoAdd", "DoSub", "DoMul", "DoDiv", "DoRem", "DoMod",
                                         "DoAnd", "DoOr",  "DoXor", "DoShl", "DoShr"};
    return kNames[int(op)];
}

// A pair the instruction does not take.
void PairError(Op op, VMContext* context) {
    // Sub's text has no blank before its colons.
    if (op == Op::Sub) {
        VM_Error(context, "DoSub:: Execution Error");
    } else {
        VM_Error(context, "%s :: Execution Error", HandlerName(op));
    }
}

// An operand of a kind no arithmetic takes; false when the operand is usable.
bool OperandFails(Op op, const VMOperand& operand, bool right, VMContext* context) {
    // The three raw number types, bools and strings pass. A string passes even for instructions
    // that refuse it, because Binary reports that afterwards with its own texts.
    const char* problem = nullptr;
    switch (operand.type) {
        case VMOperandClass::Double:
        case VMOperandClass::Float:
        case VMOperandClass::Int32:
        case VMOperandClass::Int64:
        case VMOperandClass::Bool:
        case VMOperandClass::String: return false;
        case VMOperandClass::Pointer: problem = "illegal pointer use"; break;
        case VMOperandClass::Undefined: problem = "undefined value"; break;
        case VMOperandClass::Array: problem = "illegal array use"; break;
        // Whatever class has no case of its own, a reference for instance, ends here. Mul has a
        // separate wording.
        default: problem = op == Op::Mul ? "Variable is malformed" : "Malformed variable"; break;
    }
    // Mul gives the bare problem with no handler name, and shl names no operand position when the
    // right one is at fault. The rest number the operand.
    if (op == Op::Mul) {
        VM_Error(context, "%s", problem);
    } else if (op == Op::Shl && right) {
        VM_Error(context, "DoShl :: %s", problem);
    } else {
        // Operand 1 is the right one, which lies on top of the stack, and 2 is the left one below
        // it. An undefined left operand of sub reads "DoSub :2: undefined value".
        VM_Error(context, "%s :%d: %s", HandlerName(op), right ? 1 : 2, problem);
    }
    return true;
}

// A string operand of an instruction that takes none: its text is parsed
// (a text that is no number is reported first) and the handler refuses it.
void StringError(const char* name, const VMOperand& operand, bool rightValueForm, VMContext* context) {
    bool failed = false;
    // Called only for the report it makes on a text that is no number. The parsed number and the
    // failure flag are dropped, since the instruction refuses the string either way.
    String_ToReal(operand.text, true, &failed);
    if (rightValueForm) {
        VM_Error(context, "%s :1: Execution Engine - Cannot operate on string type", name);
    } else {
        VM_Error(context, "%s :: Execution Engine - Cannot operate on string type", name);
    }
}

// A number plus a string: the string is parsed for the left's type and the
// sum keeps that type.
RValue AddParsed(const VMOperand& left, const VMOperand& right) {
    bool failed = false;
    if (left.type == VMOperandClass::Double) {
        const double parsed = String_ToReal(right.text, true, &failed);
        const RValue a = RValue_MakeReal(left.real);
        const RValue b = RValue_MakeInt32(Real_TruncateToInt32(parsed));
        return RValue_Add(&a, &b);
    }
    const int64_t parsed = String_ToInt64(right.text, true, &failed);
    const RValue a = VMOperand_NumberValue(left);
    // An int32 left keeps the low 32 bits of the parsed int64, so the text "4294967297" adds 1.
    // Other lefts that reach this line add the full 64 bits.
    const RValue b = left.type == VMOperandClass::Int32 ? RValue_MakeInt32(int32_t(uint32_t(parsed)))
                                                        : RValue_MakeInt64(parsed);
    return RValue_Add(&a, &b);
}

bool EitherIs(const VMOperand& left, const VMOperand& right, VMOperandClass type) {
    return left.type == type || right.type == type;
}

// The integer divisor of a pair without a .d operand is zero.
bool IntegerDivisorIsZero(const VMOperand& right) {
    return right.integer == 0;
}

uint64_t Bitwise(Op op, uint64_t a, uint64_t b) {
    switch (op) {
        case Op::And: return a & b;
        case Op::Or: return a | b;
        // Stands for xor: Compute calls this for and, or and xor alone.
        default: return a ^ b;
    }
}

// Shifts in the width's own bits; the count is masked to the width as the
// processor's shift masks it.
uint64_t Shift(Op op, int64_t value, int64_t count, int32_t bits, bool clearSign) {
    // With 32 bits the mask is 31, so a count of 33 shifts by 1 and a count of -1 by 31. The shift
    // is thereby kept below the width, which C++ requires.
    const uint32_t n = uint32_t(count) & uint32_t(bits - 1);
    // Shifting the unsigned form keeps a negative value well defined. In the 32-bit form bits can
    // move above bit 31, and the caller drops them when it narrows the result.
    if (op == Op::Shl) return uint64_t(value) << n;
    const int64_t shifted = value >> n;
    if (!clearSign) return uint64_t(shifted);
    // Clears the top bit of the width after the sign-keeping shift. In 32 bits, -8 shifted by 1 is
    // -4, and with the bit cleared it becomes 0x7FFFFFFC, or 2147483644.
    return uint64_t(shifted) & (bits == 32 ? 0x7FFFFFFFull : 0x7FFFFFFFFFFFFFFFull);
}

// The result of a pair both of whose operands were usable; false when the
// instruction raised instead (the result is then unwritten).
bool Compute(Op op, uint32_t word, const VMOperand& left, const VMOperand& right, VMOperandItems& items,
             RValue* result, VMContext* context) {
    const bool numeric = VMOperand_IsNumeric(left) && VMOperand_IsNumeric(right);
    // A .d operand decides before a .l one: where both flags are set, and, or, xor, shl and shr
    // test real first and give a real. Only then does wide choose int64 over int32.
    const bool real = EitherIs(left, right, VMOperandClass::Double);
    const bool wide = EitherIs(left, right, VMOperandClass::Int64);
    // Built for every pair, strings included, but read only in branches that have checked numeric
    // first.
    const RValue a = VMOperand_NumberValue(left);
    const RValue b = VMOperand_NumberValue(right);
    switch (op) {
        case Op::Add:
            if (numeric) {
                *result = RValue_Add(&a, &b);
            } else if (VMOperand_IsNumeric(left) && right.type == VMOperandClass::String) {
                *result = AddParsed(left, right);
            } else if (left.type == VMOperandClass::String && right.type == VMOperandClass::String) {
                *result = RValue_Add(items.Value(1), items.Value(0));
            } else {
                // A string on the left with a number on the right ends here, so "a" + 1 raises the
                // pair error while 1 + "2" is parsed and added.
                break;
            }
            return true;
        case Op::Sub:
            if (!numeric) break;
            *result = RValue_Sub(&a, &b);
            return true;
        case Op::Mul:
            if (numeric) {
                *result = RValue_Mul(&a, &b);
                return true;
            }
            // Only number times string repeats, with the number on the left. An int64 count and a
            // string on the left both fall through to the pair error.
            if ((left.type == VMOperandClass::Double || left.type == VMOperandClass::Int32) &&
                right.type == VMOperandClass::String) {
                // A real count loses its fraction: 2.9 * "ab" repeats twice and gives "abab".
                const int64_t count = VMOperand_Int64(left);
                // The length is taken from the string record, and a missing record or text counts
                // as 0.
                const int64_t length = right.record && right.record->text ? SharedString_Length(right.record) : 0;
                // A text too long to make was reported; with errors
                // suppressed the run goes on with the empty text.
                if (!String_NewRepeated(result, "DoMul", right.text, length, count)) {
                    String_NewRepeated(result, "DoMul", "", 0, 0);
                }
                return true;
            }
            break;
        case Op::Div:
            if (!numeric) break;
            // Only pairs without a .d are tested here. With a .d on either side, a zero divisor
            // goes on to RValue_Div, which settles the result.
            if (!real && IntegerDivisorIsZero(right)) {
                VM_Error(context, "DoDiv :: Divide by zero");
                return false;
            }
            *result = RValue_Div(&a, &b);
            return true;
        case Op::Rem: {
            // Rem yields the whole quotient, not what is left over. For 7.9 and 2.9 the operands
            // become 7 and 2 and the result is 3.0.
            if (!numeric) break;
            // Reals divide as their truncated int64s; the quotient stays a real.
            const RValue dividend = real ? RValue_MakeInt64(VMOperand_Int64(left)) : a;
            const RValue divisor = real ? RValue_MakeInt64(VMOperand_Int64(right)) : b;
            // The test runs on the truncated divisor, so a real 0.5 raises as well. An int32 is
            // checked through v32 as well, because only that part of the value is its number.
            if (divisor.v64 == 0 || (RValue_Kind(&divisor) == VALUE_INT32 && divisor.v32 == 0)) {
                VM_Error(context, "DoRem :: Divide by zero");
                return false;
            }
            *result = RValue_Div(&dividend, &divisor);
            // Both operands were made int64 above, so the quotient is read from v64 before the
            // value is turned into a real.
            if (real) RValue_InitReal(result, double(result->v64));
            return true;
        }
        case Op::Mod:
            if (!numeric) break;
            if (real) {
                const double divisor = VMOperand_Real(right);
                // Anything closer to zero than 1e-10 counts as zero, so 1e-11 raises while 1e-9
                // divides.
                if (std::fabs(divisor) < 1e-10) {
                    VM_Error(context, "DoMod :: Divide by zero");
                    return false;
                }
                // Unlike rem, mod keeps fractions: 7.5 mod 2 is 1.5. The sign follows the left
                // operand, so -7.0 mod 3 is -1.
                RValue_InitReal(result, std::fmod(VMOperand_Real(left), divisor));
                return true;
            }
            if (IntegerDivisorIsZero(right)) {
                VM_Error(context, "DoMod :: Divide by zero");
                return false;
            }
            *result = RValue_Mod(&a, &b);
            return true;
        case Op::And:
        case Op::Or:
        case Op::Xor: {
            const bool leftBool = left.type == VMOperandClass::Bool;
            const bool rightBool = right.type == VMOperandClass::Bool;
            // Two bools are settled logically and stay a bool. This has to come before the numeric
            // test, which the other pairs go through.
            if (leftBool && rightBool) {
                const bool x = left.integer != 0;
                const bool y = right.integer != 0;
                RValue_InitBool(result, op == Op::And ? x && y : op == Op::Or ? x || y : x != y);
                return true;
            }
            // and and or also take a .b beside a .d.
            const bool boolWithReal =
                op != Op::Xor && ((leftBool && right.type == VMOperandClass::Double) ||
                                  (rightBool && left.type == VMOperandClass::Double));
            if (!numeric && !boolWithReal) break;
            // All widths share one 64-bit operation and differ only in how the result is stored.
            // Reals lose their fractions first: 6.9 and 3 gives 6 & 3, stored as 2.0.
            const uint64_t bits = Bitwise(op, uint64_t(VMOperand_Int64(left)), uint64_t(VMOperand_Int64(right)));
            if (real) {
                RValue_InitReal(result, double(int64_t(bits)));
            } else if (wide) {
                RValue_InitInt64(result, int64_t(bits));
            } else {
                RValue_InitInt32(result, int32_t(uint32_t(bits)));
            }
            return true;
        }
        case Op::Shl:
        case Op::Shr: {
            if (!numeric) break;
            // Bit 0x8000 of the instruction word matters for shr alone; shl ignores it.
            const bool clearSign = op == Op::Shr && (word & 0x8000) != 0;
            if (real || wide) {
                // A single .d or .l operand makes the whole shift 64 bits wide, so the count is
                // masked with 63 instead of 31.
                const uint64_t bits = Shift(op, VMOperand_Int64(left), VMOperand_Int64(right), 64, clearSign);
                if (!real) {
                    RValue_InitInt64(result, int64_t(bits));
                } else {
                    // shr's results widen as unsigned numbers.
                    RValue_InitReal(result, op == Op::Shr ? double(bits) : double(int64_t(bits)));
                }
            } else {
                const uint64_t bits = Shift(op, left.integer, right.integer, 32, clearSign);
                RValue_InitInt32(result, int32_t(uint32_t(bits)));
            }
            return true;
        }
    }
    // Every break in the switch arrives here with the result still unwritten. A case that has
    // raised its own error returns false directly, so that one fault is not reported twice.
    PairError(op, context);
    return false;
}

// Runs one two-operand instruction: decodes both types, pops the operands, refuses unusable ones,
// lets Compute work and pushes the result. It returns the stack pointer to go on with, also after
// an error.
uint8_t* Binary(Op op, uint32_t word, uint8_t* sp, VMContext* context) {
    // The first type field describes the item on top, which is the right operand; the left one
    // lies below it.
    const uint32_t rightType = VM_Type1(word);
    const uint32_t leftType = VM_Type2(word);
    const int32_t rightWidth = VMItem_Width(rightType);
    const int32_t leftWidth = VMItem_Width(leftType);
    // A zero width means the type has no stack item, so there is nothing to pop and the stack
    // pointer goes back unchanged.
    if (rightWidth == 0 || leftWidth == 0) {
        PairError(op, context);
        return sp;
    }
    if (!VMItem_Holds(sp, context, rightWidth + leftWidth)) return sp;
    VMOperandItems items;
    // The order of the two Take calls fixes the numbering that Compute relies on when it joins
    // strings: Value(0) is the right operand and Value(1) the left.
    const VMOperand right = items.Take(sp, rightType);
    const VMOperand left = items.Take(sp + rightWidth, leftType);
    // Both items are popped before they are judged, so each error return below leaves the stack
    // without the operands and without a result.
    sp += rightWidth + leftWidth;
    // The right operand is tested first and stops the test, so two bad operands give one error,
    // about the right one.
    if (OperandFails(op, right, true, context) || OperandFails(op, left, false, context)) return sp;
    // Add and mul have string forms of their own in Compute; for the other instructions a string
    // on either side ends here.
    if (op != Op::Add && op != Op::Mul) {
        const char* name = HandlerName(op);
        if (right.type == VMOperandClass::String) {
            // Only div and rem use the ":1:" wording, and only when the string on the right came
            // from a .v item.
            StringError(name, right, right.fromValue && (op == Op::Div || op == Op::Rem), context);
            return sp;
        }
        if (left.type == VMOperandClass::String) {
            StringError(name, left, false, context);
            return sp;
        }
    }
    RValue result{};
    if (!Compute(op, word, left, right, items, &result, context)) return sp;
    // One .v operand is enough for the result to be pushed as a full value; otherwise it goes back
    // as a raw item.
    return VMItem_PushResult(sp, result, rightType == VM_TYPE_VARIABLE || leftType == VM_TYPE_VARIABLE);
}

// A string operand of neg or not: its number, or false after the errors.
bool UnaryString(const char* name, const VMOperand& operand, double* number, VMContext* context) {
    bool failed = false;
    *number = String_ToReal(operand.text, true, &failed);
    // Text that parses is accepted, so neg of "12" gives -12. Text that does not gets this
    // handler's error on top of the parser's own report.
    if (!failed) return true;
    VM_Error(context, "%s :: Execution Engine - Cannot operate on string type", name);
    return false;
}

// The unary result: a raw item of the operand's own type, or a value for a
// .v operand.
uint8_t* PushUnary(uint8_t* sp, const RValue& result, const VMOperand& operand, uint32_t type) {
    // The handlers compute a .f operand in a real, so it is narrowed here to fit the 4-byte item
    // it was popped as.
    if (type == VM_TYPE_FLOAT) {
        const float single = float(result.real);
        return VMItem_Push4(sp, &single);
    }
    return VMItem_PushResult(sp, result, operand.fromValue);
}

// The one item of neg or not, taken off the stack; false when the
// instruction raised instead (its type has no item, or the stack runs short).
bool TakeUnary(uint32_t type, const char* noItem, uint8_t** sp, VMOperandItems& items, VMOperand* out,
               VMContext* context) {
    // The stack pointer and the operand are written only on success. A caller that gets false can
    // return its stack pointer as it stands.
    const int32_t width = VMItem_Width(type);
    if (width == 0) {
        VM_Error(context, "%s", noItem);
        return false;
    }
    if (!VMItem_Holds(*sp, context, width)) return false;
    *out = items.Take(*sp, type);
    *sp += width;
    return true;
}

}  // namespace

// Each of these handlers only picks its Op; word, sp and context come from the handler macro.
VM_HANDLER(DoAdd) { return Binary(Op::Add, word, sp, context); }
VM_HANDLER(DoSub) { return Binary(Op::Sub, word, sp, context); }
VM_HANDLER(DoMul) { return Binary(Op::Mul, word, sp, context); }
VM_HANDLER(DoDiv) { return Binary(Op::Div, word, sp, context); }
VM_HANDLER(DoRem) { return Binary(Op::Rem, word, sp, context); }
VM_HANDLER(DoMod) { return Binary(Op::Mod, word, sp, context); }
VM_HANDLER(DoAnd) { return Binary(Op::And, word, sp, context); }
VM_HANDLER(DoOr) { return Binary(Op::Or, word, sp, context); }
VM_HANDLER(DoXor) { return Binary(Op::Xor, word, sp, context); }
VM_HANDLER(DoShl) { return Binary(Op::Shl, word, sp, context); }
VM_HANDLER(DoShr) { return Binary(Op::Shr, word, sp, context); }

VM_HANDLER(DoNeg) {
    const uint32_t type = VM_Type1(word);
    VMOperandItems items;
    VMOperand top;
    if (!TakeUnary(type, "DoNeg :1: Malformed variable", &sp, items, &top, context)) return sp;
    RValue result{};
    switch (top.type) {
        case VMOperandClass::Double:
            // The sign bit flips; a bool value stays a bool.
            result = *items.Value(0);
            // A .v operand keeps the kind copied from its item and only its number changes. A raw
            // .d starts from a fresh real.
            if (!top.fromValue) RValue_InitReal(&result, top.real);
            result.real = -top.real;
            break;
        case VMOperandClass::Float: RValue_InitReal(&result, -top.single); break;
        case VMOperandClass::Int32:
        // Subtracting as unsigned wraps instead of overflowing, so the lowest int32, -2147483648,
        // negates to itself. A raw bool gives an int32: true becomes -1.
        case VMOperandClass::Bool: RValue_InitInt32(&result, int32_t(0u - uint32_t(top.integer))); break;
        case VMOperandClass::Int64: RValue_InitInt64(&result, int64_t(0ull - uint64_t(top.integer))); break;
        case VMOperandClass::String: {
            double number = 0;
            if (!UnaryString("DoNeg", top, &number, context)) return sp;
            RValue_InitReal(&result, -number);
            // A string has no raw number item to go back to, so its result is pushed as a value
            // without going through PushUnary.
            return VMItem_PushValue(sp, result);
        }
        case VMOperandClass::Array: VM_Error(context, "DoNeg :1: illegal array use"); return sp;
        case VMOperandClass::Pointer: VM_Error(context, "DoNeg :1: illegal pointer use"); return sp;
        case VMOperandClass::Undefined: VM_Error(context, "DoNeg :1: undefined value"); return sp;
        case VMOperandClass::Reference: VM_Error(context, "DoNeg :1: illegal reference use"); return sp;
        default: VM_Error(context, "DoNeg :1: Malformed variable"); return sp;
    }
    return PushUnary(sp, result, top, type);
}

VM_HANDLER(DoNot) {
    const uint32_t type = VM_Type1(word);
    VMOperandItems items;
    VMOperand top;
    if (!TakeUnary(type, "DoNot :: Malformed variable", &sp, items, &top, context)) return sp;
    RValue result{};
    switch (top.type) {
        case VMOperandClass::Double:
            // The bits flip after the fraction is dropped: 5.7 becomes 5 and then -6.0.
            RValue_InitReal(&result, double(~Real_TruncateToInt64(top.real)));
            break;
        case VMOperandClass::Float:
            // A .f operand is truncated to 32 bits, where a .d gets 64.
            RValue_InitReal(&result, double(~Real_TruncateToInt32(top.single)));
            break;
        case VMOperandClass::Int32: RValue_InitInt32(&result, ~int32_t(top.integer)); break;
        case VMOperandClass::Int64: RValue_InitInt64(&result, ~top.integer); break;
        // Bools are negated logically, not bit by bit: true gives 0 and false gives 1, whereas not
        // of the int32 1 gives -2.
        case VMOperandClass::Bool: RValue_InitInt32(&result, top.integer == 0 ? 1 : 0); break;
        case VMOperandClass::String: {
            double number = 0;
            if (!UnaryString("DoNot", top, &number, context)) return sp;
            RValue_InitReal(&result, double(~Real_TruncateToInt64(number)));
            return VMItem_PushValue(sp, result);
        }
        case VMOperandClass::Array: VM_Error(context, "DoNot :: illegal array use"); return sp;
        // Pointers, undefined values and references share this text, while DoNeg words each of
        // them separately.
        default: VM_Error(context, "DoNot :: Malformed variable"); return sp;
    }
    return PushUnary(sp, result, top, type);
}
