// Slot colours of a SkeletonInstance, and its bones' setup values and pose
// read from and written to ds_maps, the pose in room space through the
// instance's position and angle.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

#include "runner/core/instance.h"
#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_table.h"
#include "runner/sprite/skeleton/skeleton.h"
#include "runner/sprite/skeleton/skeleton_data.h"
#include "runner/sprite/skeleton_instance.h"

namespace {

// Finds slots and bones by name, a null name being searched as an empty one, and reads or writes
// their colours and poses. The bone methods find the bone first, then take the ds_map lock and
// look up the map, so a failed lookup leaves both map and bone untouched. RoomPosition carries a
// bone's world position into the room, and SetBoneState applies the inverse to bring a wanted room
// position back. The setters change local values and leave the bones' world fields as they were.
std::string_view View(const char* text) { return text != nullptr ? std::string_view(text) : std::string_view(); }

// A null skeleton gives the same null as a failed search, so callers test one pointer. The result
// is const, which the two slot setters cast away.
const skel::Slot* FindSlot(const skel::Skeleton* skeleton, const char* name) {
    return skeleton != nullptr ? skeleton->FindSlot(View(name)) : nullptr;
}

// One channel held to 0 .. 1, times 255, truncated.
uint32_t Channel(float value) { return uint32_t(std::clamp(value, 0.0f, 1.0f) * 255.0f); }

void PutReal(CDS_Map* map, const char* key, double value) { map->AddLiteral(key, value, nullptr); }

// The local pose keys, from a bone's data (setup) or the bone (current).
template <class Pose>
void PutLocalPose(CDS_Map* map, const Pose& pose) {
    PutReal(map, "x", pose.x);
    PutReal(map, "y", pose.y);
    PutReal(map, "angle", pose.rotation);
    PutReal(map, "xscale", pose.scaleX);
    PutReal(map, "yscale", pose.scaleY);
}

// The bone's world position placed in the room: turned by -image_angle,
// then moved by the instance's position.
void RoomPosition(const CInstance* instance, const skel::Bone& bone, double* x, double* y) {
    // With image_angle 90 and the instance at (100, 50), a bone at world (10, 0) lands at room
    // (100, 40): the cosine is 0 and the sine -1.
    const double theta = -double(instance->imageAngle) * std::numbers::pi / 180.0;
    *x = std::cos(theta) * bone.worldX - std::sin(theta) * bone.worldY + instance->x;
    *y = std::sin(theta) * bone.worldX + std::cos(theta) * bone.worldY + instance->y;
}

}  // namespace

void DsMap_ReadFloat(const CDS_Map* map, const char* key, float* destination) {
    if (map == nullptr || destination == nullptr) return;
    RValue name;
    RValue_InitUndefined(&name);
    Value_SetString(&name, key);
    const DsMapPair* pair = map->Find(&name);
    // The temporary key is needed for the search alone. When the key is missing the destination
    // keeps its value, which lets the callers accept a map holding just some of the keys.
    RValue_Free(&name);
    if (pair != nullptr) *destination = float(RValue_AsReal(&pair->value));
}

float SkeletonInstance::GetSlotAlpha(const char* slotName) const {
    const skel::Slot* slot = FindSlot(skeleton, slotName);
    return slot != nullptr ? slot->color.a : 1.0f;
}

uint32_t SkeletonInstance::GetSlotColour(const char* slotName) const {
    const skel::Slot* slot = FindSlot(skeleton, slotName);
    if (slot == nullptr) return 4294967295u;
    // The constant fills the top byte, so the result reads as opaque whatever the slot's alpha.
    // Red 1, green 0.5 and blue 0 give 255 + 127 * 256 on top of it, 0.5 * 255 being cut to 127.
    return 4278190080u + Channel(slot->color.b) * 65536u + Channel(slot->color.g) * 256u + Channel(slot->color.r);
}

void SkeletonInstance::SetSlotColour(const char* slotName, uint32_t colour) {
    auto* slot = const_cast<skel::Slot*>(FindSlot(skeleton, slotName));
    if (slot == nullptr) return;
    // Red sits in the lowest byte. The top byte of the colour is ignored and the slot's alpha
    // stays as it is.
    slot->color.r = float(colour & 0xff) / 255.0f;
    slot->color.g = float((colour >> 8) & 0xff) / 255.0f;
    slot->color.b = float((colour >> 16) & 0xff) / 255.0f;
}

void SkeletonInstance::SetSlotAlpha(const char* slotName, float alpha) {
    auto* slot = const_cast<skel::Slot*>(FindSlot(skeleton, slotName));
    if (slot != nullptr) slot->color.a = alpha;
}

bool SkeletonInstance::GetBoneData(const char* boneName, int32_t mapIndex) const {
    const skel::BoneData* bone = skeletonData != nullptr ? skeletonData->FindBone(View(boneName)) : nullptr;
    if (bone == nullptr) return false;
    DsMutexGuard lock;
    CDS_Map* map = DsMap_FromIndex(mapIndex);
    if (map == nullptr) return false;
    map->Clear();
    PutReal(map, "length", bone->length);
    PutLocalPose(map, *bone);
    // A root bone gets an empty parent name here, whereas GetBoneState leaves the key out for it.
    map->AddLiteral("parent", 0.0, bone->parent != nullptr ? bone->parent->name.c_str() : "");
    return true;
}

