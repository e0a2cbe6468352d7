// Sprites made from rectangles of surfaces read back into bitmaps, and the
// placeholder sprite drawn on a surface of its own.
#include "runner/room/builtins_sprite_surface.h"

#include <memory>

#include "runner/core/arguments.h"
#include "runner/core/log.h"
#include "runner/core/reference.h"
#include "runner/core/rvalue.h"
#include "runner/gfx/draw_shapes.h"
#include "runner/gfx/texture.h"
#include "runner/room/surface.h"
#include "runner/sprite/builtins_sprite.h"
#include "runner/sprite/sprite.h"
#include "runner/sprite/sprite_load.h"
#include "runner/vm/function_registry.h"

namespace {

// Turns pixels of a surface into sprite frames. The rectangle is read back into a bitmap that is
// owned by a unique_ptr, handed to the sprite and released on return. One built-in makes a new
// sprite, the other adds a frame to an existing one, and the placeholder draws its own picture on
// a temporary surface first. A failed read-back never raises an error here; the sprite simply gets
// no picture.
constexpr uint32_t kSpriteRefType = 0x1000001;

// GR_Surface_Exists is passed as the test that the index must meet.
int32_t SurfaceArgument(RValue* args, int argc, int position) {
    return Arg_GetRefIndexValidated(args, argc, position, int32_t(REF_SURFACE), GR_Surface_Exists, false, false);
}

void F_SpriteCreateFromSurface(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t surface = SurfaceArgument(args, argc, 0);
    const int32_t x = Arg_GetInt32(args, argc, 1), y = Arg_GetInt32(args, argc, 2);
    const int32_t w = Arg_GetInt32(args, argc, 3), h = Arg_GetInt32(args, argc, 4);
    // Only values above 0 switch an option on, so -1 counts as off.
    const bool removeBackground = Arg_GetInt32(args, argc, 5) > 0;
    const bool smooth = Arg_GetInt32(args, argc, 6) > 0;
    const int32_t originX = Arg_GetInt32(args, argc, 7), originY = Arg_GetInt32(args, argc, 8);
    // The result starts as a sprite reference to -1, which is what an empty rectangle returns.
    result.kind = VALUE_REF;
    result.v64 = RValue_MakeRef(kSpriteRefType, uint32_t(-1));
    if (w <= 0 || h <= 0) return;
    const int32_t index = Sprite_CreateEmpty(nullptr);
    result.v64 = RValue_MakeRef(kSpriteRefType, uint32_t(index));
    // A failed read-back leaves the empty sprite.
    const std::unique_ptr<CBitmap32> bitmap = GR_Surface_Screenshot_Part(surface, x, y, w, h);
    if (!bitmap) return;
    Sprite_Get(index)->CreateFromBitmap(*bitmap, true, removeBackground, smooth, false, originX, originY,
                                        !removeBackground);
}

void F_SpriteAddFromSurface(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CSprite* s = Sprite_Get(Sprite_CheckedArgument(args, argc, 0));
    const int32_t surface = SurfaceArgument(args, argc, 1);
    const int32_t x = Arg_GetInt32(args, argc, 2), y = Arg_GetInt32(args, argc, 3);
    const int32_t w = Arg_GetInt32(args, argc, 4), h = Arg_GetInt32(args, argc, 5);
    const bool removeBackground = Arg_GetInt32(args, argc, 6) > 0;
    const bool smooth = Arg_GetInt32(args, argc, 7) > 0;
    // The null test waits until the arguments have been read.
    if (!s) return;
    if (s->type != SPRITE_TYPE_BITMAP) {
        Core_RaiseError("sprite_add_from_surface: not supported with vector sprites");
        return;
    }
    // The pixels of a frame must be held in memory for another to be added; a sprite without
    // bitmaps is refused.
    if (s->bitmaps.empty()) {
        Core_RaiseError("sprite_add_from_surface() requires the destination sprite to have been duplicated");
        return;
    }
    const std::unique_ptr<CBitmap32> bitmap = GR_Surface_Screenshot_Part(surface, x, y, w, h);
    if (!bitmap) return;
    s->AddFrameFromBitmap(*bitmap, removeBackground, smooth, !removeBackground);
    // Reached only after a frame was added, so the earlier returns leave the boxes alone.
    Sprite_InvalidateRoomBBoxes(s->index);
}

}  // namespace

void Builtins_SpriteSurface_Install() {
    Function_Replace("sprite_create_from_surface", F_SpriteCreateFromSurface);
    Function_Replace("sprite_add_from_surface", F_SpriteAddFromSurface);
}

int32_t Sprite_FillPlaceholder(int32_t index) {
    CSprite* s = Sprite_Get(index);
    if (!s) return -1;
    const int32_t surface = GR_Surface_Create(64, 64, -1, TEXFMT_RGBA8);
    if (surface < 0) return -1;
    // When the surface cannot become the target nothing was set, so it is freed without a reset.
    if (!GR_Surface_SetTargetExt(0, surface, -1)) {
        GR_Surface_Free(surface, false);
        return -1;
    }
    // Centre 32 and radius 32 make the circle span 0 to 64, the full surface in both directions.
    Draw_CircleCurrentColour(32, 32, 32, false);
    const std::unique_ptr<CBitmap32> bitmap = GR_Surface_Screenshot_Part(surface, 0, 0, 64, 64);
    if (bitmap) s->CreateFromBitmap(*bitmap, true, true, true, false, 0, 0, false);
    // The target is reset before the surface is freed, so a surface still being drawn on is not
    // released. A failed read-back also comes through here and still returns the index.
    GR_Surface_ResetTarget();
    GR_Surface_Free(surface, false);
    return index;
}
