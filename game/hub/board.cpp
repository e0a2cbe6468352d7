// obj_board, the boat beside the pier: shown only when the boat was unlocked
// before the hub's instances were made, it then bobs on the swell and rocks
// a quarter period ahead of its bob; the engine draws its sprite.
#include <cmath>

#include "game/game_code.h"

VNL_VAR(visible);
VNL_VAR(y);
VNL_VAR(image_angle);
VNL_VAR(ystart_pos);
VNL_VAR(wave_timer);
VNL_VAR(wave_speed);
VNL_VAR(bob_height);
VNL_VAR(rock_angle);
VNL_GLOBAL(has_board);

void vnl_Object_obj_board_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_board_Create_0", self, other);
    vnl::Set(f, vnl_var_visible, vnl::GetGlobal(vnl_global_has_board));
    f.Line(1);
    vnl::Set(f, vnl_var_ystart_pos, vnl::Get(f, vnl_var_y));
    vnl::Set(f, vnl_var_wave_timer, 0);
    vnl::Set(f, vnl_var_wave_speed, 0.04);
    vnl::Set(f, vnl_var_bob_height, 5);
    vnl::Set(f, vnl_var_rock_angle, 3);
}

void vnl_Object_obj_board_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_board_Step_0", self, other);
    if (!vnl::Get(f, vnl_var_visible).Bool()) return;
    f.Line(2);
    const double timer = vnl::Get(f, vnl_var_wave_timer).Real() + vnl::Get(f, vnl_var_wave_speed).Real();
    vnl::Set(f, vnl_var_wave_timer, timer);
    f.Line(3);
    vnl::Set(f, vnl_var_y,
             vnl::Get(f, vnl_var_ystart_pos).Real() + std::sin(timer) * vnl::Get(f, vnl_var_bob_height).Real());
    f.Line(4);
    vnl::Set(f, vnl_var_image_angle, std::cos(timer) * vnl::Get(f, vnl_var_rock_angle).Real());
}
