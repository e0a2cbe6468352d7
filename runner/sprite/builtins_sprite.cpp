// The sprite built-ins: argument reading and refusals; the drawing and the
// table do the work.
#include "runner/sprite/builtins_sprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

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
#include "runner/gfx/texture_value.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_table.h"
#include "runner/core/value_array.h"
#include "runner/gfx/texture_group.h"
#include "runner/sprite/drawing_instance.h"
#include "runner/sprite/image_decode.h"
#include "runner/sprite/sprite.h"
#include "runner/sprite/sprite_sequence.h"
#include "runner/sprite/sprite_copy.h"
#include "runner/sprite/sprite_load.h"
#include "runner/sprite/write_png.h"
#include "runner/vm/function_registry.h"

// Null until something sets it, which stands for no instance drawing its own sprite.
CInstance* g_DrawingInstance = nullptr;

namespace {

// The type tag of sprite references. The argument readers pass it as the type they expect and
// SpriteResult packs it into the references it answers, so both sides have to use this one value
// for a returned sprite to be accepted as an argument again.
constexpr int32_t kSpriteRefType = 0x1000001;

using BuiltinEntry = BuiltinRow;

// Booleans count as numbers here along with reals and both integer widths. A sprite reference has
// the kind VALUE_REF and so does not, nor does a string holding digits.
bool IsNumber(const RValue& v) {
    const uint32_t kind = RValue_Kind(&v);
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

// Two sprite types count as vector, so a refusal tests this helper and not one type value; a new
// vector type has to be added here to be refused everywhere.
bool IsVector(const CSprite* s) { return s->type == SPRITE_TYPE_SWF || s->type == SPRITE_TYPE_VECTOR; }
bool IsSkeleton(const CSprite* s) { return s->type == SPRITE_TYPE_SKELETON; }

// Declared ahead because DrawnSprite comes before the definitions further down.
int32_t CheckedSprite(RValue* args, int argc);
int32_t CheckedSpriteAt(RValue* args, int argc, int position);
int32_t CheckedSpriteValue(RValue* value);

// The sprite a drawing built-in names, read with the table check; raises and
// answers null for none (draw_sprite_pos has its own text for that).
CSprite* DrawnSprite(RValue* args, int argc, bool posText = false) {
    const int32_t index = CheckedSprite(args, argc);
    if (index < 0) return nullptr;  // the reference error is raised
    // A negative index has already left with its error raised, so this lookup only sees indices
    // that passed the check; the texts below cover a lookup that still finds nothing.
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

// The argument is read as a signed 32-bit integer and its bits are kept, so -1 becomes 0xFFFFFFFF.
// The top byte is not masked off here, unlike in Draw_SpriteExt.
uint32_t Colour(RValue* args, int argc, int i) { return uint32_t(Arg_GetInt32(args, argc, i)); }
float F(RValue* args, int argc, int i) { return Arg_GetFloat(args, argc, i); }

// The sub-image argument (the second): a negative one called from an
// instance means the instance's own image index; otherwise it is passed on.
float SubImage(CInstance* self, RValue* args, int argc) {
    // With an image index of 2.5, an instance passing -1 draws sub-image 2.5, while passing 0
    // draws 0. When self is null or another kind of object, -1 reaches the sprite's draw unchanged
    // and no error is raised here.
    const float subimg = F(args, argc, 1);
    if (subimg < 0 && self != nullptr && self->objectKind == OBJECT_KIND_INSTANCE) return self->imageIndex;
    return subimg;
}

// The drawing instance of a draw_sprite_ext: self when it draws its own
// sprite, none otherwise.
CInstance* OwnSpriteDrawer(CInstance* self, int32_t sprite) {
    // The kind is tested before spriteIndex is compared, because self may be an object that is not
    // an instance. An instance with sprite 7 that draws sprite 9 gets null, so it is not taken for
    // the drawer of sprite 9.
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

// The result parameter is unnamed and left as it was found, as in the other draw bodies here. The
// sprite is resolved first, so a bad one ends the call before the position is read.
void F_DrawSprite(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    if (CSprite* s = DrawnSprite(args, argc)) {
        s->DrawSimple(SubImage(self, args, argc), F(args, argc, 2), F(args, argc, 3));
    }
}

void F_DrawSpriteExt(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    CSprite* s = DrawnSprite(args, argc);
    if (!s) return;
    // The scope has to be a named local: it lasts until the function returns and so covers the
    // Draw call below, where an unnamed temporary would end on this line.
    DrawingInstanceScope drawing(OwnSpriteDrawer(self, s->index));
    s->Draw(SubImage(self, args, argc), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4), F(args, argc, 5),
            F(args, argc, 6), Colour(args, argc, 7), F(args, argc, 8));
}

void F_DrawSpritePart(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    CSprite* s = DrawnSprite(args, argc);
    if (!s || RefuseNonBitmap(s, "draw_sprite_part")) return;
    // The short form of the part draw: arguments 2 to 5 give the part, 6 and 7 the position, and
    // the scale is fixed at 1, the blend at white and the alpha at the current draw alpha.
    // draw_sprite_part_ext makes the same call but takes those last values from arguments 8 to 11.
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
    // An argument of 90 arrives here as about 1.5708. Arguments 11 to 14 are four separate colours
    // and 15 is the alpha, so the current draw alpha plays no part.
    s->DrawGeneral(SubImage(self, args, argc), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4), F(args, argc, 5),
                   F(args, argc, 6), F(args, argc, 7), F(args, argc, 8), F(args, argc, 9), angle,
                   Colour(args, argc, 11), Colour(args, argc, 12), Colour(args, argc, 13), Colour(args, argc, 14),
                   F(args, argc, 15));
}

void F_DrawSpriteStretched(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    CSprite* s = DrawnSprite(args, argc);
    if (!s) return;
    // Only skeleton sprites are refused, so RefuseNonBitmap is not used: vector sprites go on to
    // DrawStretched.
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
    // The same stretch as the shorter form, with colour and alpha taken from the script in place
    // of white and the current draw alpha.
    s->DrawStretched(SubImage(self, args, argc), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4), F(args, argc, 5),
                     Colour(args, argc, 6), F(args, argc, 7));
}

// Tiles across the whole current room; nothing without a room.
void DrawTiledOverRoom(CInstance* self, int argc, RValue* args, const char* name, float xscale, float yscale,
                       uint32_t colour, float alpha) {
    // The room is asked for its size before the sprite argument is looked at, so without a room
    // even a bad sprite raises nothing. The host's roomSize may be unset or may answer false; both
    // end the call.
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
    // The area handed over starts at 0, 0 and takes the room's size, so a room of 1366 by 768
    // gives 0, 0, 1366, 768. Vector sprites get this far, as only skeleton ones are refused above.
    s->DrawTiled(SubImage(self, args, argc), F(args, argc, 2), F(args, argc, 3), xscale, yscale, true, true, 0, 0,
                 float(width), float(height), colour, alpha);
}

void F_DrawSpriteTiled(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    DrawTiledOverRoom(self, argc, args, "draw_sprite_tiled", 1, 1, 0xFFFFFF, Draw_GetAlpha());
}

void F_DrawSpriteTiledExt(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    // Scale, colour and alpha are read here, before the helper looks for a room or checks the
    // sprite, so these arguments are read even when nothing is drawn.
    DrawTiledOverRoom(self, argc, args, "draw_sprite_tiled_ext", F(args, argc, 4), F(args, argc, 5),
                      Colour(args, argc, 6), F(args, argc, 7));
}

void F_DrawSpritePos(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    // The true selects the wording that draw_sprite_pos has for a missing sprite; the check itself
    // is the same as for the other draws.
    CSprite* s = DrawnSprite(args, argc, true);
    if (!s || RefuseNonBitmap(s, "draw_sprite_pos")) return;
    // Arguments 2 to 9 are four corner positions in x, y pairs. The blend is passed with all 32
    // bits set, where the other draws here pass 0xFFFFFF, and argument 10 is the alpha.
    s->DrawPos(SubImage(self, args, argc), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4), F(args, argc, 5),
               F(args, argc, 6), F(args, argc, 7), F(args, argc, 8), F(args, argc, 9), 0xFFFFFFFFu,
               F(args, argc, 10));
}

