// Scripts: the named, callable functions of the game (one per SCPT entry),
// each bound to its native function in the compiled code's script table; the
// script list with its name lookups; the global scripts that run once at
// start-up; calls of scripts and built-ins by callable id. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "runner/core/rvalue.h"
#include "runner/vm/code_interface.h"

struct CCode;
struct CInstance;
struct ZQObjectBase;

// One script.
struct CScript {
    explicit CScript(const char* scriptName);
    virtual ~CScript();
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;

    // Takes the name and code index of a SCPT entry; any earlier code goes.
    void Load(const char* scriptName, int32_t index);
    // Binds the script-table record of the code index (bit 31 cleared).
    // False, with the reason in the pending error text, when the compiled
    // code has no function there.
    bool Prepare();
    // The script's code entry (none in native form).
    CCode* GetCode() const { return code; }

    CCode* code = nullptr;
    ScriptTableRecord* record = nullptr;
    ZQObjectBase* staticStruct = nullptr;  // made on first request
    int32_t codeIndex = 0;                 // bit 31 is a flag
    const char* name;                      // the game data's text, not owned
};

// One SCPT entry as the chunk reader found it.
struct ScriptEntry {
    bool present;      // false: the chunk's offset was 0
    const char* name;  // text of the game data (null for none)
    int32_t codeIndex;
};

// Empties the script list (logging its size when one exists).
void Script_Init();
// Makes the script list from the SCPT entries: a script for each present
// entry, null for the others; names "Missing Func" stand for missing ones.
void Script_Load(const ScriptEntry* entries, int32_t count);
// Binds every script to its function, then creates and runs the global
// scripts (code indices, in order) with the global object as self and other,
// stopping when the game is ending. False after raising "COMPILATION ERROR in
// Script: ..." when a script cannot be bound.
bool Script_Prepare(const uint32_t* globalScripts, int32_t count);
// Deletes every script and global-script entry and empties the tables.
void Script_Free();

// The script of an index, or null (out of range or a missing entry).
CScript* Script_GetByIndex(int32_t index);
int32_t Script_Count();
// True when the id (100000 + index, or a plain index) names a present script.
bool Script_Exists(int32_t id);
// Appends 100000 + i for every index i.
void Script_CollectIds(std::vector<int32_t>* list);
// Index of the script of exactly that name, or -1.
int32_t Script_FindIndex(const char* name);
// Script id (100000 + index) of "vnl_Script_<name>" or of the plain name,
// the highest index winning; -1 when none.
int32_t Script_FindByName(const char* name);
// The script's name without its "vnl_Script_" prefix; "<undefined>" for an
// id that names no script.
const char* Script_NameOf(int32_t id);
// The script whose function is this one (cached, absent answers too).
CScript* Script_FindByFunction(CompiledFunction function);
// The script whose code entry has this code index; natively bound scripts
// have none, so the answer is null.
CScript* Script_FindByCodeIndex(int32_t codeIndex);
// The index of a script of the list, or -1.
int32_t Script_IndexOf(const CScript* script);
// The global-script entries made by Script_Prepare.
int32_t Script_GlobalCount();
CCode* Script_GetGlobal(int32_t index);

// Calls a script (id 100000 + index) with the script convention, or a
// built-in (0 <= id < registry count) inside a frame named after it. False
// for any other id. result must hold no counted value; the arguments stay the
// caller's.
bool Script_Call(int32_t id, CInstance* self, CInstance* other, int32_t argc, RValue* result,
                 RValue* args);
// Calls a script (id 100000 + index) with the script convention and the
// caller's argument pointers; false when id names no script with a function.
bool Script_CallWithPointers(int32_t id, CInstance* self, CInstance* other, int32_t argc,
                             RValue* result, RValue** args);
// An argument list {count, values}.
struct ScriptArgList {
    int32_t count;
    RValue* values;
};
// Script_Call with the values of the list.
bool Script_CallWithArgList(int32_t id, CInstance* self, CInstance* other, int32_t argc,
                            RValue* result, const ScriptArgList* list);

// The prototype of function objects (class "[[Method]]"), made by
// Script_Prepare once an object container can keep it; null before.
ZQObjectBase* Method_Prototype();
