// What the net's units share: the hand's two states, the size of its chain
// and trail, the stroke's starting arc, and the hit a net deals.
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

namespace net_projectile {

// A creature met by a net, swung or thrown, loses the damage from hp; one
// without hp is destroyed outright.
void Hit(vnl::Frame& f, const vnl::Value& creature, double damage);

}  // namespace net_projectile
