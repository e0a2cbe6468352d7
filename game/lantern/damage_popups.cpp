// obj_damage_popups: the one instance per room that keeps the floating
// damage numbers of block hits, made on the first hit by scr_add_damage_popup.
// Its Create gives it the list (at most 30 numbers, oldest first) and
// add_damage, which records a number with its random drift and tilt; its
// Step moves and fades every number over its 45 steps of life; its Draw GUI
// End draws the numbers that lie within 16 room pixels of view 0's camera
// through the text library, each at its room point mapped to the GUI.
#include "game/game_code.h"
#include "textlib/font/ruzovazo_font.h"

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
VNL_VAR(view_camera);
VNL_VAR(align);
VNL_VAR(transform);
VNL_VAR(blend);
VNL_VAR(draw);
VNL_FUNC(camera_get_view_x);
VNL_FUNC(camera_get_view_y);
VNL_FUNC(camera_get_view_width);
VNL_FUNC(camera_get_view_height);
VNL_FUNC(display_get_gui_width);
VNL_FUNC(display_get_gui_height);

namespace damage_popups {

constexpr double kMostPopups = 30;
constexpr double kLifeSteps = 45;
// Room pixels around the view within which a number is still drawn.
constexpr double kViewMargin = 16;
// The outlined small font with the library's rainbow and pulse.
constexpr const char* kMarkup = game::Drawn("[fnt_main_small_out] [rainbow] [pulse] ");
// Engine colour 0x40A0FF: an orange tint.
constexpr double kTint = 4235519;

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

// Moves every number by its velocity and ages it, its opacity falling with
// its life; a number whose life has run out leaves the list. The walk runs
// from the last index down so that a removal moves no number still to come.
void vnl_Object_obj_damage_popups_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_damage_popups_Step_0", self, other);
    const vnl::Value list = vnl::Get(f, vnl_var_damage_list);
    const int32_t count = vnl::Call(f, vnl_fn_array_length, list).Int();
    for (int32_t i = count - 1; i >= 0; --i) {
        f.Line(2);
        const vnl::Value p = vnl::Index(list, i);
        vnl::SetMember(p, vnl_var_x, vnl::Member(p, vnl_var_x).Real() + vnl::Member(p, vnl_var_vx).Real());
        vnl::SetMember(p, vnl_var_y, vnl::Member(p, vnl_var_y).Real() + vnl::Member(p, vnl_var_vy).Real());
        f.Line(5);
        const double life = vnl::Member(p, vnl_var_life).Real() - 1;
        vnl::SetMember(p, vnl_var_life, life);
        vnl::SetMember(p, vnl_var_alpha, life / vnl::Member(p, vnl_var_max_life).Real());
        f.Line(8);
        if (game::LessEqual(life, 0)) vnl::Call(f, vnl_fn_array_delete, list, i, 1);
    }
}

// Draws each number within the view widened by 16 room pixels at its GUI
// point, centred on its bottom edge, tilted, tinted and faded; nothing (not
// even the camera) is read while the list is empty.
void vnl_Object_obj_damage_popups_Draw_75(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_damage_popups_Draw_75", self, other);
    if (vnl::Call(f, vnl_fn_array_length, vnl::Get(f, vnl_var_damage_list)).Int() == 0) return;
    f.Line(2);
    const vnl::Value camera = vnl::GetElement(f, vnl_var_view_camera, 0);
    const double cx = vnl::Call(f, vnl_fn_camera_get_view_x, camera).Real();
    const double cy = vnl::Call(f, vnl_fn_camera_get_view_y, camera).Real();
    const double cw = vnl::Call(f, vnl_fn_camera_get_view_width, camera).Real();
    const double ch = vnl::Call(f, vnl_fn_camera_get_view_height, camera).Real();
    const double sx = vnl::Call(f, vnl_fn_display_get_gui_width).Real() / cw;
    const double sy = vnl::Call(f, vnl_fn_display_get_gui_height).Real() / ch;
    const vnl::Value prefix(damage_popups::kMarkup);
    // The list is read again before each pass: the text library's calls are
    // game code, and the length is never carried across them.
    for (int32_t i = 0;; ++i) {
        f.Line(12);
        const vnl::Value list = vnl::Get(f, vnl_var_damage_list);
        if (i >= vnl::Call(f, vnl_fn_array_length, list).Int()) break;
        const vnl::Value p = vnl::Index(list, i);
        const double x = vnl::Member(p, vnl_var_x).Real();
        const double y = vnl::Member(p, vnl_var_y).Real();
        const double m = damage_popups::kViewMargin;
        if (!game::LessEqual(cx - m, x) || !game::LessEqual(x, cx + cw + m) || !game::LessEqual(cy - m, y) ||
            !game::LessEqual(y, cy + ch + m)) {
            continue;
        }
        f.Line(16);
        const double gx = (x - cx) * sx;
        const double gy = (y - cy) * sy;
        const vnl::Value text = vnl::Member(p, vnl_var_text);
        const vnl::Value marked = vnl::Value::Adopt(RValue_Add(prefix.Raw(), text.Raw()));
        const vnl::Value element = vnl::Call(f, vnl_self_vnl_Script_ruzovazo, marked);
        f.Line(19);
        const vnl::Value scale = vnl::Member(p, vnl_var_scale);
        textlib::CallOn(f, element, vnl_var_align, {1, 2});
        textlib::CallOn(f, element, vnl_var_transform, {scale, scale, vnl::Member(p, vnl_var_angle)});
        textlib::CallOn(f, element, vnl_var_blend, {damage_popups::kTint, vnl::Member(p, vnl_var_alpha)});
        textlib::CallOn(f, element, vnl_var_draw, {gx, gy});
    }
}