// Works on a sphere and no sprite: arguments 0 to 2 are the centre and 3 the radius. The yes or no
// is answered as the real 1 or 0.
void F_SphereIsVisible(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const float centre[3] = {F(args, argc, 0), F(args, argc, 1), F(args, argc, 2)};
    RValue_InitReal(&result, Sprite_IsSphereVisible(centre, F(args, argc, 3), false) ? 1.0 : 0.0);
}

// The sprite argument of the resource built-ins: a sprite reference or
// index naming a sprite; raises (and answers -1) otherwise.
int32_t CheckedSprite(RValue* args, int argc) { return CheckedSpriteAt(args, argc, 0); }

// The sprite argument at a position, read and checked the same way.
int32_t CheckedSpriteAt(RValue* args, int argc, int position) {
    // The first of two checks: the reader tests the reference type and the range against the size
    // of the table. A negative answer means it has refused the argument, and it is passed on below
    // without a second error.
    const int32_t index =
        Arg_GetRefIndexChecked(args, argc, position, kSpriteRefType, Sprite_Count(), nullptr, false, false);
    // An index can be within the table and still name no sprite, as after a deletion. With a table
    // of 10 and sprite 4 deleted, index 4 passes the range check, fails here and is answered as
    // -1.
    if (index >= 0 && !Sprite_IsValid(index)) {
        // Positions count from 0 in the code and from 1 in the message, so position 0 is reported
        // as argument 1. The last number is the size of the table, one more than the highest
        // index.
        Core_RaiseError("%s argument %d invalid reference to (%s) - requested %d max is %d",
                        Value_CurrentFunctionName(), position + 1, RefType_Name(kSpriteRefType), index,
                        Sprite_Count());
        return -1;
    }
    return index;
}

// An array element read as a sprite argument.
int32_t CheckedSpriteValue(RValue* value) { return CheckedSpriteAt(value, 1, 0); }

// The same without the table check: any index, named or not.
int32_t UncheckedSprite(RValue* args, int argc) { return Sprite_UncheckedArgument(args, argc, 0); }

// The argument is read without the table check because a missing sprite is an ordinary answer
// here: it gives 0, where CheckedSprite would raise an error.
void F_SpriteExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, Sprite_IsValid(UncheckedSprite(args, argc)) ? 1.0 : 0.0);
}

