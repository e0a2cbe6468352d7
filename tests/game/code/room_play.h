// Shared by the tests that play the game's rooms in few frames: the window
// point at which the camera shows a room position (where the mouse must be
// to point at it) and a cave generator held to a small map, for checks that
// do not depend on the cave's size.
#pragma once

#include <cstdint>
#include <utility>

#include "game/game_code.h"
#include "game/view/camera.h"
#include "game/world/world_generator.h"

namespace room_play {

VNL_VAR(cam_x);
VNL_VAR(cam_y);
VNL_VAR(current_zoom);
VNL_VAR(macro_scale);
VNL_VAR(map_width);
VNL_VAR(map_height);
VNL_VAR(low_w);
VNL_VAR(low_h);
VNL_VAR(low_margin);
VNL_VAR(wait_timer);
VNL_FUNC(instance_find);
VNL_FUNC(window_get_width);
VNL_FUNC(window_get_height);

// The window pixel at which the room's camera shows the room position.
inline std::pair<int32_t, int32_t> WindowPointOf(double x, double y) {
    vnl::Frame f("room_play", nullptr, nullptr);
    const vnl::Value cam =
        vnl::Call(f, vnl_fn_instance_find, game::AssetRef(game::AssetType::Object, game::obj_camera), 0);
    const double zoom = vnl::GetOn(f, cam, vnl_var_current_zoom).Real();
    const double w = vnl::Call(f, vnl_fn_window_get_width).Real();
    const double h = vnl::Call(f, vnl_fn_window_get_height).Real();
    const double gx = (x - vnl::GetOn(f, cam, vnl_var_cam_x).Real()) * zoom * w / game::kViewWidth;
    const double gy = (y - vnl::GetOn(f, cam, vnl_var_cam_y).Real()) * zoom * h / game::kViewHeight;
    return {int32_t(gx + 0.5), int32_t(gy + 0.5)};
}

// The generator just made (before its first stage) set to a size by size
// map, its low grid scaled down with it, and to start on its next step.
inline void HoldToSmallMap(const vnl::Value& generator, int32_t size) {
    vnl::Frame f("room_play", nullptr, nullptr);
    const int32_t scale = vnl::GetOn(f, generator, vnl_var_macro_scale).Int();
    vnl::SetOn(f, generator, vnl_var_map_width, size);
    vnl::SetOn(f, generator, vnl_var_map_height, size);
    vnl::SetOn(f, generator, vnl_var_low_w, size / scale);
    vnl::SetOn(f, generator, vnl_var_low_h, size / scale);
    vnl::SetOn(f, generator, vnl_var_low_margin, game::kSurfaceMargin / scale);
    vnl::SetOn(f, generator, vnl_var_wait_timer, 1);
}

}  // namespace room_play
