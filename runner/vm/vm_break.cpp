// The break extensions and breakpoints: array index checks, the element reads and stores of
// nested arrays (pushaf, popaf, pushac) with the array owner they go under,
// the owner token, the static-struct guard, the nullish test and reference
// pushes. popz hands every break word here.
#include <cstring>

#include "runner/core/gc.h"
#include "runner/core/object.h"
#include "runner/core/object_kinds.h"
#include "runner/core/reference.h"
#include "runner/core/rvalue.h"
#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"
#include "runner/debug/debug_link.h"
#include "runner/vm/builtins_struct.h"
#include "runner/vm/bytecode.h"
#include "runner/vm/code.h"
#include "runner/vm/vm_buffer.h"
#include "runner/vm/vm_call.h"
#include "runner/vm/vm_context.h"
#include "runner/vm/vm_error.h"
#include "runner/vm/vm_exec.h"
#include "runner/vm/vm_handlers.h"
#include "runner/vm/vm_stack_item.h"
#include "runner/vm/vm_watch.h"
#include "runner/vm/vnl_exception.h"

namespace {

constexpr int32_t kIndexLimit = 32000;
// Reference types of pushref's high byte: asset kinds count from this one.
constexpr uint32_t kAssetRefBase = 0x1000000;
constexpr uint32_t kInstanceRef = 0x4000001;
constexpr uint32_t kParticleSystemInstanceRef = 0x4000004;

ZQObjectBase* SelfObject(const VMContext* context) { return reinterpret_cast<ZQObjectBase*>(context->self); }

// The value an array item stands for: the item itself, or the element a
// kind-3 item made by pushac points at.
RValue* Target(RValue* item) {
    if (RValue_Kind(item) == VALUE_PTR && item->ptr != nullptr) return static_cast<RValue*>(item->ptr);
    return item;
}

void RaiseIndexError() {
    VM_RaiseError("Variable Index [%d] out of range [%d]", ArrayIndexError.index, ArrayIndexError.length);
}

uint8_t* CheckIndex(uint8_t* sp, VMContext* context) {
    if (!VMItem_Holds(sp, context, 4)) return sp;
    const int32_t index = VMItem_Read4(sp);
    if (index < 0) {
        VM_Error(context, "Array index must be positive");
    } else if (index >= kIndexLimit) {
        VM_Error(context, "Array index must be < %d", kIndexLimit);
    }
    return sp;
}

// Index on top of an array item: the element replaces the item.
uint8_t* PushElement(uint8_t* sp, VMContext* context) {
    if (!VMItem_Holds(sp, context, 20)) return sp;
    const int32_t index = VMItem_Read4(sp);
    RValue item = VMItem_ReadValue(sp + 4);
    RValue element{};
    RValue_InitUndefined(&element);
    ArrayIndexError.raised = 0;
    const bool read = Array_ReadElement(&element, Target(&item), SelfObject(context), index, false, false);
    if (!read && ArrayIndexError.raised != 0) {
        RValue_Free(&element);
        RaiseIndexError();
        return sp;
    }
    RValue_Free(&item);
    std::memcpy(sp + 4, &element, 16);
    return sp + 4;
}

// Index, element reference and value: the value is stored in the element's
// array under the current array owner.
uint8_t* PopElement(uint8_t* sp, VMContext* context) {
    if (!VMItem_Holds(sp, context, 36)) return sp;
    const int32_t index = VMItem_Read4(sp);
    RValue reference = VMItem_ReadValue(sp + 4);
    RValue value = VMItem_ReadValue(sp + 20);
    if (RValue_Kind(&reference) != VALUE_PTR || reference.ptr == nullptr) {
        VM_RaiseError("Array setup incorrect");
        return sp;
    }
    ArrayIndexError.raised = 0;
    OwnerStack_Push(g_VMState.arrayOwner);
    struct OwnerPop {
        ~OwnerPop() { OwnerStack_Pop(1); }
    } pop;
    Array_SetElement(static_cast<RValue*>(reference.ptr), &value, SelfObject(context), index);
    g_VMState.arrayOwner = nullptr;
    RValue_Free(&value);
    if (ArrayIndexError.raised != 0) RaiseIndexError();
    return sp + 36;
}

// Index on top of an array item: the element becomes (when it is not) a
// nested array, the item a reference to it, and the outer array's owner
// the current array owner.
uint8_t* PushNestedArray(uint8_t* sp, VMContext* context) {
    if (!VMItem_Holds(sp, context, 20)) return sp;
    const int32_t index = VMItem_Read4(sp);
    RValue item = VMItem_ReadValue(sp + 4);
    RValue* outer = Target(&item);
    const int32_t length = RValue_Kind(outer) == VALUE_ARRAY && outer->arr ? outer->arr->length : 0;
    if (index < 0) {
        VM_RaiseError("Variable Index [%d] out of range [%d]", index, length);
        return sp;
    }
    if (RValue_Kind(outer) != VALUE_ARRAY || outer->arr == nullptr) {
        VM_RaiseError("variable is not an array");
        return sp;
    }
    ValueArray* record = outer->arr;
    if (index >= record->length && !ValueArray_GrowTo(record, index, (record->flags & ARRAY_FLAG_GROW) != 0)) {
        return sp;
    }
    if (record->ownerToken == 0) record->ownerToken = Array_CurrentOwnerToken;
    RValue* element = &record->items[index];
    if (RValue_Kind(element) != VALUE_ARRAY) Array_MakeEmpty(element, record->owner);
    g_VMState.arrayOwner = record->owner;
    if (outer == &item) RValue_Free(&item);
    RValue reference{};
    reference.ptr = element;
    reference.kind = VALUE_PTR;
    std::memcpy(sp + 4, &reference, 16);
    return sp + 4;
}

// The hidden member that marks a static struct as set up.
RValue* StaticMark(VMContext* context) {
    ZQObjectBase* object = context->code ? Code_StaticStruct(context->code) : nullptr;
    return object ? object->FindMember(STRUCT_HIDDEN_SLOT) : nullptr;
}

uint8_t* PushReference(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* context) {
    if (VM_OperandSize(VM_Type1(word)) < 4) {
        VM_ErrorMalformed(context);
        return sp;
    }
    const uint32_t bits = uint32_t(VMItem_Read4(operand));
    const uint32_t kind = bits >> 24;
    uint32_t type = kAssetRefBase + kind;
    if (kind == 14) type = kInstanceRef;
    if (kind == 15) type = kParticleSystemInstanceRef;
    RValue reference{};
    RValue_InitRef(&reference, type, int32_t(bits & 0xFFFFFF));
    return VMItem_PushValue(sp, reference);
}

// The breakpoint word at pc - 4: the break is taken (the debugger's paused
// loop runs) unless its condition is false; the code is read as built while
// the instruction the breakpoint stands on runs, and patched again after.
uint8_t* Breakpoint(uint8_t* sp, VMContext* context) {
    const uint8_t* address = context->bytes + context->pc - 4;
    const DebugBreakpoint* record = Breakpoint_Find(address);
    const bool taken = !record || record->conditionLength <= 0 || record->condition == nullptr ||
                       VM_EvaluateCondition(record->condition, record->conditionLength);
    context->pc -= 4;
    Breakpoints_RestoreCode();
    const VMInterpreterHooks& hooks = VM_Interpreter();
    if (taken && hooks.debuggerPresent && hooks.debuggerPresent() && hooks.pausedLoop) {
        hooks.pausedLoop();
        // The paused loop's service put the breakpoints back.
        Breakpoints_RestoreCode();
    }
    const int32_t start = context->pc;
    const uint8_t* at = context->bytes + start;
    uint32_t word;
    std::memcpy(&word, at, 4);
    context->instructionStart = start;
    context->pc = start + VM_InstructionLength(word);
    // The saved word of a broken table could be a breakpoint word again.
    if (word == VM_BREAKPOINT_WORD) {
        VM_Error(context, "Unhandled break instruction %08x", word);
        return sp;
    }
    // Patched again however the instruction ends, also when it raises.
    struct Repatch {
        ~Repatch() {
            if (!Debug_Link().breakpointsSuspended) Breakpoints_PatchCode();
        }
    } repatch;
    return VM_HandlerTable[VM_Slot(word)](word, sp, at + 4, context);
}

}  // namespace

