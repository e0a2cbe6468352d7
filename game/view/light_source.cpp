// The light sources: obj_light_source, the parent of every object that lights
// the scene, gives its children the light variables' defaults, which the
// light controllers and the biome tile renderers read; the lighthouse's beam
// (obj_mayak_light) and the intro's lamp (obj_light_intro, which grows with
// the intro's night) override some of them.
#include "game/player/player_shared.h"

VNL_VAR(light_color);
VNL_VAR(bloom_radius);
VNL_VAR(bloom_intensity);
VNL_VAR(bloom_softness);
VNL_VAR(cutout_radius);
VNL_VAR(cutout_softness);
VNL_VAR(light_fov);
VNL_VAR(light_angle);
VNL_VAR(night_factor);
VNL_FUNC(event_inherited);
VNL_FUNC(lerp);

void vnl_Object_obj_light_source_PreCreate_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_light_source_PreCreate_0", self, other);
    vnl::Call(f, vnl_fn_event_inherited);
    f.Line(1);
    vnl::Set(f, vnl_var_light_color, game::WhiteLight());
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

// The lighthouse's lamp: a 70-degree beam, 1000 pixels long, bluish white.
void vnl_Object_obj_mayak_light_PreCreate_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_mayak_light_PreCreate_0", self, other);
    vnl::Call(f, vnl_fn_event_inherited);
    f.Line(1);
    vnl::Set(f, vnl_var_light_color, game::Int64Value(4294962407LL));
    vnl::Set(f, vnl_var_light_fov, 70);
    vnl::Set(f, vnl_var_bloom_radius, 1000);
    vnl::Set(f, vnl_var_bloom_intensity, 1);
    f.Line(2);
    vnl::Set(f, vnl_var_cutout_radius, 1000);
    vnl::Set(f, vnl_var_cutout_softness, 2);
}

// The intro's lamp: no glow and no hole by day; its Step opens both with
// the night.
void vnl_Object_obj_light_intro_PreCreate_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_light_intro_PreCreate_0", self, other);
    vnl::Call(f, vnl_fn_event_inherited);
    f.Line(1);
    vnl::Set(f, vnl_var_bloom_radius, 200);
    vnl::Set(f, vnl_var_light_color, game::Int64Value(4294836118LL));
    vnl::Set(f, vnl_var_cutout_radius, 0);
    vnl::Set(f, vnl_var_cutout_softness, 3);
    vnl::Set(f, vnl_var_bloom_intensity, 0);
}

// Reading night_factor of the intro controller's first instance raises the
// runner's own error when the room has none.
void vnl_Object_obj_light_intro_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_light_intro_Step_0", self, other);
    const vnl::Value intro = game::ObjectRef(game::obj_intro_controller);
    vnl::Set(f, vnl_var_bloom_intensity, vnl::Call(f, vnl_fn_lerp, 0, 1, vnl::GetOn(f, intro, vnl_var_night_factor)));
    f.Line(1);
    vnl::Set(f, vnl_var_cutout_radius, vnl::Call(f, vnl_fn_lerp, 0, 500, vnl::GetOn(f, intro, vnl_var_night_factor)));
}
