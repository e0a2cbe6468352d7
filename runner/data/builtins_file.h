// The numbered binary and text files of scripts (file_bin_* and file_text_*)
// and the file-system built-ins (file_exists, directories, listings, name
// parts, the command line and the environment). Main thread only.
#pragma once

#include <cstdint>
#include <span>

#include "runner/core/builtin_row.h"

// The file_bin_* and file_text_* rows in the family's order.
std::span<const BuiltinRow> Builtins_FileRows();
// The file-system rows (file_exists to environment_get_variable) in order.
std::span<const BuiltinRow> Builtins_FileSystemRows();

// Frees every slot of both file tables without writing anything back.
// Called when the family is registered.
void File_ClearTables();
// Closes every open binary and text file, writing back those open for
// writing, and frees the slots. Shutdown.
void File_ShutdownFiles();

// Where parameter_count and parameter_string read the command line; null
// members read as no parameters. Installed at start-up.
struct ParameterSource {
    int32_t (*count)() = nullptr;
    const char* (*get)(int32_t index) = nullptr;
};
void Parameter_SetSource(const ParameterSource& source);
// The number of command-line parameters.
int32_t Parameter_Count();
// A tracked copy (MemoryManager_Free) of parameter n, or null out of range.
char* Parameter_Get(int32_t n);
// The attribute bits (1 read-only, 2 hidden, 16 folder, 32 archive) of the
// save mapping of the name, else of its bundle mapping; 0 when neither exists.
int32_t File_GetAttributes(const char* name);
