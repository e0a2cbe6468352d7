// The sprite built-ins: argument reading and refusals; the drawing and the
// table do the work.
#include "runner/sprite/builtins_sprite.h"

#include <cmath>

#include "runner/core/arguments.h"
#include "runner/core/instance.h"
#include "runner/core/log.h"
#include "runner/core/reference.h"
#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_hooks.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/draw_colour.h"
#include "runner/gfx/draw_shapes.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_table.h"
#include "runner/sprite/drawing_instance.h"
#include "runner/sprite/sprite.h"
#include "runner/vm/function_registry.h"

CInstance* g_DrawingInstance = nullptr;

namespace {

constexpr int32_t kSpriteRefType = 0x1000001;

using BuiltinEntry = BuiltinRow;

bool IsVector(const CSprite* s) { return s->type == SPRITE_TYPE_SWF || s->type == SPRITE_TYPE_VECTOR; }
bool IsSkeleton(const CSprite* s) { return s->type == SPRITE_TYPE_SKELETON; }

int32_t CheckedSprite(RValue* args, int argc);

// The sprite a drawing built-in names, read with the table check; raises and
// answers null for none (draw_sprite_pos has its own text for that).
CSprite* DrawnSprite(RValue* args, int argc, bool posText = false) {
    const int32_t index = CheckedSprite(args, argc);
    if (index < 0) return nullptr;  // the reference error is raised
    CSprite* s = Sprite_Get(index);
    if (!s) {
        if (posText) {
            Core_RaiseError("Trying to draw non-existing sprite.");
        } else {
            Core_RaiseError("Unable to render sprite %d\n", index);
        }
    }
    return s;
}

uint32_t Colour(RValue* args, int argc, int i) { return uint32_t(Arg_GetInt32(args, argc, i)); }
float F(RValue* args, int argc, int i) { return Arg_GetFloat(args, argc, i); }

// The sub-image argument (the second): a negative one called from an
// instance means the instance's own image index; otherwise it is passed on.
float SubImage(CInstance* self, RValue* args, int argc) {
    const float subimg = F(args, argc, 1);
    if (subimg < 0 && self != nullptr && self->objectKind == OBJECT_KIND_INSTANCE) return self->imageIndex;
    return subimg;
}

// The drawing instance of a draw_sprite_ext: self when it draws its own
// sprite, none otherwise.
CInstance* OwnSpriteDrawer(CInstance* self, int32_t sprite) {
    const bool own = self != nullptr && self->objectKind == OBJECT_KIND_INSTANCE && self->spriteIndex == sprite;
    return own ? self : nullptr;
}

// The refusals of the part, general and pos built-ins for vector and
// skeleton sprites; true when refused.
bool RefuseNonBitmap(const CSprite* s, const char* builtin) {
    if (IsVector(s)) {
        Core_RaiseError("%s: not supported for vector sprites", builtin);
        return true;
    }
    if (IsSkeleton(s)) {
        Core_RaiseError("%s: not supported for skeleton based sprites", builtin);
        return true;
    }
    return false;
}

void F_DrawSprite(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    if (CSprite* s = DrawnSprite(args, argc)) {
        s->DrawSimple(SubImage(self, args, argc), F(args, argc, 2), F(args, argc, 3));
    }
}

void F_DrawSpriteExt(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    CSprite* s = DrawnSprite(args, argc);
    if (!s) return;
    DrawingInstanceScope drawing(OwnSpriteDrawer(self, s->index));
    s->Draw(SubImage(self, args, argc), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4), F(args, argc, 5),
            F(args, argc, 6), Colour(args, argc, 7), F(args, argc, 8));
}

void F_DrawSpritePart(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    CSprite* s = DrawnSprite(args, argc);
    if (!s || RefuseNonBitmap(s, "draw_sprite_part")) return;
    s->DrawPart(SubImage(self, args, argc), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4), F(args, argc, 5),
                F(args, argc, 6), F(args, argc, 7), 1, 1, 0xFFFFFF, Draw_GetAlpha());
}