void F_SpriteGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Value_SetString(&result, Sprite_GetName(UncheckedSprite(args, argc)));
}

// The count and the width read their argument unchecked, so a missing sprite answers -1 with no
// table error. The height and the queries after it go through Query, whose check raises first.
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
    // A refused argument comes back as -1 and goes straight into the lookup, so this relies on
    // Sprite_Get answering null for it. The field is passed as a lambda, which lets integer and
    // floating fields share one body; both are widened to double.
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
// The four box queries answer the stored edges as they stand and compute nothing, so they show
// what the last change to the mode, box or mask left behind.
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
// The sprite of a checked argument; with error reporting suppressed a failed
// check reaches here as an index naming no sprite, logged with the text.
// prefix goes before the text ("" or the built-in's name and ": ").
CSprite* FoundSprite(RValue* args, int argc, const char* prefix = "") {
    // Uses the raising check first, so normally the script error comes from there; the log line
    // below prints the index that check answered, which is -1 for a refused argument.
    const int32_t index = CheckedSprite(args, argc);
    CSprite* s = Sprite_Get(index);
    if (!s) Core_OutputPrintf("%sSprite id %d not found\n", prefix, index);
    return s;
}

void F_SpriteGetSpeed(RValue& r, CInstance*, CInstance*, int c, RValue* a) {
    const CSprite* s = FoundSprite(a, c);
    RValue_InitReal(&r, s ? double(Sprite_GetPlaybackSpeed(*s)) : -1.0);
}
void F_SpriteGetSpeedType(RValue& r, CInstance*, CInstance*, int c, RValue* a) {
    const CSprite* s = FoundSprite(a, c);
    RValue_InitReal(&r, s ? double(Sprite_GetPlaybackSpeedType(*s)) : -1.0);
}

// The sprite is resolved before the speed and its type are read, and a missing one leaves the call
// with only the log line and any error already raised. Argument 1 is the speed, argument 2 its
// type.
void F_SpriteSetSpeed(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CSprite* s = FoundSprite(args, argc);
    if (!s) return;
    const float speed = Arg_GetFloat(args, argc, 1);
    Sprite_SetPlaybackSpeed(*s, speed, Arg_GetInt32(args, argc, 2));
}

void F_SpriteSetOffset(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CSprite* s = Sprite_Get(CheckedSprite(args, argc));
    if (!s) return;
    s->originX = Arg_GetInt32(args, argc, 1);
    s->originY = Arg_GetInt32(args, argc, 2);
    // The radius is recomputed only once both origin coordinates are stored, since it depends on
    // them. The room's boxes are placed relative to the origin too, so they are marked stale last.
    s->ComputeCullRadius();
    Sprite_InvalidateRoomBBoxes(s->index);
}

void F_SpriteSetBBoxMode(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CSprite* s = Sprite_Get(CheckedSprite(args, argc));
    if (!s) return;
    const int32_t mode = Arg_GetInt32(args, argc, 1);
    // Automatic mode is the only one refused, and only for skeleton sprites; any other number is
    // handed to SetBBoxMode without a check here.
    if (IsSkeleton(s) && mode == BBOX_MODE_AUTOMATIC) {
        Core_RaiseError("sprite_set_bbox_mode: bboxmode_automatic cannot be set on Spine sprites (except via the IDE)");
        return;
    }
    s->SetBBoxMode(mode);
    Sprite_InvalidateRoomBBoxes(s->index);
}

void F_SpriteSetBBox(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CSprite* s = Sprite_Get(CheckedSprite(args, argc));
    if (!s) return;
    // The edges are passed on in the order given. Unlike sprite_collision_mask, nothing here swaps
    // a reversed pair.
    s->SetBBox(SpriteRect{F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4)});
    Sprite_InvalidateRoomBBoxes(s->index);
}