VM_HANDLER(DoBreak) {
    switch (VM_Immediate(word)) {
        case VM_BREAK_CHKINDEX: return CheckIndex(sp, context);
        case VM_BREAK_PUSHAF: return PushElement(sp, context);
        case VM_BREAK_POPAF: return PopElement(sp, context);
        case VM_BREAK_PUSHAC: return PushNestedArray(sp, context);
        case VM_BREAK_SETOWNER: {
            if (!VMItem_Holds(sp, context, 4)) return sp;
            Array_CurrentOwnerToken = int64_t(VMItem_Read4(sp));
            return sp + 4;
        }
        case VM_BREAK_ISSTATICOK: {
            const RValue* mark = StaticMark(context);
            const int32_t set = mark != nullptr && RValue_Kind(mark) != VALUE_UNSET ? 1 : 0;
            return VMItem_Push4(sp, &set);
        }
        case VM_BREAK_SETSTATIC: {
            ZQObjectBase* object = context->code ? Code_StaticStruct(context->code) : nullptr;
            if (object) object->AddReal(STRUCT_HIDDEN_SLOT, 1.0, 0);
            return sp;
        }
        case VM_BREAK_SAVEAREF: g_VMState.savedArrayOwner = g_VMState.arrayOwner; return sp;
        case VM_BREAK_RESTOREAREF:
            g_VMState.arrayOwner = g_VMState.savedArrayOwner;
            g_VMState.savedArrayOwner = nullptr;
            return sp;
        case VM_BREAK_ISNULLISH: {
            if (!VMItem_Holds(sp, context, 16)) return sp;
            const RValue value = VMItem_ReadValue(sp);
            const uint32_t kind = RValue_Kind(&value);
            const int32_t nullish = kind == VALUE_UNDEFINED || (kind == VALUE_PTR && value.ptr == nullptr) ? 1 : 0;
            return VMItem_Push4(sp, &nullish);
        }
        case VM_BREAK_PUSHREF: return PushReference(word, sp, operand, context);
        case VM_BREAK_BREAKPOINT: return Breakpoint(sp, context);
        default: VM_Error(context, "Unhandled break instruction %08x", word); return sp;
    }
}
