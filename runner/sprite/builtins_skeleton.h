// Script built-ins of skeleton sprites: the skeleton_* and draw_skeleton*
// names (the graphics family's skeleton part).
#pragma once

#include <span>

#include "runner/core/builtin_row.h"

// The rows, in registration order (name, registered count, body).
std::span<const BuiltinRow> Builtins_SkeletonRows();
// Adds every row with Function_Add. Start-up, in the graphics family.
void Builtins_Skeleton_Register();
