// texturegroup_add and texturegroup_delete: texture groups made while the
// game runs, from image files or buffers, with the sprites their definition
// describes. Main thread.
#pragma once

#include <span>

#include "runner/core/builtin_row.h"

// The two rows of the graphics family's textures part, in that order.
std::span<const BuiltinRow> Builtins_TextureGroupAddRows();
