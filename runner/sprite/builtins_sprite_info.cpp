// The sprite information built-ins of the graphics family: sprite_get_info,
// sprite_get_uvs, sprite_get_texture and sprite_get_convex_hull.
#include "runner/sprite/builtins_sprite.h"

#include <cmath>
#include <string>
#include <vector>

#include "runner/core/arguments.h"
#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "runner/core/log.h"
#include "runner/core/object.h"
#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"
#include "runner/core/value_hooks.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/texture_value.h"
#include "runner/core/shared_string.h"
#include "runner/sprite/skeleton/atlas.h"
#include "runner/sprite/skeleton/skeleton_data.h"
#include "runner/sprite/skeleton_sprite.h"
#include "runner/sprite/sprite.h"
#include "runner/sprite/sprite_hull.h"
#include "runner/sprite/sprite_sequence.h"
#include "runner/vm/name_slots.h"
#include "runner/vm/function_registry.h"

namespace {

// The member names of the info struct and its frame structs, in one list so
// their slots are looked up once (and again after the variable-name tables
// were remade with a new game).
enum InfoKey : int32_t {
    // Each value is the index of its name in kKeyNames: KEY_WIDTH is 0 and "width" comes first,
    // KEY_FRAMES is 22 and "frames" is the 23rd string. A new key goes in at the same position in
    // both lists. Two swapped entries still compile and put values under the wrong member.
    KEY_WIDTH,
    KEY_HEIGHT,
    KEY_XOFFSET,
    KEY_YOFFSET,
    KEY_TRANSPARENT,
    KEY_SMOOTH,
    KEY_PRELOAD,
    KEY_TYPE,
    KEY_BBOX_LEFT,
    KEY_BBOX_TOP,
    KEY_BBOX_RIGHT,
    KEY_BBOX_BOTTOM,
    // Used by three kinds of struct: the sprite's info, a bone and a slot. Renaming its string
    // changes all of them.
    KEY_NAME,
    KEY_NUM_SUBIMAGES,
    KEY_FRAME_SPEED,
    KEY_FRAME_TYPE,
    KEY_USE_MASK,
    KEY_ROTATED_BOUNDS,
    KEY_NUM_MASKS,
    KEY_NINESLICE,
    KEY_MESSAGES,
    KEY_FRAME_INFO,
    KEY_FRAMES,
    // Frame structs and bone structs share this key and KEY_Y. A frame fills them with its source
    // position, a bone with its own x and y.
    KEY_X,
    KEY_Y,
    KEY_W,
    KEY_H,
    // Not the same member as KEY_XOFFSET: "x_offset" belongs to a frame struct, "xoffset" to the
    // sprite's info struct and holds the origin.
    KEY_X_OFFSET,
    KEY_Y_OFFSET,
    KEY_CROP_WIDTH,
    KEY_CROP_HEIGHT,
    KEY_ORIGINAL_WIDTH,
    KEY_ORIGINAL_HEIGHT,
    KEY_TEXTURE,
    KEY_NUM_ATLAS,
    KEY_ATLAS_TEXTURES,
    KEY_PREMULTIPLIED,
    KEY_ANIMATION_NAMES,
    KEY_SKIN_NAMES,
    KEY_BONES,
    KEY_SLOTS,
    KEY_PARENT,
    KEY_INDEX,
    KEY_LENGTH,
    KEY_ROTATION,
    KEY_SCALE_X,
    KEY_SCALE_Y,
    KEY_SHEAR_X,
    KEY_SHEAR_Y,
    KEY_TRANSFORM_MODE,
    KEY_BONE,
    KEY_ATTACHMENT,
    KEY_RED,
    KEY_GREEN,
    KEY_BLUE,
    KEY_ALPHA,
    KEY_BLEND_MODE,
    KEY_DARK_RED,
    KEY_DARK_GREEN,
    KEY_DARK_BLUE,
    KEY_DARK_ALPHA,
    KEY_ATTACHMENTS,
    // Sizes kKeyNames, so it has to stay last. A surplus name fails to compile, but a missing one
    // only leaves a null pointer at the end of the table.
    KEY_COUNT
};

const char* const kKeyNames[KEY_COUNT] = {
    "width",         "height",         "xoffset",     "yoffset",     "transparent", "smooth",
    "preload",       "type",           "bbox_left",   "bbox_top",    "bbox_right",  "bbox_bottom",
    "name",          "num_subimages",  "frame_speed", "frame_type",  "use_mask",    "rotated_bounds",
    "num_masks",     "nineslice",      "messages",    "frame_info",  "frames",      "x",
    "y",             "w",              "h",           "x_offset",    "y_offset",    "crop_width",
    "crop_height",   "original_width", "original_height", "texture",
    "num_atlas",     "atlas_textures", "premultiplied", "animation_names", "skin_names", "bones",
    "slots",         "parent",         "index",       "length",      "rotation",    "scale_x",
    "scale_y",       "shear_x",        "shear_y",     "transform_mode", "bone",     "attachment",
    "red",           "green",          "blue",        "alpha",       "blend_mode",  "dark_red",
    "dark_green",    "dark_blue",      "dark_alpha",  "attachments",
};

// Shared by all the structs built here. Builtins_SpriteInfo_Register makes it forget its slots, so
// a slot number should be fetched through Slot at each use and not kept.
NameSlots g_keySlots(kKeyNames);

int32_t Slot(InfoKey key) { return g_keySlots[size_t(key)]; }

// The new struct is not yet held by anything. A caller that creates further arrays or structs
// while filling it pushes it on the owner stack first, as F_SpriteGetInfo and SlotStruct do;
// FrameStruct and BoneStruct add only plain values and strings and go without.
ZQObjectBase* NewStruct() {
    return ZQObjectBase_Alloc(Object_DefaultCapacity(), int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
}

void AddReal(ZQObjectBase* object, InfoKey key, double value) { object->AddReal(Slot(key), value, 0); }
void AddBool(ZQObjectBase* object, InfoKey key, bool value) { object->AddBool(Slot(key), value, 0); }
// Keeps the member present with the value undefined, so a script can read it without first asking
// whether it exists.
void AddUndefined(ZQObjectBase* object, InfoKey key) {
    RValue undefined;
    RValue_InitUndefined(&undefined);
    object->AddRValue(Slot(key), &undefined, 0);
}

// The frame struct of a texture page entry; zeros for a missing entry.
ZQObjectBase* FrameStruct(const TexturePageEntry* entry) {
    // Static so that e has something to refer to when there is no entry. The frame then still gets
    // its eleven members, and the frames array has no hole at that index.
    static const TexturePageEntry kNone{};
    const TexturePageEntry& e = entry != nullptr ? *entry : kNone;
    ZQObjectBase* frame = NewStruct();
    AddReal(frame, KEY_X, e.sourceX);
    AddReal(frame, KEY_Y, e.sourceY);
    AddReal(frame, KEY_W, e.sourceWidth);
    AddReal(frame, KEY_H, e.sourceHeight);
    AddReal(frame, KEY_X_OFFSET, e.targetX);
    AddReal(frame, KEY_Y_OFFSET, e.targetY);
    AddReal(frame, KEY_CROP_WIDTH, e.targetWidth);
    AddReal(frame, KEY_CROP_HEIGHT, e.targetHeight);
    AddReal(frame, KEY_ORIGINAL_WIDTH, e.untrimmedWidth);
    AddReal(frame, KEY_ORIGINAL_HEIGHT, e.untrimmedHeight);
    AddReal(frame, KEY_TEXTURE, e.textureId);
    return frame;
}

// The cast covers negative indexes too: -1 becomes the largest size_t, fails the comparison and
// gives null. An index in range can also give null, when that frame has no entry.
const TexturePageEntry* FrameEntry(const CSprite& s, int32_t frame) {
    return size_t(frame) < s.frames.size() ? s.frames[size_t(frame)] : nullptr;
}

// An array of count elements under the key, each filled by fill(element,
// index) from the last one down so the array is sized once; the real 0 when
// count is 0.
template <class Fill>
void AddArray(ZQObjectBase* object, InfoKey key, size_t count, Fill fill) {
    if (count == 0) {
        AddReal(object, key, 0.0);
        return;
    }
    // Starts undefined and becomes an array on the first element write. With a count of 3 the
    // writes go to 2, 1, 0, so the first one already sets the full length.
    RValue array;
    RValue_InitUndefined(&array);
    for (size_t i = count; i-- > 0;) {
        RValue* element = Array_GetElementForWriteWithOwner(&array, int32_t(i));
        if (element != nullptr) fill(element, i);
        // Balances the owner that the element call pushed, and runs even when no element came
        // back. A fill function must leave the owner stack as it found it, or this pop removes the
        // wrong entry.
        OwnerStack_Pop(1);
    }
    object->AddRValue(Slot(key), &array, 0);
    RValue_Free(&array);
}

// The same with an empty array instead of 0 for no elements.
template <class Fill>
void AddArrayOrEmpty(ZQObjectBase* object, InfoKey key, size_t count, Fill fill) {
    // Used for a slot's attachments, where a script can then loop over the member without testing
    // for the number 0 first.
    if (count > 0) {
        AddArray(object, key, count, fill);
        return;
    }
    RValue empty;
    Array_FromReals(&empty, nullptr, 0);
    object->AddRValue(Slot(key), &empty, 0);
    RValue_Free(&empty);
}

// Reads only the skeleton's BoneData and no instance, so the numbers do not follow an instance's
// animation. The parent is given by name, and a bone without one gets undefined.
ZQObjectBase* BoneStruct(const skel::BoneData& bone) {
    ZQObjectBase* b = NewStruct();
    if (bone.parent != nullptr) {
        b->AddString(Slot(KEY_PARENT), bone.parent->name.c_str(), 0);
    } else {
        AddUndefined(b, KEY_PARENT);
    }
    b->AddString(Slot(KEY_NAME), bone.name.c_str(), 0);
    AddReal(b, KEY_INDEX, bone.index);
    AddReal(b, KEY_LENGTH, bone.length);
    AddReal(b, KEY_X, bone.x);
    AddReal(b, KEY_Y, bone.y);
    AddReal(b, KEY_ROTATION, bone.rotation);
    AddReal(b, KEY_SCALE_X, bone.scaleX);
    AddReal(b, KEY_SCALE_Y, bone.scaleY);
    AddReal(b, KEY_SHEAR_X, bone.shearX);
    AddReal(b, KEY_SHEAR_Y, bone.shearY);
    AddReal(b, KEY_TRANSFORM_MODE, int32_t(bone.transformMode));
    return b;
}

// Needs the sprite's skeleton data as well as the slot, because the attachment names are asked for
// by slot name.
ZQObjectBase* SlotStruct(const SkeletonSpriteData& data, const skel::SlotData& slot) {
    ZQObjectBase* s = NewStruct();
    // The struct is reachable only from this stack until it is stored.
    OwnerStack_Push(s);
    s->AddString(Slot(KEY_NAME), slot.name.c_str(), 0);
    AddReal(s, KEY_INDEX, slot.index);
    // A missing bone gives the text "(none)" and a missing attachment name gives empty text, so
    // both members are strings in every slot struct.
    s->AddString(Slot(KEY_BONE), slot.boneData != nullptr ? slot.boneData->name.c_str() : "(none)", 0);
    s->AddString(Slot(KEY_ATTACHMENT), slot.hasAttachmentName ? slot.attachmentName.c_str() : "", 0);
    AddReal(s, KEY_RED, slot.color.r);
    AddReal(s, KEY_GREEN, slot.color.g);
    AddReal(s, KEY_BLUE, slot.color.b);
    AddReal(s, KEY_ALPHA, slot.color.a);
    AddReal(s, KEY_BLEND_MODE, int32_t(slot.blendMode));
    // Without a dark colour these four members are left out altogether, not set to undefined, so a
    // script has to check that they exist.
    if (slot.hasDarkColor) {
        AddReal(s, KEY_DARK_RED, slot.darkColor.r);
        AddReal(s, KEY_DARK_GREEN, slot.darkColor.g);
        AddReal(s, KEY_DARK_BLUE, slot.darkColor.b);
        AddReal(s, KEY_DARK_ALPHA, slot.darkColor.a);
    }
    const std::vector<std::string> names = data.GetSlotAttachmentNames(slot.name.c_str());
    // The lambda refers to the local names vector. That holds because the elements are all filled
    // before this call returns.
    AddArrayOrEmpty(s, KEY_ATTACHMENTS, names.size(),
                    [&](RValue* element, size_t i) { Value_SetString(element, names[i].c_str()); });
    OwnerStack_Pop(1);
    return s;
}

// The skeleton members of a skeleton sprite with skeleton data.
void AddSkeleton(ZQObjectBase* info, const SkeletonSpriteData& data) {
    const int32_t pages = data.GetPageCount();
    AddReal(info, KEY_NUM_ATLAS, pages);
    AddArray(info, KEY_ATLAS_TEXTURES, size_t(pages),
             [&](RValue* element, size_t i) { RValue_InitReal(element, data.GetPageTexture(int32_t(i))); });
    AddBool(info, KEY_PREMULTIPLIED, data.premultiplied);
    const skel::SkeletonData* skeleton = data.skeletonData;
    // The struct then ends with the three atlas members; animation_names, skin_names, bones and
    // slots are absent.
    if (skeleton == nullptr) return;
    // This list and the three below become the real 0 when empty, unlike the attachments of a
    // slot, which become an empty array.
    AddArray(info, KEY_ANIMATION_NAMES, skeleton->animations.size(), [&](RValue* element, size_t i) {
        Value_SetString(element, skeleton->animations[i]->name.c_str());
    });
    AddArray(info, KEY_SKIN_NAMES, skeleton->skins.size(), [&](RValue* element, size_t i) {
        Value_SetString(element, skeleton->skins[i]->Name().c_str());
    });
    AddArray(info, KEY_BONES, skeleton->bones.size(),
             [&](RValue* element, size_t i) { RValue_AssignObject(element, BoneStruct(*skeleton->bones[i])); });
    AddArray(info, KEY_SLOTS, skeleton->slots.size(), [&](RValue* element, size_t i) {
        RValue_AssignObject(element, SlotStruct(data, *skeleton->slots[i]));
    });
}

void F_SpriteGetInfo(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const CSprite* s = Sprite_Get(Sprite_CheckedArgument(args, argc, 0));
    // The error was raised while the argument was read; the result stays as the caller set it.
    if (s == nullptr) return;
    ZQObjectBase* info = NewStruct();
    // Held on the owner stack while the nested arrays and structs are created. There must be no
    // return between here and the matching pop at the end.
    OwnerStack_Push(info);
    const bool bitmap = s->type == SPRITE_TYPE_BITMAP;
    // A bitmap sprite whose first frame has no entry counts as having no sub-images, whatever
    // frameCount says: with a frameCount of 4, num_subimages is 0 and frames is the real 0. Other
    // types report frameCount as it is.
    const int32_t subimages = bitmap && FrameEntry(*s, 0) == nullptr ? 0 : s->frameCount;
    AddReal(info, KEY_WIDTH, s->width);
    AddReal(info, KEY_HEIGHT, s->height);
    AddReal(info, KEY_XOFFSET, s->originX);
    AddReal(info, KEY_YOFFSET, s->originY);
    AddBool(info, KEY_TRANSPARENT, s->transparent != 0);
    AddBool(info, KEY_SMOOTH, s->smooth != 0);
    AddBool(info, KEY_PRELOAD, s->preload != 0);
    AddReal(info, KEY_TYPE, s->type);
    AddReal(info, KEY_BBOX_LEFT, s->bboxLeft);
    AddReal(info, KEY_BBOX_TOP, s->bboxTop);
    AddReal(info, KEY_BBOX_RIGHT, s->bboxRight);
    AddReal(info, KEY_BBOX_BOTTOM, s->bboxBottom);
    info->AddString(Slot(KEY_NAME), s->name != nullptr ? s->name : "", 0);
    AddReal(info, KEY_NUM_SUBIMAGES, subimages);
    AddReal(info, KEY_FRAME_SPEED, Sprite_GetPlaybackSpeed(*s));
    AddReal(info, KEY_FRAME_TYPE, Sprite_GetPlaybackSpeedType(*s));
    // At most one of these two flags is true; both are false for any collisionKind other than 1
    // and 2.
    AddBool(info, KEY_USE_MASK, s->collisionKind == 1);
    AddBool(info, KEY_ROTATED_BOUNDS, s->collisionKind == 2);
    // Masks made at run time replace the count from the data and do not add to it: 2 run-time
    // masks over 5 in the data give 2.
    AddReal(info, KEY_NUM_MASKS, s->runtimeMasks.empty() ? s->dataMaskCount : int32_t(s->runtimeMasks.size()));
    // Other sprite types get no frames member. A negative count is raised to 0 first, since as a
    // size_t it would become a huge one.
    if (bitmap) {
        // One struct per sub-image; the real 0 without sub-images.
        AddArray(info, KEY_FRAMES, size_t(subimages > 0 ? subimages : 0), [&](RValue* element, size_t i) {
            RValue_AssignObject(element, FrameStruct(FrameEntry(*s, int32_t(i))));
        });
    }
    if (s->type == SPRITE_TYPE_SKELETON && s->skeletonData != nullptr) AddSkeleton(info, *s->skeletonData);
    if (s->nineSlice != nullptr) {
        info->AddObject(Slot(KEY_NINESLICE), s->nineSlice, 0);
    } else {
        AddUndefined(info, KEY_NINESLICE);
    }
    // Neither value is set up here, so Sprite_GetSequenceInfo has to fill both, also for a sprite
    // without a sequence: they are added and freed unconditionally.
    RValue messages, frameInfo;
    Sprite_GetSequenceInfo(*s, &messages, &frameInfo);
    info->AddRValue(Slot(KEY_MESSAGES), &messages, 0);
    info->AddRValue(Slot(KEY_FRAME_INFO), &frameInfo, 0);
    RValue_Free(&messages);
    RValue_Free(&frameInfo);
    OwnerStack_Pop(1);
    RValue_InitObject(&result, info);
}

// Self can be null or an object of another kind, such as a struct, and only an instance has an
// image index to fall back on.
bool IsInstance(const CInstance* self) { return self != nullptr && self->objectKind == OBJECT_KIND_INSTANCE; }

// The sprite of sprite_get_uvs and sprite_get_texture: null (raised) when the
// argument names none, which reaches here only while errors are suppressed.
const CSprite* TextureSprite(RValue* args, int argc) {
    const CSprite* s = Sprite_Get(Sprite_CheckedArgument(args, argc, 0));
    if (s == nullptr) Core_RaiseError("Trying to get texture from non-existing sprite.");
    return s;
}

void F_SpriteGetUVs(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    const CSprite* s = TextureSprite(args, argc);
    if (s == nullptr) return;
    // Truncation goes towards zero, so -0.5 becomes 0 and selects the first frame, while -1.5
    // becomes -1 and takes the negative branch.
    int32_t subimg = Real_TruncateToInt32(Arg_GetFloat(args, argc, 1));
    if (subimg < 0) {
        if (!IsInstance(self)) {
            Core_RaiseError("sprite_get_uvs() can only be called with a negative index from an instance\n");
            return;
        }
        // Floored before the conversion, unlike the argument: an image index of 2.75 gives 2, and
        // -0.25 gives -1 where truncation alone would give 0.
        subimg = Real_TruncateToInt32(std::floor(self->GetImageIndex()));
    }
    if (s->type != SPRITE_TYPE_BITMAP) {
        Core_RaiseError("sprite_get_uvs: not supported for non-bitmap sprites");
        return;
    }
    // May be null. The null entry and null texture are then passed on, and the script still
    // receives an array of eight numbers.
    const TexturePageEntry* entry = s->GetTPE(subimg);
    const TextureEntry* texture =
        entry != nullptr ? GR_Texture_Get(entry->textureId, false, false, false, true) : nullptr;
    double uvs[8];
    TextureValue_EntryUVs(entry, texture, uvs);
    Array_FromReals(&result, uvs, 8);
}

void F_SpriteGetTexture(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const CSprite* s = TextureSprite(args, argc);
    if (s == nullptr) return;
    if (s->type == SPRITE_TYPE_SWF || s->type == SPRITE_TYPE_VECTOR || s->type == SPRITE_TYPE_SKELETON) {
        // The call below raises for vector and skeleton sprites without setting the result, so
        // this -1 is what remains if the error is suppressed.
        RValue_InitReal(&result, -1.0);
    }
    // A negative sub-image is passed on as it is; unlike sprite_get_uvs, this built-in does not
    // look at the calling instance.
    Sprite_GetTextureValue(&result, s->index, Real_TruncateToInt32(Arg_GetFloat(args, argc, 1)));
}

// An optional whole-number argument: the fallback when not given or undefined.
int32_t OptionalInt32(RValue* args, int argc, int position, int32_t fallback) {
    // The count is tested first so that args is not read past its end. Accepting undefined lets a
    // script skip an argument in the middle: (sprite, undefined, 2) keeps the default maxPoints
    // and asks for frame 2.
    if (position >= argc || RValue_Kind(&args[position]) == VALUE_UNDEFINED) return fallback;
    return Arg_GetInt32(args, argc, position);
}

// sprite_get_convex_hull(sprite [, maxPoints [, frame]]): x0, y0, x1, y1, ...
// An index that names no sprite is no error: its outline is empty.
void F_SpriteGetConvexHull(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The row is registered with -1 as its argument count, so the count is checked here.
    if (argc < 1 || argc > 3) {
        Core_RaiseError("sprite_get_convex_hull takes 1,2 or 3 parameters, called with %d\n", argc);
        return;
    }
    // Undefined or a struct still raises a type error here; only a number or sprite reference that
    // matches no sprite passes quietly.
    const int32_t sprite = Sprite_UncheckedArgument(args, argc, 0);
    const int32_t maxPoints = OptionalInt32(args, argc, 1, -1);
    const int32_t frame = OptionalInt32(args, argc, 2, 0);
    const std::vector<HullPoint> hull = Sprite_GetConvexHull(sprite, maxPoints, frame);
    std::vector<double> coordinates;
    // Two numbers for each point: a hull of 3 points gives 6 elements. An empty hull gives an
    // empty array, not 0.
    coordinates.reserve(hull.size() * 2);
    for (const HullPoint& p : hull) coordinates.insert(coordinates.end(), {double(p.x), double(p.y)});
    Array_FromReals(&result, coordinates.data(), int32_t(coordinates.size()));
}

// Registration follows this order, which the header promises, so moving a row changes the order of
// the family.
const BuiltinRow kSpriteInfoRows[] = {
    {"sprite_get_uvs", 2, F_SpriteGetUVs},
    {"sprite_get_texture", 2, F_SpriteGetTexture},
    {"sprite_get_info", 1, F_SpriteGetInfo},
    {"sprite_get_convex_hull", -1, F_SpriteGetConvexHull},
};

}  // namespace

void Builtins_SpriteInfo_Register() {
    // Slots found in the previous game's name tables could stand for other members in the new
    // ones, so they are dropped before the built-ins can be called again.
    g_keySlots.Forget();
    for (const BuiltinRow& row : kSpriteInfoRows) Function_Add(row.name, row.function, row.argc);
}
