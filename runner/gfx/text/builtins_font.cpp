// The font resource built-ins: thin callers of the font table.
#include "runner/gfx/text/builtins_font.h"

#include "runner/core/arguments.h"
#include "runner/core/log.h"
#include "runner/core/reference.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_convert.h"
#include "runner/gfx/text/font.h"
#include "runner/gfx/text/font_freetype.h"
#include "runner/gfx/text/font_table.h"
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

}  // namespace

void Builtins_FontResource_Install() {
    for (const BuiltinRow& e : kFontBuiltins) Function_Replace(e.name, e.function);
}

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
