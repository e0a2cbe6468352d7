// The script list, its lookups, the global scripts and calls by callable id.
#include "runner/vm/script.h"

#include <cstdio>
#include <cstring>

#include "runner/core/gc.h"
#include "runner/core/hash_map.h"
#include "runner/core/memory_manager.h"
#include "runner/core/object.h"
#include "runner/core/scoped_value.h"
#include "runner/vm/argument_list.h"
#include "runner/vm/byte_code_source.h"
#include "runner/vm/bytecode.h"
#include "runner/vm/code.h"
#include "runner/vm/vm_exec.h"
#include "runner/vm/console.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/name_hash_map.h"
#include "runner/vm/runtime_entry_points.h"
#include "runner/vm/script_frame.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_call.h"
#include "runner/vm/vm_error.h"

namespace {

// Keeps two parallel tables, the scripts and owned copies of their names, plus a name map and a
// function-address cache derived from them. Script_Load fills the tables from the SCPT entries,
// then Script_Prepare binds each present script to byte code or a compiled function and runs the
// global scripts. The lookups turn names, functions and code indices into list positions or
// callable ids. The call functions turn an id back into a script or a built-in and invoke it.
// Script_Prepare must follow Script_Load, since a script has no function or byte code to run until
// it is bound.
constexpr const char* kScriptPrefix = "vnl_Script_";
// Must stay the length of kScriptPrefix without its NUL: Script_NameOf both compares this many
// characters and skips them.
constexpr size_t kScriptPrefixLength = 11;
constexpr const char* kMissingName = "Missing Func";
constexpr const char* kMethodClassName = "[[Method]]";

using ScriptConventionFunction = RValue* (*)(CInstance* self, CInstance* other, RValue* result,
                                             int32_t argc, RValue** args);

// A growable array of pointers in tracked memory. It has no destructor on
// purpose: the lists live for the process, and what they hold stays
// reachable through them until Script_Free.
template <typename T>
struct PointerList {
    T** items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;

    // Appends an item and doubles the capacity when full (16, 32, 64 and so on). On a failed
    // allocation it returns false and leaves the list as it was, so the item still belongs to the
    // caller, who must free it.
    bool Push(T* item) {
        if (count == capacity) {
            const int32_t grown = capacity > 0 ? capacity * 2 : 16;
            auto* fresh = static_cast<T**>(
                MemoryManager_Realloc(items, size_t(grown) * sizeof(T*), __FILE__, __LINE__, true));
            if (!fresh) return false;
            items = fresh;
            capacity = grown;
        }
        items[count++] = item;
        return true;
    }
    int32_t size() const { return count; }
    bool empty() const { return count == 0; }
    T* operator[](int32_t i) const { return items[i]; }
    T** begin() const { return items; }
    T** end() const { return items + count; }
};

PointerList<CScript> g_scripts;  // an entry is null for a missing script
// An index must mean the same entry here and in g_scripts, because Script_FindByName searches the
// names and returns the position as a script id.
PointerList<char> g_names;       // owned copies, parallel to g_scripts
NameHashMap g_nameMap;           // keys point into g_names
PointerList<CCode> g_globalScripts;
// The answers of Script_FindByFunction by function address (null: no script
// has the function).
struct FunctionCacheEntry {
    CScript* script;
    uint64_t key;
    int32_t hash;
};
struct FunctionCacheTraits : HashMapRules {
    using Key = uint64_t;
    using Entry = FunctionCacheEntry;
    // Hash 0 marks a free entry: the one address range hashing to it takes 1.
    static int32_t Hash(uint64_t key) {
        const uint32_t hash = HashMap_PointerHash(key);
        return hash != 0 ? static_cast<int32_t>(hash) : 1;
    }
    static uint64_t KeyOf(const FunctionCacheEntry& entry) { return entry.key; }
    static bool Equal(uint64_t a, uint64_t b) { return HashMap_PointerKeysEqual(a, b); }
};
HashMap<FunctionCacheTraits> g_byFunction;
ZQObjectBase* g_methodPrototype = nullptr;

// False when no hook is installed, so start-up then runs through all global scripts.
bool GameEnding() {
    const auto ending = VM_RunnerHooks().gameEnding;
    return ending && ending();
}

// Empties the list but keeps the two pointer arrays for the next load. The name map goes together
// with the names because its keys point into them, and the function cache goes because its entries
// point at the deleted scripts.
void ClearList() {
    for (CScript* script : g_scripts) delete script;
    g_scripts.count = 0;
    for (char* name : g_names) MemoryManager_Free(name);
    g_names.count = 0;
    g_nameMap.Free();
    g_byFunction.Destroy();
}

void FreeGlobalScripts() {
    for (CCode* code : g_globalScripts) delete code;
    g_globalScripts.count = 0;
}

// Only the object container can keep the prototype alive; without one it
// would be collected under our feet, so it waits for a container.
void CreateMethodPrototype() {
    // Does nothing once the prototype exists, so repeated calls of Script_Prepare share one.
    if (g_methodPrototype || !GC_ObjectContainer()) return;
    ZQObjectBase* prototype =
        ZQObjectBase_Alloc(0, int32_t(VALUE_UNSET), OBJECT_KIND_NATIVE_PROTOTYPE);
    prototype->className = kMethodClassName;
    prototype->flags |= OBJECT_FLAG_EXTENSIBLE;
    ObjectContainer_Add(prototype);
    // Set before toString is made: Function_CreateObject reads Method_Prototype(), so toString
    // itself gets this object as its prototype.
    g_methodPrototype = prototype;
    CScriptRef* toString = Function_CreateObject(Method_DescribeAsText, 0, false);
    prototype->AddObjectByName("toString", toString, PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE);
}

// A frame named after a built-in for the length of its call, also when an
// exception leaves it.
class BuiltinFrame {
public:
    // Line -1 makes ScriptFrame_Text print the bare name without a line number.
    explicit BuiltinFrame(const char* name) { ScriptFrame_Push(&frame_, name, -1); }
    ~BuiltinFrame() { ScriptFrame_Pop(&frame_); }
    BuiltinFrame(const BuiltinFrame&) = delete;
    BuiltinFrame& operator=(const BuiltinFrame&) = delete;

private:
    ScriptFrame frame_{};
};

CInstance* GlobalSelf() {
    // The global object is a plain script object that code receives as its
    // self; compiled code treats self only through the object interface.
    return reinterpret_cast<CInstance*>(GC_GlobalObject());
}

}  // namespace

