// Colours the hub's relics share.
#pragma once

#include <cstdint>

namespace game {

// The relics' gold: red 255, green 215, blue 0, as the runner's 0xBBGGRR
// integer.
inline constexpr int32_t kRelicGold = 55295;

}  // namespace game
