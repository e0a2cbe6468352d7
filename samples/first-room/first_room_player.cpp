// The player object's events. Each function is what the event's script,
// quoted above it, compiles to.
#include "runner/lib/math_direct.h"
#include "samples/first-room/first_room.h"

VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(walk_speed);
VNL_VAR(room_width);
VNL_VAR(room_height);
VNL_FUNC(keyboard_check);
VNL_FUNC(draw_self);
VNL_FUNC(draw_sprite);

namespace {

using namespace first_room;

// The virtual-key codes the compiler puts in for vk_left, vk_up, vk_right
// and vk_down.
constexpr int32_t kVkLeft = 37;
constexpr int32_t kVkUp = 38;
constexpr int32_t kVkRight = 39;
constexpr int32_t kVkDown = 40;

double KeyAxis(vnl::Frame& f, int32_t negative, int32_t positive) {
    return vnl::Call(f, vnl_fn_keyboard_check, positive).Real() -
           vnl::Call(f, vnl_fn_keyboard_check, negative).Real();
}

}  // namespace

// walk_speed = 2;
void vnl_Object_obj_player_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_player_Create_0", self, other);
    vnl::Set(f, vnl_var_walk_speed, kWalkSpeed);
}

// x += walk_speed + (keyboard_check(vk_right) - keyboard_check(vk_left)) * 4;
// y += (keyboard_check(vk_down) - keyboard_check(vk_up)) * 4;
// x = clamp(x, 8, room_width - 8);
// y = clamp(y, 8, room_height - 8);
// if (x >= room_width - 8) walk_speed = -abs(walk_speed);
// else if (x <= 8) walk_speed = abs(walk_speed);
void vnl_Object_obj_player_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_player_Step_0", self, other);
    const double speed = vnl::Get(f, vnl_var_walk_speed).Real();
    double px = vnl::Get(f, vnl_var_x).Real() + speed + KeyAxis(f, kVkLeft, kVkRight) * kKeyStep;
    f.Line(1);
    double py = vnl::Get(f, vnl_var_y).Real() + KeyAxis(f, kVkUp, kVkDown) * kKeyStep;
    f.Line(2);
    const double right = vnl::Get(f, vnl_var_room_width).Real() - kEdgeMargin;
    const double bottom = vnl::Get(f, vnl_var_room_height).Real() - kEdgeMargin;
    // clamp is one of the built-ins compiled code calls directly; a room
    // narrower than the margins pins the player to the right or bottom edge.
    px = Math_Clamp(px, kEdgeMargin, right);
    py = Math_Clamp(py, kEdgeMargin, bottom);
    vnl::Set(f, vnl_var_x, px);
    f.Line(3);
    vnl::Set(f, vnl_var_y, py);
    f.Line(4);
    if (px >= right) {
        vnl::Set(f, vnl_var_walk_speed, -Math_Abs(speed));
    } else if (px <= kEdgeMargin) {
        f.Line(5);
        vnl::Set(f, vnl_var_walk_speed, Math_Abs(speed));
    }
}

// draw_self();
// draw_sprite(spr_marker, 0, x, y - 14);
void vnl_Object_obj_player_Draw_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_player_Draw_0", self, other);
    vnl::Call(f, vnl_fn_draw_self);
    f.Line(1);
    vnl::Call(f, vnl_fn_draw_sprite, kSprMarker, 0, vnl::Get(f, vnl_var_x),
              vnl::Get(f, vnl_var_y).Real() + kMarkerOffsetY);
}
