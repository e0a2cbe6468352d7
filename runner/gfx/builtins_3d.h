// The rows of the "3D.." family: the matrix built-ins and the script matrix
// stack, the gpu_* render and sampler state built-ins, the light built-ins,
// draw_flush and draw_texture_flush. Main thread.
#pragma once

#include <span>

#include "runner/vm/function_registry.h"

// The matrix_* rows in registration order.
std::span<const BuiltinRow> Builtins_MatrixRows();
// The gpu_* rows in registration order. gpu_set_sprite_cull and
// gpu_get_sprite_cull carry stand-ins (no effect, answer 0) until the sprite
// area replaces them.
std::span<const BuiltinRow> Builtins_GpuRows();
// The draw_light_* rows with draw_set_lighting and draw_get_lighting.
std::span<const BuiltinRow> Builtins_LightRows();
// draw_flush and draw_texture_flush.
std::span<const BuiltinRow> Builtins_FlushRows();

// Quiet runs do not log "Flushed all textures". Set from the game header at start-up.
void Builtins_3D_SetQuiet(bool quiet);
