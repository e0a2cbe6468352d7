// The texture and texture-group built-ins: residency of textures and whole
// groups (flush, prefetch, ready), the lists of a group, loading and
// unloading dynamic groups and the loading mode. They take the rows of the
// resource table in place.
#include "runner/asset/builtins_texture_group.h"

#include "runner/asset/asset_lookup.h"
#include "runner/asset/builtins_resource.h"
#include "runner/core/arguments.h"
#include "runner/debug/debug_overlay_state.h"
#include "runner/core/log.h"
#include "runner/core/shared_string.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/texture_value.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_group.h"
#include "runner/gfx/texture_load_manager.h"
#include "runner/gfx/texture_table.h"
#include "runner/sprite/sprite.h"
#include "runner/vm/function_registry.h"

namespace {

// A texture argument: the texture id it names, -1 when none.
int32_t TextureArg(RValue* args, int argc, int index) {
    return Texture_IdFromValue(Arg_GetPointerOrNumber(args, argc, index));
}

// The bounds test runs first, so a missing argument is never read and counts as a non-string. In
// the flush, ready and prefetch built-ins such a call then takes the single-texture path through
// TextureArg.
bool IsStringArg(const RValue* args, int argc, int index) {
    return index < argc && RValue_Kind(&args[index]) == VALUE_STRING;
}

// How a built-in reports a name that matches no group.
enum class Missing { Silent, Plain, Quoted };

// The group a string argument names, with "<builtin>(): Texture group <name>
// not found" when it names none; null for a non-string.
TextureGroup* GroupArg(RValue* args, int argc, const char* builtin, Missing missing, int32_t* index) {
    // Nothing is printed for a non-string, whatever the missing mode, so callers that return on
    // null leave just their preset result.
    if (!IsStringArg(args, argc, 0)) return nullptr;
    const char* name = Arg_GetString(args, argc, 0);
    // index goes straight through to the lookup, and callers that need only the group pass null
    // for it. builtin is used only by the two messages below, which is why Silent callers may pass
    // null for it too.
    TextureGroup* g = TextureGroup_FindByName(name, index);
    if (!g && missing == Missing::Plain) Core_OutputPrintf("%s(): Texture group %s not found\n", builtin, name);
    if (!g && missing == Missing::Quoted) Core_OutputPrintf("%s(): Texture group \"%s\" not found\n", builtin, name);
    return g;
}

// The entry is tested before its fields, so callers can hand over the result of a lookup
// unchecked. An entry marked as a placeholder does not count even when its texture pointer is set,
// which keeps the flush, prefetch and ready paths off it.
bool OwnsTexture(const TextureEntry* e) { return e && e->texture && !e->placeholder; }

bool ReadyTexture(int32_t id) {
    const TextureEntry* e = GR_Texture_GetEntry(id);
    // Both conditions must hold: an entry with its own texture that lacks the resident flag is not
    // ready, and an id without an entry is not ready either.
    return OwnsTexture(e) && (e->texture->flags & GPUTEX_RESIDENT);
}

void FlushTexture(int32_t id) {
    TextureEntry* e = GR_Texture_GetEntry(id);
    if (OwnsTexture(e)) GR_Texture_Flush(e->texture);
}

void PrefetchTexture(int32_t id) {
    // Prefetch goes through GR_Texture_Get, where the flush and ready helpers use
    // GR_Texture_GetEntry. The result still has to pass OwnsTexture, since it may be null or a
    // placeholder.
    TextureEntry* e = GR_Texture_Get(id, true, true, false, false);
    if (OwnsTexture(e)) GR_Texture_Prefetch(e->texture);
}

void F_TextureFlush(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The result is set before any argument is looked at, so every early return below already has
    // a defined value. The other built-ins here that can return early follow the same pattern.
    RValue_InitReal(&result, -1.0);
    TextureLoadManager* m = TextureLoadManager::Get();
    if (IsStringArg(args, argc, 0)) {
        int32_t index = -1;
        const TextureGroup* g = GroupArg(args, argc, "texture_flush", Missing::Plain, &index);
        if (!g) return;
        // Loads are cancelled ahead of the flush; in the other order a load still queued for the
        // group could act on a texture that has already been flushed. A null manager just skips
        // this step.
        if (m) m->CancelGroup(index, true);
        // Done once for the whole group, before the first of its textures is flushed.
        GR_FlushVerts();
        for (int32_t t : g->textures) FlushTexture(t);
        // The group's status is refreshed after the loop, so it is worked out once from the final
        // state of all its textures and not once per texture.
        TextureGroup_UpdateStatus(index);
        return;
    }
    const int32_t id = TextureArg(args, argc, 0);
    if (m) m->CancelTexture(id, true);
    GR_FlushVerts();
    FlushTexture(id);
    // A single texture has no group index at hand, so it is taken from the texture's entry. An id
    // without an entry has no group to refresh.
    if (const TextureEntry* e = GR_Texture_GetEntry(id)) TextureGroup_UpdateStatus(e->group);
}

void F_TextureIsReady(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The preset is 0 here, not -1, so an unknown group name reads as not ready.
    RValue_InitReal(&result, 0.0);
    if (IsStringArg(args, argc, 0)) {
        const TextureGroup* g = GroupArg(args, argc, "texture_is_ready", Missing::Plain, nullptr);
        if (!g) return;
        // The first texture that is not ready settles the answer: with three textures and the
        // second not resident, the third is never looked at. A group with an empty texture list
        // falls through and reports 1.
        for (int32_t t : g->textures) {
            if (!ReadyTexture(t)) return;
        }
        RValue_InitReal(&result, 1.0);
        return;
    }
    RValue_InitReal(&result, ReadyTexture(TextureArg(args, argc, 0)) ? 1.0 : 0.0);
}

void F_TexturePrefetch(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, -1.0);
    if (IsStringArg(args, argc, 0)) {
        int32_t index = -1;
        const TextureGroup* g = GroupArg(args, argc, "texture_prefetch", Missing::Plain, &index);
        if (!g) return;
        // The loop walks a copy of the list, so its iterators stay valid even if the group's own
        // list changes during a prefetch.
        for (int32_t t : std::vector<int32_t>(g->textures)) PrefetchTexture(t);
        TextureGroup_UpdateStatus(index);
        return;
    }
    const int32_t id = TextureArg(args, argc, 0);
    PrefetchTexture(id);
    if (const TextureEntry* e = GR_Texture_GetEntry(id)) TextureGroup_UpdateStatus(e->group);
}

