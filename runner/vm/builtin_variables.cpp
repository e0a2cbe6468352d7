// The built-in variable registry: table, name map, registration order, and
// the helpers the getters and setters share.
#include "runner/vm/builtin_variables.h"

#include <cmath>
#include <cstring>
#include <string>

#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_convert.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/console.h"
#include "runner/vm/name_hash_map.h"
#include "runner/vm/variable_global.h"

// The runtime's own global variables (arguments, constants, room, views,
// instances, timing, events and errors), in their fixed order; defined with
// their getters and setters.
void Variable_BuiltIn_RegisterRuntimeArguments();
void Variable_BuiltIn_RegisterRuntimeRoom();
void Variable_BuiltIn_RegisterRuntimeInstancesAndViews();
void Variable_BuiltIn_RegisterRuntimeTiming();

namespace {

// A variable's id is its position here. Only the first g_count entries are live; after a second
// Variable_BuiltIn_Init, entries beyond them may still own names from the earlier run.
BuiltinVariable g_table[BUILTIN_VARIABLE_CAPACITY];
int32_t g_count = 0;
// Ids below this came from the instance registrar, ids from here on are global variables.
int32_t g_firstGlobal = 0;
NameHashMap g_names;
BuiltinVariableRegistrars g_registrars{};
void (*g_messageBox)(const char* text) = nullptr;
std::string g_workingDirectory;
bool g_workingDirectorySet = false;

// A registrar left null is skipped, so a runner may supply only some of the groups.
void Run(void (*registrar)()) {
    if (registrar) registrar();
}

}  // namespace

void Variable_BuiltIn_SetRegistrars(const BuiltinVariableRegistrars* registrars) {
    // The struct is copied, so the caller need not keep it. The new registrars take effect at the
    // next registration; entries already in the table stay as they are.
    g_registrars = registrars ? *registrars : BuiltinVariableRegistrars{};
}

const BuiltinVariableRegistrars& Variable_BuiltIn_Registrars() { return g_registrars; }

void Variable_BuiltIn_SetMessageBox(void (*show)(const char* text)) {
    g_messageBox = show;
}

MessageBoxHook Variable_BuiltIn_MessageBox() { return g_messageBox; }

void Variable_BuiltIn_Init() {
    // Empties the name map before the count restarts at 0, otherwise old names would resolve to
    // ids that now belong to other variables.
    g_names.Free();
    g_names.Init();
    // Entries keep their names until reused, so that a restart in the same
    // process frees them as it registers again.
    for (BuiltinVariable& entry : g_table) {
        entry.getter = nullptr;
        entry.setter = nullptr;
        entry.settable = 0;
    }
    g_count = 0;
    g_firstGlobal = 0;
    Variable_SetBuiltInLookup(Variable_BuiltIn_Find, Variable_BuiltIn_GetName);
    // Instance variables must come first, because Variable_BuiltIn_RegisterGlobals takes the count
    // reached here as the border. If 40 are added, the first global gets id 40.
    Run(g_registrars.instance);
    Variable_BuiltIn_RegisterGlobals();
}

void Variable_BuiltIn_Add(const char* name, BuiltinVariableGetter getter,
                          BuiltinVariableSetter setter, bool) {
    // A full table drops the variable and leaves the count unchanged, so each further call reports
    // again.
    if (g_count == BUILTIN_VARIABLE_CAPACITY) {
        const char* text = "INTERNAL ERROR: Adding too many variables";
        if (g_messageBox) {
            g_messageBox(text);
        } else {
            Log_Write(LogLevel::Error, "vm", "%s", text);
        }
        return;
    }
    BuiltinVariable& entry = g_table[g_count];
    // A name still here was left by the run before the last Variable_BuiltIn_Init.
    if (entry.name) MemoryManager_Free(entry.name);
    entry.name = MemoryManager_StrDup(name, __FILE__, __LINE__);
    entry.getter = getter;
    entry.setter = setter;
    entry.settable = setter ? 1 : 0;
    // Inserted before the count goes up, so the id in the map equals the entry's table index.
    g_names.Insert(name, g_count);
    ++g_count;
}

int32_t Variable_BuiltIn_Find(const char* name) {
    if (!name) return -1;
    const NameHashMapEntry* entry = g_names.Find(name);
    return entry ? entry->id : -1;
}

