// The skeleton built-ins: the skeleton_* family on the calling instance's
// draw skeleton (tracks and frames, skins, attachments, slots, bones,
// bounds), the lists of a sprite's skeleton data, and the draw_skeleton
// family. Each reads its own arguments; an instance built-in without a
// skeleton answers its initial result. The records do the work.
#include "runner/sprite/builtins_skeleton.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runner/core/arguments.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/log.h"
#include "runner/core/object.h"
#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"
#include "runner/core/value_hooks.h"
#include "runner/data/ds_table.h"
#include "runner/sprite/builtins_sprite.h"
#include "runner/sprite/drawing_instance.h"
#include "runner/sprite/skeleton/skeleton.h"
#include "runner/sprite/skeleton/skin.h"
#include "runner/sprite/skeleton_instance.h"
#include "runner/sprite/skeleton_skin_object.h"
#include "runner/sprite/skeleton_sprite.h"
#include "runner/sprite/sprite.h"
#include "runner/vm/function_registry.h"

namespace {

// The signature that the function table expects. The second instance has no name because the
// bodies do not use it.
#define SKELETON_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)

// Returns a bare pointer. Built-ins that read more arguments or change the record before they are
// done with the text copy it into a std::string first.
const char* S(RValue* args, int argc, int i) { return Arg_GetString(args, argc, i); }
float F(RValue* args, int argc, int i) { return Arg_GetFloat(args, argc, i); }
int32_t I(RValue* args, int argc, int i) { return Arg_GetInt32(args, argc, i); }

// The calling instance's draw skeleton; raises the instance-context error
// for a self that is no instance; null without a skeleton.
SkeletonInstance* Skeleton(CInstance* self) {
    // Has to come first: self may be something other than an instance, and the next line uses
    // instance members.
    if (!Function_RequireInstance(self)) return nullptr;
    SkeletonInstance* record = self->GetSkeletonInstance();
    // A record whose skeleton is missing counts as no record, so callers may use record->skeleton
    // without a test of their own.
    return record != nullptr && record->skeleton != nullptr ? record : nullptr;
}

void Real(RValue& result, double value) { RValue_InitReal(&result, value); }
// Null becomes the empty text, so the result is a string even when the record has no name to give.
void Text(RValue& result, const char* text) { Value_SetString(&result, text != nullptr ? text : ""); }

// Poses the record at the instance's frame, scales and angle (the pending
// frame advance taken in), as the instance's drawing would. Game code may
// run and release the record: false then.
bool PoseFromInstance(SkeletonInstance* record, CInstance* self) {
    // The guard must be in place before Pose runs, since afterwards it is the only way to learn
    // whether the record still exists.
    SkeletonBusy busy(record);
    // The carry is added to the frame and then cleared, so the same pending advance is not counted
    // again by the next pose.
    const float frame = self->GetImageIndex() + self->imageWrapCarry;
    self->imageWrapCarry = 0;
    {
        // The scope covers the pose alone and has ended by the time Released is asked.
        DrawingInstanceScope drawing(self);
        record->Pose(frame, self->imageXScale, self->imageYScale, self->imageAngle, self, nullptr);
    }
    return !busy.Released();
}

// The instance's frame and track 0's go back to the start (an animation set
// without a mix).
void RestartFrames(SkeletonInstance* record, CInstance* self) {
    // The instance's frame, its pending carry and the record's track 0 are reset together. If one
    // kept its old value, the next pose would start from a frame other than 0.
    self->imageIndex = 0;
    self->imageWrapCarry = 0;
    record->SetTrackFrame(0, 0);
}

// A list argument that must exist; raises otherwise.
bool ListExists(RValue* args, int argc, int i) { return DsList_FromIndex(I(args, argc, i)) != nullptr; }

// A sprite argument that must be a skeleton sprite; raises the text given
// otherwise.
const CSprite* SkeletonSprite(RValue* args, int argc, int i, const char* notSkeleton) {
    // A null here returns without a second message. The text given is raised only for a sprite
    // that exists but is of another type or has no skeleton data.
    const CSprite* sprite = Sprite_Get(Sprite_CheckedArgument(args, argc, i));
    if (sprite == nullptr) return nullptr;
    if (sprite->type != SPRITE_TYPE_SKELETON || sprite->skeletonData == nullptr) {
        Core_RaiseError("%s", notSkeleton);
        return nullptr;
    }
    return sprite;
}

// The track numbers a built-in reads may be any number: held to int32.
int32_t Track(RValue* args, int argc, int i) { return I(args, argc, i); }

// The frames of a track at the game frame rate, truncated (N of the
// position built-ins).
int64_t WholeFrames(const SkeletonInstance* record, int32_t track) {
    const float frames = record->GetTrackFrames(track, nullptr);
    // A length read from the skeleton file may be any number.
    if (!(frames > 0)) return 0;
    // The limit is tested before the cast because converting a float that is out of range is
    // undefined. A length of 29.9 frames gives 29; very long ones are held at INT32_MAX.
    return frames < 2147483647.0f ? int64_t(frames) : INT32_MAX;
}

// Loops unless a second argument says otherwise. The result is 1 once a skeleton is found, whether
// or not the name is known to it.
SKELETON_BUILTIN(F_AnimationSet) {
    Real(result, 0);
    SkeletonInstance* record = Skeleton(self);
    if (record == nullptr) return;
    const bool loop = argc < 2 || Arg_GetBool(args, argc, 1);
    const std::string name = S(args, argc, 0);
    Real(result, 1);
    SkeletonBusy busy(record);
    // A false answer from SetAnimation means the frames start again. Released is asked after the
    // call and before RestartFrames, which writes to the record and would otherwise touch one that
    // game code has released.
    if (!record->SetAnimation(name.c_str(), loop, self) && !busy.Released()) RestartFrames(record, self);
}

// As F_AnimationSet with a track number between the name and the loop flag, and -1 instead of 0
// when there is no skeleton.
SKELETON_BUILTIN(F_AnimationSetExt) {
    Real(result, -1);
    SkeletonInstance* record = Skeleton(self);
    if (record == nullptr) return;
    const std::string name = S(args, argc, 0);
    const int32_t track = Track(args, argc, 1);
    const bool loop = argc < 3 || Arg_GetBool(args, argc, 2);
    Real(result, 1);
    SkeletonBusy busy(record);
    // Only track 0 is tied to the instance's own frame, so an animation set on another track
    // leaves the instance's frame alone. The release test again follows the call that may run game
    // code.
    if (!record->SetAnimationOnTrack(name.c_str(), track, loop, self) && track == 0 && !busy.Released()) {
        RestartFrames(record, self);
    }
}

SKELETON_BUILTIN(F_AnimationGet) {
    Text(result, "");
    if (SkeletonInstance* record = Skeleton(self)) Text(result, record->GetTrackAnimationName(0));
}

SKELETON_BUILTIN(F_AnimationGetExt) {
    Text(result, "");
    SkeletonInstance* record = Skeleton(self);
    if (record == nullptr) return;
    // The track is read only when exactly one argument was passed; otherwise the answer is for
    // track 0.
    Text(result, record->GetTrackAnimationName(argc == 1 ? Track(args, argc, 0) : 0));
}

SKELETON_BUILTIN(F_AnimationMix) {
    Real(result, -1);
    SkeletonInstance* record = Skeleton(self);
    if (record == nullptr) return;
    // Both names are copied before the duration is read, so they hold until SetMix uses them.
    const std::string from = S(args, argc, 0), to = S(args, argc, 1);
    record->SetMix(from.c_str(), to.c_str(), F(args, argc, 2));
    Real(result, 1);
}

// The result is 0 on each path. reset is false unless given, and the duration is read only when
// exactly three arguments are passed, otherwise 0.
SKELETON_BUILTIN(F_AnimationClear) {
    Real(result, 0);
    SkeletonInstance* record = Skeleton(self);
    if (record == nullptr) return;
    const int32_t track = Track(args, argc, 0);
    const bool reset = argc > 1 && Arg_GetBool(args, argc, 1);
    const float duration = argc == 3 ? F(args, argc, 2) : 0.0f;
    record->ClearTrack(track, reset, duration);
}

SKELETON_BUILTIN(F_AnimationGetDuration) {
    Real(result, 0);
    // The 0 set above stays when there is no skeleton; what an unknown animation name gives is up
    // to the record.
    if (SkeletonInstance* record = Skeleton(self)) Real(result, record->GetAnimationDuration(S(args, argc, 0)));
}

SKELETON_BUILTIN(F_AnimationGetFrames) {
    Real(result, 0);
    if (SkeletonInstance* record = Skeleton(self)) Real(result, record->GetAnimationFrames(S(args, argc, 0)));
}

SKELETON_BUILTIN(F_AnimationGetFrame) {
    Real(result, -1);
    SkeletonInstance* record = Skeleton(self);
    if (record == nullptr) return;
    const int32_t track = Track(args, argc, 0);
    // This guard outlives the one inside PoseFromInstance, which ends when that call returns, and
    // so covers the read of the track as well.
    SkeletonBusy busy(record);
    // The pose comes first so that the track's frame reflects the instance's present image index
    // and not its last drawing. If the record was released meanwhile, the result stays -1.
    if (PoseFromInstance(record, self)) Real(result, record->GetTrackFrame(track));
}

SKELETON_BUILTIN(F_AnimationSetFrame) {
    Real(result, 0);
    // Writes the frame straight to the track, without posing and without touching the instance's
    // image index.
    if (SkeletonInstance* record = Skeleton(self)) record->SetTrackFrame(Track(args, argc, 0), F(args, argc, 1));
}

// The position is the whole frame divided by the track's whole frame count. Frame 10.7 of 40 gives
// 10 / 40 = 0.25. The answer is -1 without a skeleton, after a release, or for a track shorter
// than one frame.
SKELETON_BUILTIN(F_AnimationGetPosition) {
    Real(result, -1);
    SkeletonInstance* record = Skeleton(self);
    if (record == nullptr) return;
    const int32_t track = Track(args, argc, 0);
    SkeletonBusy busy(record);
    if (!PoseFromInstance(record, self)) return;
    const int64_t frames = WholeFrames(record, track);
    if (frames < 1) return;
    const float frame = record->GetTrackFrame(track);
    // A frame that is NaN or infinite counts as frame 0, so it cannot reach the division.
    const double whole = std::isfinite(frame) ? std::trunc(double(frame)) : 0.0;
    Real(result, std::clamp(whole / double(frames), 0.0, 1.0));
}

// The reverse of F_AnimationGetPosition: turns a position into a whole frame. Unlike that one it
// does not pose first, so no release guard is needed around the length it reads.
SKELETON_BUILTIN(F_AnimationSetPosition) {
    Real(result, 0);
    SkeletonInstance* record = Skeleton(self);
    if (record == nullptr) return;
    const int32_t track = Track(args, argc, 0);
    const double position = Arg_GetReal(args, argc, 1);
    const int64_t frames = WholeFrames(record, track);
    // WholeFrames gives no negative count, so testing for 0 is enough. It also keeps the upper
    // limit of the clamp below, frames - 1, from falling under its lower limit.
    if (frames == 0 || !std::isfinite(position)) return;
    // Only the fraction counts, and negative positions wrap from the end. With 40 frames, 1.25
    // becomes 0.25 and selects frame 10, while -0.25 becomes 0.75 and selects frame 30. A position
    // of exactly 1 selects frame 0.
    double p = position - std::trunc(position);
    if (p < 0) p += 1;
    // The upper limit matters for a tiny negative position: adding 1 to it can round to exactly 1,
    // which would select frame 40 of 40. The clamp holds it at 39.
    const double frame = std::clamp(std::trunc(double(frames) * p), 0.0, double(frames - 1));
    record->SetTrackFrame(track, float(frame));
}

// Poses before asking, as F_AnimationGetFrame does, so the answer takes in the frame the instance
// has reached. A release during the pose leaves false.
SKELETON_BUILTIN(F_AnimationIsFinished) {
    RValue_InitBool(&result, false);
    SkeletonInstance* record = Skeleton(self);
    if (record == nullptr) return;
    const int32_t track = Track(args, argc, 0);
    SkeletonBusy busy(record);
    if (PoseFromInstance(record, self)) RValue_InitBool(&result, record->IsTrackFinished(track));
}

SKELETON_BUILTIN(F_AnimationIsLooping) {
    RValue_InitBool(&result, false);
    // Looping does not depend on the current frame, so this one asks without posing.
    if (SkeletonInstance* record = Skeleton(self)) RValue_InitBool(&result, record->IsTrackLooping(Track(args, argc, 0)));
}

// The result is an array in all cases. Without a skeleton or without a matching event it holds the
// single value -1, so game code can tell that from an event on frame 0.
SKELETON_BUILTIN(F_AnimationGetEventFrames) {
    std::vector<float> frames;
    SkeletonInstance* record = Skeleton(self);
    if (record != nullptr) {
        const std::string animation = S(args, argc, 0), event = S(args, argc, 1);
        record->GetEventFrames(animation.c_str(), event.c_str(), &frames);
    }
    std::vector<double> reals(frames.begin(), frames.end());
    if (reals.empty()) reals.push_back(-1);
    Array_FromReals(&result, reals.data(), int32_t(reals.size()));
}

// Takes either a skin object or a skin name. The object form is tested first, so an object is not
// read as text. That form leaves the result at -1, while the name form gives 1.
SKELETON_BUILTIN(F_SkinSet) {
    Real(result, -1);
    SkeletonInstance* record = Skeleton(self);
    if (record == nullptr) return;
    const RValue* value = Arg_GetValue(args, argc, 0);
    // The kind, the pointer and the object's own kind are all checked because the cast below
    // relies on them.
    if (RValue_Kind(value) == VALUE_OBJECT && value->obj != nullptr &&
        value->obj->objectKind == OBJECT_KIND_SKELETON_SKIN) {
        record->SetSkinObject(static_cast<CSkeletonSkin*>(value->obj));
        return;
    }
    record->SetSkinByName(S(args, argc, 0));
    Real(result, 1);
}

SKELETON_BUILTIN(F_SkinGet) {
    Text(result, "");
    SkeletonInstance* record = Skeleton(self);
    if (record == nullptr) return;
    // There may be no current skin; the empty text then stays as the answer.
    const skel::Skin* skin = record->skeleton->GetSkin();
    if (skin != nullptr) Text(result, std::string(skin->Name()).c_str());
}

// Collects and checks the whole list of names before the record is asked for the skin, so a wrong
// element raises an error without creating anything. The result is written only when a skin was
// made.
SKELETON_BUILTIN(F_SkinCreate) {
    SkeletonInstance* record = Skeleton(self);
    if (record == nullptr) return;
    const std::string name = S(args, argc, 0);
    const RValue* list = Arg_GetValue(args, argc, 1);
    if (RValue_Kind(list) != VALUE_ARRAY || list->arr == nullptr) {
        Core_RaiseError("skeleton_skin_create argument 2 incorrect type (%s) expecting an Array", RValue_KindName(list));
        return;
    }
    std::vector<std::string> skins;
    for (int32_t i = 0; i < list->arr->length; ++i) {
        const RValue* element = &list->arr->items[i];
        if (RValue_Kind(element) != VALUE_STRING) {
            // The index reported counts from 0, as the array itself does.
            Core_RaiseError("skeleton_skin_create argument 2 [array element %d] incorrect type (%s) expecting a String", i,
                            RValue_KindName(element));
            return;
        }
        skins.emplace_back(RValue_GetStringOrEmpty(element));
    }
    if (CSkeletonSkin* skin = record->CreateSkin(name.c_str(), skins)) RValue_InitObject(&result, skin);
}

// The second argument has three forms: a text names an attachment, the number -1 empties the slot,
// and anything else is taken as a sprite.
SKELETON_BUILTIN(F_AttachmentSet) {
    Real(result, -1);
    SkeletonInstance* record = Skeleton(self);
    if (record == nullptr) return;
    const std::string slot = S(args, argc, 0);
    const RValue* value = Arg_GetValue(args, argc, 1);
    // Set before the forms are told apart, so the sprite form answers 1 even when it finds no
    // sprite and returns early.
    Real(result, 1);
    if (RValue_Kind(value) == VALUE_STRING) {
        const std::string name = S(args, argc, 1);
        record->SetSlotAttachment(slot.c_str(), name.c_str(), false);
        return;
    }
    if (RValue_IsNumber(value) && RValue_AsReal(value) == -1) {
        // A null name stands for no attachment.
        record->SetSlotAttachment(slot.c_str(), nullptr, false);
        return;
    }
    const CSprite* sprite = Sprite_Get(Sprite_CheckedArgument(args, argc, 1));
    if (sprite == nullptr) return;
    const std::string name = sprite->name != nullptr ? sprite->name : "";
    // The sprite's name doubles as the attachment's name. The first use creates the attachment and
    // later uses find it again, so repeated calls do not pile up copies.
    if (record->FindAttachment(slot.c_str(), name.c_str(), false) == nullptr) {
        // Uses subimage 0 about the sprite's own origin, at scale 1 without rotation, in white
        // with full alpha.
        record->CreateAttachmentFromSprite(name.c_str(), sprite, 0, float(sprite->originX), float(sprite->originY), 1, 1,
                                           0, 0xFFFFFF, 1, false);
    }
    record->SetSlotAttachment(slot.c_str(), name.c_str(), false);
}

SKELETON_BUILTIN(F_AttachmentGet) {
    Text(result, "");
    if (SkeletonInstance* record = Skeleton(self)) Text(result, record->GetSlotAttachmentName(S(args, argc, 0)));
}

// The create family: name, sprite, subimg, xorigin, yorigin, xscale,
// yscale, rotation, [colour, alpha].
void CreateAttachment(RValue& result, CInstance* self, int argc, RValue* args, bool coloured, bool replace) {
    Real(result, -1);
    SkeletonInstance* record = Skeleton(self);
    if (record == nullptr) return;
    const std::string name = S(args, argc, 0);
    const CSprite* sprite = Sprite_Get(Sprite_CheckedArgument(args, argc, 1));
    const int32_t subimg = I(args, argc, 2);
    // Besides a missing sprite, a negative subimage is refused; the result stays -1.
    if (sprite == nullptr || subimg < 0) return;
    // Other sprite types are reported in the log and not raised, so the game goes on with the
    // result -1.
    if (sprite->type != SPRITE_TYPE_BITMAP) {
        Core_OutputPrintf("ERROR: Sprite '%s' is not valid for use as an attachment (must be a bitmap)\n",
                          sprite->name != nullptr ? sprite->name : "");
        return;
    }
    // Arguments 8 and 9 are read only for the coloured variants. The others use white and alpha 1.
    const uint32_t colour = coloured ? uint32_t(I(args, argc, 8)) : 0xFFFFFF;
    const float alpha = coloured ? F(args, argc, 9) : 1.0f;
    record->CreateAttachmentFromSprite(name.c_str(), sprite, subimg, F(args, argc, 3), F(args, argc, 4),
                                       F(args, argc, 5), F(args, argc, 6), F(args, argc, 7), colour, alpha, replace);
    Real(result, 1);
}

// The four variants differ only in two flags: the first says whether colour and alpha are read,
// the second is passed on as replace.
SKELETON_BUILTIN(F_AttachmentCreate) { CreateAttachment(result, self, argc, args, false, false); }
SKELETON_BUILTIN(F_AttachmentCreateColour) { CreateAttachment(result, self, argc, args, true, false); }
SKELETON_BUILTIN(F_AttachmentReplace) { CreateAttachment(result, self, argc, args, false, true); }
SKELETON_BUILTIN(F_AttachmentReplaceColour) { CreateAttachment(result, self, argc, args, true, true); }

SKELETON_BUILTIN(F_AttachmentDestroy) {
    SkeletonInstance* record = Skeleton(self);
    if (record == nullptr) return;
    const std::string name = S(args, argc, 0);
    // A name that is not found is written to the log; no error is raised.
    if (!record->DestroyCustomAttachment(name.c_str())) {
        Core_OutputPrintf("skeleton_attachment_destroy: Attempted to destroy non-existant attachment '%s'\n",
                          name.c_str());
    }
}

SKELETON_BUILTIN(F_AttachmentExists) {
    SkeletonInstance* record = Skeleton(self);
    if (record == nullptr) return;
    const std::string name = S(args, argc, 0);
    bool found = false;
    // Looks through customAttachments alone. The names are compared whole and with case, and once
    // a match is found the remaining entries cannot undo it.
    for (const skel::RegionAttachment* a : record->customAttachments) found = found || std::string_view(a->Name()) == name;
    RValue_InitBool(&result, found);
}

// Colour and alpha go to the record through separate calls. The result is 1 after both, whatever
// the slot name was.
SKELETON_BUILTIN(F_SlotColourSet) {
    Real(result, -1);
    SkeletonInstance* record = Skeleton(self);
    if (record == nullptr) return;
    const std::string slot = S(args, argc, 0);
    record->SetSlotColour(slot.c_str(), uint32_t(I(args, argc, 1)));
    record->SetSlotAlpha(slot.c_str(), F(args, argc, 2));
    Real(result, 1);
}

SKELETON_BUILTIN(F_SlotColourGet) {
    Real(result, -1);
    // The -1 set above marks a missing skeleton; for an unknown slot the record decides the
    // answer.
    if (SkeletonInstance* record = Skeleton(self)) Real(result, record->GetSlotColour(S(args, argc, 0)));
}

SKELETON_BUILTIN(F_SlotAlphaGet) {
    Real(result, -1);
    if (SkeletonInstance* record = Skeleton(self)) Real(result, record->GetSlotAlpha(S(args, argc, 0)));
}

// Works from a sprite argument, so no calling instance is needed. The list must exist before the
// skeleton data is asked to fill it.
SKELETON_BUILTIN(F_SlotData) {
    Real(result, -1);
    const CSprite* sprite = SkeletonSprite(args, argc, 0, "skeleton_slot_map: Sprite is not a Skeleton");
    if (sprite == nullptr || !ListExists(args, argc, 1)) return;
    sprite->skeletonData->ListSlotData(I(args, argc, 1));
    Real(result, 1);
}

// The counterpart of F_SlotData for the calling instance: the record supplies the data, and the
// list moves up to argument 0 because there is no sprite argument.
SKELETON_BUILTIN(F_SlotDataInstance) {
    Real(result, -1);
    SkeletonInstance* record = Skeleton(self);
    if (record == nullptr || !ListExists(args, argc, 0)) return;
    record->ListSlotData(I(args, argc, 0));
    Real(result, 1);
}

// The bone built-ins: 1 when the record filled or applied the map, else 0.
template <bool (*Call)(SkeletonInstance*, CInstance*, const char*, int32_t)>
SKELETON_BUILTIN(F_Bone) {
    // The result has three values: -1 without a skeleton, 0 when the call below reports failure
    // and 1 when it succeeds.
    Real(result, -1);
    SkeletonInstance* record = Skeleton(self);
    if (record == nullptr) return;
    const std::string bone = S(args, argc, 0);
    Real(result, Call(record, self, bone.c_str(), I(args, argc, 1)) ? 1 : 0);
}
// These four give the record's methods one common shape so that each can be the template argument
// of F_Bone. The first two have no use for the instance; the state pair passes it on.
bool BoneDataGet(SkeletonInstance* r, CInstance*, const char* b, int32_t m) { return r->GetBoneData(b, m); }
bool BoneDataSet(SkeletonInstance* r, CInstance*, const char* b, int32_t m) { return r->SetBoneData(b, m); }
bool BoneStateGet(SkeletonInstance* r, CInstance* s, const char* b, int32_t m) { return r->GetBoneState(s, b, m); }
bool BoneStateSet(SkeletonInstance* r, CInstance* s, const char* b, int32_t m) { return r->SetBoneState(s, b, m); }

// The four name lists of a sprite's skeleton data; -1 whatever happens.
template <void (SkeletonSpriteData::*List)(int32_t) const, const char* const* Message>
SKELETON_BUILTIN(F_List) {
    Real(result, -1);
    // The template takes the address of a text pointer because a string literal cannot be a
    // template argument itself.
    const CSprite* sprite = SkeletonSprite(args, argc, 0, *Message);
    if (sprite == nullptr || !ListExists(args, argc, 1)) return;
    (sprite->skeletonData->*List)(I(args, argc, 1));
}
// Kept as named constants at namespace level because template arguments need the address of an
// object with static storage.
const char* const kAnimationListText = "skeleton_animation_list: Sprite is not a Skeleton";
const char* const kSkinListText = "skeleton_skin_list: Sprite is not a Skeleton";

// Answers an array of four numbers: left, top, right and bottom in room coordinates. It is all
// zeros without a skeleton or when the record has no bounds.
SKELETON_BUILTIN(F_GetMinMax) {
    double box[4] = {0, 0, 0, 0};
    SkeletonInstance* record = Skeleton(self);
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    if (record != nullptr && record->GetMinMax(&minX, &minY, &maxX, &maxY) && record->GetNumBounds() > 0) {
        // The record's box is relative to the instance, so its position is added: a minX of -16
        // with the instance at x = 100 gives 84. self can be used here because a record is found
        // only for a proper instance.
        box[0] = double(minX) + self->x;
        box[1] = double(minY) + self->y;
        box[2] = double(maxX) + self->x;
        box[3] = double(maxY) + self->y;
    }
    Array_FromReals(&result, box, 4);
}

SKELETON_BUILTIN(F_GetNumBounds) {
    Real(result, 0);
    if (SkeletonInstance* record = Skeleton(self)) Real(result, record->GetNumBounds());
}

// Answers a flat array: the count, the name, then x and y in turn for each vertex. Four vertices
// make 2 + 8 = 10 items. When there is nothing to report it is just 0 and an empty name, so the
// first two items can be read in either case.
SKELETON_BUILTIN(F_GetBounds) {
    SkeletonInstance* record = Skeleton(self);
    std::string name;
    int32_t count = 0;
    std::vector<float> vertices;
    if (record == nullptr || !record->GetBounds(I(args, argc, 0), &name, &count, &vertices)) {
        const ArrayRealOrText none[2] = {{0, nullptr}, {0, ""}};
        Array_FromRealsOrStrings(&result, none, 2);
        return;
    }
    // An item with a null text is a number, otherwise it is text. The item points into name, which
    // has to live until the array has been built.
    std::vector<ArrayRealOrText> items = {{double(count), nullptr}, {0, name.c_str()}};
    // Steps by pairs and stops before a value without a partner. The test is written as i + 1 <
    // size because size - 1 would wrap for an empty vector.
    for (size_t i = 0; i + 1 < vertices.size(); i += 2) {
        items.push_back({double(vertices[i]) + self->x, nullptr});
        items.push_back({double(vertices[i + 1]) + self->y, nullptr});
    }
    Array_FromRealsOrStrings(&result, items.data(), int32_t(items.size()));
}

// Answers -1: the list is the output (a result marked as an array with none
// behind it would be a broken value).
SKELETON_BUILTIN(F_FindSlot) {
    Real(result, -1);
    if (!Function_RequireInstance(self)) return;
    const float x = F(args, argc, 0), y = F(args, argc, 1);
    if (!ListExists(args, argc, 2)) return;
    // The search goes through the sprite's own method and not through the record. An instance
    // without a sprite leaves the list untouched.
    if (const CSprite* sprite = Sprite_Get(self->spriteIndex)) sprite->FindSkeletonSlots(self, x, y, I(args, argc, 2));
}

SKELETON_BUILTIN(F_CollisionDrawSet) {
    Real(result, -1);
    SkeletonInstance* record = Skeleton(self);
    if (record == nullptr) return;
    // Only sets a flag on the record; nothing is drawn by this call.
    record->drawCollision = Arg_GetBool(args, argc, 0);
    Real(result, 1);
}

// The drawn sprite when it is a skeleton sprite with data; null otherwise.
CSprite* DrawnSkeleton(RValue* args, int argc) {
    // Unlike SkeletonSprite, this gives null without raising when the sprite is not a skeleton, so
    // the drawing built-ins simply draw nothing.
    CSprite* sprite = Sprite_Get(Sprite_CheckedArgument(args, argc, 0));
    return sprite != nullptr && sprite->type == SPRITE_TYPE_SKELETON && sprite->skeletonData != nullptr ? sprite
                                                                                                        : nullptr;
}

// The trailing drawing arguments from a position: x, y, xscale, yscale,
// rotation, colour, alpha.
struct Placement {
    // The fields stand in argument order, which the brace list in ReadPlacement depends on; moving
    // one here would mix up the values there.
    float x, y, xscale, yscale, angle;
    uint32_t colour;
    float alpha;
};
Placement ReadPlacement(RValue* args, int argc, int at) {
    // Reads seven arguments in a row. From position 4 they are arguments 4 to 10, from position 3
    // they are 3 to 9.
    return Placement{F(args, argc, at),     F(args, argc, at + 1), F(args, argc, at + 2), F(args, argc, at + 3),
                     F(args, argc, at + 4), uint32_t(I(args, argc, at + 5)), F(args, argc, at + 6)};
}

SKELETON_BUILTIN(F_DrawSkeleton) {
    Real(result, -1);
    CSprite* sprite = DrawnSkeleton(args, argc);
    if (sprite == nullptr) return;
    const std::string animation = S(args, argc, 1), skin = S(args, argc, 2);
    const float frame = F(args, argc, 3);
    const Placement p = ReadPlacement(args, argc, 4);
    // The calling instance is handed over only when its current sprite is the one being drawn.
    // Null is tested before the kind is read because self may be missing; other callers draw with
    // no instance.
    CInstance* instance = self != nullptr && self->objectKind == OBJECT_KIND_INSTANCE &&
                                  Sprite_Get(self->spriteIndex) == sprite
                              ? self
                              : nullptr;
    sprite->skeletonData->DrawAnimation(animation.c_str(), skin.c_str(), frame, p.x, p.y, p.xscale, p.yscale, p.angle,
                                        p.colour, p.alpha, instance, sprite);
}

// Takes a time in seconds where F_DrawSkeleton takes a frame, and hands over no instance.
SKELETON_BUILTIN(F_DrawSkeletonTime) {
    Real(result, -1);
    CSprite* sprite = DrawnSkeleton(args, argc);
    if (sprite == nullptr) return;
    const std::string animation = S(args, argc, 1), skin = S(args, argc, 2);
    const float seconds = F(args, argc, 3);
    const Placement p = ReadPlacement(args, argc, 4);
    sprite->skeletonData->DrawAtTime(animation.c_str(), skin.c_str(), seconds, p.x, p.y, p.xscale, p.yscale, p.angle,
                                     p.colour, p.alpha);
}

// Draws another instance's skeleton, named by its id. The arguments are read before the lookup, so
// the pointers found below are not held across those reads.
SKELETON_BUILTIN(F_DrawSkeletonInstance) {
    Real(result, -1);
    const int32_t id = I(args, argc, 0);
    const std::string animation = S(args, argc, 1), skin = S(args, argc, 2);
    const float frame = F(args, argc, 3);
    const Placement p = ReadPlacement(args, argc, 4);
    // A negative id is not looked up and is reported like one that is not found.
    CInstance* instance = id >= 0 ? Instance_FindById(id) : nullptr;
    if (instance == nullptr) {
        Core_OutputPrintf("skeleton_draw_instance: could not find specified instance %d\n", id);
        return;
    }
    SkeletonInstance* record = instance->GetSkeletonInstance();
    if (record == nullptr) {
        Core_OutputPrintf("skeleton_draw_instance: specified instance %d does not have skeleton data\n", id);
        return;
    }
    CSprite* sprite = Sprite_Get(instance->spriteIndex);
    // The record and the sprite are found separately, so having a record is no proof that the
    // current sprite is a skeleton with data. A mismatch draws nothing and is not logged.
    if (sprite == nullptr || sprite->type != SPRITE_TYPE_SKELETON || sprite->skeletonData == nullptr) return;
    // The copy is made before anything runs game code; the source is not
    // used after.
    sprite->skeletonData->DrawInstanceCopy(*record, animation.c_str(), skin.c_str(), frame, p.x, p.y, p.xscale,
                                           p.yscale, p.angle, p.colour, p.alpha);
}

SKELETON_BUILTIN(F_DrawSkeletonCollision) {
    Real(result, -1);
    CSprite* sprite = DrawnSkeleton(args, argc);
    if (sprite == nullptr) return;
    const std::string animation = S(args, argc, 1);
    const float frame = F(args, argc, 2);
    // There is no skin argument here, so the placement starts at argument 3 and not at 4.
    const Placement p = ReadPlacement(args, argc, 3);
    (void)p.colour;  // read; the lines take the current draw colour
    sprite->skeletonData->DrawCollisionAt(animation.c_str(), frame, p.x, p.y, p.xscale, p.yscale, p.angle, sprite);
}

// Each row holds the game-facing name, the argument count given at registration and the function.
// The colour and color spellings are separate rows that share one function, so a change to the
// function reaches both. A new built-in needs only a row here, since both functions below work
// from this table.
const BuiltinRow kRows[] = {
    {"skeleton_animation_set", 1, F_AnimationSet},
    {"skeleton_animation_set_ext", 2, F_AnimationSetExt},
    {"skeleton_animation_get", 0, F_AnimationGet},
    {"skeleton_animation_get_ext", 1, F_AnimationGetExt},
    {"skeleton_animation_mix", 3, F_AnimationMix},
    {"skeleton_animation_clear", 1, F_AnimationClear},
    {"skeleton_animation_get_duration", 1, F_AnimationGetDuration},
    {"skeleton_animation_get_frames", 1, F_AnimationGetFrames},
    {"skeleton_animation_get_frame", 1, F_AnimationGetFrame},
    {"skeleton_animation_set_frame", 2, F_AnimationSetFrame},
    {"skeleton_animation_get_position", 1, F_AnimationGetPosition},
    {"skeleton_animation_set_position", 2, F_AnimationSetPosition},
    {"skeleton_animation_is_finished", 1, F_AnimationIsFinished},
    {"skeleton_animation_is_looping", 1, F_AnimationIsLooping},
    {"skeleton_animation_get_event_frames", 2, F_AnimationGetEventFrames},
    {"skeleton_skin_set", 2, F_SkinSet},
    {"skeleton_skin_get", 2, F_SkinGet},
    {"skeleton_skin_create", 2, F_SkinCreate},
    {"skeleton_attachment_set", 2, F_AttachmentSet},
    {"skeleton_attachment_get", 2, F_AttachmentGet},
    {"skeleton_attachment_create", 8, F_AttachmentCreate},
    {"skeleton_attachment_create_colour", 10, F_AttachmentCreateColour},
    {"skeleton_attachment_create_color", 10, F_AttachmentCreateColour},
    {"skeleton_attachment_replace", 8, F_AttachmentReplace},
    {"skeleton_attachment_replace_colour", 10, F_AttachmentReplaceColour},
    {"skeleton_attachment_replace_color", 10, F_AttachmentReplaceColour},
    {"skeleton_attachment_destroy", 1, F_AttachmentDestroy},
    {"skeleton_attachment_exists", 1, F_AttachmentExists},
    {"skeleton_slot_colour_set", 3, F_SlotColourSet},
    {"skeleton_slot_color_set", 3, F_SlotColourSet},
    {"skeleton_slot_colour_get", 1, F_SlotColourGet},
    {"skeleton_slot_color_get", 1, F_SlotColourGet},
    {"skeleton_slot_alpha_get", 1, F_SlotAlphaGet},
    {"skeleton_slot_data", 2, F_SlotData},
    {"skeleton_slot_data_instance", 1, F_SlotDataInstance},
    {"skeleton_bone_data_get", 2, F_Bone<BoneDataGet>},
    {"skeleton_bone_data_set", 2, F_Bone<BoneDataSet>},
    {"skeleton_bone_state_get", 2, F_Bone<BoneStateGet>},
    {"skeleton_bone_state_set", 2, F_Bone<BoneStateSet>},
    {"skeleton_animation_list", 2, F_List<&SkeletonSpriteData::ListAnimations, &kAnimationListText>},
    {"skeleton_skin_list", 2, F_List<&SkeletonSpriteData::ListSkins, &kSkinListText>},
    {"skeleton_bone_list", 2, F_List<&SkeletonSpriteData::ListBones, &kSkinListText>},
    {"skeleton_slot_list", 2, F_List<&SkeletonSpriteData::ListSlots, &kSkinListText>},
    {"skeleton_get_minmax", 0, F_GetMinMax},
    {"skeleton_get_num_bounds", 0, F_GetNumBounds},
    {"skeleton_get_bounds", 1, F_GetBounds},
    {"skeleton_find_slot", 3, F_FindSlot},
    {"skeleton_collision_draw_set", 1, F_CollisionDrawSet},
    {"draw_skeleton", 2, F_DrawSkeleton},
    {"draw_skeleton_time", 2, F_DrawSkeletonTime},
    {"draw_skeleton_instance", 4, F_DrawSkeletonInstance},
    {"draw_skeleton_collision", 9, F_DrawSkeletonCollision},
};

}  // namespace

// The table has static storage, so the span stays good for the whole run.
std::span<const BuiltinRow> Builtins_SkeletonRows() { return kRows; }

void Builtins_Skeleton_Register() {
    // Rows are added in table order. Note that the row stores the count last to be passed:
    // Function_Add takes the function before it.
    for (const BuiltinRow& row : kRows) Function_Add(row.name, row.function, row.argc);
}
