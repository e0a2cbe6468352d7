// The cursor's glow trail, obj_glow_trail: a chain of ten points in GUI
// pixels whose head sits on the mouse and whose other points each close 30 %
// of the gap to the point before them, never staying more than 20 pixels
// behind it. The chain, an eased glow colour (cyan while the left button is
// held, orange for the right, else white), a radius and a power go to the
// trail shader, drawn additively in the Draw GUI End as one rectangle over
// the part of the GUI the glow reaches. It leaves the colour white, normal
// blending and no shader.
#include <algorithm>
#include <cmath>

#include "game/game_code.h"

VNL_VAR(trail_points);
VNL_VAR(trail_array);
VNL_VAR(glow_radius);
VNL_VAR(glow_power);
VNL_VAR(glow_color);
VNL_VAR(target_color);
VNL_VAR(color_speed);
VNL_VAR(uni_resolution);
VNL_VAR(uni_trail);
VNL_VAR(uni_radius);
VNL_VAR(uni_glow);
VNL_VAR(uni_color);
VNL_FUNC(array_create);
VNL_FUNC(shader_get_uniform);
VNL_FUNC(shader_set);
VNL_FUNC(shader_reset);
VNL_FUNC(shader_set_uniform_f);
VNL_FUNC(shader_set_uniform_f_array);
VNL_FUNC(device_mouse_x_to_gui);
VNL_FUNC(device_mouse_y_to_gui);
VNL_FUNC(mouse_check_button);
VNL_FUNC(lerp);
VNL_FUNC(point_distance);
VNL_FUNC(point_direction);
VNL_FUNC(lengthdir_x);
VNL_FUNC(lengthdir_y);
VNL_FUNC(display_get_gui_width);
VNL_FUNC(display_get_gui_height);
VNL_FUNC(gpu_set_blendmode);
VNL_FUNC(draw_set_colour);
VNL_FUNC(draw_rectangle);

namespace {

// The chain's length is fixed: the shader takes exactly 20 numbers.
constexpr int32_t kTrailPoints = 10;
constexpr double kFollow = 0.3;
constexpr double kMaxGap = 20;
constexpr int32_t kLeftButton = 1;
constexpr int32_t kRightButton = 2;

vnl::Value Shader() { return game::AssetRef(game::AssetType::Shader, game::shd_glow_trail); }

vnl::Value Uniform(vnl::Frame& f, const char* name) { return vnl::Call(f, vnl_fn_shader_get_uniform, Shader(), name); }

// The shader's glow fades to nothing six radii (of the GUI's height) from
// the chain, and the pass is additive: outside the chain's box widened by
// that reach it adds zero, so only the box (clamped to the GUI, two pixels
// to spare) is drawn. The whole GUI when a number is not finite.
struct Box {
    double x1, y1, x2, y2;
};
Box GlowBox(vnl::Frame& f, double w, double h) {
    const Box whole{0, 0, w, h};
    const double reach = 6 * std::max(vnl::Get(f, vnl_var_glow_radius).Real(), 1e-4) * std::max(h, 1.0) + 2;
    Box box{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (int32_t i = 0; i < kTrailPoints * 2; i += 2) {
        const double x = vnl::GetElement(f, vnl_var_trail_array, i).Real();
        const double y = vnl::GetElement(f, vnl_var_trail_array, i + 1).Real();
        if (!std::isfinite(x) || !std::isfinite(y)) return whole;
        box = {std::min(box.x1, x), std::min(box.y1, y), std::max(box.x2, x), std::max(box.y2, y)};
    }
    if (!std::isfinite(reach)) return whole;
    return {std::clamp(box.x1 - reach, 0.0, w), std::clamp(box.y1 - reach, 0.0, h), std::clamp(box.x2 + reach, 0.0, w),
            std::clamp(box.y2 + reach, 0.0, h)};
}

}  // namespace

void vnl_Object_obj_glow_trail_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_glow_trail_Create_0", self, other);
    vnl::Set(f, vnl_var_trail_points, kTrailPoints);
    vnl::Set(f, vnl_var_trail_array, vnl::Call(f, vnl_fn_array_create, kTrailPoints * 2, 0));
    f.Line(3);
    vnl::Set(f, vnl_var_uni_resolution, Uniform(f, "u_resolution"));
    vnl::Set(f, vnl_var_uni_trail, Uniform(f, "u_trail"));
    vnl::Set(f, vnl_var_uni_radius, Uniform(f, "u_radius"));
    vnl::Set(f, vnl_var_uni_glow, Uniform(f, "u_glow"));
    vnl::Set(f, vnl_var_uni_color, Uniform(f, "u_color"));
    f.Line(9);
    vnl::Set(f, vnl_var_glow_radius, 0.01);
    vnl::Set(f, vnl_var_glow_power, 1.5);
    vnl::Set(f, vnl_var_glow_color, vnl::Array(f, {1, 1, 1}));
    vnl::Set(f, vnl_var_target_color, vnl::Array(f, {1, 1, 1}));
    vnl::Set(f, vnl_var_color_speed, 0.1);
    f.Line(15);
    const vnl::Value mx = vnl::Call(f, vnl_fn_device_mouse_x_to_gui, 0);
    const vnl::Value my = vnl::Call(f, vnl_fn_device_mouse_y_to_gui, 0);
    for (int32_t i = 0; i < kTrailPoints * 2; i += 2) {
        vnl::SetElement(f, vnl_var_trail_array, i, mx);
        vnl::SetElement(f, vnl_var_trail_array, i + 1, my);
    }
}

