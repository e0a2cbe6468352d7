// Reading the operands of the arithmetic, comparison and conversion
// instructions into their effective types, and pushing their results.
#include "runner/vm/vm_operand.h"

#include <cstring>

#include "runner/core/shared_string.h"
#include "runner/core/value_convert.h"
#include "runner/vm/bytecode.h"
#include "runner/vm/vm_stack_item.h"

namespace {

// Copies no ownership: record and address point at what the value holds, so the operand is usable
// only while that value is alive.
void ReadValue(const RValue& value, VMOperand* out) {
    out->fromValue = true;
    switch (RValue_Kind(&value)) {
        case VALUE_REAL:
        // A bool value keeps its number in real, so it becomes a Double and passes
        // VMOperand_IsNumeric, whereas a raw .b item becomes Bool and does not.
        case VALUE_BOOL:
            out->type = VMOperandClass::Double;
            out->real = value.real;
            break;
        case VALUE_STRING:
            out->type = VMOperandClass::String;
            out->record = value.str;
            break;
        case VALUE_INT32:
            out->type = VMOperandClass::Int32;
            out->integer = value.v32;
            break;
        case VALUE_INT64:
            out->type = VMOperandClass::Int64;
            out->integer = value.v64;
            break;
        case VALUE_REF:
            out->type = VMOperandClass::Reference;
            out->integer = value.v32;
            break;
        case VALUE_PTR:
            out->type = VMOperandClass::Pointer;
            out->address = reinterpret_cast<uintptr_t>(value.ptr);
            break;
        case VALUE_OBJECT:
            out->type = VMOperandClass::Struct;
            out->address = reinterpret_cast<uintptr_t>(value.obj);
            break;
        case VALUE_ARRAY:
            out->type = VMOperandClass::Array;
            out->address = reinterpret_cast<uintptr_t>(value.arr);
            break;
        case VALUE_UNDEFINED:
            out->type = VMOperandClass::Undefined;
            out->integer = value.v32;
            break;
        case VALUE_NULL: out->type = VMOperandClass::Null; break;
        case VALUE_UNSET: out->type = VMOperandClass::Unset; break;
        default: out->type = VMOperandClass::Other; break;
    }
}

}  // namespace

// Only the slots that Take filled are released. A disowned slot holds undefined by now, so the
// record that moved into the result is left alone.
VMOperandItems::~VMOperandItems() {
    for (int32_t i = 0; i < count_; ++i) RValue_Free(&held_[i]);
}

// Each call uses up one slot of held_, which has two, so a third call would write past its end.
// Raw number items leave their slot undefined, and Value gives undefined for them.
VMOperand VMOperandItems::Take(const uint8_t* p, uint32_t type) {
    VMOperand out;
    RValue& held = held_[count_++];
    RValue_InitUndefined(&held);
    switch (type) {
        case VM_TYPE_VARIABLE:
            // The bytes move without a new reference being taken: the slot now owns the value, and
            // the stack copy must not be released as well.
            std::memcpy(&held, p, 16);
            ReadValue(held, &out);
            break;
        case VM_TYPE_DOUBLE:
            out.type = VMOperandClass::Double;
            // Copied rather than read through a double pointer, because 4-byte items can leave an
            // 8-byte item off an 8-byte boundary.
            std::memcpy(&out.real, p, 8);
            break;
        case VM_TYPE_FLOAT:
            out.type = VMOperandClass::Float;
            std::memcpy(&out.single, p, 4);
            break;
        case VM_TYPE_INT32:
            out.type = VMOperandClass::Int32;
            out.integer = VMItem_Read4(p);
            break;
        case VM_TYPE_INT64:
            out.type = VMOperandClass::Int64;
            std::memcpy(&out.integer, p, 8);
            break;
        case VM_TYPE_BOOL:
            out.type = VMOperandClass::Bool;
            out.integer = VMItem_Read4(p);
            break;
        case VM_TYPE_STRING:
        case VM_TYPE_DEBUG_STRING:
            out.type = VMOperandClass::String;
            // Wrapping the raw record as a value lets the destructor release it and Value return
            // it.
            held = VMItem_AsValue(p, type);
            out.record = held.str;
            break;
        default: break;
    }
    if (out.type == VMOperandClass::String && out.record && out.record->text) out.text = out.record->text;
    return out;
}

RValue VMOperand_NumberValue(const VMOperand& operand) {
    switch (operand.type) {
        case VMOperandClass::Int32: return RValue_MakeInt32(int32_t(operand.integer));
        case VMOperandClass::Int64: return RValue_MakeInt64(operand.integer);
        // Reads real, so a Float operand would give 0 here: its number is in single.
        default: return RValue_MakeReal(operand.real);
    }
}

double VMOperand_Real(const VMOperand& operand) {
    switch (operand.type) {
        case VMOperandClass::Double: return operand.real;
        case VMOperandClass::Float: return operand.single;
        // An int64 beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
        default: return double(operand.integer);
    }
}

int64_t VMOperand_Int64(const VMOperand& operand) {
    switch (operand.type) {
        case VMOperandClass::Double: return Real_TruncateToInt64(operand.real);
        case VMOperandClass::Float: return Real_TruncateToInt64(operand.single);
        // A .b item holding 5 gives 1 here, but 5.0 from VMOperand_Real.
        case VMOperandClass::Bool: return operand.integer != 0 ? 1 : 0;
        default: return operand.integer;
    }
}

uint8_t* VMItem_PushResult(uint8_t* sp, const RValue& result, bool asValue) {
    if (asValue) return VMItem_PushValue(sp, result);
    switch (RValue_Kind(&result)) {
        case VALUE_INT32: return VMItem_Push4(sp, &result.v32);
        case VALUE_BOOL: {
            // The payload is a real, so it is tested rather than cast: 0.25 gives 1, where a cast
            // to int would give 0.
            const int32_t flag = result.real != 0 ? 1 : 0;
            return VMItem_Push4(sp, &flag);
        }
        case VALUE_STRING: return VMItem_Push8(sp, &result.str);
        // For a real this pushes its 8 bytes unchanged, with no conversion to an integer.
        default: return VMItem_Push8(sp, &result.v64);
    }
}
