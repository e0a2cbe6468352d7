// The tile-set built-ins of the layer family: tileset_get_texture gives a
// tile set's image as a texture value, tileset_get_uvs where that image lies
// on its texture, as texture_get_uvs gives them for that value;
// tileset_get_name its name and tileset_get_info a struct describing it.
#include "runner/core/arguments.h"
#include "runner/core/log.h"
#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/gfx/texture_value.h"
#include "runner/room/builtins_layers.h"
#include "runner/room/room_info.h"
#include "runner/sprite/background.h"
#include "runner/vm/function_registry.h"

namespace {

// The tile set argument 0 names; raises and answers null when none.
const CBackground* TextureTileset(RValue* args, int argc) {
    const int32_t index = Arg_GetInt32(args, argc, 0);
    const CBackground* set = Background_IsValid(index) ? Background_Get(index) : nullptr;
    if (set == nullptr) Core_RaiseError("Trying to get texture from non-existing tileset.");
    return set;
}

// The handle of the tile set's page entry; the texture id of a tile set
// that keeps its own texture instead (-1 for none). Never an address.
int64_t TilesetTextureValue(const CBackground& set) {
    return set.tpe != nullptr ? TextureValue_FromPageEntry(set.tpe) : set.textureId;
}

void F_TilesetGetTexture(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const CBackground* set = TextureTileset(args, argc);
    if (set == nullptr) return;
    result.v64 = TilesetTextureValue(*set);
    result.flags = 0;
    result.kind = VALUE_PTR;
}

void F_TilesetGetUVs(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const CBackground* set = TextureTileset(args, argc);
    if (set == nullptr) return;
    const TexturePageEntry* entry = nullptr;
    const TextureEntry* texture = TextureValue_Entry(TilesetTextureValue(*set), &entry);
    double uvs[8];
    TextureValue_EntryUVs(entry, texture, uvs);
    Array_FromReals(&result, uvs, 8);
}

const BuiltinRow kTilesetTextureRows[] = {
    {"tileset_get_texture", 1, F_TilesetGetTexture},
    {"tileset_get_uvs", 1, F_TilesetGetUVs},
};

// The tile set is a number or a reference (its index), not range-checked.
void F_TilesetGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_Free(&result);
    Value_SetString(&result, Background_GetName(Arg_GetInt32(args, argc, 0)));
}

void F_TilesetGetInfo(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const CBackground* set = Background_Get(Arg_GetInt32(args, argc, 0));
    if (set == nullptr) return;
    RValue_Free(&result);
    Tileset_Describe(*set, &result);
}

const BuiltinRow kTilesetInfoRows[] = {
    {"tileset_get_name", 1, F_TilesetGetName},
    {"tileset_get_info", 1, F_TilesetGetInfo},
};

}  // namespace

void Builtins_TilesetTexture_Register() {
    for (const BuiltinRow& row : kTilesetTextureRows) Function_Add(row.name, row.function, row.argc);
}

void Builtins_TilesetInfo_Register() {
    for (const BuiltinRow& row : kTilesetInfoRows) Function_Add(row.name, row.function, row.argc);
}