// All nine arguments are read before the sprite's type is looked at; then the path splits.
// Skeleton sprites get a box and a collision kind but no pixel mask, bitmap sprites go to
// SetCollisionMask, and vector sprites are refused.
void F_SpriteCollisionMask(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CSprite* s = Sprite_Get(CheckedSprite(args, argc));
    if (!s) return;
    const int32_t separate = Arg_GetInt32(args, argc, 1);
    const int32_t mode = Arg_GetInt32(args, argc, 2);
    SpriteRect box{F(args, argc, 3), F(args, argc, 4), F(args, argc, 5), F(args, argc, 6)};
    // Puts the edges in order: a top of 20 and a bottom of 5 become 5 and 20. Everything below can
    // then count on top not being above bottom in value, and left not above right.
    if (box.bottom < box.top) std::swap(box.top, box.bottom);
    if (box.left > box.right) std::swap(box.left, box.right);
    const int32_t kind = Arg_GetInt32(args, argc, 7);
    const int32_t tolerance = Arg_GetInt32(args, argc, 8);
    // A sprite without frames leaves here silently, before the type refusals, so even a vector
    // sprite raises nothing when it is empty.
    if (s->frameCount <= 0) return;
    if (IsVector(s)) {
        Core_RaiseError("sprite_collision_mask: not supported for this sprite type");
        return;
    }
    if (IsSkeleton(s)) {
        if (mode != BBOX_MODE_FULL_IMAGE && mode != BBOX_MODE_MANUAL) {
            Core_RaiseError("sprite_collision_mask: bboxmode must be bboxmode_fullimage or bboxmode_manual for Spine sprites");
            return;
        }
        // Script kinds 1 and 4 are the rectangular and the spine kind, as the message says; any
        // other is refused for a skeleton sprite before anything on it has changed.
        if (kind != 1 && kind != 4) {
            Core_RaiseError("sprite_collision_mask: kind must be bboxkind_rectangular or bboxkind_spine for Spine sprites");
            return;
        }
        // The mode and the box are stored first because the bounding box is then worked out from
        // them. The room's boxes are marked stale only after that and after the collision kind is
        // set.
        s->SetBBoxMode(mode);
        s->SetBBox(box);
        s->ComputeBoundingBox();
        // Script kinds are not the stored ones: for a skeleton sprite 1 is stored as 0 and 4 as 3.
        s->collisionKind = kind == 1 ? 0 : 3;
        Sprite_InvalidateRoomBBoxes(s->index);
    } else {
        if (kind == 4) {
            Core_RaiseError("sprite_collision_mask: kind cannot be bboxkind_spine for bitmap sprites");
            return;
        }
        // For bitmap sprites script kind 1 is stored as 0 and every other kind left at this point
        // as 1, so 2 and 3 are stored alike. The script's own number still goes to
        // SetCollisionMask, which can tell them apart.
        s->collisionKind = kind == 1 ? 0 : 1;
        // The tolerance is compared with each pixel's alpha, 0 to 255: a
        // pixel is solid when its alpha is above it. SetCollisionMask
        // refreshes the room's boxes itself.
        s->SetCollisionMask(separate > 0, mode, box, kind, tolerance);
    }
}

void F_SpriteSetAlphaFromSprite(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CSprite* s = Sprite_Get(CheckedSprite(args, argc));
    const CSprite* source = Sprite_Get(CheckedSpriteAt(args, argc, 1));
    if (!s || !source) return;
    // Any type other than bitmap is refused, so a skeleton sprite gets this vector text as well.
    // The destination is tested first: when neither sprite is a bitmap, the message is about the
    // one to be changed.
    if (s->type != SPRITE_TYPE_BITMAP) {
        Core_RaiseError("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite");
        return;
    }
    if (source->type != SPRITE_TYPE_BITMAP) {
        Core_RaiseError("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency from is a vector sprite");
        return;
    }
    s->SetAlphaFromSprite(*source);
}

// Checks its arguments and answers 0: texture page entries are not handed
// to scripts as such.
void F_SpriteGetTpe(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The answer is stored before the checks, so a refused argument leaves 0 as well. The second
    // argument is looked at only when it was given.
    RValue_InitReal(&result, 0.0);
    if (CheckedSprite(args, argc) < 0) return;
    if (argc > 1 && !IsNumber(args[1])) Core_RaiseError("%s argument %d should be a Real!", "sprite_get_tpe", 1);
}

void F_SpriteNineSliceCreate(RValue& result, CInstance*, CInstance*, int, RValue*) {
    // The new object belongs to no sprite yet; a script fills it in and attaches it with
    // sprite_set_nineslice.
    RValue_InitObject(&result, new CNineSliceData());
}

void F_SpriteGetNineSlice(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, -1.0);
    if (argc != 1) {
        Core_RaiseError("Invalid number of arguments to sprite_get_nineslice() - should be 1 argument");
        return;
    }
    CSprite* s = FoundSprite(args, argc);
    if (!s) return;
    // A sprite without nine-slice data gets a fresh object attached on the first request. The
    // script therefore receives the sprite's own object, not a detached one, and later calls
    // answer the same object until another is set. The next line depends on SetNineSlice having
    // stored it.
    if (!s->nineSlice) s->SetNineSlice(new CNineSliceData());
    RValue_InitObject(&result, s->nineSlice);
}

void F_SpriteSetNineSlice(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Stays -1 on every path, success included, so a script cannot tell from the answer whether
    // the data was set.
    RValue_InitReal(&result, -1.0);
    if (argc != 2) {
        Core_RaiseError("Invalid number of arguments passed to sprite_set_nineslice() - should be 2 arguments");
        return;
    }
    CSprite* s = FoundSprite(args, argc);
    if (!s) return;
    const RValue& value = args[1];
    if (RValue_Kind(&value) == VALUE_OBJECT) {
        // The kind of the object is tested before the cast, as any script object can be passed.
        // One of another kind, or a null object, falls through to the message at the end, which is
        // logged and not raised.
        if (value.obj && value.obj->objectKind == OBJECT_KIND_NINE_SLICE) {
            s->SetNineSlice(static_cast<CNineSliceData*>(value.obj));
            return;
        }
    } else if (IsNumber(value) && Arg_GetReal(args, argc, 1) == -1.0) {
        // A numeric -1 of any number kind detaches the nine-slice data; other numbers reach the
        // message below.
        s->SetNineSlice(nullptr);
        return;
    }
    Core_OutputPrintf("Invalid second argument passed to sprite_set_nineslice() - should be a nineslice object\n");
}

