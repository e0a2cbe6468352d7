// pushenv and popenv: with blocks in byte code. A block over one target
// keeps nothing but the saved self and other, two targets keep the second in
// the record, three or more a tracked list laid out as the native walk lays
// it (null first, the last target current), so both walk in the same order.
#include "runner/vm/vm_with_block.h"

#include <cstring>
#include <vector>

#include "runner/core/instance_ids.h"
#include "runner/core/memory_manager.h"
#include "runner/core/value_convert.h"
#include "runner/vm/bytecode.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/vm_call.h"
#include "runner/vm/vm_context.h"
#include "runner/vm/vm_error.h"
#include "runner/vm/vm_exec.h"
#include "runner/vm/vm_handlers.h"
#include "runner/vm/vm_stack_item.h"

namespace {

// A list and where its record lies.
struct OpenList {
    VMContext* context;
    int32_t offset;  // of the record, from the end of the stack block
    CInstance** list;
};
std::vector<OpenList> g_lists;

void ForgetList(CInstance** list) {
    for (size_t i = g_lists.size(); i-- > 0;) {
        if (g_lists[i].list == list) {
            g_lists.erase(g_lists.begin() + ptrdiff_t(i));
            break;
        }
    }
    MemoryManager_Free(list);
}

// The block is skipped: execution goes on after its popenv.
void SkipBlock(uint32_t word, VMContext* context) {
    context->pc = context->instructionStart + 4 * VM_BranchOffset(word) + 4;
    context->nextHandler = context->wordIndex[context->pc / 4];
}

// Lays the record for the targets (at least one) and makes the last current.
uint8_t* Enter(uint8_t* sp, VMContext* context, const std::vector<CInstance*>& targets) {
    VMWithRecord record{};
    record.savedSelf = context->self;
    record.savedOther = context->other;
    record.check = VM_WITH_RECORD_CHECK;
    const size_t n = targets.size();
    if (n == 2) record.next = targets[0];
    sp -= sizeof record;
    if (n >= 3) {
        auto* list = static_cast<CInstance**>(MemoryManager_Alloc(n * sizeof(CInstance*), __FILE__, __LINE__, true));
        if (!list) {
            VM_Error(context, "Out of memory for the targets of a with block");
            return sp + sizeof record;
        }
        list[0] = nullptr;
        for (size_t i = 0; i + 1 < n; ++i) list[i + 1] = targets[i];
        record.list = list;
        record.next = list + n;
        record.marker = -1;
        g_lists.push_back({context, VMStack_OffsetFromEnd(context, sp), list});
    }
    std::memcpy(sp, &record, sizeof record);
    context->other = context->self;
    context->self = targets[n - 1];
    return sp;
}

// One pass with self and other as given.
uint8_t* EnterOnce(uint8_t* sp, VMContext* context, CInstance* self, CInstance* other) {
    VMWithRecord record{};
    record.savedSelf = context->self;
    record.savedOther = context->other;
    record.check = VM_WITH_RECORD_CHECK;
    sp -= sizeof record;
    std::memcpy(sp, &record, sizeof record);
    context->self = self;
    context->other = other;
    return sp;
}

uint8_t* EnterTargets(uint32_t word, uint8_t* sp, VMContext* context, const std::vector<CInstance*>& targets) {
    if (targets.empty()) {
        SkipBlock(word, context);
        return sp;
    }
    return Enter(sp, context, targets);
}

// A target number: a special kind, an instance id or an object index.
uint8_t* EnterNumber(uint32_t word, uint8_t* sp, VMContext* context, int32_t target) {
    switch (target) {
        case VM_KIND_LOCAL: VM_Error(context, "Cannot use local in with statement"); return sp;
        case VM_KIND_GLOBAL: VM_Error(context, "Cannot use global in with statement"); return sp;
        case VM_KIND_SELF:
        case VM_KIND_BUILTIN: return EnterOnce(sp, context, context->self, context->self);
        case VM_KIND_OTHER: return EnterOnce(sp, context, context->other, context->self);
        case VM_KIND_ALL: return EnterTargets(word, sp, context, VM_WithAllTargets());
        default: break;
    }
    if (target >= FUNCTION_ID_SCRIPT_BASE) {
        CInstance* instance = Instance_FindById(target);
        if (!VM_WithInstanceSelectable(instance)) {
            SkipBlock(word, context);
            return sp;
        }
        return EnterOnce(sp, context, instance, context->self);
    }
    if (target >= 0) return EnterTargets(word, sp, context, VM_WithObjectTargets(target));
    // noone and the kinds that name nothing to run on.
    SkipBlock(word, context);
    return sp;
}

// The record on top of the stack, checked.
bool ReadRecord(const uint8_t* sp, VMContext* context, VMWithRecord* record) {
    if (!VMItem_Holds(sp, context, int64_t(sizeof *record))) return false;
    std::memcpy(record, sp, sizeof *record);
    if (record->check != VM_WITH_RECORD_CHECK) {
        VM_ErrorMalformed(context);
        return false;
    }
    return true;
}

// Frees the list, restores self and other and removes the record.
uint8_t* Leave(uint8_t* sp, VMContext* context, const VMWithRecord& record) {
    if (record.list) ForgetList(record.list);
    context->self = record.savedSelf;
    context->other = record.savedOther;
    return sp + sizeof record;
}

}  // namespace

