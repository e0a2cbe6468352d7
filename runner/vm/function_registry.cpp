// Built-in registry table, its name map and the callable-name lookup.
#include "runner/vm/function_registry.h"

#include <vector>

#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/name_hash_map.h"

namespace {

// Entries are plain data because the table grows by reallocation. The name pointer is also the key
// in g_names, so the text has to outlive both.
struct RegistryEntry {
    const char* name;
    BuiltinFunction function;
    int32_t argc;
};

constexpr int32_t kGrowBy = 500;

// Growth can move this block, so keep an index across a Function_Add, not a pointer to an entry.
RegistryEntry* g_entries = nullptr;
int32_t g_count = 0;
int32_t g_capacity = 0;
// Keys are the registrars' name texts; no release callback.
NameHashMap g_names;
bool g_checkedBuiltins = true;
CallableIndexLookup g_scriptLookup = nullptr;
CallableIndexLookup g_extensionLookup = nullptr;
void (*g_releaseModeHook)(bool checked) = nullptr;

}  // namespace

bool Function_Add(const char* name, BuiltinFunction function, int32_t argc, bool) {
    // A second row of a name would shadow the first and shift every later
    // index; a placeholder row is replaced (Function_Replace), never added again.
    if (g_names.Find(name) != nullptr) {
        Core_RaiseError("Function_Add being called twice for the same function name %s", name);
        return false;
    }
    // The first call finds count and capacity both 0 and grows the same way as later ones, to 500,
    // then 1000 and so on.
    if (g_count == g_capacity) {
        int32_t grown = g_capacity + kGrowBy;
        auto* fresh = static_cast<RegistryEntry*>(
            MemoryManager_Realloc(g_entries, size_t(grown) * sizeof(RegistryEntry), __FILE__, __LINE__, false));
        // Pointer and capacity change only after success and the name is not yet in the map, so a
        // failed growth leaves no half-registered row.
        if (!fresh) return false;
        g_entries = fresh;
        g_capacity = grown;
    }
    // The same index goes to the table and the map; Function_Replace and Function_FindByName rely
    // on the two agreeing.
    const int32_t index = g_count++;
    g_entries[index] = RegistryEntry{name, function, argc};
    g_names.Insert(name, index);
    return true;
}

void Function_Replace(const char* name, BuiltinFunction function) {
    // Only the function pointer changes, so the index, name and argument count that compiled code
    // depends on stay put. A pointer copied out earlier by Function_GetInfo remains the old one.
    if (NameHashMapEntry* entry = g_names.Find(name)) g_entries[entry->id].function = function;
}

namespace {

// The values of a call padded with undefined up to a built-in's registered
// count; on the way out (also when an error unwinds the call) the values
// given take back what the built-in left in their places, and the padding
// is released.
class PaddedArguments {
public:
    // Requires given to be no larger than registered. With 2 given and 5 registered, places 0 and
    // 1 take the caller's values and 2 to 4 become undefined.
    PaddedArguments(RValue* args, int32_t given, int32_t registered)
        : args_(args), given_(given), count_(registered) {
        // Up to 16 values fit in the member array; a count of 17 or more switches values_ to the
        // vector.
        if (count_ > kStackCount) {
            heap_.resize(size_t(count_));
            values_ = heap_.data();
        }
        for (int32_t i = 0; i < given_; ++i) values_[i] = args_[i];
        for (int32_t i = given_; i < count_; ++i) {
            values_[i].flags = 0;
            RValue_InitUndefined(&values_[i]);
        }
    }
    ~PaddedArguments() {
        // The built-in may have replaced a given value, so the caller's copy is overwritten rather
        // than left stale. Only the padding is released here; the given values remain the caller's
        // to release.
        for (int32_t i = 0; i < given_; ++i) args_[i] = values_[i];
        for (int32_t i = given_; i < count_; ++i) RValue_Free(&values_[i]);
    }
    // values_ may point into the object's own stack_, so a copy would refer to the other object's
    // storage and release its padding twice.
    PaddedArguments(const PaddedArguments&) = delete;
    PaddedArguments& operator=(const PaddedArguments&) = delete;

    RValue* Values() { return values_; }

private:
    static constexpr int32_t kStackCount = 16;

    RValue* args_;
    int32_t given_;
    int32_t count_;
    RValue stack_[kStackCount];
    RValue* values_ = stack_;
    std::vector<RValue> heap_;
};

}  // namespace

void Function_Invoke(BuiltinFunction function, int32_t registeredArgc, RValue& result, CInstance* self,
                     CInstance* other, int32_t argc, RValue* args) {
    // A null array counts as no values, so the padding code never reads through it.
    if (argc < 0 || args == nullptr) argc = 0;
    // A registered count of -1 is below any argc and always takes the direct path. With 3
    // registered, 3 or 5 values also go straight through, while 1 value gets two undefined ones
    // behind it and argc stays 1.
    if (registeredArgc <= argc) {
        function(result, self, other, argc, args);
        return;
    }
    PaddedArguments padded(args, argc, registeredArgc);
    function(result, self, other, argc, padded.Values());
}

bool Function_FindByName(const char* name, int32_t* id) {
    *id = -1;
    if (!name || name[0] == '\0') return false;
    // Scripts are asked first, then extension functions, then built-ins, so a script hides a
    // built-in of the same name. Script index 12 gives 100012 and extension index 3 gives 500003.
    // A lookup that is not installed is skipped.
    if (g_scriptLookup) {
        int32_t script = g_scriptLookup(name);
        if (script >= 0) {
            *id = FUNCTION_ID_SCRIPT_BASE + script;
            return true;
        }
    }
    if (g_extensionLookup) {
        int32_t extension = g_extensionLookup(name);
        if (extension >= 0) {
            *id = FUNCTION_ID_EXTENSION_BASE + extension;
            return true;
        }
    }
    if (NameHashMapEntry* entry = g_names.Find(name)) {
        *id = entry->id;
        return true;
    }
    return false;
}

bool Function_GetInfo(int32_t index, const char** name, BuiltinFunction* function, int32_t* argc) {
    if (index < 0 || index >= g_count) return false;
    *name = g_entries[index].name;
    *function = g_entries[index].function;
    *argc = g_entries[index].argc;
    return true;
}

int32_t Function_Count() { return g_count; }

void Function_FreeAll() {
    // Table and name map are emptied together, since the map's ids index the table. The installed
    // lookups, the hook and the checked flag survive.
    MemoryManager_Free(g_entries);
    g_entries = nullptr;
    g_count = 0;
    g_capacity = 0;
    g_names.Free();
}

void Function_SelectReleaseMode(bool checked) {
    // The flag is stored before the hook runs, so a hook that asks Function_CheckedBuiltins sees
    // the new mode.
    g_checkedBuiltins = checked;
    if (g_releaseModeHook) g_releaseModeHook(checked);
}

// Installing a hook does not call it; a mode selected earlier is not applied until the next
// Function_SelectReleaseMode.
void Function_SetReleaseModeHook(void (*select)(bool checked)) { g_releaseModeHook = select; }
ReleaseModeHook Function_ReleaseModeHook() { return g_releaseModeHook; }

bool Function_CheckedBuiltins() { return g_checkedBuiltins; }

void Function_SetScriptLookup(CallableIndexLookup lookup) { g_scriptLookup = lookup; }

void Function_SetExtensionLookup(CallableIndexLookup lookup) { g_extensionLookup = lookup; }
