// texturegroup_add (name, sources, definitions) and texturegroup_delete
// (name).
#include "runner/sequence/builtins_texture_group_add.h"

#include <string>
#include <vector>

#include "runner/core/arguments.h"
#include "runner/core/log.h"
#include "runner/core/reference.h"
#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/data/file_exists.h"
#include "runner/data/save_paths.h"
#include "runner/gfx/texture_group.h"
#include "runner/gfx/texture_table.h"
#include "runner/lib/json.h"
#include "runner/sequence/sprite_definition.h"

namespace {

// One texture of the new group: a file name, or the bytes of a buffer taken
// at the call (so that a buffer changed or deleted later cannot reach the
// group). Both empty when the source could not be had.
struct Source {
    std::string file;
    std::vector<uint8_t> image;
};

// A buffer reference, or a number naming a buffer; -1 for any other value.
int32_t BufferIndex(const RValue* v) {
    switch (RValue_Kind(v)) {
        case VALUE_REF: return RValue_RefType(v) == REF_BUFFER ? RValue_RefIndex(v) : -1;
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_BOOL: return RValue_ToInt32(v);
        default: return -1;
    }
}

Source ReadSource(const RValue* v) {
    Source source;
    if (RValue_Kind(v) == VALUE_STRING) {
        const char* name = Arg_GetString(v, 1, 0);
        if (LoadSave_SaveFileExists(name) || LoadSave_FileExists(name)) {
            source.file = name;
        } else {
            Core_RaiseError("unable to find texture %s\n", name);
        }
        return source;
    }
    const IBuffer* buffer = Buffer_FromIndex(BufferIndex(v));
    if (buffer == nullptr) {
        Core_RaiseError("invalid buffer reference");
        return source;
    }
    if (buffer->data != nullptr) source.image.assign(buffer->data, buffer->data + buffer->size);
    return source;
}

void F_TextureGroupAdd(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    SpriteDefinition_InitKeys();
    const std::string name = Arg_GetString(args, argc, 0);
    if (TextureGroup_FindByName(name.c_str(), nullptr) != nullptr) {
        Core_RaiseError("texturegroup_add(): error - texture group with name \"%s\" already exists\n", name.c_str());
        return;
    }
    std::vector<Source> sources;
    const RValue* given = argc > 1 ? &args[1] : nullptr;
    if (given != nullptr && RValue_Kind(given) == VALUE_ARRAY) {
        for (int32_t i = 0, n = Array_Length(given); i < n; ++i) {
            const RValue* e = Array_GetElement(given, i);
            if (e != nullptr) sources.push_back(ReadSource(e));
        }
    } else if (given != nullptr) {
        sources.push_back(ReadSource(given));
    }

    int32_t index = -1;
    TextureGroup* group = TextureGroup_Alloc(&index);
    group->name = name;
    group->loadType = TEXGROUP_LOAD_ADDED;
    for (size_t i = 0; i < sources.size(); ++i) {
        // Each texture waits empty until it is first drawn; the load manager
        // then reads it from the group's list.
        const int32_t id = GR_Texture_CreatePage(nullptr, 0, false);
        TextureEntry* entry = GR_Texture_GetEntry(id);
        entry->dataIndex = -2;
        entry->group = index;
        entry->groupTextureNumber = int32_t(i);
        group->textures.push_back(id);
        group->files.push_back(std::move(sources[i].file));
        group->images.push_back(std::move(sources[i].image));
    }

    RValue parsed;
    RValue_InitUndefined(&parsed);
    const RValue* definition = argc > 2 ? &args[2] : &parsed;
    if (argc > 2 && RValue_Kind(&args[2]) != VALUE_OBJECT) {
        const char* error = nullptr;
        if (!JSON_ParseString(&parsed, Arg_GetString(args, argc, 2), &error)) {
            RValue_Free(&parsed);
            // The call made nothing: the group goes, so its name is free again.
            TextureGroup_Delete(index);
            Core_RaiseError("json parsing error - %s", error != nullptr ? error : "");
            return;
        }
        definition = &parsed;
    }
    // The reader works on a copy of the texture list: game code it may run
    // (a message's text) could add groups, moving the table.
    TextureGroup scratch;
    scratch.textures = group->textures;
    const bool read = SpriteDefinition_ReadGroup(&scratch, definition);
    RValue_Free(&parsed);
    TextureGroup* made = TextureGroup_Get(index);
    if (made != nullptr && made->loadType == TEXGROUP_LOAD_ADDED && made->textures == scratch.textures) {
        made->sprites = std::move(scratch.sprites);
    }
    if (!read) Core_RaiseError("%s", SpriteDefinition_LastError());
}

void F_TextureGroupDelete(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    int32_t index = -1;
    const bool found = TextureGroup_FindByName(Arg_GetString(args, argc, 0), &index) != nullptr;
    RValue_InitBool(&result, found && TextureGroup_Delete(index));
}

const BuiltinRow kRows[] = {
    {"texturegroup_add", 3, F_TextureGroupAdd},
    {"texturegroup_delete", 1, F_TextureGroupDelete},
};

}  // namespace

std::span<const BuiltinRow> Builtins_TextureGroupAddRows() { return kRows; }