const char* Variable_BuiltIn_GetName(int32_t index) {
    // The bound is g_count and not the table size, which keeps leftover names of an earlier run
    // from being returned.
    if (index < 0 || index >= g_count || !g_table[index].name) return "<unknown built-in variable>";
    return g_table[index].name;
}

int32_t Variable_BuiltIn_Count() {
    return g_count;
}

const BuiltinVariable* Variable_BuiltIn_Entry(int32_t index) {
    if (index < 0 || index >= g_count) return nullptr;
    return &g_table[index];
}

int32_t Variable_BuiltIn_FirstGlobal() {
    return g_firstGlobal;
}

void Variable_BuiltIn_RegisterGlobals() {
    // Ids follow from the order of the calls below: moving one, or leaving a registrar null,
    // shifts the ids of everything registered after it.
    g_firstGlobal = g_count;
    Variable_BuiltIn_RegisterRuntimeArguments();
    Variable_BuiltIn_RegisterRuntimeRoom();
    Run(g_registrars.scoreAndCaptions);
    Run(g_registrars.gameIdentity);
    Variable_BuiltIn_RegisterRuntimeInstancesAndViews();
    Run(g_registrars.input);
    Variable_BuiltIn_RegisterRuntimeTiming();
    Run(g_registrars.graphicsAndAudio);
    Run(g_registrars.os);
    Run(g_registrars.rollback);
    Run(g_registrars.wallpaper);
}

void Variable_BuiltIn_Free() {
    for (BuiltinVariable& entry : g_table) {
        if (entry.name) MemoryManager_Free(entry.name);
        // Clears the freed name pointer too, so that a later Variable_BuiltIn_Add does not free it
        // a second time.
        entry = BuiltinVariable{};
    }
    g_count = 0;
    g_firstGlobal = 0;
    g_names.Free();
    Variable_SetBuiltInLookup(nullptr, nullptr);
    Variable_Global_FreeFlags();
}

void Value_SetDirectoryString(RValue* value, const char* path) {
    std::string text = path ? path : "";
    // "save" becomes "save\", "save/" stays as it is, and an empty or null path becomes a lone
    // "\".
    if (text.empty() || (text.back() != '/' && text.back() != '\\')) text += '\\';
    // Overwrites without releasing, so value must not own anything on entry.
    RValue_InitUndefined(value);
    Value_SetString(value, text.c_str());
}

void WorkingDirectory_Init(const char* gameDataPath) {
    // The first call wins; later paths are ignored until WorkingDirectory_Reset.
    if (g_workingDirectorySet) return;
    g_workingDirectorySet = true;
    const char* path = gameDataPath ? gameDataPath : "";
    const char* cut = std::strrchr(path, '/');
    if (!cut) cut = std::strrchr(path, '\\');
    // A bare file name leaves the directory empty and prints nothing, yet still counts as set.
    if (!cut) {
        g_workingDirectory.clear();
        return;
    }
    // The 1 keeps the separator: for "data/game.bin" the cut is at 4, so 5 characters are taken,
    // "data/".
    g_workingDirectory.assign(path, size_t(cut - path) + 1);
    const char* rule =
        "#########################################################################\n";
    g_pOutputConsole->Output("%s", rule);
    g_pOutputConsole->Output("####!!!!$$$$$$ pwd - %s\n", g_workingDirectory.c_str());
    g_pOutputConsole->Output("%s", rule);
}

const char* WorkingDirectory_Get() {
    // The pointer is into the shared string, so it must not be kept across a reset or a new init.
    return g_workingDirectory.c_str();
}

void WorkingDirectory_Reset() {
    g_workingDirectory.clear();
    g_workingDirectorySet = false;
}

int32_t BuiltinVariable_Round(const RValue* value) {
    // In the default rounding mode ties go to the even number: 2.5 gives 2 and 3.5 gives 4. The
    // range test below looks at the rounded value.
    double real = std::nearbyint(RValue_ToReal(value));
    // Out of range (and NaN) gives the lowest int32, as the int32 conversion does.
    if (!(real >= -2147483648.0 && real <= 2147483647.0)) return INT32_MIN;
    return int32_t(real);
}

bool BuiltinVariable_Flag(const RValue* value) {
    // The value is rounded first, so 0.5 becomes 0 and is false, while 0.6 becomes 1 and is true.
    // Negative numbers and NaN are false.
    return BuiltinVariable_Round(value) > 0.5;
}