void F_TexturegroupExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // A non-string argument gives false as well, because GroupArg returns null for it.
    RValue_InitBool(&result, GroupArg(args, argc, nullptr, Missing::Silent, nullptr) != nullptr);
}

// A group's list as a new array: texture ids as pointers, assets as
// references of a kind.
void GroupList(RValue& result, int argc, RValue* args, const char* builtin,
               std::vector<int32_t> TextureGroup::*list, AssetKind kind) {
    RValue_InitReal(&result, -1.0);
    if (argc != 1) {
        Core_RaiseError("%s() - needs the name of the texture group", builtin);
        return;
    }
    const TextureGroup* g = GroupArg(args, argc, nullptr, Missing::Silent, nullptr);
    // An unknown group and a non-string argument both become an empty list, so the script gets an
    // array of length 0 and no message.
    const std::vector<int32_t> values = g ? g->*list : std::vector<int32_t>();
    RValue* items = Builtin_NewArray(result, int32_t(values.size()));
    if (!items) return;
    for (size_t i = 0; i < values.size(); ++i) {
        // A negative kind, passed only for the texture list, selects raw pointer values; the asset
        // lists pass their own kind and get references.
        if (kind < 0) {
            items[i].v64 = values[i];
            items[i].flags = 0;
            items[i].kind = VALUE_PTR;
        } else {
            Asset_InitRef(&items[i], values[i], kind);
        }
    }
}

void F_TexturegroupGetTextures(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    GroupList(result, argc, args, "texturegroup_get_textures", &TextureGroup::textures, -1);
}
void F_TexturegroupGetSprites(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    GroupList(result, argc, args, "texturegroup_get_sprites", &TextureGroup::sprites, ASSET_SPRITE);
}
void F_TexturegroupGetFonts(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    GroupList(result, argc, args, "texturegroup_get_fonts", &TextureGroup::fonts, ASSET_FONT);
}
void F_TexturegroupGetTilesets(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    GroupList(result, argc, args, "texturegroup_get_tilesets", &TextureGroup::tilesets, ASSET_TILESET);
}

void F_TexturegroupGetNames(RValue& result, CInstance*, CInstance*, int, RValue*) {
    std::vector<const char*> names;
    for (int32_t i = 0; i < TextureGroup_Capacity(); ++i) {
        // Empty slots are skipped, so a position in the array is not a group index: with only
        // slots 0 and 2 in use, the name from slot 2 lands at position 1.
        if (const TextureGroup* g = TextureGroup_Get(i)) names.push_back(g->name.c_str());
    }
    RValue* items = Builtin_NewArray(result, int32_t(names.size()));
    // The items pointer is part of the loop condition, so a failed array allocation writes
    // nothing.
    for (size_t i = 0; items && i < names.size(); ++i) Value_SetString(&items[i], names[i]);
}

