// obj_damage_popups in its least form: the one instance per room that keeps
// the floating damage numbers of block hits, made on the first hit by
// scr_add_damage_popup. Its Create gives it the list (at most 30 numbers,
// oldest first) and add_damage, which records a number with its random
// drift and tilt; moving, fading and drawing them is not written yet.
#include "game/game_code.h"

VNL_VAR(damage_list);
VNL_VAR(max_popups);
VNL_VAR(add_damage);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(vx);
VNL_VAR(vy);
VNL_VAR(angle);
VNL_VAR(text);
VNL_VAR(alpha);
VNL_VAR(scale);
VNL_VAR(life);
VNL_VAR(max_life);
VNL_FUNC(array_length);
VNL_FUNC(array_push);
VNL_FUNC(array_delete);
VNL_FUNC(random_range);
VNL_FUNC(lengthdir_x);
VNL_FUNC(lengthdir_y);
VNL_FUNC(round);
VNL_FUNC(string);

namespace damage_popups {

constexpr double kMostPopups = 30;
constexpr double kLifeSteps = 45;

}  // namespace damage_popups

// DamagePopup(x, y, vx, vy, angle, text, life, max_life): one floating
// number, opaque and at full size.
RValue* vnl_Script_DamagePopup(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script_DamagePopup", self, other, result, argc, argv);
    vnl::ConstructorEnter(f, vnl_self_vnl_Script_DamagePopup);
    vnl::Set(f, vnl_var_x, f.Arg(0));
    vnl::Set(f, vnl_var_y, f.Arg(1));
    vnl::Set(f, vnl_var_vx, f.Arg(2));
    vnl::Set(f, vnl_var_vy, f.Arg(3));
    vnl::Set(f, vnl_var_angle, f.Arg(4));
    vnl::Set(f, vnl_var_text, f.Arg(5));
    vnl::Set(f, vnl_var_alpha, 1);
    vnl::Set(f, vnl_var_scale, 1);
    vnl::Set(f, vnl_var_life, f.Arg(6));
    vnl::Set(f, vnl_var_max_life, f.Arg(7));
    return f.Return();
}

// add_damage(x, y, damage), a method of the pop-up instance: drops the
// oldest number when the list is full, then records the damage, rounded
// halves to even, at the room point with a drift of 1 to 3 pixels a step in
// a random direction and a tilt of up to 10 degrees.
RValue* vnl_Script_obj_damage_popups_add_damage(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                RValue** argv) {
    vnl::ScriptScope f("vnl_Script_anon@3@vnl_Object_obj_damage_popups_Create_0", self, other, result, argc, argv);
    const vnl::Value list = vnl::Get(f, vnl_var_damage_list);
    if (!game::Less(vnl::Call(f, vnl_fn_array_length, list).Real(), vnl::Get(f, vnl_var_max_popups).Real())) {
        vnl::Call(f, vnl_fn_array_delete, list, 0, 1);
    }
    f.Line(4);
    const vnl::Value direction = vnl::Call(f, vnl_fn_random_range, 0, 360);
    const vnl::Value speed = vnl::Call(f, vnl_fn_random_range, 1, 3);
    const vnl::Value tilt = vnl::Call(f, vnl_fn_random_range, -10, 10);
    f.Line(8);
    const vnl::Value text = vnl::Call(f, vnl_fn_string, vnl::Call(f, vnl_fn_round, f.Arg(2)));
    vnl::Call(f, vnl_fn_array_push, list,
              vnl::New(f, vnl_self_vnl_Script_DamagePopup, f.Arg(0), f.Arg(1),
                       vnl::Call(f, vnl_fn_lengthdir_x, speed, direction),
                       vnl::Call(f, vnl_fn_lengthdir_y, speed, direction), tilt, text, damage_popups::kLifeSteps,
                       damage_popups::kLifeSteps));
    return f.Return();
}

void vnl_Object_obj_damage_popups_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_damage_popups_Create_0", self, other);
    vnl::Set(f, vnl_var_damage_list, vnl::Array(f, {}));
    vnl::Set(f, vnl_var_max_popups, damage_popups::kMostPopups);
    f.Line(3);
    vnl::Set(f, vnl_var_add_damage, vnl::Method(f, vnl_Script_obj_damage_popups_add_damage));
}
