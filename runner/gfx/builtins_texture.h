// The texture built-ins: texture_get_width, texture_get_height,
// texture_preload, texture_set_priority, texture_global_scale and
// texture_get_uvs (the textures rows of the graphics family, in that order), and
// texture_get_texel_width and texture_get_texel_height (registered last by
// the shader registrar). Each takes a texture value (runner/gfx/texture_value.h).
// Also the vector_sprite_cache_* settings and figures (vector_cache.h),
// registered after the texture group rows.
#pragma once

#include <span>

#include "runner/core/builtin_row.h"

std::span<const BuiltinRow> Builtins_TextureRows();
std::span<const BuiltinRow> Builtins_TexelRows();
std::span<const BuiltinRow> Builtins_VectorCacheRows();