// Packs the type tag and the index into one 64-bit value and marks it as a reference. Because the
// index goes through uint32_t, a -1 for failure is packed as 0xFFFFFFFF and is still of the
// reference kind, not a real.
void SpriteResult(RValue& result, int32_t index) {
    result.v64 = RValue_MakeRef(uint32_t(kSpriteRefType), uint32_t(index));
    result.kind = VALUE_REF;
}

void F_SpriteAdd(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Fields not filled in below keep their defaults, precise among them, which sprite_replace
    // sets itself. The switches are on for any number above zero, so 0 and negative numbers both
    // mean off.
    SpriteLoadParams p;
    const char* name = Arg_GetString(args, argc, 0);
    p.imageCount = Arg_GetInt32(args, argc, 1);
    p.removeBackground = Arg_GetInt32(args, argc, 2) > 0;
    p.smooth = Arg_GetInt32(args, argc, 3) > 0;
    p.originX = Arg_GetInt32(args, argc, 4);
    p.originY = Arg_GetInt32(args, argc, 5);
    SpriteResult(result, Sprite_AddFromFile(name, p));
}

void F_SpriteAddExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const char* name = Arg_GetString(args, argc, 0);
    SpriteResult(result, Sprite_AddAsync(name, Arg_GetInt32(args, argc, 1), Arg_GetInt32(args, argc, 2),
                                         Arg_GetInt32(args, argc, 3), Arg_GetInt32(args, argc, 4) > 0));
}

void F_SpriteReplace(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The failure answer goes in first, so the early return for a bad sprite needs no answer of
    // its own.
    SpriteResult(result, -1);
    const int32_t index = CheckedSprite(args, argc);
    if (!Sprite_IsValid(index)) return;
    SpriteLoadParams p;
    const char* name = Arg_GetString(args, argc, 1);
    p.imageCount = Arg_GetInt32(args, argc, 2);
    // The script has no argument for this, so arguments 3 to 6 here line up with 2 to 5 of
    // sprite_add, moved along by the sprite in front.
    p.precise = true;
    p.removeBackground = Arg_GetInt32(args, argc, 3) > 0;
    p.smooth = Arg_GetInt32(args, argc, 4) > 0;
    p.originX = Arg_GetInt32(args, argc, 5);
    p.originY = Arg_GetInt32(args, argc, 6);
    SpriteResult(result, Sprite_Replace(index, name, p) ? 1 : 0);
}

void F_SpriteDuplicate(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Stands as the answer for a missing or refused sprite; only the last line replaces it, with
    // the reference Sprite_Duplicate leads to.
    SpriteResult(result, -1);
    const CSprite* s = Sprite_Get(CheckedSprite(args, argc));
    if (!s) return;
    if (IsVector(s)) {
        Core_RaiseError("sprite_duplicate: not supported for vector sprites");
        return;
    }
    if (IsSkeleton(s)) {
        Core_RaiseError("sprite_duplicate: not supported for skeleton based sprites");
        return;
    }
    SpriteResult(result, Sprite_Duplicate(s->index));
}

// The refusals of sprite_assign and sprite_merge for vector and skeleton
// sprites, in their order; true when refused.
bool RefuseCopyKinds(const CSprite* to, const CSprite* from, const char* builtin) {
    // Both sprites are tested for vector before either is tested for skeleton, and only the first
    // match is reported. A skeleton destination with a vector source is thus refused with the text
    // about the vector source.
    const char* refusal = nullptr;
    if (IsVector(to)) {
        refusal = "not supported for vector sprites - destination sprite is a vector sprite";
    } else if (IsVector(from)) {
        refusal = "not supported for vector sprites - source sprite is a vector sprite";
    } else if (IsSkeleton(to)) {
        refusal = "not supported for skeleton based sprites - destination sprite is a skeleton sprite";
    } else if (IsSkeleton(from)) {
        refusal = "not supported for skeleton based sprites - source sprite is a skeleton sprite";
    }
    if (refusal) Core_RaiseError("%s: %s", builtin, refusal);
    return refusal != nullptr;
}

void F_SpriteAssign(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CSprite* to = Sprite_Get(CheckedSprite(args, argc));
    const CSprite* from = Sprite_Get(CheckedSpriteAt(args, argc, 1));
    // Both lookups have to succeed before the kinds are compared, because RefuseCopyKinds reads
    // both sprites without a null test.
    if (!to || !from) {
        Core_RaiseError("Cannot assign to or from non-existing sprite");
        return;
    }
    if (RefuseCopyKinds(to, from, "sprite_assign")) return;
    if (!Sprite_Assign(to->index, from->index)) Core_RaiseError("Error assigning a sprite.");
}

void F_SpriteMerge(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CSprite* to = Sprite_Get(CheckedSprite(args, argc));
    const CSprite* from = Sprite_Get(CheckedSpriteAt(args, argc, 1));
    if (!to || !from) {
        Core_RaiseError("Cannot merge to or from non-existing sprite");
        return;
    }
    if (RefuseCopyKinds(to, from, "sprite_merge")) return;
    // A sprite merged with itself appends a snapshot of its own frames.
    if (to == from) {
        CSprite snapshot;
        // Merging appends to the very list it reads from when both sprites are one, so the frames
        // are copied first: a sprite of 3 frames ends with 6. If the copy fails, the sprite is
        // left as it was. The snapshot is gone at the return below, so Merge must be done with it
        // by then.
        if (!snapshot.Assign(*from)) return;
        to->Merge(snapshot);
        return;
    }
    to->Merge(*from);
}