CScript::CScript(const char* scriptName) : name(scriptName) {}

CScript::~CScript() {
    delete code;
}

// Only the pointer to the name is kept, so the text must outlive the script. The index is stored
// with its flag bit, which Prepare splits off.
void CScript::Load(const char* scriptName, int32_t index) {
    delete code;
    code = nullptr;
    name = scriptName;
    codeIndex = index;
}

// Tries the byte-code entry first when this is not a native build, then the script table. An entry
// without byte code falls through to the table.
bool CScript::Prepare() {
    // Bit 31 is split from the index: 0x80000005 gives entry 5, and the set bit marks the
    // byte-code entry as a constructor below.
    const int32_t index = int32_t(uint32_t(codeIndex) & 0x7FFFFFFFu);
    // Byte-code form: the script's code is the CODE chunk's entry.
    const ByteCodeSource* source = VM_NativeBuild() ? nullptr : ByteCode_Source();
    if (source && uint32_t(index) < source->count) {
        delete code;
        code = new CCode(index, 0);
        if ((uint32_t(codeIndex) & 0x80000000u) != 0) code->codeFlags |= VM_CODE_FLAG_CONSTRUCTOR;
        if (code->byteCode) return true;
    }
    record = Code_ScriptTableRecord(index);
    if (record && record->function) return true;
    record = nullptr;
    // Script_Prepare puts this text into its error, so it has to be written before returning
    // false.
    std::snprintf(g_VMErrorState.pendingText, sizeof g_VMErrorState.pendingText,
                  "no compiled function for code index %d", index);
    return false;
}

void Script_Init() {
    if (g_scripts.empty() && g_names.empty()) return;
    g_pOutputConsole->Output("Script_Init called with Script_Main_number %d\n", g_scripts.size());
    ClearList();
}

// Fills both tables in step, one position for each entry, so that a script's index equals its
// position in the chunk. Absent entries take a null script and a placeholder name rather than
// being skipped, which would shift the later indices.
void Script_Load(const ScriptEntry* entries, int32_t count) {
    // A list still loaded from an earlier load is let go rather than lost.
    ClearList();
    for (int32_t i = 0; i < count; ++i) {
        const ScriptEntry& entry = entries[i];
        const char* name = nullptr;
        CScript* script = nullptr;
        if (entry.present) {
            script = new CScript(entry.name);
            script->Load(entry.name, entry.codeIndex);
            name = entry.name;
        }
        // Until the push succeeds the list does not own the script, so a failed push deletes it
        // here.
        if (!g_scripts.Push(script)) {
            delete script;
            break;
        }
        if (g_names.size() != i) VM_RaiseError("Script_Main_names mismatch");
        char* copy = MemoryManager_StrDup(name ? name : kMissingName, __FILE__, __LINE__);
        if (!g_names.Push(copy)) {
            MemoryManager_Free(copy);
            break;
        }
        // Placeholder names stay out of the map, so Script_FindIndex cannot return an absent
        // entry. The key is the owned copy, which lives until ClearList.
        if (name && copy) g_nameMap.Insert(copy, i);
    }
}

