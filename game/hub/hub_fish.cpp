// The hub's decorative swimmers and glowers: obj_hub_fish crosses the whole
// room on a sine wave, turning at its edges and spinning as it goes;
// obj_hub_bugs is a light source with its own colour and sizes over the
// parent's defaults. The engine draws both sprites.
#include <cmath>

#include "game/player/player_shared.h"

VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(image_angle);
VNL_VAR(sprite_width);
VNL_VAR(room_width);
VNL_VAR(rot_speed);
VNL_VAR(move_speed);
VNL_VAR(dir);
VNL_VAR(y_base);
VNL_VAR(wave_timer);
VNL_VAR(wave_speed);
VNL_VAR(wave_amplitude);
VNL_VAR(light_color);
VNL_VAR(bloom_intensity);
VNL_VAR(bloom_softness);
VNL_VAR(cutout_radius);
VNL_VAR(cutout_softness);
VNL_FUNC(event_inherited);

namespace {

double Real(vnl::Frame& f, const LinkRecord& variable) { return vnl::Get(f, variable).Real(); }

}  // namespace

void vnl_Object_obj_hub_fish_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_hub_fish_Create_0", self, other);
    vnl::Set(f, vnl_var_rot_speed, 1);
    f.Line(1);
    vnl::Set(f, vnl_var_move_speed, 3);
    f.Line(2);
    vnl::Set(f, vnl_var_dir, 1);
    f.Line(3);
    vnl::Set(f, vnl_var_y_base, vnl::Get(f, vnl_var_y));
    f.Line(4);
    vnl::Set(f, vnl_var_wave_timer, 0);
    vnl::Set(f, vnl_var_wave_speed, 0.05);
    vnl::Set(f, vnl_var_wave_amplitude, 25);
}

// Spins, swims, turns at the room's edges (half the sprite's width in from
// each) and bobs; a turn changes only x and dir, never the mirroring.
void vnl_Object_obj_hub_fish_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_hub_fish_Step_0", self, other);
    vnl::Set(f, vnl_var_image_angle, Real(f, vnl_var_image_angle) + Real(f, vnl_var_rot_speed));
    f.Line(1);
    vnl::Set(f, vnl_var_x, Real(f, vnl_var_x) + Real(f, vnl_var_move_speed) * Real(f, vnl_var_dir));
    f.Line(3);
    const double half = Real(f, vnl_var_sprite_width) / 2;
    const double right = Real(f, vnl_var_room_width) - half;
    const double x = Real(f, vnl_var_x);
    if (game::LessEqual(right, x)) {
        f.Line(4);
        vnl::Set(f, vnl_var_x, right);
        vnl::Set(f, vnl_var_dir, -1);
    } else if (game::LessEqual(x, half)) {
        f.Line(7);
        vnl::Set(f, vnl_var_x, half);
        vnl::Set(f, vnl_var_dir, 1);
    }
    f.Line(11);
    const double timer = Real(f, vnl_var_wave_timer) + Real(f, vnl_var_wave_speed);
    vnl::Set(f, vnl_var_wave_timer, timer);
    f.Line(12);
    vnl::Set(f, vnl_var_y, Real(f, vnl_var_y_base) + std::sin(timer) * Real(f, vnl_var_wave_amplitude));
}

// The bugs' light: the parent's definitions first, then a smaller, softer
// hole and a full greenish-cyan glow; the glow's radius, the cone and its
// direction stay the parent's.
void vnl_Object_obj_hub_bugs_PreCreate_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_hub_bugs_PreCreate_0", self, other);
    vnl::Call(f, vnl_fn_event_inherited);
    f.Line(1);
    vnl::Set(f, vnl_var_cutout_radius, 70);
    f.Line(2);
    vnl::Set(f, vnl_var_light_color, game::Int64Value(0xFFE1FF5BLL));
    f.Line(3);
    vnl::Set(f, vnl_var_bloom_intensity, 1.0);
    f.Line(4);
    vnl::Set(f, vnl_var_cutout_softness, 2.5);
    f.Line(5);
    vnl::Set(f, vnl_var_bloom_softness, 4.5);
}
