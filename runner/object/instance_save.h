// Pieces of the saved-game instance record that other records share.
// Main thread.
#pragma once

#include "runner/core/instance.h"

class IBuffer;

// The 18 f32 fields of place, motion and box in record order: depth, x, y,
// the start and previous positions, direction, speed, friction, gravity
// direction, gravity, hspeed, vspeed, then the box left, right, top, bottom.
inline constexpr float CInstance::*INSTANCE_RECORD_PLACE_FIELDS[] = {
    &CInstance::depth,     &CInstance::x,         &CInstance::y,         &CInstance::xstart,
    &CInstance::ystart,    &CInstance::xprevious, &CInstance::yprevious, &CInstance::direction,
    &CInstance::speed,     &CInstance::friction,  &CInstance::gravityDirection,
    &CInstance::gravity,   &CInstance::hspeed,    &CInstance::vspeed,    &CInstance::bboxLeft,
    &CInstance::bboxRight, &CInstance::bboxTop,   &CInstance::bboxBottom};

// Writes the 13 fields of the path and time-line record at the buffer's
// position: path index, position, previous position, speed, scale,
// orientation, end action, start x and y, time-line index, previous
// position, position and speed (s32 for the indices and the end action,
// f32 for the rest). Rollback states hold the same record and pass their
// own writers, which count failed writes.
using PathTimelineS32Writer = void (*)(IBuffer* buffer, int32_t value);
using PathTimelineF32Writer = void (*)(IBuffer* buffer, float value);
void PathTimeline_Write(IBuffer* buffer, const PathTimelineState& state, PathTimelineS32Writer writeS32 = nullptr,
                        PathTimelineF32Writer writeF32 = nullptr);