// Binds first and runs second, since a global script may call any script of the list. The first
// script that cannot be bound ends the work before a global script is created.
bool Script_Prepare(const uint32_t* globalScripts, int32_t count) {
    CreateMethodPrototype();
    for (CScript* script : g_scripts) {
        if (!script || script->Prepare()) continue;
        // Scripts earlier in the list have already been bound again, so cached answers are dropped
        // on this path too.
        g_byFunction.Clear();
        VM_RaiseError("COMPILATION ERROR in Script: %s\n%s", script->name ? script->name : "",
                      g_VMErrorState.pendingText);
        return false;
    }
    // Bindings changed: answers cached before may be stale.
    g_byFunction.Clear();

    // A repeated call replaces the earlier global entries instead of adding to them.
    FreeGlobalScripts();
    // The ending test is repeated before each script, so one that ends the game keeps the
    // following ones from being created.
    for (int32_t i = 0; i < count && !GameEnding(); ++i) {
        auto* code = new CCode(int32_t(globalScripts[i]), 0);
        // The entry joins the list before it runs, so Script_GlobalCount already includes it while
        // its code executes.
        if (!g_globalScripts.Push(code)) {
            delete code;
            break;
        }
        ScopedValue result;
        Code_ExecuteOrReport(GlobalSelf(), GlobalSelf(), code, &result.value, 0);
    }
    return true;
}

void Script_Free() {
    g_pOutputConsole->Output("Script_Free called with %d and global %d\n", g_scripts.size(),
                             g_globalScripts.size());
    ClearList();
    FreeGlobalScripts();
    // The prototype is only taken out of the container, not deleted here. With the pointer
    // cleared, a later Script_Prepare makes a new one.
    if (g_methodPrototype) ObjectContainer_Remove(g_methodPrototype);
    g_methodPrototype = nullptr;
}

CScript* Script_GetByIndex(int32_t index) {
    if (index < 0 || index >= g_scripts.size()) return nullptr;
    return g_scripts[index];
}

int32_t Script_Count() {
    return g_scripts.size();
}

// Accepts both forms: with the base of 100000, 100003 and 3 both ask for index 3.
bool Script_Exists(int32_t id) {
    if (id >= FUNCTION_ID_SCRIPT_BASE) id -= FUNCTION_ID_SCRIPT_BASE;
    return Script_GetByIndex(id) != nullptr;
}

// Absent entries are listed too, so an id from here can still fail Script_Exists.
void Script_CollectIds(std::vector<int32_t>* list) {
    for (int32_t i = 0; i < Script_Count(); ++i) list->push_back(FUNCTION_ID_SCRIPT_BASE + i);
}

int32_t Script_FindIndex(const char* name) {
    if (!name) return -1;
    const NameHashMapEntry* entry = g_nameMap.Find(name);
    return entry ? entry->id : -1;
}

// Scans backwards and compares each name with both forms. If index 0 is "vnl_Script_a" and index 1
// is "a", a search for "a" returns 100001. Unlike Script_FindIndex it returns a callable id, not
// an index.
int32_t Script_FindByName(const char* name) {
    if (!name) return -1;
    char prefixed[VM_ERROR_MESSAGE_BYTES];
    std::snprintf(prefixed, sizeof prefixed, "%s%s", kScriptPrefix, name);
    for (int32_t i = g_names.size() - 1; i >= 0; --i) {
        const char* candidate = g_names[i];
        if (!candidate) continue;
        if (std::strcmp(candidate, prefixed) == 0 || std::strcmp(candidate, name) == 0) {
            return FUNCTION_ID_SCRIPT_BASE + i;
        }
    }
    return -1;
}

