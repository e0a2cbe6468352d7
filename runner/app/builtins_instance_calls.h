// The instance built-ins of the game family as rows for its table.
#pragma once

#include <span>

#include "runner/vm/function_registry.h"

// instance_find, instance_exists, instance_number, instance_nearest,
// instance_furthest, instance_destroy and instance_id_get.
std::span<const BuiltinRow> Builtins_InstanceCallRows();
