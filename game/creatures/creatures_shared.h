// What the creatures' units share: where a pooled creature waits, and the
// test of a cave cell that the butterflies and the spawner make.
#pragma once

#include "game/player/player_shared.h"

namespace game {

// A pooled creature waits invisible at (kParkedAt, kParkedAt).
inline constexpr double kParkedAt = -1000;

// The pools hold ten creatures of each kind, made once by the spawner.
inline constexpr int32_t kCreaturePoolSize = 10;

// True when the value compares equal to -1: a tile map reference that names
// no tile map, an instance without a sprite.
inline bool IsMinusOne(const vnl::Value& value) {
    const RValue none = RValue_MakeReal(-1);
    return RValue_Equal(value.Raw(), &none);
}

// True when the value read from a tile map is a wall: above 0.5; -1 (outside
// the map) and 0 are free.
inline bool IsWall(double tile) { return Less(0.5, tile); }

}  // namespace game
