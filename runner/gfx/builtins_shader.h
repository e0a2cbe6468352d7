// The shader built-ins (shader_set, shader_reset, shader_current, the
// uniform and sampler lookups and setters, shader_is_compiled,
// shaders_are_supported, texture_set_stage) and the direct calls compiled
// code makes for the float and integer setters. Main thread.
#pragma once

#include <cstdint>
#include <span>

#include "runner/core/builtin_row.h"

// The rows in registration order.
std::span<const BuiltinRow> Builtins_ShaderRows();
// Registers the rows, then the texel-size rows of the texture queries (the
// shader family). Start-up.
void Builtins_Shader_Register();
// shader_set_uniform_f and _i for compiled code: argument 0 the handle,
// then one to four values (more are ignored).
void Shader_SetUniformF(int argc, RValue* args);
void Shader_SetUniformI(int argc, RValue* args);
// Binds a texture value to a sampler stage as texture_set_stage does: -1
// none, a texture id, or a texture page entry's handle (loaded first).
void Texture_SetStage(int32_t stage, int64_t value);
