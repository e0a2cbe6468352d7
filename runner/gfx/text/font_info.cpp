// font_get_info's struct.
#include "runner/gfx/text/font_info.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "runner/core/gc.h"
#include "runner/core/object.h"
#include "runner/core/reference.h"
#include "runner/core/utf8.h"
#include "runner/core/value_array.h"
#include "runner/core/value_hooks.h"
#include "runner/gfx/text/font.h"
#include "runner/gfx/texture_table.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/name_slots.h"

namespace {

constexpr uint32_t kSpriteRefType = 0x1000001;

// The fixed member names, in one list so their slots are looked up once
// (and again after a new game's variable-name tables).
enum InfoKey : int32_t {
    KEY_ASCENDER_OFFSET,
    KEY_ASCENDER,
    KEY_SIZE,
    KEY_SPRITE_INDEX,
    KEY_TEXTURE,
    KEY_NAME,
    KEY_BOLD,
    KEY_ITALIC,
    KEY_FREETYPE,
    KEY_SDF_SPREAD,
    KEY_SDF_ENABLED,
    KEY_EFFECTS_ENABLED,
    KEY_EFFECT_PARAMS,
    KEY_GLYPHS,
    KEY_CHAR,
    KEY_X,
    KEY_Y,
    KEY_W,
    KEY_H,
    KEY_SHIFT,
    KEY_OFFSET,
    KEY_YOFFSET,
    KEY_KERNING,
    KEY_COUNT
};

// The info struct's members, then a glyph's.
const char* const kKeyNames[KEY_COUNT] = {
    "ascenderOffset", "ascender", "size", "spriteIndex", "texture", "name", "bold", "italic", "freetype",
    "sdfSpread", "sdfEnabled", "effectsEnabled", "effectParams", "glyphs",
    "char", "x", "y", "w", "h", "shift", "offset", "yoffset", "kerning",
};

NameSlots g_keySlots(kKeyNames);

int32_t Slot(InfoKey key) { return g_keySlots[size_t(key)]; }

ZQObjectBase* NewStruct() {
    return ZQObjectBase_Alloc(Object_DefaultCapacity(), int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
}

// The member name of a glyph: its character as UTF-8, "NP<position>" for
// character 0.
void GlyphName(uint32_t ch, size_t position, char (&name)[24]) {
    if (ch == 0) {
        std::snprintf(name, sizeof name, "NP%zu", position);
        return;
    }
    name[UTF8_EncodeChar(name, ch)] = '\0';
}

// Kerning pairs as [other, amount, other, amount, ...], both signed 16-bit.
void AddKerning(ZQObjectBase* glyph, const FontGlyph& record, const FontKerningPair* pairs) {
    std::vector<double> values(size_t(record.kerningCount) * 2);
    for (int32_t k = 0; k < record.kerningCount; ++k) {
        FontKerningPair pair;
        std::memcpy(&pair, pairs + k, sizeof pair);
        values[size_t(k) * 2] = pair.previous;
        values[size_t(k) * 2 + 1] = pair.amount;
    }
    RValue kerning;
    RValue_InitUndefined(&kerning);
    Array_FromReals(&kerning, values.data(), int32_t(values.size()));
    glyph->AddRValue(Slot(KEY_KERNING), &kerning, 0);
    RValue_Free(&kerning);
}

// One glyph's struct. A sprite font's glyph holds only its frame (kept in
// the width field) as char.
void FillGlyph(ZQObjectBase* glyph, const FontGlyph* at, const FontGlyph& g, bool spriteFont, int32_t pageX,
               int32_t pageY) {
    if (spriteFont) {
        glyph->AddInt(Slot(KEY_CHAR), g.w, 0);
        return;
    }
    glyph->AddInt(Slot(KEY_CHAR), int32_t(g.ch), 0);
    glyph->AddReal(Slot(KEY_X), double(int32_t(g.x) + pageX), 0);
    glyph->AddReal(Slot(KEY_Y), double(int32_t(g.y) + pageY), 0);
    glyph->AddInt(Slot(KEY_W), g.w, 0);
    glyph->AddInt(Slot(KEY_H), g.h, 0);
    glyph->AddInt(Slot(KEY_SHIFT), g.shift, 0);
    glyph->AddInt(Slot(KEY_OFFSET), g.offset, 0);
    glyph->AddInt(Slot(KEY_YOFFSET), g.yoffset, 0);
    if (g.kerningCount > 0) AddKerning(glyph, g, at->Kerning());
}

// The glyphs struct, one member per glyph in glyph order. Each new struct is
// made a member before it is filled, so everything made is reachable from
// the info struct on the owner stack.
void AddGlyphs(ZQObjectBase* info, const CFontVN& font) {
    ZQObjectBase* glyphs = NewStruct();
    info->AddObject(Slot(KEY_GLYPHS), glyphs, 0);
    const TexturePageEntry* entry = font.GetPageEntry();
    const int32_t pageX = entry != nullptr ? entry->sourceX : 0, pageY = entry != nullptr ? entry->sourceY : 0;
    const bool spriteFont = font.spriteIndex >= 0;
    char name[24];
    for (size_t i = 0; i < font.glyphs.size(); ++i) {
        // Data-file records lie in place in the file image: read a copy.
        const FontGlyph* at = font.glyphs[i];
        FontGlyph g;
        std::memcpy(&g, at, sizeof g);
        GlyphName(g.ch, i, name);
        ZQObjectBase* glyph = NewStruct();
        glyphs->AddObject(Variable_FindOrAddName(name), glyph, 0);
        FillGlyph(glyph, at, g, spriteFont, pageX, pageY);
    }
}

}  // namespace

void FontInfo_Struct(const CFontVN& font, RValue* result) {
    ZQObjectBase* info = NewStruct();
    OwnerStack_Push(info);
    const TexturePageEntry* entry = font.GetPageEntry();
    info->AddInt(Slot(KEY_ASCENDER_OFFSET), font.ascenderOffset, 0);
    info->AddInt(Slot(KEY_ASCENDER), font.ascender, 0);
    info->AddReal(Slot(KEY_SIZE), double(font.size), 0);
    info->AddRef(Slot(KEY_SPRITE_INDEX), RValue_MakeRef(kSpriteRefType, uint32_t(font.spriteIndex)), 0);
    info->AddInt(Slot(KEY_TEXTURE), entry != nullptr ? int32_t(entry->textureId) : font.GetTexture(), 0);
    info->AddString(Slot(KEY_NAME), font.name.c_str(), 0);
    info->AddBool(Slot(KEY_BOLD), font.bold != 0, 0);
    info->AddBool(Slot(KEY_ITALIC), font.italic != 0, 0);
    info->AddBool(Slot(KEY_FREETYPE), font.IsRuntimeFont(), 0);
    info->AddInt(Slot(KEY_SDF_SPREAD), font.sdfSpread, 0);
    info->AddBool(Slot(KEY_SDF_ENABLED), font.sdfEnabled != 0, 0);
    info->AddBool(Slot(KEY_EFFECTS_ENABLED), font.effects.effectsEnabled != 0, 0);
    RValue effects;
    RValue_InitUndefined(&effects);
    font.GetEffects(&effects);
    info->AddRValue(Slot(KEY_EFFECT_PARAMS), &effects, 0);
    RValue_Free(&effects);
    AddGlyphs(info, font);
    OwnerStack_Pop(1);
    RValue_InitObject(result, info);
}

void FontInfo_ForgetSlots() { g_keySlots.Forget(); }
