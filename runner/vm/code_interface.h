// The records through which the natively compiled game code and the runner
// find each other (the descriptor, link records, script table), the id ranges
// of variable slots and callables, and the two passes that write the ids into
// the link records when the game data is loaded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ScriptFrame;

// Variable slot ids: below this a built-in variable index.
constexpr int32_t VARIABLE_ID_BUILTIN_LIMIT = 10000;
// Variable slot ids: from here up a member variable (slot id - base indexes
// the member-name list).
constexpr int32_t VARIABLE_ID_MEMBER_BASE = 100000;
// Callable ids: below the script base a built-in registry index, then script n
// at base + n, then extension function n at the extension base + n.
constexpr int32_t FUNCTION_ID_SCRIPT_BASE = 100000;
constexpr int32_t FUNCTION_ID_EXTENSION_BASE = 500000;

// One name the compiled code uses, with the id it reads at every use. Lives
// in the compiled code's writable data; an "@" of the source name is written
// as the four characters "_40_".
struct LinkRecord {
    const char* name;
    int32_t id;
    int32_t reserved;  // always 0
};
static_assert(sizeof(LinkRecord) == 16, "link records are 16 bytes");

// A compiled function of either calling convention (the code entries cast it).
using CompiledFunction = void (*)();

// Record n of the script table: the function with script id 100000 + n.
struct ScriptTableRecord {
    const char* name;  // at signs kept
    CompiledFunction function;
    LinkRecord* link;  // the function's own link record, or null
};
static_assert(sizeof(ScriptTableRecord) == 24, "script-table records are 24 bytes");

// The compiled code's descriptor; exists from the loading of the game until
// its data is released.
struct GameDescriptor {
    const void* embeddedData;  // null: the game data is read from disk
    uint32_t buildStamp;       // constant of the compiled code; nothing reads it
    int32_t globalVariableCount;
    int32_t instanceVariableCount;
    int32_t scriptCount;
    LinkRecord** variableLinks;  // null-terminated
    LinkRecord** functionLinks;  // null-terminated
    ScriptTableRecord* scriptTable;
    ScriptFrame** frameHead;  // the variable holding the innermost frame
};

// First pass, before any chunk is read: makes the descriptor the one code
// entries and scripts bind to (code.h), takes the descriptor's variable
// counts (the global count only while no global object exists), sets up the
// variable-name tables and gives the global variable link records their slot
// ids. Nothing happens without a descriptor.
void Code_LinkFirstPass(GameDescriptor* descriptor, bool globalObjectExists);
// Link resolution, after every chunk is read: gives every variable link a
// slot id, every function link a callable id (-1 when unknown) and lets
// script-table records of loaded scripts call through the script's id, then
// logs the timing line on the output console. A function link that names no
// callable keeps -1 and is logged once by name ("<name> not available"), and
// a call through it raises an error that names it (Code_RaiseUnresolved).
// Nothing without a descriptor.
void Code_LinkResolve(GameDescriptor* descriptor);
// The names of the function links the last resolution left at -1, in link
// order, each once (empty before any resolution).
const std::vector<std::string>& Code_UnresolvedFunctionLinks();
// Raises the runtime error of a call through the unresolved function link
// of that name: "attempting to call invalid function with script index -1
// (<name> not available)".
void Code_RaiseUnresolved(const char* name);