void F_SpriteSave(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const CSprite* s = Sprite_Get(CheckedSprite(args, argc));
    if (!s) return;
    if (s->type != SPRITE_TYPE_BITMAP) {
        Core_RaiseError("sprite_save: not supported for vector sprites");
        return;
    }
    const int32_t frame = Arg_GetInt32(args, argc, 1);
    const char* name = Arg_GetString(args, argc, 2);
    // The frame image is handed over to the caller, so the unique_ptr frees it on every way out.
    // It may be null or marked not valid, and both are logged as missing data.
    std::unique_ptr<CBitmap32> image(s->GetFrameImage(frame));
    if (!image || !image->valid) {
        Core_OutputPrintf("sprite_save() failed - no bitmap data available\n");
        return;
    }
    write_png_file(name, image->pixels.pixels, image->width, image->height, nullptr);
}

void F_SpriteSaveStrip(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const CSprite* s = Sprite_Get(CheckedSprite(args, argc));
    if (!s) return;
    if (s->type != SPRITE_TYPE_BITMAP) {
        Core_RaiseError("sprite_save_strip: not supported for vector sprites");
        return;
    }
    const char* name = Arg_GetString(args, argc, 1);
    if (s->frameCount <= 0) return;
    // Every frame is checked before the strip is made, so no file is written with gaps. An empty
    // bitmap list counts as incomplete, and the loop stops at the first frame found missing.
    bool complete = !s->bitmaps.empty();
    for (int32_t f = 0; complete && f < s->frameCount; ++f) {
        // The bitmap list can be shorter than the frame count, so the index is compared with its
        // size; a frame beyond the end counts as missing.
        const CBitmap32* b = size_t(f) < s->bitmaps.size() ? s->bitmaps[size_t(f)] : nullptr;
        complete = b && b->valid && b->pixels.pixels;
    }
    if (!complete) {
        Core_OutputPrintf("sprite_save_strip() failed - Missing bitmap data\n");
        return;
    }
    // Multiplied in 64 bits because the product can pass the 32-bit limit: a width of 65536 with
    // 40000 frames gives 2621440000. The size is checked before it is narrowed for the strip's
    // constructor.
    const int64_t stripWidth = int64_t(s->width) * int64_t(s->frameCount);
    if (!Image_SizeAllowed(stripWidth, s->height)) {
        Core_OutputPrintf("sprite_save_strip() failed - Missing bitmap data\n");
        return;
    }
    CBitmap32 strip(int32_t(stripWidth), s->height, 0);
    for (int32_t f = 0; f < s->frameCount; ++f) {
        const CBitmap32& b = *s->bitmaps[size_t(f)];
        // Each frame has a cell as large as the sprite. A larger bitmap is cut to its cell so it
        // cannot run into the next one, and a smaller one leaves the rest of the cell as the strip
        // was created.
        const int32_t w = std::min(b.width, s->width), h = std::min(b.height, s->height);
        for (int32_t y = 0; y < h; ++y) {
            // Offsets count pixels while the length counts bytes, four to a pixel. With a sprite
            // 32 wide and 4 frames the strip is 128 wide, so row 3 of frame 2 starts at 3 * 128 +
            // 2 * 32 = 448. The source steps by the bitmap's own width, which may differ from the
            // sprite's.
            std::memcpy(strip.pixels.pixels + size_t(y) * size_t(stripWidth) + size_t(f) * size_t(s->width),
                        b.pixels.pixels + size_t(y) * size_t(b.width), size_t(w) * 4);
        }
    }
    write_png_file(name, strip.pixels.pixels, strip.width, strip.height, nullptr);
}

void F_SpriteDelete(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t index = CheckedSprite(args, argc);
    // Sprites of the game data are never deleted.
    if (index < 0 || index < Sprite_GameDataCount()) {
        // With 100 sprites in the game data, index 99 is answered here and 100 is the first that
        // can be deleted. Refusal and a failed deletion both answer -1, not 0.
        RValue_InitReal(&result, -1.0);
        return;
    }
    RValue_InitReal(&result, Sprite_Delete(index) ? 1.0 : -1.0);
}

// The texture ids of a bitmap sprite's frames.
template <typename Each>
void ForEachFrameTexture(const CSprite& s, Each each) {
    // A sprite keeps either page entries or plain texture ids, and the entries win when there are
    // any. Null entries are skipped, and two frames on one page visit the same texture twice, so
    // each has to bear repeated calls.
    if (!s.frames.empty()) {
        for (const TexturePageEntry* e : s.frames) {
            if (e) each(int32_t(e->textureId));
        }
        return;
    }
    for (int32_t id : s.textures) each(id);
}

// The residency built-ins' refusal of vector and skeleton sprites (skeleton
// sprites never carry skeleton data in this runner): logs the built-in's
// text and answers true.
bool RefuseResidency(const CSprite& s, const char* name) {
    if (IsVector(&s)) {
        Core_OutputPrintf("%s: not supported for vector sprites (sprite id %d)\n", name, s.index);
        return true;
    }
    if (IsSkeleton(&s)) {
        Core_OutputPrintf("%s: spine sprite does not have skeleton (sprite id %d)\n", name, s.index);
        return true;
    }
    return false;
}

