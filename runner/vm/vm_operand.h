// The operands of the arithmetic, comparison and conversion instructions as
// those handlers meet them: a stack item read by its instruction type, or a
// 16-byte value read by the kind it holds, each in its effective type; the
// items one instruction takes, released however it ends; and the result an
// instruction pushes by its kind. Main thread only.
#pragma once

#include <cstdint>

#include "runner/core/rvalue.h"

struct SharedString;

// Effective types: the item types .d, .f, .i, .l, .b and .s, and the kinds of
// values that have no item type.
enum class VMOperandClass : uint8_t {
    Double,     // .d, and real and bool values
    Float,      // .f
    Int32,      // .i, and int32 values
    Int64,      // .l, and int64 values
    Bool,       // .b
    String,     // .s, and string values
    Reference,  // reference values
    Pointer,
    Struct,
    Array,
    Undefined,
    Null,
    Unset,
    Other,  // a kind the instructions do not know
};

// One operand. The number fields hold what its class says: real for Double,
// single for Float, integer for Int32 (sign-extended), Int64, Bool (the
// item's int), Reference (its index) and Undefined (its 32-bit payload).
struct VMOperand {
    VMOperandClass type = VMOperandClass::Other;
    bool fromValue = false;  // a 16-byte value rather than a raw item
    double real = 0;
    float single = 0;
    int64_t integer = 0;
    const char* text = "";  // String: the text ("" for a null record)
    SharedString* record = nullptr;
    uint64_t address = 0;  // Pointer, Struct and Array
};

// The items one instruction takes off the stack (at most two). Each is
// released when the instruction ends, unless its string record moved on.
class VMOperandItems {
public:
    VMOperandItems() = default;
    VMOperandItems(const VMOperandItems&) = delete;
    VMOperandItems& operator=(const VMOperandItems&) = delete;
    ~VMOperandItems();

    // The item of the instruction type at p as an operand; the type must have
    // an item (VMItem_Width above 0).
    VMOperand Take(const uint8_t* p, uint32_t type);
    // The value the nth taken item stands for (a raw string item as a string value).
    const RValue* Value(int32_t n) const { return &held_[n]; }
    // The nth item's string record now belongs to the result.
    void Disown(int32_t n) { RValue_InitUndefined(&held_[n]); }

private:
    RValue held_[2] = {};
    int32_t count_ = 0;
};

// True for the classes the numeric rules of the two-operand instructions take.
inline bool VMOperand_IsNumeric(const VMOperand& operand) {
    return operand.type == VMOperandClass::Double || operand.type == VMOperandClass::Int32 ||
           operand.type == VMOperandClass::Int64;
}
// The operand as a real, int32 or int64 value (Double, Int32 or Int64 only).
RValue VMOperand_NumberValue(const VMOperand& operand);
// The number of a Double, Float, Int32, Int64 or Bool operand as a real.
double VMOperand_Real(const VMOperand& operand);
// The number of a Double or Float operand truncated to int64, of an integer
// operand as it stands (a bool as 0 or 1); checked (NaN and values out of
// range give the smallest int64).
int64_t VMOperand_Int64(const VMOperand& operand);

// Pushes an instruction's result (it moves): a 16-byte value when asValue,
// else a raw item of its kind (4 bytes for int32 and bool, 8 for real, int64
// and a string record).
uint8_t* VMItem_PushResult(uint8_t* sp, const RValue& result, bool asValue);