void F_DrawSpritePartExt(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    CSprite* s = DrawnSprite(args, argc);
    if (!s || RefuseNonBitmap(s, "draw_sprite_part_ext")) return;
    s->DrawPart(SubImage(self, args, argc), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4), F(args, argc, 5),
                F(args, argc, 6), F(args, argc, 7), F(args, argc, 8), F(args, argc, 9), Colour(args, argc, 10),
                F(args, argc, 11));
}

void F_DrawSpriteGeneral(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    CSprite* s = DrawnSprite(args, argc);
    if (!s || RefuseNonBitmap(s, "draw_sprite_general")) return;
    // Scripts give degrees; the sprite's general draw turns by radians.
    const float angle = F(args, argc, 10) * 3.1415927f / 180.0f;
    s->DrawGeneral(SubImage(self, args, argc), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4), F(args, argc, 5),
                   F(args, argc, 6), F(args, argc, 7), F(args, argc, 8), F(args, argc, 9), angle,
                   Colour(args, argc, 11), Colour(args, argc, 12), Colour(args, argc, 13), Colour(args, argc, 14),
                   F(args, argc, 15));
}

void F_DrawSpriteStretched(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    CSprite* s = DrawnSprite(args, argc);
    if (!s) return;
    if (IsSkeleton(s)) {
        Core_RaiseError("draw_sprite_stretched: not supported for skeleton based sprites");
        return;
    }
    s->DrawStretched(SubImage(self, args, argc), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4), F(args, argc, 5),
                     0xFFFFFF, Draw_GetAlpha());
}

void F_DrawSpriteStretchedExt(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    CSprite* s = DrawnSprite(args, argc);
    if (!s) return;
    if (IsSkeleton(s)) {
        Core_RaiseError("draw_sprite_stretched_ext: not supported for skeleton based sprites");
        return;
    }
    s->DrawStretched(SubImage(self, args, argc), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4), F(args, argc, 5),
                     Colour(args, argc, 6), F(args, argc, 7));
}

// Tiles across the whole current room; nothing without a room.
void DrawTiledOverRoom(CInstance* self, int argc, RValue* args, const char* name, float xscale, float yscale,
                       uint32_t colour, float alpha) {
    int32_t width = 0;
    int32_t height = 0;
    const GraphicsHost& host = GR_Host();
    if (!host.roomSize || !host.roomSize(&width, &height)) return;
    CSprite* s = DrawnSprite(args, argc);
    if (!s) return;
    if (IsSkeleton(s)) {
        Core_RaiseError("%s: not supported for skeleton based sprites", name);
        return;
    }
    s->DrawTiled(SubImage(self, args, argc), F(args, argc, 2), F(args, argc, 3), xscale, yscale, true, true, 0, 0,
                 float(width), float(height), colour, alpha);
}

void F_DrawSpriteTiled(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    DrawTiledOverRoom(self, argc, args, "draw_sprite_tiled", 1, 1, 0xFFFFFF, Draw_GetAlpha());
}

void F_DrawSpriteTiledExt(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    DrawTiledOverRoom(self, argc, args, "draw_sprite_tiled_ext", F(args, argc, 4), F(args, argc, 5),
                      Colour(args, argc, 6), F(args, argc, 7));
}

void F_DrawSpritePos(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    CSprite* s = DrawnSprite(args, argc, true);
    if (!s || RefuseNonBitmap(s, "draw_sprite_pos")) return;
    s->DrawPos(SubImage(self, args, argc), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4), F(args, argc, 5),
               F(args, argc, 6), F(args, argc, 7), F(args, argc, 8), F(args, argc, 9), 0xFFFFFFFFu,
               F(args, argc, 10));
}

void F_SphereIsVisible(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const float centre[3] = {F(args, argc, 0), F(args, argc, 1), F(args, argc, 2)};
    RValue_InitReal(&result, Sprite_IsSphereVisible(centre, F(args, argc, 3), false) ? 1.0 : 0.0);
}

// The sprite argument of the resource built-ins: a sprite reference or
// index naming a sprite; raises (and answers -1) otherwise.
int32_t CheckedSprite(RValue* args, int argc) {
    const int32_t index = Arg_GetRefIndexChecked(args, argc, 0, kSpriteRefType, Sprite_Count(), nullptr, false, false);
    if (index >= 0 && !Sprite_IsValid(index)) {
        Core_RaiseError("%s argument 1 invalid reference to (%s) - requested %d max is %d",
                        Value_CurrentFunctionName(), RefType_Name(kSpriteRefType), index, Sprite_Count());
        return -1;
    }
    return index;
}

