// The debug side file beside the game data (the game-data path with its
// extension replaced by ".zqdebug"): the debug texts of code entries (DBGI),
// of scripts (SCPT) and of instances (INST). The file is optional; a missing
// or bad one only means there are no debug texts. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The side file's path for a game-data path: the extension of the last path
// part replaced by ".zqdebug"; empty when the last part has no extension.
std::string DebugInfo_PathFor(const char* gameDataPath);
// Reads the side file of the game-data path when it exists, replacing any
// tables held. False when there is none or it is unusable (the reason logged).
bool DebugInfo_Load(const char* gameDataPath);
// Reads a side file held in memory (a copy is taken); false when unusable.
bool DebugInfo_LoadFromMemory(const uint8_t* data, size_t size);

// The debug text of a code index through the DBGI map, or null when the index
// is outside either table, the offset is 0 or the text is not in the file.
const char* DebugInfo_GetText(int32_t codeIndex);
// The debug line table of a code index through the DBGI map: the record
// {s32 n, n words} at the slot's offset, with its size 4 + 4n in bytes; null
// when the index or slot is outside the tables, the offset is 0, n is
// negative or the record does not fit in the file.
const uint8_t* DebugInfo_GetLineTable(int32_t codeIndex, int32_t* size);
// Entry i of the SCPT and INST tables (null outside the table or for none).
const char* DebugInfo_GetScriptText(int32_t index);
const char* DebugInfo_GetInstanceText(int32_t index);

// The side file's bytes as they were read (null with size 0 when none is
// held), the block the debugger is sent whole.
const uint8_t* DebugInfo_Bytes(size_t* size);

// The address the debugger knows a code entry by: its byte code's block, or
// 0 for native code (and for no entry). Breakpoints are offsets inside it.
struct CCode;
uint64_t DebugInfo_CodeAddress(const CCode* code);

// Drops the side file and its tables.
void DebugInfo_Free();