// What the residency built-ins do with one sprite: a bitmap sprite's frame
// textures are fetched and made ready (or dropped), answering 0; refused
// sprites answer -1. name is the built-in's.
int32_t PrefetchSprite(const CSprite& s, const char* name) {
    if (RefuseResidency(s, name)) return -1;
    // Ends as the group of the last frame texture made ready, and only that group has its status
    // updated afterwards. It is still -1 when no texture was ready.
    int32_t group = -1;
    ForEachFrameTexture(s, [&group](int32_t id) {
        TextureEntry* e = GR_Texture_Get(id, true, true, false, true);
        // An entry can exist without a texture or hold only a placeholder; neither is prefetched,
        // and neither changes the group.
        if (e && e->texture && !e->placeholder) {
            GR_Texture_Prefetch(e->texture);
            group = e->group;
        }
    });
    TextureGroup_UpdateStatus(group);
    return 0;
}

int32_t FlushSprite(const CSprite& s, const char* name) {
    // The refusal comes before any texture is touched, so -1 means nothing was dropped. It is also
    // what ends a _multi call early.
    if (RefuseResidency(s, name)) return -1;
    ForEachFrameTexture(s, [](int32_t id) {
        TextureEntry* e = GR_Texture_GetEntry(id);
        if (e && e->texture && !e->placeholder) GR_Texture_Flush(e->texture);
    });
    return 0;
}

void F_SpritePrefetch(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const CSprite* s = FoundSprite(args, argc, "sprite_prefetch: ");
    // A missing sprite answers 0, the same as success; -1 is kept for the vector and skeleton
    // sprites PrefetchSprite refuses.
    RValue_InitReal(&result, s ? double(PrefetchSprite(*s, "sprite_prefetch")) : 0.0);
}

void F_SpriteFlush(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t index = CheckedSprite(args, argc);
    // Vertices already queued may still draw with these textures, so they are submitted before any
    // texture is dropped. This happens even when the sprite turns out to be missing.
    GR_FlushVerts();
    const CSprite* s = Sprite_Get(index);
    if (!s) Core_OutputPrintf("sprite_flush: Sprite id %d not found\n", index);
    RValue_InitReal(&result, s ? double(FlushSprite(*s, "sprite_flush")) : 0.0);
}

// The _multi forms over an array of sprites: the first vector or skeleton
// sprite ends the call with -1; missing sprites are logged and skipped.
void ResidencyMulti(RValue& result, int argc, RValue* args, const char* name, bool flush) {
    // Every early return leaves -1 standing; only running through the whole array replaces it with
    // 0.
    RValue_InitReal(&result, -1.0);
    if (argc < 1 || RValue_Kind(&args[0]) != VALUE_ARRAY) {
        Core_OutputPrintf("%s: parameter should be array of sprite indices\n", name);
        return;
    }
    const ValueArray* array = args[0].arr;
    if (!array || !array->items) {
        Core_OutputPrintf("%s: array parameter invalid\n", name);
        return;
    }
    // One submit before the loop is enough for all the sprites, as nothing is drawn between them.
    if (flush) GR_FlushVerts();
    for (int32_t i = 0; i < array->length; ++i) {
        RValue* element = array->items + i;
        const int32_t index = CheckedSpriteValue(element);
        const CSprite* s = Sprite_Get(index);
        if (!s) {
            Core_OutputPrintf("%s: Sprite id %d not found\n", name, index);
            continue;
        }
        // Work done on earlier elements is not undone. For a bitmap, a missing, a vector and
        // another bitmap sprite, the first is processed, the second logged and skipped, the third
        // ends the call with -1, and the fourth is never reached. An empty array answers 0.
        if ((flush ? FlushSprite(*s, name) : PrefetchSprite(*s, name)) < 0) return;
    }
    RValue_InitReal(&result, 0.0);
}

void F_SpritePrefetchMulti(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    ResidencyMulti(result, argc, args, "sprite_prefetch_multi", false);
}

void F_SpriteFlushMulti(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    ResidencyMulti(result, argc, args, "sprite_flush_multi", true);
}

// Takes no notice of its arguments and keeps no setting; it answers 0 for both the plain and the
// _ext name in the table below.
void F_SpriteSetCacheSize(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_InitReal(&result, 0.0); }

}  // namespace

// Each count is one more than the highest argument index its body reads: draw_sprite_ext has 9 and
// reads 0 to 8. A body that starts reading another argument needs its count raised with it.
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

