// The font built-ins: the resource family's rows (thin callers of the font
// table) and the graphics family's (font_get_info, the texture queries, the
// distance-field and effect switches).
#include "runner/gfx/text/builtins_font.h"

#include "runner/core/arguments.h"
#include "runner/core/log.h"
#include "runner/core/object.h"
#include "runner/core/reference.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"
#include "runner/core/value_hooks.h"
#include "runner/gfx/text/font.h"
#include "runner/gfx/text/font_freetype.h"
#include "runner/gfx/text/font_info.h"
#include "runner/gfx/text/font_table.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/texture_value.h"
#include "runner/sprite/sprite.h"
#include "runner/vm/builtin_variables.h"
#include "runner/vm/function_registry.h"

namespace {

constexpr uint32_t kFontRefType = 0x1000006;
constexpr uint32_t kSpriteRefType = 0x1000001;

bool g_addAntialias = true;

#define BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
#define UNUSED_ARGS (void)result, (void)self, (void)other, (void)argc, (void)args

// The font argument, checked against the table (raises out of range).
int32_t FontArg(RValue* args, int argc, int i) {
    return Arg_GetRefIndexChecked(args, argc, i, int32_t(kFontRefType), Font_GetCount(), nullptr, false, false);
}
int32_t UncheckedFontArg(RValue* args, int argc, int i) {
    return Arg_GetRefIndexChecked(args, argc, i, int32_t(kFontRefType), Font_GetCount(), nullptr, true, false);
}
// The sprite argument of the sprite fonts: any index passes the reader.
int32_t SpriteArg(RValue* args, int argc, int i) {
    return Arg_GetRefIndexChecked(args, argc, i, int32_t(kSpriteRefType), Sprite_Count(), nullptr, true, false);
}
void FontResult(RValue& result, int32_t index) {
    result.v64 = RValue_MakeRef(kFontRefType, uint32_t(index));
    result.kind = VALUE_REF;
}

BUILTIN(F_FontExists) { UNUSED_ARGS; RValue_InitReal(&result, Font_IsValid(UncheckedFontArg(args, argc, 0)) ? 1 : 0); }
BUILTIN(F_FontGetName) { UNUSED_ARGS; Value_SetString(&result, Font_GetName(UncheckedFontArg(args, argc, 0))); }
BUILTIN(F_FontGetFontName) {
    UNUSED_ARGS;
    const CFontVN* font = Font_Get(FontArg(args, argc, 0));
    Value_SetString(&result, font ? font->name.c_str() : "");
}
BUILTIN(F_FontGetSize) {
    UNUSED_ARGS;
    const CFontVN* font = Font_Get(FontArg(args, argc, 0));
    RValue_InitReal(&result, font ? double(font->size) : 0.0);
}
BUILTIN(F_FontGetBold) {
    UNUSED_ARGS;
    const CFontVN* font = Font_Get(FontArg(args, argc, 0));
    RValue_InitBool(&result, font && font->bold);
}
BUILTIN(F_FontGetItalic) {
    UNUSED_ARGS;
    const CFontVN* font = Font_Get(FontArg(args, argc, 0));
    RValue_InitBool(&result, font && font->italic);
}
BUILTIN(F_FontGetFirst) {
    UNUSED_ARGS;
    const CFontVN* font = Font_Get(FontArg(args, argc, 0));
    RValue_InitReal(&result, font ? double(font->first) : -1.0);
}
BUILTIN(F_FontGetLast) {
    UNUSED_ARGS;
    const CFontVN* font = Font_Get(FontArg(args, argc, 0));
    RValue_InitReal(&result, font ? double(font->last) : -1.0);
}
BUILTIN(F_FontAddEnableAA) { UNUSED_ARGS; g_addAntialias = Arg_GetBool(args, argc, 0); }
BUILTIN(F_FontAddGetEnableAA) { UNUSED_ARGS; RValue_InitReal(&result, g_addAntialias ? 1 : 0); }
// font_add(name, size, bold, italic, first, last): a font from a file, index
// -1 when it could not be made.
BUILTIN(F_FontAdd) {
    UNUSED_ARGS;
    const char* name = Arg_GetString(args, argc, 0);
    FontResult(result, Font_Add(name ? name : "", float(Arg_GetReal(args, argc, 1)), Arg_GetBool(args, argc, 2),
                                Arg_GetBool(args, argc, 3), Arg_GetInt32(args, argc, 4), Arg_GetInt32(args, argc, 5)));
}
// The adding forms: a missing sprite raises and sets no result.
template <typename Add>
void AddSpriteFont(RValue& result, RValue* args, int argc, Add add) {
    const int32_t sprite = SpriteArg(args, argc, 0);
    if (!Sprite_IsValid(sprite)) {
        Core_RaiseError("Trying to create font from non-existing sprite.");
        return;
    }
    FontResult(result, add(sprite));
}
BUILTIN(F_FontAddSprite) {
    UNUSED_ARGS;
    AddSpriteFont(result, args, argc, [&](int32_t sprite) {
        return Font_AddSprite(sprite, Arg_GetInt32(args, argc, 1), Arg_GetBool(args, argc, 2),
                              Arg_GetInt32(args, argc, 3));
    });
}
BUILTIN(F_FontAddSpriteExt) {
    UNUSED_ARGS;
    AddSpriteFont(result, args, argc, [&](int32_t sprite) {
        return Font_AddSpriteExt(sprite, Arg_GetString(args, argc, 1), Arg_GetBool(args, argc, 2),
                                 Arg_GetInt32(args, argc, 3));
    });
}
// The replacing forms: an invalid font and then a missing sprite raise; a
// suppressed report carries on and the table answers.
template <typename Replace>
void ReplaceSpriteFont(RValue& result, RValue* args, int argc, Replace replace) {
    RValue_InitBool(&result, false);
    const int32_t font = FontArg(args, argc, 0);
    if (!Font_IsValid(font)) Core_RaiseError("Trying to replace non-existing font.");
    const int32_t sprite = SpriteArg(args, argc, 1);
    if (!Sprite_IsValid(sprite)) {
        Core_RaiseError("Trying to replace font from non-existing sprite.");
        return;
    }
    RValue_InitBool(&result, replace(font, sprite));
}
BUILTIN(F_FontReplaceSprite) {
    UNUSED_ARGS;
    ReplaceSpriteFont(result, args, argc, [&](int32_t font, int32_t sprite) {
        return Font_ReplaceSprite(font, sprite, Arg_GetInt32(args, argc, 2), Arg_GetBool(args, argc, 3),
                                  Arg_GetInt32(args, argc, 4));
    });
}
BUILTIN(F_FontReplaceSpriteExt) {
    UNUSED_ARGS;
    ReplaceSpriteFont(result, args, argc, [&](int32_t font, int32_t sprite) {
        return Font_ReplaceSpriteExt(font, sprite, Arg_GetString(args, argc, 2), Arg_GetBool(args, argc, 3),
                                     Arg_GetInt32(args, argc, 4));
    });
}
BUILTIN(F_FontDelete) {
    UNUSED_ARGS;
    const int32_t font = FontArg(args, argc, 0);
    if (!Font_IsValid(font)) {
        Core_RaiseError("Trying to delete non-existing font.");
        RValue_InitBool(&result, false);
        return;
    }
    RValue_InitBool(&result, Font_Delete(font));
}
BUILTIN(F_FontSetCacheSize) { UNUSED_ARGS; RValue_InitReal(&result, 0); }

// The font of the graphics family's rows: the checked reference, then a
// font in the slot; null (the text raised) when there is none, which comes
// back here only while errors are suppressed.
CFontVN* ValidFont(RValue* args, int argc, const char* notFound) {
    CFontVN* font = Font_Get(FontArg(args, argc, 0));
    if (font == nullptr) Core_RaiseError("%s", notFound);
    return font;
}
constexpr const char* kNoTextureFont = "trying to get texture from non-existing font";

// A slot that passes the reference check but holds no font: undefined and
// no message.
BUILTIN(F_FontGetInfo) {
    UNUSED_ARGS;
    if (const CFontVN* font = Font_Get(FontArg(args, argc, 0))) FontInfo_Struct(*font, &result);
}
// Caches the glyph (run-time fonts) and answers {x, y} on its page.
BUILTIN(F_FontCacheGlyph) {
    UNUSED_ARGS;
    const CFontVN* font = ValidFont(args, argc, kNoTextureFont);
    if (font == nullptr) return;
    const FontGlyph* glyph = font->GetGlyph(uint32_t(Arg_GetInt32(args, argc, 1)), true);
    if (glyph == nullptr) return;
    const TexturePageEntry* entry = font->GetPageEntry();
    ZQObjectBase* position = ZQObjectBase_Alloc(Object_DefaultCapacity(), int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
    position->AddRealByName("x", double(int32_t(glyph->x) + (entry != nullptr ? entry->sourceX : 0)), 0);
    position->AddRealByName("y", double(int32_t(glyph->y) + (entry != nullptr ? entry->sourceY : 0)), 0);
    RValue_InitObject(&result, position);
}
// The page entry's rectangle on its texture, as sprite_get_uvs and
// texture_get_uvs compute it; [0, 0, 1, 1] without an entry or texture.
BUILTIN(F_FontGetUVs) {
    UNUSED_ARGS;
    const CFontVN* font = ValidFont(args, argc, kNoTextureFont);
    if (font == nullptr) return;
    const TexturePageEntry* entry = font->GetPageEntry();
    const TextureEntry* texture =
        entry != nullptr ? GR_Texture_Get(entry->textureId, false, false, false, true) : nullptr;
    double uvs[8];
    TextureValue_EntryUVs(entry, texture, uvs);
    Array_FromReals(&result, uvs, 4);
}
// A texture value: the page entry's handle, never its address; else the
// font's texture id (-1 none).
BUILTIN(F_FontGetTexture) {
    UNUSED_ARGS;
    const CFontVN* font = ValidFont(args, argc, kNoTextureFont);
    if (font == nullptr) return;
    TexturePageEntry* entry = font->pageEntry;
    result.v64 = entry != nullptr ? TextureValue_FromPageEntry(entry) : int64_t(font->GetTexture());
    result.flags = 0;
    result.kind = VALUE_PTR;
}
BUILTIN(F_FontEnableSDF) {
    UNUSED_ARGS;
    CFontVN* font = ValidFont(args, argc, "font_enable_sdf() - font not found");
    if (font == nullptr) return;
    if (!font->IsRuntimeFont()) {
        Core_RaiseError("font_enable_sdf() - SDF rendering mode can only be dynamically enabled\\disabled for "
                        "freetype fonts added using font_add()");
        return;
    }
    font->SetSDF(Arg_GetBool(args, argc, 1));
}
BUILTIN(F_FontGetSDFEnabled) {
    UNUSED_ARGS;
    const CFontVN* font = ValidFont(args, argc, "font_get_sdf_enabled() - font not found");
    if (font != nullptr) RValue_InitReal(&result, font->sdfEnabled ? 1 : 0);
}
constexpr int32_t kMinSpread = 2, kMaxSpread = 32;
// A spread outside the range is only logged; the font keeps its spread.
BUILTIN(F_FontSDFSpread) {
    UNUSED_ARGS;
    CFontVN* font = ValidFont(args, argc, "font_sdf_spread() - font not found");
    if (font == nullptr) return;
    if (!font->IsRuntimeFont()) {
        Core_RaiseError("font_sdf_spread() - SDF spread value can only be changed for freetype fonts added using "
                        "font_add()");
        return;
    }
    const int32_t spread = Arg_GetInt32(args, argc, 1);
    if (spread < kMinSpread || spread > kMaxSpread) {
        Core_OutputPrintf("font_sdf_spread() - specified spread value %d out of range (must be between %d and %d)\n",
                          spread, kMinSpread, kMaxSpread);
        return;
    }
    font->SetSpread(spread);
}
BUILTIN(F_FontGetSDFSpread) {
    UNUSED_ARGS;
    const CFontVN* font = ValidFont(args, argc, "font_get_sdf_spread() - font not found");
    if (font != nullptr) RValue_InitReal(&result, font->sdfSpread);
}
// font_enable_effects(font, on [, settings]): the font is a plain index;
// settings that are not a struct are ignored.
BUILTIN(F_FontEnableEffects) {
    UNUSED_ARGS;
    CFontVN* font = Font_Get(Arg_GetInt32(args, argc, 0));
    if (font == nullptr) {
        Core_RaiseError("font_enable_effects() - font not found");
        return;
    }
    font->effects.effectsEnabled = Arg_GetBool(args, argc, 1) ? 1 : 0;
    if (argc > 2 && RValue_Kind(&args[2]) == VALUE_OBJECT && args[2].obj != nullptr &&
        Value_ObjectKind(args[2].obj) == OBJECT_KIND_STRUCT) {
        FontEffects_ReadStruct(&font->effects, args[2].obj);
    }
}

#undef BUILTIN
#undef UNUSED_ARGS

// The rows' argument counts are the resource family's, which registered them.
const BuiltinRow kFontBuiltins[] = {
    {"font_set_cache_size", 2, F_FontSetCacheSize},
    {"font_exists", 1, F_FontExists},
    {"font_get_name", 1, F_FontGetName},
    {"font_get_fontname", 1, F_FontGetFontName},
    {"font_get_size", 1, F_FontGetSize},
    {"font_get_bold", 1, F_FontGetBold},
    {"font_get_italic", 1, F_FontGetItalic},
    {"font_get_first", 1, F_FontGetFirst},
    {"font_get_last", 1, F_FontGetLast},
    {"font_add_enable_aa", 1, F_FontAddEnableAA},
    {"font_add_get_enable_aa", 0, F_FontAddGetEnableAA},
    {"font_add", 6, F_FontAdd},
    {"font_add_sprite", 4, F_FontAddSprite},
    {"font_add_sprite_ext", 4, F_FontAddSpriteExt},
    {"font_replace_sprite", 5, F_FontReplaceSprite},
    {"font_replace_sprite_ext", 5, F_FontReplaceSpriteExt},
    {"font_delete", 1, F_FontDelete},
};

// The graphics family's font rows, in the family's order.
const BuiltinRow kFontGraphicRows[] = {
    {"font_get_uvs", 2, F_FontGetUVs},
    {"font_get_info", 1, F_FontGetInfo},
    {"font_cache_glyph", 2, F_FontCacheGlyph},
    {"font_get_texture", 1, F_FontGetTexture},
    {"font_enable_sdf", 2, F_FontEnableSDF},
    {"font_get_sdf_enabled", 1, F_FontGetSDFEnabled},
    {"font_sdf_spread", 2, F_FontSDFSpread},
    {"font_get_sdf_spread", 1, F_FontGetSDFSpread},
    {"font_enable_effects", 2, F_FontEnableEffects},
};

}  // namespace

void Builtins_FontResource_Install() {
    for (const BuiltinRow& e : kFontBuiltins) Function_Replace(e.name, e.function);
}

std::span<const BuiltinRow> Builtins_FontRows() { return kFontGraphicRows; }

bool Font_AddAntialiasEnabled() { return g_addAntialias; }

void Font_RegisterBuiltinVariables() {
    Variable_BuiltIn_Add(
        "font_texture_page_size",
        [](ZQObjectBase*, int32_t, RValue* result) {
            RValue_InitReal(result, Font_TexturePageSize());
            return true;
        },
        [](ZQObjectBase*, int32_t, const RValue* value) {
            Font_SetTexturePageSize(RValue_ToInt32(value));
            return true;
        });
}
