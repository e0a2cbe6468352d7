// obj_light_source: the parent of every object that lights the scene; it
// only gives its children the light variables' defaults, which the light
// controllers read.
#include "game/player/player_shared.h"

VNL_VAR(light_color);
VNL_VAR(bloom_radius);
VNL_VAR(bloom_intensity);
VNL_VAR(bloom_softness);
VNL_VAR(cutout_radius);
VNL_VAR(cutout_softness);
VNL_VAR(light_fov);
VNL_VAR(light_angle);

void vnl_Object_obj_light_source_PreCreate_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_light_source_PreCreate_0", self, other);
    vnl::Set(f, vnl_var_light_color, game::WhiteLight());
    f.Line(1);
    vnl::Set(f, vnl_var_bloom_radius, 100);
    vnl::Set(f, vnl_var_bloom_intensity, 0.8);
    vnl::Set(f, vnl_var_bloom_softness, 3.5);
    f.Line(2);
    vnl::Set(f, vnl_var_cutout_radius, 100);
    vnl::Set(f, vnl_var_cutout_softness, 1);
    f.Line(3);
    vnl::Set(f, vnl_var_light_fov, 360);
    vnl::Set(f, vnl_var_light_angle, 0);
}
