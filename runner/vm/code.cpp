// Code entries, the code table and running an entry.
#include "runner/vm/code.h"

#include <cstring>

#include "runner/core/memory_manager.h"
#include "runner/debug/profiler.h"
#include "runner/vm/byte_code_source.h"
#include "runner/vm/vm_buffer.h"
#include "runner/vm/vm_context.h"
#include "runner/vm/vm_error.h"
#include "runner/vm/vm_exec.h"

namespace {

// Creates code entries, holds them in a table by position and runs them. Each entry also links
// itself into a list on construction and leaves it on destruction. An entry gets either byte code
// or a script-table record with a native function, and Code_Execute chooses between these and a
// constant value. The descriptor supplies the records, so it has to be set before entries that
// need one are added.
GameDescriptor* g_descriptor = nullptr;

CCode* g_listHead = nullptr;
int32_t g_listedCount = 0;

// Owns its entries; a slot may be null.
CCode** g_table = nullptr;
int32_t g_tableCount = 0;
int32_t g_tableCapacity = 0;

// The first growth when no descriptor gives a script count.
constexpr int32_t kFirstCapacity = 16;

using EventFunction = void (*)(CInstance* self, CInstance* other);
using ScriptConventionFunction = RValue* (*)(CInstance* self, CInstance* other, RValue* result,
                                             int32_t argc, RValue** args);

bool BeginsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool GrowTable() {
    // Grows by about half, so 16 becomes 24. The first allocation takes the descriptor's script
    // count when there is one.
    int32_t capacity = (3 * g_tableCapacity + 1) / 2;
    if (g_tableCapacity == 0) {
        capacity = g_descriptor && g_descriptor->scriptCount > 0 ? g_descriptor->scriptCount
                                                                 : kFirstCapacity;
    }
    if (capacity <= g_tableCapacity) capacity = g_tableCapacity + 1;
    auto* grown = static_cast<CCode**>(MemoryManager_Realloc(
        g_table, size_t(capacity) * sizeof(CCode*), __FILE__, __LINE__, true));
    // On failure the old table and its capacity stay in use.
    if (!grown) return false;
    g_table = grown;
    g_tableCapacity = capacity;
    return true;
}

bool CodeExecutionOff() {
    // The hook is optional; without it execution is on.
    const auto off = VM_RunnerHooks().codeExecutionOff;
    return off && off();
}

}  // namespace

// The top bit of the index is dropped, so 0x80000005 becomes 5.
CCode::CCode(int32_t index, int32_t creatorKind)
    : kind(creatorKind + 1), codeIndex(int32_t(uint32_t(index) & 0x7FFFFFFFu)) {
    RValue_InitUnset(&constantValue);
    constantValue.flags = 0;
    // Byte-code form only while the native-build flag is clear; the entry
    // then has no script-table record.
    if (VM_NativeBuild() || !ByteCode_Bind(this)) record = Code_ScriptTableRecord(codeIndex);
    // A record's name replaces the current one, and its prefix decides the signature Code_Execute
    // calls the function with.
    if (record && record->name) {
        name = record->name;
        scriptConvention =
            BeginsWith(name, "vnl_Script") || BeginsWith(name, "vnl_GlobalScript") ? 1 : 0;
    }
    // New entries go in front, so the list runs from newest to oldest.
    next = g_listHead;
    g_listHead = this;
    ++g_listedCount;
}

CCode::~CCode() {
    if (!unlisted) {
        // Walking the links rather than the entries lets the head be removed like any other entry.
        for (CCode** link = &g_listHead; *link; link = &(*link)->next) {
            if (*link == this) {
                *link = next;
                --g_listedCount;
                break;
            }
        }
    }
    RValue_Free(&constantValue);
    delete byteCode;
    delete debugByteCode;
}

void Code_SetDescriptor(GameDescriptor* descriptor) {
    g_descriptor = descriptor;
}

ScriptTableRecord* Code_ScriptTableRecord(int32_t codeIndex) {
    const GameDescriptor* descriptor = g_descriptor;
    // Both ends are checked because the masked index can still exceed the script count.
    if (!descriptor || !descriptor->scriptTable || codeIndex < 0 ||
        codeIndex >= descriptor->scriptCount) {
        return nullptr;
    }
    return &descriptor->scriptTable[codeIndex];
}

int32_t Code_AddEntry(int32_t codeIndex, int32_t kind) {
    if (g_tableCount == g_tableCapacity && !GrowTable()) return -1;
    // Index -1 still takes up a position, with a null entry, so later entries keep their places.
    // The result is the new position, or -1 when the table can't grow.
    g_table[g_tableCount] = codeIndex == -1 ? nullptr : new CCode(codeIndex, kind);
    return g_tableCount++;
}

void Code_FreeAll() {
    // Each destructor also unlinks its entry, so the list shrinks along with the table.
    for (int32_t i = 0; i < g_tableCount; ++i) delete g_table[i];
    MemoryManager_Free(g_table);
    g_table = nullptr;
    g_tableCount = 0;
    g_tableCapacity = 0;
}

CCode* Code_Get(int32_t position) {
    // Null can mean a position out of range or an empty slot.
    if (position < 0 || position >= g_tableCount) return nullptr;
    return g_table[position];
}

int32_t Code_Count() {
    return g_tableCount;
}

int32_t Code_ListedCount() {
    // Can differ from Code_Count, which includes null slots.
    return g_listedCount;
}

CCode* Code_ListHead() {
    return g_listHead;
}

bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue* result, int32_t argc) {
    if (CodeExecutionOff()) return true;
    // Cleared before the null check, so an error left from an earlier run doesn't survive a call
    // with no code.
    g_VMErrorState.pending = false;
    if (!code) return true;
    if (code->kind == CODE_KIND_CONSTANT) {
        // The old value is released first because the copy constructs over it.
        RValue_Free(result);
        RValue_CopyConstruct(result, &code->constantValue);
        return true;
    }
    if (!code->record || !code->record->function) {
        // An entry with neither a function nor any bytes counts as a successful run and leaves
        // result alone.
        if (code->byteCode && code->byteCode->size > 0) {
            ProfilerScope sample(PROFILE_CATEGORY_CODE, code->codeIndex);
            // Arguments come from the current VM state, not from the argc parameter.
            VM_ExecuteCode(code, self, other, result, nullptr, g_VMState.argumentCount, g_VMState.arguments);
        }
        return true;
    }
    ProfilerScope sample(PROFILE_CATEGORY_CODE, code->codeIndex);
    // The cast must match the function's real signature. Only the script form receives result, and
    // it gets no arguments here; an event function can't return a value.
    if (code->scriptConvention == 1) {
        reinterpret_cast<ScriptConventionFunction>(code->record->function)(self, other, result, 0,
                                                                           nullptr);
    } else {
        reinterpret_cast<EventFunction>(code->record->function)(self, other);
    }
    return true;
}

bool Code_ExecuteOrReport(CInstance* self, CInstance* other, CCode* code, RValue* result,
                          int32_t argc) {
    if (Code_Execute(self, other, code, result, argc)) return true;
    // Passing the text through "%s" keeps percent signs in it from being read as format codes.
    VM_RaiseError("%s", g_VMErrorState.pendingText);
    g_VMErrorState.pending = false;
    return false;
}
