// The instance built-ins of the game family as rows for its table.
#pragma once

#include <span>

#include "runner/vm/function_registry.h"

// The instance family of the game table: creation, copy and change,
// destroy, exists, find, number, nearest, furthest, id_get and the
// activation and deactivation forms.
std::span<const BuiltinRow> Builtins_InstanceCallRows();
