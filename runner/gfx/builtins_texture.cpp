#include "runner/gfx/builtins_texture.h"

#include "runner/core/arguments.h"
#include "runner/core/rvalue.h"
#include "runner/core/value_array.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/texture_value.h"

namespace {

int64_t TextureArgument(RValue* args, int argc) { return Arg_GetPointerOrNumber(args, argc, 0); }

// The part of its texture a value's image covers: 1 without a texture.
void F_TextureGetWidth(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, GR_Texture_GetUVWidth(Texture_IdFromValue(TextureArgument(args, argc))));
}
void F_TextureGetHeight(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, GR_Texture_GetUVHeight(Texture_IdFromValue(TextureArgument(args, argc))));
}

// Coordinates only for a texture page entry handle whose texture exists.
void F_TextureGetUVs(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const TexturePageEntry* entry = nullptr;
    const TextureEntry* texture = TextureValue_Entry(TextureArgument(args, argc), &entry);
    double uvs[8];
    TextureValue_EntryUVs(entry, texture, uvs);
    Array_FromReals(&result, uvs, 8);
}

void F_TextureGetTexelWidth(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const TextureEntry* texture = TextureValue_Entry(TextureArgument(args, argc));
    RValue_InitReal(&result, texture != nullptr ? texture->texelWidth : 1.0);
}
void F_TextureGetTexelHeight(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const TextureEntry* texture = TextureValue_Entry(TextureArgument(args, argc));
    RValue_InitReal(&result, texture != nullptr ? texture->texelHeight : 1.0);
}

const BuiltinRow kTextureRows[] = {
    {"texture_get_width", 1, F_TextureGetWidth},
    {"texture_get_height", 1, F_TextureGetHeight},
    {"texture_get_uvs", 1, F_TextureGetUVs},
};

const BuiltinRow kTexelRows[] = {
    {"texture_get_texel_width", 1, F_TextureGetTexelWidth},
    {"texture_get_texel_height", 1, F_TextureGetTexelHeight},
};

}  // namespace

std::span<const BuiltinRow> Builtins_TextureRows() { return kTextureRows; }
std::span<const BuiltinRow> Builtins_TexelRows() { return kTexelRows; }
