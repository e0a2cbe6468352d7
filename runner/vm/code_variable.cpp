// Variable-name tables and name-to-slot lookups.
//
// Every member slot is created in one place (AddMemberSlot), which enters the
// name in both the member-name list and the member-name map, so the link
// resolution and run-time lookups share one numbering and no two names can
// end up with the same slot.
#include "runner/vm/code_variable.h"

#include "runner/core/memory_manager.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/name_hash_map.h"

namespace {

// A growable array of owned name copies; an entry may be null.
struct NameList {
    char** names = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};

NameList g_globalNames;
NameList g_memberNames;
NameHashMap g_memberMap;  // keys are owned copies, freed by the release callback
int32_t g_globalCount = 0;
int32_t g_instanceCount = 0;
bool g_tablesReady = false;
bool g_keptForLink = false;
BuiltinVariableFind g_builtinFind = nullptr;
BuiltinVariableName g_builtinName = nullptr;

void ReleaseMapName(NameHashMapEntry* entry) { MemoryManager_Free(const_cast<char*>(entry->name)); }

NameHashMap& MemberMap() {
    g_memberMap.release = ReleaseMapName;
    return g_memberMap;
}

char* CopyName(const char* name) { return MemoryManager_StrDup(name, __FILE__, __LINE__); }

// Makes room for needed entries, growing to (3 * capacity + 2) / 2 at a time.
bool Reserve(NameList& list, int32_t needed) {
    if (needed <= list.capacity) return true;
    int32_t capacity = list.capacity;
    while (capacity < needed) capacity = (3 * capacity + 2) / 2;
    auto* fresh = static_cast<char**>(
        MemoryManager_Realloc(list.names, size_t(capacity) * sizeof(char*), __FILE__, __LINE__, true));
    if (!fresh) return false;
    list.names = fresh;
    list.capacity = capacity;
    return true;
}

void FreeList(NameList& list) {
    for (int32_t i = 0; i < list.count; ++i) MemoryManager_Free(list.names[i]);
    MemoryManager_Free(list.names);
    list = NameList{};
}

int32_t BuiltinIndex(const char* name) { return g_builtinFind ? g_builtinFind(name) : -1; }

int32_t MemberSlot(const char* name) {
    NameHashMapEntry* entry = g_memberMap.Find(name);
    return entry ? entry->id : -1;
}

// The next member slot, named name in the list and the map.
int32_t AddMemberSlot(const char* name) {
    if (!Reserve(g_memberNames, g_memberNames.count + 1)) return -1;
    char* listCopy = CopyName(name);
    char* mapCopy = CopyName(name);
    if (!listCopy || !mapCopy) {
        MemoryManager_Free(listCopy);
        MemoryManager_Free(mapCopy);
        return -1;
    }
    const int32_t index = g_memberNames.count++;
    g_memberNames.names[index] = listCopy;
    const int32_t slotId = VARIABLE_ID_MEMBER_BASE + index;
    MemberMap().Insert(mapCopy, slotId);
    return slotId;
}

}  // namespace

void Code_Variable_Init(int32_t globalCount, int32_t instanceCount, int32_t) {
    FreeList(g_globalNames);
    FreeList(g_memberNames);
    if (globalCount > 0) Reserve(g_globalNames, globalCount);
    if (instanceCount > 0) Reserve(g_memberNames, instanceCount);
    MemberMap().Free();
    g_tablesReady = true;
}

bool Code_Variable_TablesReady() { return g_tablesReady; }

int32_t Code_Variable_FindOrAdd(const char* name) {
    // A name met again (also among the globals) keeps the slot it got first.
    return Variable_FindOrAddName(name);
}

void Code_Variable_AddGlobalName(const char* name) {
    if (!name || !Reserve(g_globalNames, g_globalNames.count + 1)) return;
    char* copy = CopyName(name);
    if (copy) g_globalNames.names[g_globalNames.count++] = copy;
}

int32_t Code_Variable_GlobalNameCount() { return g_globalNames.count; }

int32_t Code_Variable_ResolveLinkName(const char* name) {
    if (!name) return -1;
    int32_t builtin = BuiltinIndex(name);
    if (builtin >= 0) return builtin;
    int32_t slot = MemberSlot(name);
    return slot >= 0 ? slot : AddMemberSlot(name);
}

void Code_Variable_KeepForLink() { g_keptForLink = g_tablesReady; }

bool Code_Variable_TakeKeptForLink() {
    const bool kept = g_keptForLink;
    g_keptForLink = false;
    return kept;
}

void Code_Variable_Free() {
    g_keptForLink = false;
    FreeList(g_globalNames);
    FreeList(g_memberNames);
    MemberMap().Free();
    g_globalCount = 0;
    g_instanceCount = 0;
    g_tablesReady = false;
}

int32_t Code_Variable_GlobalCount() { return g_globalCount; }

int32_t Code_Variable_InstanceCount() { return g_instanceCount; }

void Code_Variable_SetCounts(int32_t globalCount, int32_t instanceCount) {
    g_globalCount = globalCount;
    g_instanceCount = instanceCount;
}

int32_t Variable_FindOrAddName(const char* name) {
    if (!name) return -1;
    int32_t slot = MemberSlot(name);
    if (slot >= 0) return slot;
    int32_t builtin = BuiltinIndex(name);
    if (builtin >= 0) return builtin;
    return AddMemberSlot(name);
}

int32_t Variable_FindMemberName(const char* name) { return name ? MemberSlot(name) : -1; }

int32_t Variable_FindName(const char* name) {
    if (!name) return -1;
    int32_t slot = MemberSlot(name);
    return slot >= 0 ? slot : BuiltinIndex(name);
}

int32_t Variable_FindByKind(const char* name, int32_t kind) {
    if (!name) return -1;
    int32_t builtin = BuiltinIndex(name);
    if (builtin >= 0) return builtin;
    if (kind == 0 || kind == 1 || kind == 2 || kind == 4) return MemberSlot(name);
    return -1;
}

const char* Variable_NameOf(const void*, int32_t slotId) {
    if (slotId < VARIABLE_ID_MEMBER_BASE) {
        return g_builtinName ? g_builtinName(slotId) : "<unknown built-in variable>";
    }
    const int32_t index = slotId - VARIABLE_ID_MEMBER_BASE;
    if (index < g_memberNames.count && g_memberNames.names[index]) return g_memberNames.names[index];
    return "<unknown variable>";
}

int32_t Variable_MemberNameCount() { return g_memberNames.count; }

const char* Variable_MemberNameAt(int32_t index) {
    return index >= 0 && index < g_memberNames.count ? g_memberNames.names[index] : nullptr;
}

bool Variable_AddMemberName(const char* name, int32_t slotId) {
    if (!name || slotId < VARIABLE_ID_MEMBER_BASE) return false;
    const int32_t existing = MemberSlot(name);
    if (existing >= 0) return existing == slotId;
    // Every slot below the count already has its name in the map, so only the
    // next new slot can take this name.
    if (slotId - VARIABLE_ID_MEMBER_BASE != g_memberNames.count) return false;
    return AddMemberSlot(name) == slotId;
}

void Variable_SetBuiltInLookup(BuiltinVariableFind find, BuiltinVariableName nameOf) {
    g_builtinFind = find;
    g_builtinName = nameOf;
}
