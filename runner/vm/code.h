// Code entries: one unit of executable code (an object event, the creation
// code of a room or of an instance, a UI layer's code, a global script),
// bound to its native function in the compiled code's script table; the
// table of code entries and the list of every entry; running an entry.
// Main thread only.
#pragma once

#include <cstdint>

#include "runner/core/rvalue.h"
#include "runner/vm/code_interface.h"

struct CInstance;
struct VMBuffer;
struct ZQObjectBase;

// Code kinds (the creator's kind argument + 1).
constexpr int32_t CODE_KIND_CODE = 1;
constexpr int32_t CODE_KIND_CONSTANT = 3;

// One code entry. Made with a code index into the script table; linked at the
// head of the list of every entry until destroyed.
struct CCode {
    // Takes name and record from the script-table record of the index (bit 31
    // cleared); an index the table does not hold gives an entry with no code
    // and no name.
    CCode(int32_t codeIndex, int32_t kind);
    virtual ~CCode();
    CCode(const CCode&) = delete;
    CCode& operator=(const CCode&) = delete;

    CCode* next = nullptr;       // the list of every entry, newest first
    int32_t kind;                // CODE_KIND_CODE (or 2), or CODE_KIND_CONSTANT
    const char* text = "";       // source text: empty in native form
    RValue constantValue;        // the value a constant entry gives; unset at construction
    const char* name = nullptr;  // the script-table name, null without a record
    int32_t codeIndex;           // bit 31 cleared
    ScriptTableRecord* record = nullptr;
    bool unlisted = false;  // set: the destructor leaves the list alone
    // 1 when the name begins "vnl_Script" or "vnl_GlobalScript": the function
    // takes the script convention, else the event convention.
    int32_t scriptConvention = 0;
    ZQObjectBase* staticStruct = nullptr;  // made on first request
    // Byte-code form (the native-build flag clear and the kept CODE chunk
    // holding the index): the bytes, the debug line table, where execution
    // starts, the declared local and argument counts and the VM_CODE_FLAG_ bits.
    VMBuffer* byteCode = nullptr;
    VMBuffer* debugByteCode = nullptr;
    int32_t entryOffset = 0;
    int32_t localsCount = 0;
    int32_t argumentCount = 0;
    uint32_t codeFlags = 0;
};

// The descriptor whose script table code entries and scripts bind to (null:
// none). Link resolution's first pass sets it for each load.
void Code_SetDescriptor(GameDescriptor* descriptor);
// The script-table record of a code index, or null when the descriptor has none.
ScriptTableRecord* Code_ScriptTableRecord(int32_t codeIndex);

// Appends an entry for the code index (a null entry for -1) to the code table
// and answers its position; -1, appending nothing, when the table cannot grow.
int32_t Code_AddEntry(int32_t codeIndex, int32_t kind);
// Deletes every entry of the code table and empties it; the game data's
// shutdown, after the rooms that refer to positions in it.
void Code_FreeAll();
// The entry at a position, or null outside the table or for a null entry.
CCode* Code_Get(int32_t position);
// Number of positions in the code table.
int32_t Code_Count();
// Number of entries on the list of every entry, and its newest entry.
int32_t Code_ListedCount();
CCode* Code_ListHead();

// Runs an entry with self and other (always true). With "-oldexec" nothing
// runs. Clears the pending-error flag, then calls the native function (script
// convention with no arguments, or event convention), or runs its byte code
// (with the current byte-code arguments), or for a constant entry makes
// result a counted copy of the constant.
bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue* result, int32_t argc);
// Code_Execute; when it fails, raises the pending error text and clears the
// pending-error flag. Events, creation code and global scripts run through it.
bool Code_ExecuteOrReport(CInstance* self, CInstance* other, CCode* code, RValue* result,
                          int32_t argc);
