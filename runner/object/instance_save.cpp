// The instance record of saved games: the fixed fields in their order and
// types, the path and time-line record, the layer and the variables in the
// order of the variable map's cells.
#include "runner/core/instance.h"
#include "runner/core/var_map.h"
#include "runner/data/buffer.h"
#include "runner/data/save_stream.h"
#include "runner/data/value_buffer.h"
#include "runner/object/instance_save.h"
#include "runner/object/object_services.h"
#include "runner/object/object_type.h"

namespace instance_save {
namespace {

// A variable takes at least its slot id and a kind word.
constexpr uint32_t kLeastVariableBytes = 8;
// The marks of the lists, layer and index an instance sits in: a read
// instance sits in none of them until its room places it, whatever the
// record says.
constexpr uint32_t kMembershipFlags = INSTANCE_FLAG_ON_LAYER | INSTANCE_FLAG_IN_SPATIAL_TREE |
                                      INSTANCE_FLAG_IN_DEACTIVATED_LIST | INSTANCE_FLAG_CHANGE_PENDING |
                                      INSTANCE_FLAG_CARRIED;

// Fields 5 to 10; after the blend and the mask come fields 13 to 30, the
// place fields of instance_save.h.
constexpr float CInstance::*kImageFields[] = {&CInstance::imageIndex,  &CInstance::imageSpeed,
                                              &CInstance::imageXScale, &CInstance::imageYScale,
                                              &CInstance::imageAngle,  &CInstance::imageAlpha};

bool ReadFloats(SaveStreamReader& in, CInstance* instance, float CInstance::* const* fields, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (!in.F32(&(instance->*fields[i]))) return false;
    }
    return true;
}

// The 13 values go through the record setters, which clamp both path
// positions to 0..1.
bool ReadPathTimeline(SaveStreamReader& in, CInstance* instance) {
    int32_t path = 0, endAction = 0, timeline = 0;
    float position = 0, previous = 0, speed = 0, scale = 0, orientation = 0, startX = 0, startY = 0;
    float timelinePrevious = 0, timelinePosition = 0, timelineSpeed = 0;
    if (!in.S32(&path) || !in.F32(&position) || !in.F32(&previous) || !in.F32(&speed) || !in.F32(&scale) ||
        !in.F32(&orientation) || !in.S32(&endAction) || !in.F32(&startX) || !in.F32(&startY) ||
        !in.S32(&timeline) || !in.F32(&timelinePrevious) || !in.F32(&timelinePosition) ||
        !in.F32(&timelineSpeed)) {
        return false;
    }
    instance->SetPathIndex(path);
    instance->SetPathPosition(position);
    instance->SetPathPositionPrevious(previous);
    instance->SetPathSpeed(speed);
    instance->SetPathScale(scale);
    instance->SetPathOrientation(orientation);
    instance->SetPathEndAction(endAction);
    instance->SetPathStartX(startX);
    instance->SetPathStartY(startY);
    instance->SetTimelineIndex(timeline);
    instance->SetTimelinePositionPrevious(timelinePrevious);
    instance->SetTimelinePosition(timelinePosition);
    instance->SetTimelineSpeed(timelineSpeed);
    return true;
}

bool ReadVariables(SaveStreamReader& in, CInstance* instance) {
    int32_t count = 0;
    if (!in.Count(&count, kLeastVariableBytes)) return false;
    for (int32_t i = 0; i < count; ++i) {
        int32_t slot = 0;
        if (!in.S32(&slot) || slot < 0) return false;
        RValue value;
        value.flags = 0;
        RValue_InitUndefined(&value);
        if (!RValue_ReadFromBuffer(&value, in.buffer)) return false;
        // A new cell takes the object's default member kind; the value is
        // stored into it with its references and barriers.
        const uint32_t flags = ZQObjectBase_GetOrCreateMember(instance, slot)->flags;
        instance->AddRValue(slot, &value, flags);
        RValue_Free(&value);
    }
    return true;
}

}  // namespace
}  // namespace instance_save

using namespace instance_save;