// The same without the table check: any index, named or not.
int32_t UncheckedSprite(RValue* args, int argc) { return int32_t(Arg_GetRef(args, argc, 0, kSpriteRefType, false)); }

void F_SpriteExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, Sprite_IsValid(UncheckedSprite(args, argc)) ? 1.0 : 0.0);
}

void F_SpriteGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Value_SetString(&result, Sprite_GetName(UncheckedSprite(args, argc)));
}

void F_SpriteGetNumber(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const CSprite* s = Sprite_Get(UncheckedSprite(args, argc));
    RValue_InitReal(&result, s ? double(s->frameCount) : -1.0);
}

void F_SpriteGetWidth(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const CSprite* s = Sprite_Get(UncheckedSprite(args, argc));
    RValue_InitReal(&result, s ? double(s->width) : -1.0);
}

// A checked query answering one field of the sprite, -1 without one.
template <typename Field>
void Query(RValue& result, int argc, RValue* args, Field field) {
    const CSprite* s = Sprite_Get(CheckedSprite(args, argc));
    RValue_InitReal(&result, s ? double(field(*s)) : -1.0);
}

void F_SpriteGetHeight(RValue& r, CInstance*, CInstance*, int c, RValue* a) {
    Query(r, c, a, [](const CSprite& s) { return s.height; });
}
void F_SpriteGetXOffset(RValue& r, CInstance*, CInstance*, int c, RValue* a) {
    Query(r, c, a, [](const CSprite& s) { return s.originX; });
}
void F_SpriteGetYOffset(RValue& r, CInstance*, CInstance*, int c, RValue* a) {
    Query(r, c, a, [](const CSprite& s) { return s.originY; });
}
void F_SpriteGetBBoxMode(RValue& r, CInstance*, CInstance*, int c, RValue* a) {
    Query(r, c, a, [](const CSprite& s) { return s.bboxMode; });
}
void F_SpriteGetBBoxLeft(RValue& r, CInstance*, CInstance*, int c, RValue* a) {
    Query(r, c, a, [](const CSprite& s) { return s.bboxLeft; });
}
void F_SpriteGetBBoxRight(RValue& r, CInstance*, CInstance*, int c, RValue* a) {
    Query(r, c, a, [](const CSprite& s) { return s.bboxRight; });
}
void F_SpriteGetBBoxTop(RValue& r, CInstance*, CInstance*, int c, RValue* a) {
    Query(r, c, a, [](const CSprite& s) { return s.bboxTop; });
}
void F_SpriteGetBBoxBottom(RValue& r, CInstance*, CInstance*, int c, RValue* a) {
    Query(r, c, a, [](const CSprite& s) { return s.bboxBottom; });
}
void F_SpriteGetSpeed(RValue& r, CInstance*, CInstance*, int c, RValue* a) {
    Query(r, c, a, [](const CSprite& s) { return s.playbackSpeed; });
}
void F_SpriteGetSpeedType(RValue& r, CInstance*, CInstance*, int c, RValue* a) {
    Query(r, c, a, [](const CSprite& s) { return s.playbackSpeedType; });
}

void F_SpriteSetSpeed(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CSprite* s = Sprite_Get(CheckedSprite(args, argc));
    if (!s) return;
    s->playbackSpeed = Arg_GetFloat(args, argc, 1);
    s->playbackSpeedType = Arg_GetInt32(args, argc, 2);
}

void F_SpriteSetOffset(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CSprite* s = Sprite_Get(CheckedSprite(args, argc));
    if (!s) return;
    s->originX = Arg_GetInt32(args, argc, 1);
    s->originY = Arg_GetInt32(args, argc, 2);
    s->ComputeCullRadius();
}

void F_SpriteDelete(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t index = CheckedSprite(args, argc);
    // Sprites of the game data are never deleted.
    if (index < 0 || index < Sprite_GameDataCount()) {
        RValue_InitReal(&result, -1.0);
        return;
    }
    RValue_InitReal(&result, Sprite_Delete(index) ? 1.0 : -1.0);
}

