// The first pass over the compiled code's variable links and the link
// resolution that fills every link record's id once the game data is loaded.
#include <cstring>
#include <string>
#include <vector>

#include "runner/core/platform.h"
#include "runner/core/run_clock.h"
#include "runner/vm/code.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/console.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/vm_error.h"

namespace {

constexpr size_t kNameBytes = 1024;

// The source spelling of a link name, each "_40_" read as "@". False when the
// name has no "_40_" (or does not fit).
bool DecodeLinkName(const char* name, char* out) {
    if (!std::strstr(name, "_40_") || std::strlen(name) >= kNameBytes) return false;
    size_t o = 0;
    for (size_t i = 0; name[i] != '\0';) {
        if (std::strncmp(name + i, "_40_", 4) == 0) {
            out[o++] = '@';
            i += 4;
        } else {
            out[o++] = name[i++];
        }
    }
    out[o] = '\0';
    return true;
}

// Callable id of a function link: the name as written, else its source
// spelling (internal built-ins and methods carry at signs); -1 when unknown.
int32_t FindCallable(const char* name) {
    int32_t id = -1;
    if (!name) return -1;
    if (Function_FindByName(name, &id)) return id;
    char decoded[kNameBytes];
    if (DecodeLinkName(name, decoded) && Function_FindByName(decoded, &id)) return id;
    return -1;
}

// Copies: the link records may go before the listing reads them.
std::vector<std::string> g_unresolved;

// Notes a function link that named no callable: logged and kept once per name.
void NoteUnresolved(const char* name) {
    if (!name) return;
    for (const std::string& known : g_unresolved) {
        if (known == name) return;
    }
    g_unresolved.push_back(name);
    g_pOutputConsole->Output("%s not available\n", name);
}

int32_t ElapsedMilliseconds(int64_t from, int64_t to) { return int32_t((to - from) / 1000); }

}  // namespace

void Code_LinkFirstPass(GameDescriptor* descriptor, bool globalObjectExists) {
    // Code entries and scripts made while this data loads bind to its script table.
    Code_SetDescriptor(descriptor);
    if (!descriptor) return;
    int32_t globalCount = Code_Variable_GlobalCount();
    int32_t instanceCount = Code_Variable_InstanceCount();
    if (!globalObjectExists && descriptor->globalVariableCount > 0) globalCount = descriptor->globalVariableCount;
    if (descriptor->instanceVariableCount > 0) instanceCount = descriptor->instanceVariableCount;
    Code_Variable_SetCounts(globalCount, instanceCount);
    // The byte code of this load was given slot ids from the data's names.
    if (!Code_Variable_TakeKeptForLink()) Code_Variable_Init(globalCount, instanceCount, 0);
    if (!descriptor->variableLinks) return;
    for (int32_t i = 0; i < globalCount && descriptor->variableLinks[i]; ++i) {
        LinkRecord* link = descriptor->variableLinks[i];
        link->id = Code_Variable_FindOrAdd(link->name);
        Code_Variable_AddGlobalName(link->name);
    }
}

void Code_LinkResolve(GameDescriptor* descriptor) {
    if (!descriptor) return;
    const int64_t t0 = Run_Now();

    // A record keeps a member slot it was given in the first pass; every other
    // record (built-in variables, names the code only reads) is resolved by name.
    int32_t variableLinks = 0;
    for (LinkRecord** p = descriptor->variableLinks; p && *p; ++p, ++variableLinks) {
        LinkRecord* link = *p;
        if (link->id >= VARIABLE_ID_MEMBER_BASE && Variable_AddMemberName(link->name, link->id)) continue;
        link->id = Code_Variable_ResolveLinkName(link->name);
    }

    const int64_t t1 = Run_Now();
    int32_t functionLinks = 0;
    g_unresolved.clear();
    for (LinkRecord** p = descriptor->functionLinks; p && *p; ++p, ++functionLinks) {
        (*p)->id = FindCallable((*p)->name);
        if ((*p)->id < 0) NoteUnresolved((*p)->name);
    }

    // A compiled function that is a script of the loaded script list calls
    // through that script's id; the others keep 100000 + their position.
    const int64_t t2 = Run_Now();
    for (int32_t n = 0; descriptor->scriptTable && n < descriptor->scriptCount; ++n) {
        ScriptTableRecord& record = descriptor->scriptTable[n];
        int32_t id = -1;
        if (!record.link || !record.name || !Function_FindByName(record.name, &id)) continue;
        if (id >= FUNCTION_ID_SCRIPT_BASE && id < FUNCTION_ID_EXTENSION_BASE) record.link->id = id;
    }

    const int64_t t3 = Run_Now();
    const int64_t t4 = Run_Now();
    g_pOutputConsole->Output("ZQC lookup took %d (%d) (%d) (%d) ms with %d userfuncs %d patched funcs %d vars\n",
                             ElapsedMilliseconds(t0, t3), ElapsedMilliseconds(t0, t1), ElapsedMilliseconds(t1, t2),
                             ElapsedMilliseconds(t2, t4), descriptor->scriptCount, functionLinks, variableLinks);
}

const std::vector<std::string>& Code_UnresolvedFunctionLinks() { return g_unresolved; }

void Code_RaiseUnresolved(const char* name) {
    VM_RaiseError("attempting to call invalid function with script index -1 (%s not available)", name ? name : "");
}