const char* Script_NameOf(int32_t id) {
    if (id >= FUNCTION_ID_SCRIPT_BASE) id -= FUNCTION_ID_SCRIPT_BASE;
    const CScript* script = Script_GetByIndex(id);
    if (!script || !script->name) return "<undefined>";
    const char* name = script->name;
    // "vnl_Script_move" comes back as "move", a pointer into the same text and not a copy, so it
    // lives as long as the script's name.
    return std::strncmp(name, kScriptPrefix, kScriptPrefixLength) == 0 ? name + kScriptPrefixLength
                                                                       : name;
}

CScript* Script_FindByFunction(CompiledFunction function) {
    if (!function) return nullptr;
    const auto key = reinterpret_cast<uint64_t>(function);
    // The entry itself tells a cached "no script" from a function not asked for yet: a found entry
    // may hold a null script.
    if (const FunctionCacheEntry* cached = g_byFunction.Find(key)) return cached->script;
    CScript* found = nullptr;
    // Only scripts bound to a table record can match. When several share a function, the lowest
    // index wins.
    for (CScript* script : g_scripts) {
        if (script && script->record && script->record->function == function) {
            found = script;
            break;
        }
    }
    g_byFunction.Insert(FunctionCacheEntry{found, key, 0});
    return found;
}

// Compares with the index in the code entry, which Prepare created without bit 31, so pass the
// plain index and not CScript::codeIndex.
CScript* Script_FindByCodeIndex(int32_t codeIndex) {
    for (CScript* script : g_scripts) {
        if (script && script->code && script->code->codeIndex == codeIndex) return script;
    }
    return nullptr;
}

int32_t Script_IndexOf(const CScript* script) {
    if (!script) return -1;
    for (int32_t i = 0; i < g_scripts.size(); ++i) {
        if (g_scripts[i] == script) return i;
    }
    return -1;
}

int32_t Script_GlobalCount() {
    return g_globalScripts.size();
}

CCode* Script_GetGlobal(int32_t index) {
    if (index < 0 || index >= Script_GlobalCount()) return nullptr;
    return g_globalScripts[index];
}

// Splits by id: from the script base up it calls a script, below that a registered built-in. False
// means that nothing was called.
bool Script_Call(int32_t id, CInstance* self, CInstance* other, int32_t argc, RValue* result,
                 RValue* args) {
    if (argc < 0) argc = 0;
    if (id >= FUNCTION_ID_SCRIPT_BASE) {
        // Scripts take an array of pointers, built-ins take the values themselves. The pointers
        // lead into the caller's array, so an argument the script changes is changed for the
        // caller.
        std::vector<RValue*> pointers(static_cast<size_t>(argc));
        for (int32_t i = 0; i < argc; ++i) pointers[size_t(i)] = &args[i];
        return Script_CallWithPointers(id, self, other, argc, result,
                                       argc > 0 ? pointers.data() : nullptr);
    }
    const char* name = nullptr;
    BuiltinFunction function = nullptr;
    int32_t registeredArgc = 0;
    if (id < 0 || !Function_GetInfo(id, &name, &function, &registeredArgc) || !function)
        return false;
    // Both scopes stay open until the invoke returns or throws, so a callstack taken inside the
    // built-in shows its name.
    BuiltinFrame frame(name);
    CurrentBuiltinScope current(id);
    Function_Invoke(function, registeredArgc, *result, self, other, argc, args);
    return true;
}

bool Script_CallWithPointers(int32_t id, CInstance* self, CInstance* other, int32_t argc,
                             RValue* result, RValue** args) {
    if (id < FUNCTION_ID_SCRIPT_BASE) return false;
    const CScript* script = Script_GetByIndex(id - FUNCTION_ID_SCRIPT_BASE);
    if (!script || !script->record || !script->record->function) return false;
    // The argument variables of the script read and write this list.
    ArgumentListScope arguments(argc > 0 ? args : nullptr, argc);
    reinterpret_cast<ScriptConventionFunction>(script->record->function)(self, other, result, argc,
                                                                         argc > 0 ? args : nullptr);
    return true;
}

bool Script_CallWithArgList(int32_t id, CInstance* self, CInstance* other, int32_t argc,
                            RValue* result, const ScriptArgList* list) {
    if (!list) return Script_Call(id, self, other, 0, result, nullptr);
    // The smaller count wins, so the list is not read past its end: argc 5 with a list of 3 passes
    // 3 values.
    return Script_Call(id, self, other, argc < list->count ? argc : list->count, result,
                       list->values);
}

// Null again after Script_Free, so callers such as Function_CreateObject test it before use.
ZQObjectBase* Method_Prototype() {
    return g_methodPrototype;
}