// The texture ids of a bitmap sprite's frames.
template <typename Each>
void ForEachFrameTexture(const CSprite& s, Each each) {
    if (!s.frames.empty()) {
        for (const TexturePageEntry* e : s.frames) {
            if (e) each(int32_t(e->textureId));
        }
        return;
    }
    for (int32_t id : s.textures) each(id);
}

void F_SpritePrefetch(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t index = CheckedSprite(args, argc);
    const CSprite* s = Sprite_Get(index);
    RValue_InitReal(&result, -1.0);
    if (!s) return;
    if (IsVector(s) || IsSkeleton(s)) {
        Core_OutputPrintf(IsVector(s) ? "sprite_prefetch: not supported for vector sprites (sprite id %d)\n"
                                      : "sprite_prefetch: spine sprite does not have skeleton (sprite id %d)\n",
                          index);
        return;
    }
    ForEachFrameTexture(*s, [](int32_t id) {
        TextureEntry* e = GR_Texture_Get(id, true, true, false, true);
        if (e && e->texture && !e->placeholder) GR_Texture_Prefetch(e->texture);
    });
    RValue_InitReal(&result, 0.0);
}

void F_SpriteFlush(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t index = CheckedSprite(args, argc);
    const CSprite* s = Sprite_Get(index);
    RValue_InitReal(&result, -1.0);
    if (!s) return;
    GR_FlushVerts();
    if (IsVector(s) || IsSkeleton(s)) {
        Core_OutputPrintf(IsVector(s) ? "sprite_flush: not supported for vector sprites (sprite id %d)\n"
                                      : "sprite_flush: spine sprite does not have skeleton (sprite id %d)\n",
                          index);
        return;
    }
    ForEachFrameTexture(*s, [](int32_t id) {
        TextureEntry* e = GR_Texture_GetEntry(id);
        if (e && e->texture && !e->placeholder) GR_Texture_Flush(e->texture);
    });
    RValue_InitReal(&result, 0.0);
}

void F_SpriteSetCacheSize(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_InitReal(&result, 0.0); }

}  // namespace

static const BuiltinEntry kSpriteDrawBuiltins[] = {
    {"draw_sprite", 4, F_DrawSprite},
    {"draw_sprite_ext", 9, F_DrawSpriteExt},
    {"draw_sprite_part", 8, F_DrawSpritePart},
    {"draw_sprite_part_ext", 12, F_DrawSpritePartExt},
    {"draw_sprite_general", 16, F_DrawSpriteGeneral},
    {"draw_sprite_stretched", 6, F_DrawSpriteStretched},
    {"draw_sprite_stretched_ext", 8, F_DrawSpriteStretchedExt},
    {"draw_sprite_tiled", 4, F_DrawSpriteTiled},
    {"draw_sprite_tiled_ext", 8, F_DrawSpriteTiledExt},
    {"draw_sprite_pos", 11, F_DrawSpritePos},
};

static const BuiltinEntry kSpriteResourceBuiltins[] = {
    {"sprite_exists", 1, F_SpriteExists},
    {"sprite_get_name", 1, F_SpriteGetName},
    {"sprite_get_number", 1, F_SpriteGetNumber},
    {"sprite_get_width", 1, F_SpriteGetWidth},
    {"sprite_get_height", 1, F_SpriteGetHeight},
    {"sprite_get_xoffset", 1, F_SpriteGetXOffset},
    {"sprite_get_yoffset", 1, F_SpriteGetYOffset},
    {"sprite_get_bbox_mode", 1, F_SpriteGetBBoxMode},
    {"sprite_get_bbox_left", 1, F_SpriteGetBBoxLeft},
    {"sprite_get_bbox_right", 1, F_SpriteGetBBoxRight},
    {"sprite_get_bbox_top", 1, F_SpriteGetBBoxTop},
    {"sprite_get_bbox_bottom", 1, F_SpriteGetBBoxBottom},
    {"sprite_get_speed", 1, F_SpriteGetSpeed},
    {"sprite_get_speed_type", 1, F_SpriteGetSpeedType},
    {"sprite_set_speed", 3, F_SpriteSetSpeed},
    {"sprite_set_offset", 3, F_SpriteSetOffset},
    {"sprite_delete", 1, F_SpriteDelete},
    {"sprite_prefetch", 1, F_SpritePrefetch},
    {"sprite_flush", 1, F_SpriteFlush},
    {"sprite_set_cache_size", 2, F_SpriteSetCacheSize},
    {"sprite_set_cache_size_ext", 3, F_SpriteSetCacheSize},
};

