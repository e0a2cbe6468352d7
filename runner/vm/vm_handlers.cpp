// The instruction handlers: the constant pushes, the branches, the calls of
// built-ins and byte-code scripts, ret and exit, break, and the handler
// table. The variable families are in vm_variables.cpp, the stack items in
// vm_stack_items.cpp.
#include "runner/vm/vm_handlers.h"

#include <cstring>

#include "runner/core/gc.h"
#include "runner/core/owner_scope.h"
#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/debug/profiler.h"
#include "runner/vm/byte_code_source.h"
#include "runner/vm/bytecode.h"
#include "runner/vm/code.h"
#include "runner/vm/console.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/script.h"
#include "runner/vm/script_frame.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_call.h"
#include "runner/vm/vm_context.h"
#include "runner/vm/vm_error.h"
#include "runner/vm/vm_exec.h"
#include "runner/vm/vm_stack_item.h"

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

uint8_t* CallBuiltin(uint32_t word, uint8_t* sp, VMContext* context, int32_t id, bool fast) {
    const int32_t argc = int32_t(word & 0xFFFF);
    const char* name = nullptr;
    BuiltinFunction function = nullptr;
    int32_t registeredArgc = 0;
    if (!Function_GetInfo(id, &name, &function, &registeredArgc) || function == nullptr) {
        VM_RaiseError("attempting to call invalid function with script index %d", id);
        return sp;
    }
    // The result goes where the caller's values end.
    uint8_t* const end = sp + size_t(argc) * 16;
    // The values are read in place as an array: keep them 8-byte aligned.
    if ((reinterpret_cast<uintptr_t>(sp) & 7) != 0) {
        std::memmove(sp - 4, sp, size_t(argc) * 16);
        sp -= 4;
    }
    auto* args = reinterpret_cast<RValue*>(sp);
    RValue result{};
    RValue_InitUndefined(&result);
    {
        ProfilerScope sample(PROFILE_CATEGORY_BUILTIN, id);
        CurrentBuiltinScope current(id);
        ScriptFrame frame;
        ScriptFrame_Push(&frame, name, -1);
        struct FramePop {
            ScriptFrame* frame;
            ~FramePop() { ScriptFrame_Pop(frame); }
        } pop{&frame};
        uint8_t* const savedEnd = g_VMState.builtinArgumentsEnd;
        g_VMState.builtinArgumentsEnd = end;
        struct EndRestore {
            uint8_t* saved;
            ~EndRestore() { g_VMState.builtinArgumentsEnd = saved; }
        } restore{savedEnd};
        if (fast) {
            OwnerScope owner(nullptr);
            Function_Invoke(function, registeredArgc, result, context->self, context->other, argc, args);
        } else {
            Function_Invoke(function, registeredArgc, result, context->self, context->other, argc, args);
        }
    }
    if (Exception_IsPending()) {
        RValue_Free(&result);
        return sp;
    }
    for (int32_t i = 0; i < argc; ++i) RValue_Free(&args[i]);
    std::memcpy(end - 16, &result, 16);
    return end - 16;
}

uint8_t* CallScript(uint32_t word, uint8_t* sp, VMContext* context, int32_t id) {
    int32_t argc = int32_t(word & 0xFFFF);
    CScript* script = Script_GetByIndex(id - 100000);
    if (!script) {
        VM_Error(context, "call to non-existent script\n");
        return sp;
    }
    CCode* code = script->GetCode();
    uint8_t* end = sp + size_t(argc) * 16;
    if (!code || !code->byteCode || code->byteCode->size <= 0) {
        for (int32_t i = 0; i < argc; ++i) {
            RValue value;
            std::memcpy(&value, sp + 16 * i, 16);
            RValue_Free(&value);
        }
        RValue undefined{};
        RValue_InitUndefined(&undefined);
        std::memcpy(end - 16, &undefined, 16);
        return end - 16;
    }
    if (VM_Interpreter().byteCodeTrace && VM_Interpreter().byteCodeTrace()) {
        g_pStartupConsole->Output("script call = %s\n", script->name ? script->name : "");
    }
    if ((code->codeFlags & VM_CODE_FLAG_CONSTRUCTOR) != 0 && VM_PendingNew() == 0) {
        VM_RaiseError("calling a constructor directly - constructors should only be called using new");
    }
    return VMFrame_Call(sp, context, code, argc, context->self, context->other, nullptr);
}

// The stack must hold the call's argument values.
bool ArgumentsFit(uint8_t* sp, VMContext* context, uint32_t word) {
    return VMItem_Holds(sp, context, int64_t(word & 0xFFFF) * 16);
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
            // No debugger expression runs here: every entry is missing.
            SharedString* record = nullptr;
            return VMItem_Push8(sp, &record);
        }
        default: return Unsupported(word, sp, context);
    }
}

VM_HANDLER(DoPushImmediate) {
    const int32_t value = VM_Immediate(word);
    return VMItem_Push4(sp, &value);
}

VM_HANDLER(DoBreak) {
    switch (VM_Immediate(word)) {
        case VM_BREAK_BREAKPOINT:
        case VM_BREAK_CHKINDEX:
        case VM_BREAK_PUSHAF:
        case VM_BREAK_POPAF:
        case VM_BREAK_PUSHAC:
        case VM_BREAK_SETOWNER:
        case VM_BREAK_ISSTATICOK:
        case VM_BREAK_SETSTATIC:
        case VM_BREAK_SAVEAREF:
        case VM_BREAK_RESTOREAREF:
        case VM_BREAK_ISNULLISH:
        case VM_BREAK_PUSHREF: return Unsupported(word, sp, context);
        default: VM_Error(context, "Unhandled break instruction %08x", word); return sp;
    }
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

VM_HANDLER(DoCall) {
    if (VM_Type1(word) != VM_TYPE_INT32) {
        if (VM_Type1(word) == VM_TYPE_VARIABLE) return Unsupported(word, sp, context);
        VM_Error(context, "DoCall :: Execution Engine type error");
        return sp;
    }
    if (!ArgumentsFit(sp, context, word)) return sp;
    const int32_t id = VMItem_Read4(operand);
    if (id < 100000) return CallBuiltin(word, sp, context, id, false);
    if (id <= 500000 && id != 499999) return CallScript(word, sp, context, id);
    return Unsupported(word, sp, context);
}

VM_HANDLER(DoCallBuiltinFast) {
    if (!ArgumentsFit(sp, context, word)) return sp;
    return CallBuiltin(word, sp, context, VMItem_Read4(operand), true);
}

VM_HANDLER(DoCallScriptFast) {
    if (!ArgumentsFit(sp, context, word)) return sp;
    return CallScript(word, sp, context, VMItem_Read4(operand));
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

// Families of the later instruction sets: reported as unsupported for now.
VM_HANDLER(DoPushEnv) { return Unsupported(word, sp, context); }
VM_HANDLER(DoPopEnv) { return Unsupported(word, sp, context); }

const VMHandler VM_HandlerTable[32] = {
    DoPush,    DoPushLocal, DoPushGlobal, DoPushBuiltin, DoPushImmediate, DoPop,        DoDup,        DoConv,
    DoMul,     DoDiv,       DoRem,        DoMod,         DoAdd,           DoSub,        DoAnd,        DoOr,
    DoXor,     DoNeg,       DoNot,        DoShl,         DoShr,           DoSet,        DoBranch,     DoBranchTrue,
    DoBranchFalse, DoCall,  DoPushEnv,    DoPopEnv,      DoRet,           DoExit,       DoPopNull,    DoPopNull,
};
