// The instruction handlers: the constant pushes, the branches, ret and exit,
// and the handler table. The variable families are in vm_variables.cpp, the
// stack items in vm_stack_items.cpp, the calls in vm_call_handlers.cpp, the
// with blocks in vm_with_block.cpp and the break extensions in vm_break.cpp.
#include "runner/vm/vm_handlers.h"

#include <cstring>

#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/vm/byte_code_source.h"
#include "runner/vm/bytecode.h"
#include "runner/vm/vm_context.h"
#include "runner/vm/vm_error.h"
#include "runner/vm/vm_exec.h"
#include "runner/vm/vm_stack_item.h"
#include "runner/vm/vm_watch.h"

namespace {

// An instruction of a family this interpreter does not run yet.
uint8_t* Unsupported(uint32_t word, uint8_t* sp, VMContext* context) {
    VM_Error(context, "Unsupported instruction %08x in %s at offset %d", word, context->name ? context->name : "",
             context->instructionStart);
    return sp;
}

// A taken branch: the target was checked when the buffer was prepared.
void Jump(uint32_t word, VMContext* context) {
    context->pc = context->instructionStart + 4 * VM_BranchOffset(word);
    context->nextHandler = context->wordIndex[context->pc / 4];
}

// The run of a call at depth above 0 returns; the item of width bytes at item
// (copied out first) goes where the callee's arguments were.
uint8_t* ReturnItem(uint8_t* sp, VMContext* context, const void* item, int32_t width) {
    uint8_t saved[16];
    std::memcpy(saved, item, size_t(width));
    uint8_t* end = VMFrame_Return(sp, context);
    std::memcpy(end - width, saved, size_t(width));
    return end - width;
}

}  // namespace

VM_HANDLER(DoPush) {
    if (VM_Opcode(word) == VM_OP_PUSHV || VM_Type1(word) == VM_TYPE_VARIABLE) {
        return DoPushVariable(word, sp, operand, context);
    }
    if (VM_Opcode(word) != VM_OP_PUSH) return Unsupported(word, sp, context);
    switch (VM_Type1(word)) {
        case VM_TYPE_DOUBLE:
        case VM_TYPE_INT64: return VMItem_Push8(sp, operand);
        case VM_TYPE_FLOAT:
        case VM_TYPE_INT32:
        case VM_TYPE_BOOL: return VMItem_Push4(sp, operand);
        case VM_TYPE_IMMEDIATE: {
            const int32_t value = VM_Immediate(word);
            return VMItem_Push4(sp, &value);
        }
        case VM_TYPE_STRING: {
            const ByteCodeSource* source = ByteCode_Source();
            const char* text = source && source->stringAt ? source->stringAt(VMItem_Read4(operand)) : nullptr;
            SharedString* record = SharedString_CreateCopy(text);
            return VMItem_Push8(sp, &record);
        }
        case VM_TYPE_DEBUG_STRING: {
            const char* text = VM_DebugExpressionString(VMItem_Read4(operand));
            SharedString* record = text ? SharedString_CreateCopy(text) : nullptr;
            return VMItem_Push8(sp, &record);
        }
        default: return Unsupported(word, sp, context);
    }
}

VM_HANDLER(DoPushImmediate) {
    const int32_t value = VM_Immediate(word);
    return VMItem_Push4(sp, &value);
}

// Every branch counts toward the message pump, taken or not.
VM_HANDLER(DoBranch) {
    Jump(word, context);
    VM_CountBranch();
    return sp;
}

VM_HANDLER(DoBranchTrue) {
    if (!VMItem_Holds(sp, context, 4)) return sp;
    const int32_t value = VMItem_Read4(sp);
    if (value != 0) Jump(word, context);
    VM_CountBranch();
    return sp + 4;
}

VM_HANDLER(DoBranchFalse) {
    if (!VMItem_Holds(sp, context, 4)) return sp;
    const int32_t value = VMItem_Read4(sp);
    if (value == 0) Jump(word, context);
    VM_CountBranch();
    return sp + 4;
}

VM_HANDLER(DoRet) {
    const uint32_t type = VM_Type1(word);
    if (context->callDepth > 0) {
        if (type == VM_TYPE_IMMEDIATE) {
            RValue undefined{};
            RValue_InitUndefined(&undefined);
            return ReturnItem(sp, context, &undefined, 16);
        }
        const int32_t width = VMItem_Width(type);
        if (width == 0) return Unsupported(word, sp, context);
        if (!VMItem_Holds(sp, context, width)) return sp;
        return ReturnItem(sp, context, sp, width);
    }
    // The entry run ends; its result is a whole value on the stack top.
    RValue value{};
    if (type == VM_TYPE_IMMEDIATE) {
        RValue_InitUndefined(&value);
    } else {
        const int32_t width = VMItem_Width(type);
        if (width == 0) return Unsupported(word, sp, context);
        if (!VMItem_Holds(sp, context, width)) return sp;
        value = VMItem_AsValue(sp, type);
        sp += width;
    }
    sp -= 16;
    std::memcpy(sp, &value, 16);
    context->resultOnStack = 1;
    context->pc = context->codeSize;
    return sp;
}

VM_HANDLER(DoExit) {
    if (context->callDepth > 0) {
        RValue undefined{};
        RValue_InitUndefined(&undefined);
        return ReturnItem(sp, context, &undefined, 16);
    }
    context->pc = context->codeSize;
    return sp;
}

const VMHandler VM_HandlerTable[32] = {
    DoPush,    DoPushLocal, DoPushGlobal, DoPushBuiltin, DoPushImmediate, DoPop,        DoDup,        DoConv,
    DoMul,     DoDiv,       DoRem,        DoMod,         DoAdd,           DoSub,        DoAnd,        DoOr,
    DoXor,     DoNeg,       DoNot,        DoShl,         DoShr,           DoSet,        DoBranch,     DoBranchTrue,
    DoBranchFalse, DoCall,  DoPushEnv,    DoPopEnv,      DoRet,           DoExit,       DoPopNull,    DoPopNull,
};