// The names are what scripts call, so they have to match exactly. The two cache size rows share
// one body under different counts.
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
    {"sprite_get_tpe", 2, F_SpriteGetTpe},
    {"sprite_set_offset", 3, F_SpriteSetOffset},
    {"sprite_delete", 1, F_SpriteDelete},
    {"sprite_prefetch", 1, F_SpritePrefetch},
    {"sprite_flush", 1, F_SpriteFlush},
    {"sprite_set_cache_size", 2, F_SpriteSetCacheSize},
    {"sprite_set_cache_size_ext", 3, F_SpriteSetCacheSize},
    {"sprite_set_bbox_mode", 2, F_SpriteSetBBoxMode},
    {"sprite_set_bbox", 5, F_SpriteSetBBox},
    {"sprite_collision_mask", 9, F_SpriteCollisionMask},
    {"sprite_set_alpha_from_sprite", 2, F_SpriteSetAlphaFromSprite},
    {"sprite_nineslice_create", 0, F_SpriteNineSliceCreate},
    {"sprite_get_nineslice", 1, F_SpriteGetNineSlice},
    {"sprite_set_nineslice", 2, F_SpriteSetNineSlice},
    {"sprite_add", 6, F_SpriteAdd},
    {"sprite_add_ext", 5, F_SpriteAddExt},
    {"sprite_replace", 7, F_SpriteReplace},
    {"sprite_duplicate", 1, F_SpriteDuplicate},
    {"sprite_assign", 2, F_SpriteAssign},
    {"sprite_merge", 2, F_SpriteMerge},
    {"sprite_save", 3, F_SpriteSave},
    {"sprite_save_strip", 2, F_SpriteSaveStrip},
    {"sprite_prefetch_multi", 1, F_SpritePrefetchMulti},
    {"sprite_flush_multi", 1, F_SpriteFlushMulti},
};

// Only the name and the body are passed on; the counts in the table are not used by this step.
void Builtins_Sprite_Install() {
    for (const BuiltinEntry& e : kSpriteDrawBuiltins) Function_Replace(e.name, e.function);
}

namespace {
void F_GpuSetSpriteCull(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The answer is -1 whether the switch was changed or the call refused; only the raised error
    // tells them apart.
    RValue_InitReal(&result, -1.0);
    if (argc != 1) {
        Core_RaiseError("gpu_set_sprite_cull() - should be given a single parameter");
        return;
    }
    Sprite_SetCulling(Arg_GetBool(args, argc, 0));
}
void F_GpuGetSpriteCull(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
    RValue_InitReal(&result, 0.0);
    // The count is tested before the setting is read, so a call with arguments answers 0 even
    // while culling is on.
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

// Unlike the two tables above, these rows are added as new functions, so here the count is used
// and passed along with the body.
static const BuiltinRow kSpriteGameRows[] = {
    {"sphere_is_visible", 4, F_SphereIsVisible},
};

// The span points into a static table, so it stays valid for the whole run and the caller has
// nothing to free.
std::span<const BuiltinRow> Builtins_SpriteGameRows() { return kSpriteGameRows; }

void Builtins_SpriteGame_Register() {
    for (const BuiltinRow& row : kSpriteGameRows) Function_Add(row.name, row.function, row.argc);
}

// Gives other files the same reading and errors as the built-ins here, since CheckedSpriteAt is
// local to this one. A negative answer means the argument was refused.
int32_t Sprite_CheckedArgument(RValue* args, int argc, int position) { return CheckedSpriteAt(args, argc, position); }
// Reads the reference against the sprite type and narrows it to an index without asking the table,
// so callers have to look the sprite up and handle null themselves.
int32_t Sprite_UncheckedArgument(RValue* args, int argc, int position) {
    return int32_t(Arg_GetRef(args, argc, position, kSpriteRefType, false));
}

void Builtins_SpriteResource_Install() {
    for (const BuiltinEntry& e : kSpriteResourceBuiltins) Function_Replace(e.name, e.function);
}

namespace {
bool IsInstance(const CInstance* self) { return self != nullptr && self->objectKind == OBJECT_KIND_INSTANCE; }
}  // namespace

void Draw_SpriteAt(CInstance* self, int32_t sprite, float subimg, float x, float y) {
    // The direct call is stricter than the built-in body above: a negative sub-image without an
    // instance is raised as an error, where SubImage would pass the number on.
    if (subimg < 0 && !IsInstance(self)) {
        Core_RaiseError("draw_sprite() can only be called with a negative index from an instance\n");
        return;
    }
    CSprite* s = Sprite_Get(sprite);
    if (s == nullptr) {
        Core_RaiseError("Unable to render sprite %d\n", sprite);
        return;
    }
    // Reading self needs no null test here: a negative sub-image has got this far only with an
    // instance behind it.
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
    // Held to the end of the function so that the draw below runs inside it, just as in the
    // draw_sprite_ext built-in.
    DrawingInstanceScope drawing(OwnSpriteDrawer(self, sprite));
    // The top byte of the colour is dropped, so 0xFF00FF00 is drawn as 0x00FF00; opacity comes
    // from alpha alone.
    s->Draw(subimg < 0 ? self->imageIndex : subimg, x, y, xscale, yscale, angle, colour & 0xFFFFFF, alpha);
}

// On a refusal the result is not written at all, so the caller has to give it a value beforehand
// if it reads it after an error.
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
    // A handle naming the entry, never its address; the texture id of a
    // sprite that keeps ids instead of entries; -1 without frames.
    TexturePageEntry* entry = s->GetTPE(subimg);
    // Both cases share the 64-bit field, so the -1 of a sprite without frames is stored as a
    // 64-bit -1.
    result->v64 = entry != nullptr ? TextureValue_FromPageEntry(entry) : s->GetTexture(subimg);
    // The value is written field by field, so the flags are cleared here to keep none from what
    // the result held before.
    result->flags = 0;
    result->kind = VALUE_PTR;
}
