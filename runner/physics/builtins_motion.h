// The motion built-ins (motion_add, motion_set, move_and_collide, the
// move_contact, move_outside and move_bounce pairs, move_random,
// move_towards_point and move_wrap) as rows for the game family's table.
#pragma once

#include <span>

#include "runner/core/builtin_row.h"

// The motion built-ins, in the game family's relative order.
std::span<const BuiltinRow> Builtins_MotionRows();