void Builtins_Sprite_Install() {
    for (const BuiltinEntry& e : kSpriteDrawBuiltins) Function_Replace(e.name, e.function);
}

namespace {
void F_GpuSetSpriteCull(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, -1.0);
    if (argc != 1) {
        Core_RaiseError("gpu_set_sprite_cull() - should be given a single parameter");
        return;
    }
    Sprite_SetCulling(Arg_GetBool(args, argc, 0));
}
void F_GpuGetSpriteCull(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
    RValue_InitReal(&result, 0.0);
    if (argc != 0) {
        Core_RaiseError("gpu_get_sprite_cull() - shouldn't take any arguments");
        return;
    }
    RValue_InitReal(&result, Sprite_GetCulling() ? 1.0 : 0.0);
}
}  // namespace

void Builtins_SpriteCull_Install() {
    Function_Replace("gpu_set_sprite_cull", F_GpuSetSpriteCull);
    Function_Replace("gpu_get_sprite_cull", F_GpuGetSpriteCull);
}

static const BuiltinRow kSpriteGameRows[] = {
    {"sphere_is_visible", 4, F_SphereIsVisible},
};

std::span<const BuiltinRow> Builtins_SpriteGameRows() { return kSpriteGameRows; }

void Builtins_SpriteGame_Register() {
    for (const BuiltinRow& row : kSpriteGameRows) Function_Add(row.name, row.function, row.argc);
}

void Builtins_SpriteResource_Install() {
    for (const BuiltinEntry& e : kSpriteResourceBuiltins) Function_Replace(e.name, e.function);
}

namespace {
bool IsInstance(const CInstance* self) { return self != nullptr && self->objectKind == OBJECT_KIND_INSTANCE; }
}  // namespace

void Draw_SpriteAt(CInstance* self, int32_t sprite, float subimg, float x, float y) {
    if (subimg < 0 && !IsInstance(self)) {
        Core_RaiseError("draw_sprite() can only be called with a negative index from an instance\n");
        return;
    }
    CSprite* s = Sprite_Get(sprite);
    if (s == nullptr) {
        Core_RaiseError("Unable to render sprite %d\n", sprite);
        return;
    }
    s->DrawSimple(subimg < 0 ? self->imageIndex : subimg, x, y);
}

void Draw_SpriteExt(CInstance* self, int32_t sprite, float subimg, float x, float y, float xscale, float yscale,
                    float angle, uint32_t colour, float alpha) {
    if (subimg < 0 && !IsInstance(self)) {
        Core_RaiseError("draw_sprite_ext() can only be called with a negative index from an instance\n");
        return;
    }
    CSprite* s = Sprite_Get(sprite);
    if (s == nullptr) {
        Core_RaiseError("Unable to render sprite %d\n", sprite);
        return;
    }
    DrawingInstanceScope drawing(OwnSpriteDrawer(self, sprite));
    s->Draw(subimg < 0 ? self->imageIndex : subimg, x, y, xscale, yscale, angle, colour & 0xFFFFFF, alpha);
}

void Sprite_GetTextureValue(RValue* result, int32_t sprite, int32_t subimg) {
    const CSprite* s = Sprite_Get(sprite);
    if (s == nullptr) {
        Core_RaiseError("Trying to get texture from non-existing sprite.");
        return;
    }
    if (IsVector(s)) {
        Core_RaiseError("sprite_get_texture: not supported for vector sprites");
        return;
    }
    if (IsSkeleton(s)) {
        Core_RaiseError("sprite_get_texture: not supported for skeleton based sprites");
        return;
    }
    // A handle naming the entry, never its address.
    result->v64 = TextureValue_FromPageEntry(s->GetTPE(subimg));
    result->flags = 0;
    result->kind = VALUE_PTR;
}
