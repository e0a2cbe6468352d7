// Global variables: the global-slot flags, reads and writes by slot id on the
// global object, and their save format.
#include "runner/vm/variable_global.h"

#include <cstddef>
#include <vector>

#include "runner/core/gc.h"
#include "runner/core/object.h"
#include "runner/core/object_kinds.h"
#include "runner/core/owner_scope.h"
#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"
#include "runner/data/buffer.h"
#include "runner/data/value_buffer.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_error.h"

namespace {

constexpr int32_t kInitialFlagCount = 10000;
// Property flags of a global made by a write: enumerable, configurable, writable.
constexpr uint32_t kNewGlobalFlags = 7;

std::vector<uint8_t> g_flags;

// The global object when it has variable storage (a size hint above 0).
ZQObjectBase* GlobalWithStorage() {
    ZQObjectBase* global = GC_GlobalObject();
    return global && global->capacityHint != 0 ? global : nullptr;
}

void WriteInt(IBuffer* buffer, int32_t number) {
    RValue value = RValue_MakeReal(number);
    buffer->Write(buffer_s32, &value);
}

bool ReadInt(IBuffer* buffer, int32_t* number) {
    RValue value{};
    RValue_InitUndefined(&value);
    if (buffer->Read(buffer_s32, &value) != BUFFER_OK) {
        RValue_Free(&value);
        return false;
    }
    *number = RValue_Kind(&value) == VALUE_REAL ? int32_t(value.real) : RValue_AsInt32(&value);
    RValue_Free(&value);
    return true;
}

// One stored global, read in full before anything is applied.
struct StoredGlobal {
    int32_t slot;
    RValue value;
};

void FreeStored(std::vector<StoredGlobal>* stored) {
    for (StoredGlobal& entry : *stored) RValue_Free(&entry.value);
    stored->clear();
}

}  // namespace

void Variable_Global_Init() {
    g_flags.assign(kInitialFlagCount, 0);
}

uint8_t Variable_GlobalSlotFlag(int32_t slot) {
    int64_t index = int64_t(slot) - VARIABLE_ID_MEMBER_BASE;
    if (index < 0 || index >= int64_t(g_flags.size())) return 0;
    return g_flags[size_t(index)];
}

void Variable_SetGlobalSlotFlag(int32_t slot, uint8_t flag) {
    int64_t index = int64_t(slot) - VARIABLE_ID_MEMBER_BASE;
    if (index < 0) return;
    if (index >= int64_t(g_flags.size())) g_flags.resize(size_t(index) + 1, 0);
    g_flags[size_t(index)] = flag;
}

int32_t Variable_GlobalSlotFlagCount() {
    return int32_t(g_flags.size());
}

void Variable_Global_FreeFlags() {
    g_flags.clear();
    g_flags.shrink_to_fit();
}

bool Variable_MethodForBuiltinName(int32_t slot, RValue* result) {
    int32_t id = -1;
    if (!Function_FindByName(Variable_NameOf(nullptr, slot), &id) || id < 0 ||
        id >= FUNCTION_ID_SCRIPT_BASE)
        return false;
    Method_FromFunctionIndex(result, id);
    return RValue_Kind(result) == VALUE_OBJECT;
}

bool Variable_GetGlobal(int32_t slot, int32_t arrayIndex, RValue* result, bool writeMode,
                        bool grow) {
    ZQObjectBase* global = GlobalWithStorage();
    if (!global) return false;
    RValue* cell = ZQObjectBase_GetOrCreateMember(global, slot);
    if (writeMode && RValue_Kind(cell) != VALUE_ARRAY) {
        RValue_Free(cell);
        ValueArray* record = ValueArray_Create();
        cell->arr = record;
        cell->kind = VALUE_ARRAY;
        GC_WriteBarrier(global, record->owner);
    }
    bool ok;
    {
        VariableOwnerScope owner(global);
        ok = Array_ReadElement(result, cell, global, arrayIndex, writeMode, grow);
    }
    if (RValue_Kind(result) == VALUE_UNSET && Variable_MethodForBuiltinName(slot, result))
        return true;
    return ok;
}

