// obj_elevator_button, the lift's call button, made by the lift and riding
// on its platform. The keeper standing on it while the lift rests at the
// bottom holds Down or S: the first step of holding clicks and starts a
// count of press_delay further steps, at whose end every lift starts
// rising. Standing on it without a key shows it stepped on and keeps the
// keeper drawn on its raised top. It reads the first lift's position and
// state.
#include <cmath>

#include "game/hub/elevator_shared.h"

VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(sprite_index);
VNL_VAR(image_index);
VNL_VAR(image_speed);
VNL_VAR(state);
VNL_VAR(visual_y_offset);
VNL_VAR(elevator);
VNL_VAR(offset_x);
VNL_VAR(offset_y);
VNL_VAR(sprite_idle);
VNL_VAR(sprite_stepped);
VNL_VAR(sprite_pressing);
VNL_VAR(press_delay);
VNL_VAR(press_timer);
VNL_VAR(is_holding);
VNL_VAR(player_obj);
VNL_GLOBAL(sfx_volume);
VNL_FUNC(instance_exists);
VNL_FUNC(keyboard_check);
VNL_FUNC(audio_play_sound);
VNL_FUNC(draw_sprite_ext);

namespace {

using namespace game::elevator;

constexpr int32_t kKeyDown = 40, kKeyS = 83;
constexpr int32_t kSoundPriority = 1;
constexpr int32_t kWhite = 0xFFFFFF;

}  // namespace

void vnl_Object_obj_elevator_button_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_elevator_button_Create_0", self, other);
    vnl::Set(f, vnl_var_elevator, Object(game::obj_elevator));
    vnl::Set(f, vnl_var_offset_x, 0);
    vnl::Set(f, vnl_var_offset_y, 0);
    f.Line(3);
    vnl::Set(f, vnl_var_sprite_idle, Sprite(game::spr_button_idle));
    vnl::Set(f, vnl_var_sprite_stepped, Sprite(game::spr_button_stepped));
    vnl::Set(f, vnl_var_sprite_pressing, Sprite(game::spr_button_pressing));
    f.Line(6);
    vnl::Set(f, vnl_var_press_delay, 60);
    vnl::Set(f, vnl_var_press_timer, 0);
    vnl::Set(f, vnl_var_is_holding, false);
    vnl::Set(f, vnl_var_player_obj, Object(game::obj_player));
}

void vnl_Object_obj_elevator_button_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_elevator_button_Step_0", self, other);
    const vnl::Value elevator = vnl::Get(f, vnl_var_elevator);
    if (!vnl::Call(f, vnl_fn_instance_exists, elevator).Bool()) return;
    f.Line(2);
    const double x = vnl::GetOn(f, elevator, vnl_var_x).Real() + vnl::Get(f, vnl_var_offset_x).Real();
    const double y = vnl::GetOn(f, elevator, vnl_var_y).Real() + vnl::Get(f, vnl_var_offset_y).Real();
    vnl::Set(f, vnl_var_x, x);
    vnl::Set(f, vnl_var_y, y);

    f.Line(5);
    const vnl::Value player = vnl::Get(f, vnl_var_player_obj);
    const bool hasPlayer = vnl::Call(f, vnl_fn_instance_exists, player).Bool();
    bool onButton = false;
    if (hasPlayer) {
        onButton = game::Less(std::fabs(vnl::GetOn(f, player, vnl_var_x).Real() - x), 32) &&
                   game::Less(std::fabs(vnl::GetOn(f, player, vnl_var_y).Real() - y), 48);
    }
    f.Line(9);
    const bool idle = game::Equal(vnl::GetOn(f, elevator, vnl_var_state).Real(), kAtBottom);
    const bool usable = idle && onButton;

    if (!idle) {
        f.Line(12);
        vnl::Set(f, vnl_var_is_holding, false);
        vnl::Set(f, vnl_var_sprite_index, vnl::Get(f, vnl_var_sprite_pressing));
        vnl::Set(f, vnl_var_image_speed, 1);
        return;
    }
    if (!usable) {
        f.Line(16);
        vnl::Set(f, vnl_var_is_holding, false);
        vnl::Set(f, vnl_var_sprite_index, vnl::Get(f, vnl_var_sprite_idle));
        vnl::Set(f, vnl_var_image_speed, 1);
        return;
    }
    const vnl::Value sfx = vnl::GetGlobal(vnl_global_sfx_volume);
    f.Line(20);
    if (vnl::Call(f, vnl_fn_keyboard_check, kKeyDown).Bool() || vnl::Call(f, vnl_fn_keyboard_check, kKeyS).Bool()) {
        if (vnl::Get(f, vnl_var_is_holding).Bool()) {
            f.Line(22);
            const double timer = vnl::Get(f, vnl_var_press_timer).Real() - 1;
            vnl::Set(f, vnl_var_press_timer, timer);
            if (game::LessEqual(timer, 0)) {
                vnl::SetOn(f, elevator, vnl_var_state, State(kRising));
                vnl::Set(f, vnl_var_is_holding, false);
            }
        } else {
            f.Line(28);
            vnl::Call(f, vnl_fn_audio_play_sound, Sound(game::snd_button_press), kSoundPriority, false, sfx);
            vnl::Set(f, vnl_var_is_holding, true);
            vnl::Set(f, vnl_var_press_timer, vnl::Get(f, vnl_var_press_delay));
            vnl::Set(f, vnl_var_sprite_index, vnl::Get(f, vnl_var_sprite_pressing));
            vnl::Set(f, vnl_var_image_index, 0);
            vnl::Set(f, vnl_var_image_speed, 1);
        }
        return;
    }
    // Standing on it without a key: the click only when the look changes,
    // the keeper kept on the raised top every step.
    f.Line(36);
    const vnl::Value stepped = vnl::Get(f, vnl_var_sprite_stepped);
    if (!RValue_Equal(vnl::Get(f, vnl_var_sprite_index).Raw(), stepped.Raw())) {
        vnl::Call(f, vnl_fn_audio_play_sound, Sound(game::snd_button_step), kSoundPriority, false, sfx);
    }
    vnl::Set(f, vnl_var_is_holding, false);
    vnl::Set(f, vnl_var_sprite_index, stepped);
    vnl::Set(f, vnl_var_image_speed, 1);
    f.Line(41);
    if (hasPlayer) vnl::SetOn(f, player, vnl_var_visual_y_offset, -11);
}

void vnl_Object_obj_elevator_button_Draw_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_elevator_button_Draw_0", self, other);
    vnl::Call(f, vnl_fn_draw_sprite_ext, vnl::Get(f, vnl_var_sprite_index), vnl::Get(f, vnl_var_image_index),
              vnl::Get(f, vnl_var_x), vnl::Get(f, vnl_var_y).Real() - 10, 1, 1, 0, kWhite, 1);
}
