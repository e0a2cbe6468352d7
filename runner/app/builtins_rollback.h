// The rollback built-ins (the Multiplayer family's rollback_* functions) and
// the read-only rollback_* variables. Main thread only.
#pragma once

#include <string>

// The variables' registrar (the `rollback` slot of the variable registrars).
void Rollback_RegisterBuiltinVariables();
// The text after the first "=" of the first command-line argument after the
// program's that begins with key and holds a "="; empty without one.
std::string Rollback_CommandLineValue(const char* key);
// The front-end host name back to its default (a run's start).
void Rollback_ResetHostNames();
