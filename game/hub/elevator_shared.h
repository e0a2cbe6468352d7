// What the hub's lift and its call button share: asset references, the
// integer values of the lift's state and the sound call they both make.
#pragma once

#include <cstdint>

#include "game/game_code.h"

namespace game::elevator {

// The lift's states: resting at the bottom, rising, resting at the top,
// descending. The state is an integer value, not a real.
constexpr int64_t kAtBottom = 0, kRising = 1, kAtTop = 2, kDescending = 3;

inline vnl::Value Object(int32_t index) { return AssetRef(AssetType::Object, index); }
inline vnl::Value Sprite(int32_t index) { return AssetRef(AssetType::Sprite, index); }
inline vnl::Value Sound(int32_t index) { return AssetRef(AssetType::Sound, index); }
inline vnl::Value State(int64_t state) { return vnl::Value::Adopt(RValue_MakeInt64(state)); }

}  // namespace game::elevator