void F_TexturegroupLoad(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, -1.0);
    int32_t index = -1;
    if (!GroupArg(args, argc, "texturegroup_load", Missing::Quoted, &index)) return;
    TextureLoadManager* m = TextureLoadManager::Get();
    // Prefetch is on unless the script passes a second argument that is false.
    const bool prefetch = argc < 2 || Arg_GetBool(args, argc, 1);
    // The manager is tested first because its async setting is read for the call. The result
    // becomes 0 only when LoadGroup succeeds; otherwise the preset -1 stands.
    if (m && m->LoadGroup(index, prefetch, m->async)) RValue_InitReal(&result, 0.0);
}

void F_TexturegroupUnload(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, -1.0);
    int32_t index = -1;
    if (!GroupArg(args, argc, "texturegroup_load", Missing::Plain, &index)) return;
    TextureLoadManager* m = TextureLoadManager::Get();
    // Without a manager, or when UnloadGroup returns false, the preset -1 stands.
    if (m && m->UnloadGroup(index)) RValue_InitReal(&result, 0.0);
}

void F_TexturegroupGetStatus(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, -1.0);
    int32_t index = -1;
    const TextureGroup* g = GroupArg(args, argc, "texturegroup_load", Missing::Plain, &index);
    if (!g) return;
    const int32_t status = TextureGroup_GetStatus(index);
    // A negative status is reported on the console and the script sees the preset -1, so other
    // negative values never reach it.
    if (status < 0) {
        Core_OutputPrintf("texturegroup_load(): Texture group %s status can't be determined\n", g->name.c_str());
        return;
    }
    RValue_InitReal(&result, double(status));
}

void F_TexturegroupSetMode(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, -1.0);
    TextureLoadManager* m = TextureLoadManager::Get();
    if (!m) return;
    // The flag is stored inverted: passing true turns autoload off. Each argument is applied only
    // when given, so a shorter call leaves the later settings as they were. The result stays -1
    // even when settings change.
    if (argc > 0) m->autoload = !Arg_GetBool(args, argc, 0);
    if (argc > 1) {
        // The debug overlay's texture-group window: on opens it with the
        // overlay, off closes that window only.
        if (Arg_GetBool(args, argc, 1)) {
            g_DebugOverlayFlags |= DEBUG_OVERLAY_OPEN | DEBUG_WINDOW_TEXTURE_GROUPS;
        } else {
            g_DebugOverlayFlags &= ~DEBUG_WINDOW_TEXTURE_GROUPS;
        }
    }
    if (argc > 2) {
        int32_t sprite = Arg_GetInt32(args, argc, 2);
        // -1 stands for the default and skips the validity test, so passing it prints no message.
        // Any other invalid index is reported and replaced by -1 before it is stored.
        if (sprite != -1 && !Sprite_IsValid(sprite)) {
            Core_OutputPrintf("texturegroup_mode: Specified sprite %d does not exist, switching back to default\n",
                              sprite);
            sprite = -1;
        }
        m->defaultSprite = sprite;
    }
}

void F_TextureDebugMessages(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, -1.0);
    Texture_SetDebugLevel(Arg_GetInt32(args, argc, 0));
}

// The two rows with -1 belong to functions that look at argc to handle optional arguments.
const BuiltinRow kTextureGroupBuiltins[] = {
    {"texture_is_ready", 1, F_TextureIsReady},
    {"texture_prefetch", 1, F_TexturePrefetch},
    {"texture_flush", 1, F_TextureFlush},
    {"texturegroup_get_textures", 1, F_TexturegroupGetTextures},
    {"texturegroup_get_sprites", 1, F_TexturegroupGetSprites},
    {"texturegroup_get_fonts", 1, F_TexturegroupGetFonts},
    {"texturegroup_get_tilesets", 1, F_TexturegroupGetTilesets},
    {"texturegroup_get_names", 0, F_TexturegroupGetNames},
    {"texturegroup_load", -1, F_TexturegroupLoad},
    {"texturegroup_unload", 1, F_TexturegroupUnload},
    {"texturegroup_get_status", 1, F_TexturegroupGetStatus},
    {"texturegroup_set_mode", -1, F_TexturegroupSetMode},
    {"texturegroup_exists", 1, F_TexturegroupExists},
    {"texture_debug_messages", 1, F_TextureDebugMessages},
};

}  // namespace

void Builtins_TextureGroup_Install() {
    // Rows are matched by name, so a name here has to equal the one already registered for its
    // function to take effect.
    for (const BuiltinRow& e : kTextureGroupBuiltins) Function_Replace(e.name, e.function);
}
