// obj_biome_select_menu's Draw, in room pixels: its own sprite and, once the
// boat is there, the overlay closed and the keeper within reach, the prompt
// "[E]" typed in above it. The prompt is drawn in whatever font the frame
// left current; this event sets none.
#include "game/hub/biome_select_shared.h"

VNL_GLOBAL(has_board);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(interaction_distance);
VNL_VAR(prompt_text);
VNL_VAR(prompt_progress);
VNL_VAR(prompt_time);
VNL_VAR(text_color);
VNL_VAR(outline_color);
VNL_VAR(offset_x);
VNL_VAR(offset_y);
VNL_VAR(move_speed);
VNL_VAR(wave_amp);
VNL_FUNC(draw_self);
VNL_FUNC(instance_exists);
VNL_FUNC(point_distance);
VNL_FUNC(string_width);

namespace {

bool PlayerInReach(vnl::Frame& f) {
    const vnl::Value player = game::ObjectRef(game::obj_player);
    if (!vnl::Call(f, vnl_fn_instance_exists, player).Bool()) return false;
    const double d = vnl::Call(f, vnl_fn_point_distance, vnl::Get(f, vnl_var_x), vnl::Get(f, vnl_var_y),
                               vnl::GetOn(f, player, vnl_var_x), vnl::GetOn(f, player, vnl_var_y))
                         .Real();
    return game::LessEqual(d, biome_select::Real(f, vnl_var_interaction_distance));
}

}  // namespace

void vnl_Object_obj_biome_select_menu_Draw_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_biome_select_menu_Draw_0", self, other);
    vnl::Call(f, vnl_fn_draw_self);
    f.Line(2);
    if (!vnl::GetGlobal(vnl_global_has_board).Bool() || vnl::Get(f, vnl_var_is_open).Bool() || !PlayerInReach(f)) {
        return;
    }
    f.Line(4);
    const vnl::Value text = vnl::Get(f, vnl_var_prompt_text);
    const double tw = vnl::Call(f, vnl_fn_string_width, text).Real();
    vnl::Value style = vnl::Struct();
    vnl::SetMember(style, vnl_var_text_color, 16777215);
    vnl::SetMember(style, vnl_var_outline_color, 0);
    vnl::SetMember(style, vnl_var_offset_x, 50);
    vnl::SetMember(style, vnl_var_offset_y, -70);
    vnl::SetMember(style, vnl_var_move_speed, 0.05);
    vnl::SetMember(style, vnl_var_wave_amp, 7);
    f.Line(6);
    vnl::Call(f, vnl_self_vnl_Script_draw_animated_text, biome_select::Real(f, vnl_var_x) - tw / 2 - 50,
              biome_select::Real(f, vnl_var_y) - 100, text, vnl::Get(f, vnl_var_prompt_progress),
              vnl::Get(f, vnl_var_prompt_time), style);
}
