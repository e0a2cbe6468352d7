// What the net hand's units share: its two states, the size of its chain and
// trail, and the stroke's starting arc.
#pragma once

#include "game/creatures/creatures_shared.h"

namespace hand_net {

inline constexpr double kIdle = 0;
inline constexpr double kSwing = 1;
// The chain: 8 nodes of mesh, then 5 of tail, 13 in all.
inline constexpr int32_t kMeshNodes = 8;
inline constexpr int32_t kTailNodes = 5;
// Steps kept in the trail's ring buffer.
inline constexpr int32_t kTrailFrames = 16;
// The stroke's arc before the first swing, in radians.
inline constexpr double kQuarterTurn = 1.5707963267948966;

}  // namespace hand_net