void PathTimeline_Write(IBuffer* buffer, const PathTimelineState& s, PathTimelineS32Writer writeS32,
                        PathTimelineF32Writer writeF32) {
    if (writeS32 == nullptr) writeS32 = SaveStream_WriteS32;
    if (writeF32 == nullptr) writeF32 = SaveStream_WriteF32;
    writeS32(buffer, s.pathIndex);
    for (float f : {s.pathPosition, s.pathPositionPrevious, s.pathSpeed, s.pathScale, s.pathOrientation})
        writeF32(buffer, f);
    writeS32(buffer, s.pathEndAction);
    writeF32(buffer, s.pathStartX);
    writeF32(buffer, s.pathStartY);
    writeS32(buffer, s.timelineIndex);
    writeF32(buffer, s.timelinePositionPrevious);
    writeF32(buffer, s.timelinePosition);
    writeF32(buffer, s.timelineSpeed);
}

void CInstance::Serialise(IBuffer* buffer) {
    Object_FreshBoundingBox(this);
    SaveStream_WriteS32(buffer, id);
    SaveStream_WriteU32(buffer, instanceFlags);
    SaveStream_WriteS32(buffer, objectIndex);
    SaveStream_WriteS32(buffer, spriteIndex);
    for (float CInstance::*field : kImageFields) SaveStream_WriteF32(buffer, this->*field);
    SaveStream_WriteU32(buffer, imageBlend);
    SaveStream_WriteS32(buffer, maskIndex);
    for (float CInstance::*field : INSTANCE_RECORD_PLACE_FIELDS) SaveStream_WriteF32(buffer, this->*field);
    SaveStream_WriteBool(buffer, (instanceFlags & INSTANCE_FLAG_PERSISTENT) != 0);
    SaveStream_WriteBool(buffer, (instanceFlags & INSTANCE_FLAG_VISIBLE) != 0);
    for (int32_t value : alarm) SaveStream_WriteS32(buffer, value);
    SaveStream_WriteBool(buffer, pathTimeline != nullptr);
    if (pathTimeline != nullptr) PathTimeline_Write(buffer, *pathTimeline);
    SaveStream_WriteS32(buffer, layer);
    int32_t count = 0;
    if (members != nullptr) {
        for (int32_t i = 0; i < members->capacity; ++i) count += members->entries[i].hash != 0 ? 1 : 0;
    }
    SaveStream_WriteS32(buffer, count);
    if (count == 0) return;
    for (int32_t i = 0; i < members->capacity; ++i) {
        const VarMapEntry& entry = members->entries[i];
        if (entry.hash == 0) continue;
        SaveStream_WriteS32(buffer, entry.slot);
        RValue undefined;
        undefined.flags = 0;
        RValue_InitUndefined(&undefined);
        RValue_WriteToBuffer(entry.cell != nullptr ? entry.cell : &undefined, buffer);
    }
}

bool CInstance::Deserialise(SaveStreamReader& in, bool registerFlag) {
    uint32_t flags = 0;
    int32_t object = 0;
    if (!in.S32(&id) || !in.U32(&flags) || !in.S32(&object)) return false;
    instanceFlags = (flags & ~kMembershipFlags) | (instanceFlags & kMembershipFlags);
    // A record of an object the game does not have cannot be bound.
    if (ObjectType_Find(object) == nullptr) return false;
    SetObjectIndex(object, registerFlag && (instanceFlags & INSTANCE_FLAG_DEACTIVATED) == 0);
    previousFrameCount = -1.0f;
    if (!in.S32(&spriteIndex) || !ReadFloats(in, this, kImageFields, std::size(kImageFields)) ||
        !in.U32(&imageBlend) || !in.S32(&maskIndex) ||
        !ReadFloats(in, this, INSTANCE_RECORD_PLACE_FIELDS, std::size(INSTANCE_RECORD_PLACE_FIELDS))) {
        return false;
    }
    bool persistent = false, visible = false;
    if (!in.Bool(&persistent) || !in.Bool(&visible)) return false;
    instanceFlags = persistent ? instanceFlags | INSTANCE_FLAG_PERSISTENT : instanceFlags & ~INSTANCE_FLAG_PERSISTENT;
    instanceFlags = visible ? instanceFlags | INSTANCE_FLAG_VISIBLE : instanceFlags & ~INSTANCE_FLAG_VISIBLE;
    for (int32_t& value : alarm) {
        if (!in.S32(&value)) return false;
    }
    bool hasPath = false;
    if (!in.Bool(&hasPath) || (hasPath && !ReadPathTimeline(in, this))) return false;
    return in.S32(&layer) && ReadVariables(in, this);
}
