// The hub room's own code for its camera and its three camera regions: the
// camera follows the keeper at 70 % of the view's height, and each region
// keeps the zoom at 1 and lets go of the edges the hub's layout leaves open.
// (A region's own definitions give a zoom target of 0, which the hub's
// regions must never keep: the camera would ease toward 0 and the view grow
// without end.)
#include "game/game_code.h"

VNL_VAR(screen_anchor_y);
VNL_VAR(target_zoom);
VNL_VAR(clamp_top);
VNL_VAR(clamp_right);
VNL_VAR(clamp_bottom);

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
