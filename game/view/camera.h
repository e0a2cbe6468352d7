// The camera's fixed numbers, shared by its events, the mouse mapping, their
// tests and the composite's benchmark.
#pragma once

#include <cstdint>
#include <string>

namespace vnl {
class Frame;
}

namespace game {

// The view in room pixels at zoom 1, and the GUI it is drawn over.
constexpr double kViewWidth = 720;
constexpr double kViewHeight = 405;
constexpr int32_t kGuiWidth = 1920;
constexpr int32_t kGuiHeight = 1080;
// The most the view glides on an axis in one frame, and the distance under
// which it snaps onto its goal.
constexpr double kMaxGlide = 12;
constexpr double kSnapDistance = 0.8;
// Movement per frame above which the player counts as moving on an axis,
// and the fall speed above which the look-ahead eases twice as fast.
constexpr double kMoveThreshold = 0.2;
constexpr double kFastFall = 2;
// The post shader's saturation.
constexpr double kPostSaturation = 1.4;
// The depth of the layer that holds the camera: the deepest, so that its
// Draw GUI, the world picture, runs before every other.
constexpr int32_t kCameraLayerDepth = 10000;

// The text display_write_all_specs draws: the display, window, GUI and
// application-surface sizes, then, while views are on, every visible view.
std::string DisplaySpecsText(vnl::Frame& f);

}  // namespace game
