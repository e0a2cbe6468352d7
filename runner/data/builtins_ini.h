// The ini_* built-ins: scripts open one ini at a time (a file through the
// save and bundle mappings, or a text), read and change its keys and
// sections, and close it, which writes the file when something changed.
// Main thread only.
#pragma once

#include <span>

#include "runner/core/builtin_row.h"

// The ini rows (ini_open_from_string to ini_section_delete) in order.
std::span<const BuiltinRow> Builtins_IniRows();
// Closes the ini scripts left open, as ini_close does: written when
// something changed, then freed. Shutdown.
void Ini_Shutdown();
