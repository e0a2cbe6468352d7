// Reading the EXTN chunk into the package table, and building the id tables
// over it. Both run in the pre-scan, before the window exists. Main thread.
#pragma once

#include <cstdint>

class GameDataFile;

// Reads the EXTN chunk (size bytes at chunk, inside file) into the package
// table, replacing the packages of an earlier read. Every offset must name a
// record inside the chunk and every count fit in it; a bad one, or packages
// whose copies would take more than the load budget, fails the read with the
// error recorded in file and leaves no package.
bool Extension_Load(const uint8_t* chunk, uint32_t size, GameDataFile& file);

// Builds the id tables: H over the packages that are not reserved, then for
// every function of a native file (a file whose name's extension is not a
// script file's) its record, its kind (5 for a file of kind 5, else 0) and
// its native function index. Functions with a negative id are left out.
void Extension_LoadNativeFiles();

// True when the file name names a script file: no "." in it, or an
// extension that begins with "vnl".
bool Extension_IsScriptFile(const char* fileName);