bool SkeletonInstance::SetBoneData(const char* boneName, int32_t mapIndex) {
    // The data is the sprite's, shared by every skeleton made from it.
    skel::BoneData* bone = skeletonData != nullptr ? skeletonData->FindBone(View(boneName)) : nullptr;
    if (bone == nullptr) return false;
    DsMutexGuard lock;
    const CDS_Map* map = DsMap_FromIndex(mapIndex);
    if (map == nullptr) return false;
    // These are setup values: a map with just "angle" changes the setup rotation and nothing else,
    // and the current pose is not recomputed here.
    DsMap_ReadFloat(map, "length", &bone->length);
    DsMap_ReadFloat(map, "x", &bone->x);
    DsMap_ReadFloat(map, "y", &bone->y);
    DsMap_ReadFloat(map, "angle", &bone->rotation);
    DsMap_ReadFloat(map, "xscale", &bone->scaleX);
    DsMap_ReadFloat(map, "yscale", &bone->scaleY);
    return true;
}

bool SkeletonInstance::GetBoneState(const CInstance* instance, const char* boneName, int32_t mapIndex) const {
    const skel::Bone* bone = skeleton != nullptr ? skeleton->FindBone(View(boneName)) : nullptr;
    if (bone == nullptr || instance == nullptr) return false;
    DsMutexGuard lock;
    CDS_Map* map = DsMap_FromIndex(mapIndex);
    if (map == nullptr) return false;
    double roomX = 0, roomY = 0;
    RoomPosition(instance, *bone, &roomX, &roomY);
    const double angle = instance->imageAngle;
    map->Clear();
    PutLocalPose(map, *bone);
    PutReal(map, "worldX", roomX);
    PutReal(map, "worldY", roomY);
    // The image angle is subtracted to match the turn in RoomPosition, and the result is not
    // wrapped: a world rotation of 30 at image_angle 90 gives -60.
    PutReal(map, "worldAngleX", double(bone->WorldRotationX()) - angle);
    PutReal(map, "worldAngleY", double(bone->WorldRotationY()) - angle);
    PutReal(map, "worldScaleX", bone->WorldScaleX());
    PutReal(map, "worldScaleY", bone->WorldScaleY());
    // Without constraints the applied rotation is the local one.
    PutReal(map, "appliedAngle", bone->rotation);
    if (bone->parent != nullptr) map->AddLiteral("parent", 0.0, bone->parent->data.name.c_str());
    return true;
}

bool SkeletonInstance::SetBoneState(const CInstance* instance, const char* boneName, int32_t mapIndex) {
    skel::Bone* bone = skeleton != nullptr ? skeleton->FindBone(View(boneName)) : nullptr;
    if (bone == nullptr || instance == nullptr) return false;
    DsMutexGuard lock;
    const CDS_Map* map = DsMap_FromIndex(mapIndex);
    if (map == nullptr) return false;
    DsMap_ReadFloat(map, "angle", &bone->rotation);
    DsMap_ReadFloat(map, "xscale", &bone->scaleX);
    DsMap_ReadFloat(map, "yscale", &bone->scaleY);
    double roomX = 0, roomY = 0;
    RoomPosition(instance, *bone, &roomX, &roomY);
    // Starting from the bone's present room position means a missing "worldX" or "worldY" asks for
    // no move on that axis.
    float wanted[2] = {float(roomX), float(roomY)};
    DsMap_ReadFloat(map, "worldX", &wanted[0]);
    DsMap_ReadFloat(map, "worldY", &wanted[1]);
    // Back into skeleton space: undo the move, then turn by +image_angle.
    const double phi = double(instance->imageAngle) * std::numbers::pi / 180.0;
    const double dx = double(wanted[0]) - instance->x, dy = double(wanted[1]) - instance->y;
    // Inverse of the RoomPosition example: room (100, 40) gives dx 0 and dy -10, which turn back
    // into (10, 0).
    const float sx = float(std::cos(phi) * dx - std::sin(phi) * dy);
    const float sy = float(std::sin(phi) * dx + std::cos(phi) * dy);
    // The tolerance absorbs rounding from the trip to the room and back. If the world position is
    // unchanged on both axes, the local "x" and "y" keys count; otherwise the world position wins
    // and those keys are ignored. So a map from GetBoneState can be edited by either pair.
    if (std::fabs(sx - bone->worldX) <= 0.01f && std::fabs(sy - bone->worldY) <= 0.01f) {
        DsMap_ReadFloat(map, "x", &bone->x);
        DsMap_ReadFloat(map, "y", &bone->y);
        return true;
    }
    if (bone->parent != nullptr) {
        bone->parent->WorldToLocal(sx, sy, &bone->x, &bone->y);
        return true;
    }
    // The root's local position is in the skeleton's own frame: its offset
    // and scale (y flipped while the kit draws y down).
    const float scaleX = skeleton->scaleX;
    const float scaleY = skel::Bone_IsYDown() ? -skeleton->scaleY : skeleton->scaleY;
    // With the skeleton at x 20 and scale 2, a wanted 50 becomes local 15. A zero scale cannot be
    // divided by, so that axis keeps its old value.
    if (scaleX != 0) bone->x = (sx - skeleton->x) / scaleX;
    if (scaleY != 0) bone->y = (sy - skeleton->y) / scaleY;
    return true;
}