VM_HANDLER(DoPushEnv) {
    (void)operand;
    if ((word & VM_PUSHENV_STRUCT_BIT) != 0) {
        if (!VMItem_Holds(sp, context, 16)) return sp;
        RValue value = VMItem_ReadValue(sp);
        if (RValue_Kind(&value) != VALUE_OBJECT || value.obj == nullptr) {
            VM_Error(context, "FOo");
            return sp;
        }
        RValue_Free(&value);
        return EnterOnce(sp + 16, context, reinterpret_cast<CInstance*>(value.obj), context->self);
    }
    if (!VMItem_Holds(sp, context, 4)) return sp;
    const int32_t target = VMItem_Read4(sp);
    sp += 4;
    if (target != VM_KIND_STACK_TOP) return EnterNumber(word, sp, context, target);
    if (!VMItem_Holds(sp, context, 16)) return sp;
    RValue value = VMItem_ReadValue(sp);
    switch (RValue_Kind(&value)) {
        case VALUE_REAL:
        case VALUE_STRING:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_BOOL:
        case VALUE_REF: {
            const int32_t number = RValue_ToInt32(&value);
            RValue_Free(&value);
            sp += 16;
            // A value naming the stack top again names nothing.
            if (number == VM_KIND_STACK_TOP) {
                SkipBlock(word, context);
                return sp;
            }
            return EnterNumber(word, sp, context, number);
        }
        case VALUE_OBJECT:
            RValue_Free(&value);
            if (value.obj == nullptr) {
                SkipBlock(word, context);
                return sp + 16;
            }
            return EnterOnce(sp + 16, context, reinterpret_cast<CInstance*>(value.obj), context->self);
        case VALUE_UNDEFINED:
            SkipBlock(word, context);
            return sp + 16;
        default:
            VM_RaiseError("invalid with reference");
            return sp;
    }
}

VM_HANDLER(DoPopEnv) {
    (void)operand;
    VMWithRecord record;
    if (!ReadRecord(sp, context, &record)) return sp;
    if (VM_IsWithEarlyExit(word)) return Leave(sp, context, record);
    CInstance* next = nullptr;
    if (record.list) {
        auto** cursor = static_cast<CInstance**>(record.next);
        if (cursor > record.list) {
            --cursor;
            next = *cursor;
            record.next = cursor;
        }
    } else {
        next = static_cast<CInstance*>(record.next);
        record.next = nullptr;
    }
    if (!next) return Leave(sp, context, record);
    std::memcpy(sp, &record, sizeof record);
    context->self = next;
    context->pc = context->instructionStart + 4 * VM_BranchOffset(word);
    context->nextHandler = context->wordIndex[context->pc / 4];
    return sp;
}

void VMWith_FreeListsBelow(VMContext* context, const uint8_t* sp) {
    const int32_t limit = VMStack_OffsetFromEnd(context, sp);
    for (size_t i = g_lists.size(); i-- > 0;) {
        if (g_lists[i].context != context || g_lists[i].offset <= limit) continue;
        MemoryManager_Free(g_lists[i].list);
        g_lists.erase(g_lists.begin() + ptrdiff_t(i));
    }
}

void VMWith_FreeContextLists(VMContext* context) {
    for (size_t i = g_lists.size(); i-- > 0;) {
        if (g_lists[i].context != context) continue;
        MemoryManager_Free(g_lists[i].list);
        g_lists.erase(g_lists.begin() + ptrdiff_t(i));
    }
}

int32_t VMWith_OpenLists() { return int32_t(g_lists.size()); }
