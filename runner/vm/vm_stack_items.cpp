// The stack items of the byte-code interpreter: their widths and values, the
// check that an instruction's items lie in the current frame's stack area,
// and the instructions that only move items: popz, dup in its two modes and
// the stack-rearranging pop.e.
#include <algorithm>
#include <cstring>

#include "runner/core/shared_string.h"
#include "runner/vm/bytecode.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_context.h"
#include "runner/vm/vm_error.h"
#include "runner/vm/vm_exec.h"
#include "runner/vm/vm_handlers.h"
#include "runner/vm/vm_stack_item.h"

int32_t VMItem_Width(uint32_t type) {
    switch (type) {
        case VM_TYPE_VARIABLE:
            return 16;
        case VM_TYPE_DOUBLE:
        case VM_TYPE_INT64:
        case VM_TYPE_STRING:
        case VM_TYPE_DEBUG_STRING:
            return 8;
        case VM_TYPE_FLOAT:
        case VM_TYPE_INT32:
        case VM_TYPE_BOOL:
            return 4;
        default:
            return 0;
    }
}

RValue VMItem_AsValue(const uint8_t* p, uint32_t type) {
    RValue value{};
    switch (type) {
        case VM_TYPE_VARIABLE:
            std::memcpy(&value, p, 16);
            break;
        case VM_TYPE_DOUBLE: {
            double real;
            std::memcpy(&real, p, 8);
            RValue_InitReal(&value, real);
            break;
        }
        case VM_TYPE_FLOAT: {
            float real;
            std::memcpy(&real, p, 4);
            RValue_InitReal(&value, real);
            break;
        }
        case VM_TYPE_INT32:
            RValue_InitInt32(&value, VMItem_Read4(p));
            break;
        case VM_TYPE_INT64: {
            int64_t number;
            std::memcpy(&number, p, 8);
            RValue_InitInt64(&value, number);
            break;
        }
        case VM_TYPE_BOOL:
            RValue_InitBool(&value, VMItem_Read4(p) != 0);
            break;
        case VM_TYPE_STRING:
        case VM_TYPE_DEBUG_STRING: {
            SharedString* record;
            std::memcpy(&record, p, 8);
            value.str = record;
            value.kind = VALUE_STRING;
            break;
        }
        default:
            RValue_InitUndefined(&value);
            break;
    }
    return value;
}

void VM_ErrorMalformed(VMContext* context) {
    VM_Error(context, "Malformed byte code in %s at offset %d", context->name ? context->name : "",
             context->instructionStart);
}

bool VMItem_Holds(const uint8_t* sp, VMContext* context, int64_t bytes) {
    // The items of a frame lie between sp and its frame record: byte code
    // from the data that takes more would read the record as values.
    const auto* end = reinterpret_cast<const uint8_t*>(context->frame);
    if (bytes >= 0 && end - sp >= bytes) return true;
    VM_ErrorMalformed(context);
    return false;
}

VM_HANDLER(DoPopNull) {
    if (word >= VM_BREAK_WORD_FIRST) return DoBreak(word, sp, operand, context);
    const uint32_t type = VM_Type1(word);
    const int32_t width = type >= 7 ? 0 : VMItem_Width(type);
    if (!VMItem_Holds(sp, context, width)) return sp;
    if (type == VM_TYPE_VARIABLE) {
        RValue value = VMItem_ReadValue(sp);
        sp += 16;
        if (RValue_Kind(&value) == VALUE_UNSET) {
            Exception_ThrowReferenceError("DoPopNull : Could not find variable");
            return sp;
        }
        RValue_Free(&value);
        return sp;
    }
    if (type == VM_TYPE_STRING) {
        SharedString* record;
        std::memcpy(&record, sp, 8);
        if (record) SharedString_Release(record);
    }
    return sp + width;
}

