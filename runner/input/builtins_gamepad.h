// The thirty gamepad built-ins over the pad table and the mapping database.
#pragma once

#include <span>

#include "runner/core/builtin_row.h"

// The rows in registration order.
std::span<const BuiltinRow> Builtins_GamepadRows();
// Registers the rows, then loads the mapping database. Start-up only.
void Gamepad_RegisterFunctions();
