// obj_fly_swarm, five dark flies around the hub's lamp: each chases its own
// point on a figure-eight about the instance, whose width and height swell
// and shrink with the clock, and is drawn as a black pixel whose opacity
// flickers every frame. Scenery only: no collision, no sound, nothing saved.
#include <cmath>

#include "game/player/player_shared.h"

VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(lamp_x);
VNL_VAR(lamp_y);
VNL_VAR(fly_count);
VNL_VAR(flies);
VNL_VAR(base_radius_x);
VNL_VAR(base_radius_y);
VNL_VAR(base_speed);
VNL_VAR(t);
VNL_VAR(rad_x_offset);
VNL_VAR(rad_y_offset);
VNL_VAR(speed_mult);
VNL_VAR(current_time);
VNL_FUNC(random_range);
VNL_FUNC(array_length);
VNL_FUNC(array_push);
VNL_FUNC(lengthdir_x);
VNL_FUNC(lengthdir_y);
VNL_FUNC(draw_sprite_ext);

namespace {

constexpr int32_t kBlack = 0x000000;
// The lag with which a fly follows its point.
constexpr double kFollow = 0.1;

double Real(vnl::Frame& f, const LinkRecord& variable) { return vnl::Get(f, variable).Real(); }
double Field(const vnl::Value& fly, const LinkRecord& field) { return vnl::Member(fly, field).Real(); }
double RandomRange(vnl::Frame& f, double low, double high) {
    return vnl::Call(f, vnl_fn_random_range, low, high).Real();
}
// The length of the flies' array, read anew before every fly as the loop
// does (game code may replace the array between steps).
int32_t Count(vnl::Frame& f) { return vnl::Call(f, vnl_fn_array_length, vnl::Get(f, vnl_var_flies)).Int(); }

// One fly record, its fields in the order t, rad_x_offset, rad_y_offset, x,
// y, speed_mult; its random values drawn in that order.
vnl::Value NewFly(vnl::Frame& f) {
    const double phase = RandomRange(f, 0, 100);
    const double swellX = RandomRange(f, 0, 100);
    const double swellY = RandomRange(f, 0, 100);
    const double speed = RandomRange(f, 0.8, 1.2);
    vnl::Value fly = vnl::Struct();
    vnl::SetMember(fly, vnl_var_t, phase);
    vnl::SetMember(fly, vnl_var_rad_x_offset, swellX);
    vnl::SetMember(fly, vnl_var_rad_y_offset, swellY);
    vnl::SetMember(fly, vnl_var_x, vnl::Get(f, vnl_var_lamp_x));
    vnl::SetMember(fly, vnl_var_y, vnl::Get(f, vnl_var_lamp_y));
    vnl::SetMember(fly, vnl_var_speed_mult, speed);
    return fly;
}

void MoveFly(vnl::Frame& f, const vnl::Value& fly) {
    f.Line(6);
    const double rx = Real(f, vnl_var_base_radius_x) +
                      vnl::Call(f, vnl_fn_lengthdir_x, 20,
                                Field(fly, vnl_var_rad_x_offset) + Real(f, vnl_var_current_time) * 0.05)
                          .Real();
    const double ry = Real(f, vnl_var_base_radius_y) +
                      vnl::Call(f, vnl_fn_lengthdir_y, 15,
                                Field(fly, vnl_var_rad_y_offset) + Real(f, vnl_var_current_time) * 0.05)
                          .Real();
    f.Line(9);
    const double t = Field(fly, vnl_var_t) + Real(f, vnl_var_base_speed) * Field(fly, vnl_var_speed_mult);
    vnl::SetMember(fly, vnl_var_t, t);
    const double tx = Real(f, vnl_var_lamp_x) + std::cos(t) * rx;
    const double ty = Real(f, vnl_var_lamp_y) + std::sin(t * 2) * ry / 2;
    f.Line(13);
    const double fx = Field(fly, vnl_var_x), fy = Field(fly, vnl_var_y);
    vnl::SetMember(fly, vnl_var_x, fx + (tx - fx) * kFollow);
    vnl::SetMember(fly, vnl_var_y, fy + (ty - fy) * kFollow);
}

}  // namespace

void vnl_Object_obj_fly_swarm_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_fly_swarm_Create_0", self, other);
    vnl::Set(f, vnl_var_lamp_x, vnl::Get(f, vnl_var_x));
    vnl::Set(f, vnl_var_lamp_y, vnl::Get(f, vnl_var_y));
    vnl::Set(f, vnl_var_fly_count, 5);
    vnl::Set(f, vnl_var_flies, vnl::Array(f, {}));
    vnl::Set(f, vnl_var_base_radius_x, 30);
    vnl::Set(f, vnl_var_base_radius_y, 20);
    vnl::Set(f, vnl_var_base_speed, 0.03);
    f.Line(8);
    for (int32_t i = 0; game::Less(i, Real(f, vnl_var_fly_count)); ++i) {
        vnl::Call(f, vnl_fn_array_push, vnl::Get(f, vnl_var_flies), NewFly(f));
    }
}

void vnl_Object_obj_fly_swarm_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_fly_swarm_Step_0", self, other);
    vnl::Set(f, vnl_var_lamp_x, vnl::Get(f, vnl_var_x));
    vnl::Set(f, vnl_var_lamp_y, vnl::Get(f, vnl_var_y));
    f.Line(3);
    for (int32_t i = 0; i < Count(f); ++i) MoveFly(f, vnl::Index(vnl::Get(f, vnl_var_flies), i));
}

void vnl_Object_obj_fly_swarm_Draw_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_fly_swarm_Draw_0", self, other);
    const vnl::Value quad = game::SpriteRef(game::spr_canvas);
    for (int32_t i = 0; i < Count(f); ++i) {
        f.Line(2);
        const vnl::Value fly = vnl::Index(vnl::Get(f, vnl_var_flies), i);
        const double alpha = RandomRange(f, 0.6, 1);
        vnl::Call(f, vnl_fn_draw_sprite_ext, quad, 0, vnl::Member(fly, vnl_var_x), vnl::Member(fly, vnl_var_y), 1, 1,
                  0, kBlack, alpha);
    }
}