void vnl_Object_obj_glow_trail_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_glow_trail_Step_0", self, other);
    vnl::SetElement(f, vnl_var_trail_array, 0, vnl::Call(f, vnl_fn_device_mouse_x_to_gui, 0));
    vnl::SetElement(f, vnl_var_trail_array, 1, vnl::Call(f, vnl_fn_device_mouse_y_to_gui, 0));
    for (int32_t i = 2; i < kTrailPoints * 2; i += 2) {
        f.Line(6);
        const vnl::Value px = vnl::GetElement(f, vnl_var_trail_array, i - 2);
        const vnl::Value py = vnl::GetElement(f, vnl_var_trail_array, i - 1);
        vnl::Value tx = vnl::Call(f, vnl_fn_lerp, vnl::GetElement(f, vnl_var_trail_array, i), px, kFollow);
        vnl::Value ty = vnl::Call(f, vnl_fn_lerp, vnl::GetElement(f, vnl_var_trail_array, i + 1), py, kFollow);
        f.Line(10);
        if (game::Less(kMaxGap, vnl::Call(f, vnl_fn_point_distance, tx, ty, px, py).Real())) {
            const vnl::Value angle = vnl::Call(f, vnl_fn_point_direction, px, py, tx, ty);
            tx = px.Real() + vnl::Call(f, vnl_fn_lengthdir_x, kMaxGap, angle).Real();
            ty = py.Real() + vnl::Call(f, vnl_fn_lengthdir_y, kMaxGap, angle).Real();
        }
        f.Line(15);
        vnl::SetElement(f, vnl_var_trail_array, i, tx);
        vnl::SetElement(f, vnl_var_trail_array, i + 1, ty);
    }
    f.Line(19);
    if (vnl::Call(f, vnl_fn_mouse_check_button, kLeftButton).Bool()) {
        vnl::Set(f, vnl_var_target_color, vnl::Array(f, {0, 0.8, 0.8}));
    } else if (vnl::Call(f, vnl_fn_mouse_check_button, kRightButton).Bool()) {
        vnl::Set(f, vnl_var_target_color, vnl::Array(f, {1, 0.5, 0}));
    } else {
        vnl::Set(f, vnl_var_target_color, vnl::Array(f, {1, 1, 1}));
    }
    f.Line(26);
    const vnl::Value speed = vnl::Get(f, vnl_var_color_speed);
    for (int32_t k = 0; k < 3; ++k) {
        vnl::SetElement(f, vnl_var_glow_color, k,
                        vnl::Call(f, vnl_fn_lerp, vnl::GetElement(f, vnl_var_glow_color, k),
                                  vnl::GetElement(f, vnl_var_target_color, k), speed));
    }
}

void vnl_Object_obj_glow_trail_Draw_75(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_glow_trail_Draw_75", self, other);
    const vnl::Value w = vnl::Call(f, vnl_fn_display_get_gui_width);
    const vnl::Value h = vnl::Call(f, vnl_fn_display_get_gui_height);
    f.Line(3);
    vnl::Call(f, vnl_fn_shader_set, Shader());
    vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, vnl_var_uni_resolution), w, h);
    vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, vnl_var_uni_radius), vnl::Get(f, vnl_var_glow_radius));
    vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, vnl_var_uni_glow), vnl::Get(f, vnl_var_glow_power));
    f.Line(6);
    vnl::Call(f, vnl_fn_shader_set_uniform_f_array, vnl::Get(f, vnl_var_uni_color), vnl::Get(f, vnl_var_glow_color));
    vnl::Call(f, vnl_fn_shader_set_uniform_f_array, vnl::Get(f, vnl_var_uni_trail), vnl::Get(f, vnl_var_trail_array));
    f.Line(8);
    vnl::Call(f, vnl_fn_gpu_set_blendmode, 1);
    vnl::Call(f, vnl_fn_draw_set_colour, 0);
    const Box box = GlowBox(f, w.Real(), h.Real());
    if (box.x1 < box.x2 && box.y1 < box.y2) vnl::Call(f, vnl_fn_draw_rectangle, box.x1, box.y1, box.x2, box.y2, false);
    f.Line(11);
    vnl::Call(f, vnl_fn_draw_set_colour, 0xFFFFFF);
    vnl::Call(f, vnl_fn_gpu_set_blendmode, 0);
    vnl::Call(f, vnl_fn_shader_reset);
}