void Variable_SetGlobal(int32_t slot, int32_t arrayIndex, const RValue* value) {
    ZQObjectBase* global = GlobalWithStorage();
    if (!global) return;
    OwnerScope owner(global);
    RValue* cell = global->FindMember(slot);
    uint32_t flags = kNewGlobalFlags;
    if (cell) {
        flags = cell->flags;
    } else {
        cell = ZQObjectBase_GetOrCreateMember(global, slot);
    }
    Array_SetElement(cell, value, global, arrayIndex);
    cell->flags = flags;
}

void Variable_Global_Save(IBuffer* buffer) {
    WriteInt(buffer, Code_Variable_GlobalCount());
    WriteInt(buffer, int32_t(g_flags.size()));
    for (uint8_t flag : g_flags) WriteInt(buffer, flag);
    ZQObjectBase* global = GC_GlobalObject();
    VarMap* members = global ? global->members : nullptr;
    WriteInt(buffer, members ? members->count : 0);
    if (!members) return;
    for (int32_t i = 0; i < members->capacity; ++i) {
        const VarMapEntry& entry = members->entries[i];
        if (entry.hash == 0) continue;
        WriteInt(buffer, entry.slot);
        RValue value{};
        RValue_CopyConstruct(&value, entry.cell);
        if (RValue_Kind(&value) == VALUE_UNSET) Variable_MethodForBuiltinName(entry.slot, &value);
        RValue_WriteToBuffer(&value, buffer);
        RValue_Free(&value);
    }
}

bool Variable_Global_Load(IBuffer* buffer, bool includeObjects) {
    int32_t globalCount = 0;
    if (!ReadInt(buffer, &globalCount) || globalCount != Code_Variable_GlobalCount()) {
        VM_RaiseError("Save game format has changed");
        return false;
    }
    // Everything is read before anything is applied, so that a damaged save
    // leaves the globals as they were.
    int32_t flagCount = 0;
    if (!ReadInt(buffer, &flagCount) || flagCount < 0 ||
        int64_t(flagCount) * 4 > int64_t(buffer->size))
        return false;
    std::vector<uint8_t> flags(size_t(flagCount), 0);
    for (uint8_t& flag : flags) {
        int32_t number = 0;
        if (!ReadInt(buffer, &number)) return false;
        flag = number != 0 ? 1 : 0;
    }
    int32_t variableCount = 0;
    // Each stored global takes at least a slot id and a kind word.
    if (!ReadInt(buffer, &variableCount) || variableCount < 0 ||
        int64_t(variableCount) * 8 > int64_t(buffer->size))
        return false;
    ZQObjectBase* global = GC_GlobalObject();
    int32_t ownCount = global && global->members ? global->members->count : 0;
    if (variableCount != ownCount) {
        // Reported without unwinding: the load goes on with what it has.
        VM_ReportError("Save game format has changed", false, true);
    }
    std::vector<StoredGlobal> stored;
    for (int32_t i = 0; i < variableCount; ++i) {
        StoredGlobal entry{};
        RValue_InitUndefined(&entry.value);
        if (!ReadInt(buffer, &entry.slot) || !RValue_ReadFromBuffer(&entry.value, buffer)) {
            RValue_Free(&entry.value);
            FreeStored(&stored);
            return false;
        }
        stored.push_back(entry);
    }
    g_flags = std::move(flags);
    for (StoredGlobal& entry : stored) {
        uint32_t kind = RValue_Kind(&entry.value);
        if (!includeObjects && (kind == VALUE_OBJECT || kind == VALUE_ACCESSOR)) continue;
        // The value format keeps no struct contents: one read back has no
        // object, and storing it would drop the live struct the global
        // holds (the main audio bus, say) for nothing.
        if ((kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) && entry.value.obj == nullptr) continue;
        // Only member slots are globals; a stored built-in index is not written.
        if (entry.slot < VARIABLE_ID_MEMBER_BASE) continue;
        Variable_SetGlobal(entry.slot, ARRAY_NO_INDEX, &entry.value);
    }
    FreeStored(&stored);
    return true;
}