namespace {

// One copied item of dup: counted values take a reference, strings become
// new records holding copies of their texts.
void CopyItem(uint8_t* to, const uint8_t* from, uint32_t type, int32_t width) {
    if (type == VM_TYPE_VARIABLE) {
        const RValue source = VMItem_ReadValue(from);
        RValue copy{};
        RValue_CopyConstruct(&copy, &source);
        std::memcpy(to, &copy, 16);
        return;
    }
    if (type == VM_TYPE_STRING) {
        SharedString* record;
        std::memcpy(&record, from, 8);
        SharedString* copy = record ? SharedString_CreateCopy(record->text) : nullptr;
        std::memcpy(to, &copy, 8);
        return;
    }
    std::memcpy(to, from, size_t(width));
}

// dup with bit 15 of the immediate: two adjacent blocks trade places.
uint8_t* DupSwap(uint32_t word, uint8_t* sp, VMContext* context) {
    const uint32_t type = (word >> 16) & 0xFF;
    const int32_t immediate = int32_t(word & 0xFFFF);
    int32_t top = immediate & 0x7FF;
    int32_t next = (immediate >> 11) & 0xF;
    int32_t width = 0;
    switch (type) {
        case VM_TYPE_VARIABLE:
            width = 16;
            break;
        case VM_TYPE_INT32:
            width = 4;
            break;
        case VM_TYPE_IMMEDIATE:
            width = 16;
            std::swap(top, next);
            break;
        case VM_TYPE_DOUBLE:
        case VM_TYPE_FLOAT:
        case VM_TYPE_INT64:
        case VM_TYPE_BOOL:
        case VM_TYPE_STRING:
            VM_RaiseError("Argument type %d currently unhandled by DoDup swap mode", int32_t(type));
            return sp;
        default:
            return sp;
    }
    const int64_t topBytes = int64_t(top) * width;
    const int64_t bytes = topBytes + int64_t(next) * width;
    if (!VMItem_Holds(sp, context, bytes)) return sp;
    std::rotate(sp, sp + topBytes, sp + bytes);
    return sp;
}

}  // namespace

VM_HANDLER(DoDup) {
    if ((word & 0x8000) != 0) return DupSwap(word, sp, context);
    // The type byte is read whole: a second type makes it no item type.
    const uint32_t type = (word >> 16) & 0xFF;
    if (type > VM_TYPE_STRING) return sp;
    const int32_t width = VMItem_Width(type);
    const int64_t bytes = int64_t((word & 0x7FFF) + 1) * width;
    if (!VMItem_Holds(sp, context, bytes)) return sp;
    bool grown = true;
    sp = VMStack_Reserve(sp, context, bytes, &grown);
    if (!grown) return sp;
    uint8_t* to = sp - bytes;
    for (int64_t at = 0; at < bytes; at += width) CopyItem(to + at, sp + at, type, width);
    return to;
}

VM_HANDLER(DoPopRearrange) {
    const int32_t width = VMItem_Width(VM_Type2(word));
    const int32_t distance = int32_t(int8_t(word & 0xFF)) * 4;
    const int32_t step = int32_t(int8_t((word >> 8) & 0xFF)) * 4;
    const uint8_t* end = reinterpret_cast<const uint8_t*>(context->frame);
    // The item, the bytes it passes and the new stack pointer all stay in the
    // frame's stack area.
    uint8_t* low = distance < 0 ? sp + distance : sp;
    const uint8_t* high = sp + width + (distance > 0 ? distance : 0);
    if (width == 0 || low < context->stackBase || high > end || sp + step < context->stackBase ||
        sp + step > end) {
        VM_Error(context, "Pop :: Execution Error - Instruction malformed");
        return sp;
    }
    uint8_t item[16];
    std::memcpy(item, sp, size_t(width));
    if (distance > 0) {
        std::memmove(sp, sp + width, size_t(distance));
    } else if (distance < 0) {
        std::memmove(sp + distance + width, sp + distance, size_t(-distance));
    }
    std::memcpy(sp + distance, item, size_t(width));
    return sp + step;
}
