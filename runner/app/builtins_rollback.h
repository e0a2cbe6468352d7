// The rollback built-ins (the Multiplayer family's rollback_* functions) and
// the read-only rollback_* variables. Main thread only.
#pragma once

#include <span>
#include <string>

#include "runner/core/builtin_row.h"

// The twenty functions in their registration order with their counts.
std::span<const BuiltinRow> Builtins_RollbackRows();
// The variables' registrar (the `rollback` slot of the variable registrars).
void Rollback_RegisterBuiltinVariables();
// The text after the first "=" of the first command-line argument after the
// program's that begins with key and holds a "="; empty without one.
std::string Rollback_CommandLineValue(const char* key);
// The API and front-end host names back to their defaults (a run's start).
void Rollback_ResetHostNames();
