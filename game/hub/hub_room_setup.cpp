// The hub room's own code for its placed instances: the camera follows the
// keeper at 70 % of the view's height; each of the three camera regions
// keeps the zoom at 1 and lets go of the edges the hub's layout leaves open;
// the 33 ropes take their parallax (the near ones drift against the camera,
// the far ones with it); the lamp's light faces left and the tower door's
// light is a small soft opening without glow. Each unit writes only its own
// instance's variables.
// (A region's own definitions give a zoom target of 0, which the hub's
// regions must never keep: the camera would ease toward 0 and the view grow
// without end.)
#include "game/game_code.h"
#include "game/hub/hub_room_setup.h"

VNL_VAR(screen_anchor_y);
VNL_VAR(target_zoom);
VNL_VAR(clamp_top);
VNL_VAR(clamp_right);
VNL_VAR(clamp_bottom);
VNL_VAR(parallax_h);
VNL_VAR(parallax_v);
VNL_VAR(light_angle);
VNL_VAR(bloom_radius);
VNL_VAR(bloom_intensity);
VNL_VAR(cutout_softness);
VNL_VAR(cutout_radius);

void vnl_RoomCC_rm_lighthouse_0_Create(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_RoomCC_rm_lighthouse_0_Create", self, other);
    vnl::Set(f, vnl_var_screen_anchor_y, 0.7);
}

// Region 1: held inside its left and top edges only.
void vnl_RoomCC_rm_lighthouse_1_PreCreate(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_RoomCC_rm_lighthouse_1_PreCreate", self, other);
    vnl::Set(f, vnl_var_target_zoom, 1);
    vnl::Set(f, vnl_var_clamp_right, false);
    vnl::Set(f, vnl_var_clamp_bottom, false);
}

// Regions 2 and 3: free above, held on the other three sides.
void vnl_RoomCC_rm_lighthouse_2_PreCreate(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_RoomCC_rm_lighthouse_2_PreCreate", self, other);
    vnl::Set(f, vnl_var_target_zoom, 1);
    vnl::Set(f, vnl_var_clamp_top, false);
}

void vnl_RoomCC_rm_lighthouse_3_PreCreate(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_RoomCC_rm_lighthouse_3_PreCreate", self, other);
    vnl::Set(f, vnl_var_clamp_top, false);
    vnl::Set(f, vnl_var_target_zoom, 1);
}

// The ropes, units 4 to 36, from the one table: a near rope (parallax -0.05)
// or a far one (0.02); most also write parallax_v 0 first, the others leave
// it at the object's 0.
namespace {

void RopeUnit(const char* name, int32_t unit, CInstance* self, CInstance* other) {
    vnl::Frame f(name, self, other);
    const game::HubRopeUnit& rope = game::kHubRopeUnits[unit - game::kHubFirstRopeUnit];
    if (rope.setsParallaxV) {
        vnl::Set(f, vnl_var_parallax_v, 0);
        f.Line(1);
    }
    vnl::Set(f, vnl_var_parallax_h, rope.parallaxH);
}

}  // namespace

#define GAME_HUB_ROPE_UNIT_(unused, n)                                                   \
    void vnl_RoomCC_rm_lighthouse_##n##_PreCreate(CInstance* self, CInstance* other) {   \
        RopeUnit("vnl_RoomCC_rm_lighthouse_" #n "_PreCreate", n, self, other);            \
    }
GAME_HUB_ROPE_UNITS(GAME_HUB_ROPE_UNIT_, _)
#undef GAME_HUB_ROPE_UNIT_

// The lighthouse lamp's light faces left; it keeps its other light values.
void vnl_RoomCC_rm_lighthouse_37_PreCreate(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_RoomCC_rm_lighthouse_37_PreCreate", self, other);
    vnl::Set(f, vnl_var_light_angle, 180);
}

// The tower door's light: no glow, only a soft opening of radius 20.
void vnl_RoomCC_rm_lighthouse_38_PreCreate(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_RoomCC_rm_lighthouse_38_PreCreate", self, other);
    vnl::Set(f, vnl_var_bloom_radius, 0);
    f.Line(1);
    vnl::Set(f, vnl_var_bloom_intensity, 0);
    f.Line(2);
    vnl::Set(f, vnl_var_cutout_softness, 2);
    f.Line(3);
    vnl::Set(f, vnl_var_cutout_radius, 20);
}
