// The path built-ins: the path_* rows of the resource family, path_start and
// path_end of the game family, draw_path of the draw family, and the
// mp_grid_* rows of the game family. Main thread.
#pragma once

#include <span>

#include "runner/core/builtin_row.h"
#include "runner/core/reference.h"

// The reference type of a path asset.
constexpr uint32_t PATH_REF_TYPE = REF_ASSET_BASE + 4;

// Gives the resource family's path_* rows their bodies in place. Start-up,
// after the resource family registered.
void Builtins_Path_Install();
// Gives the draw family's draw_path row its body. Start-up, after the draw
// family registered.
void Builtins_DrawPath_Install();
// path_start and path_end, in the game family's relative order.
std::span<const BuiltinRow> Builtins_PathGameRows();
// The twelve mp_grid_* rows, in the game family's relative order.
std::span<const BuiltinRow> Builtins_MotionGridRows();
// The nine mp_linear_* and mp_potential_* rows, in the game family's
// relative order.
std::span<const BuiltinRow> Builtins_MotionPlanningRows();
