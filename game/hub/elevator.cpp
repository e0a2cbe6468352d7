// obj_elevator, the hub's lift between the shore and the tower's gallery.
// Its stops are the y of the first obj_anchor_bottom and obj_anchor_top;
// its button (obj_elevator_button, made in Create) starts it. It rises while
// the keeper rides it, waits at the top while the keeper stays and goes down
// as soon as the keeper leaves, stopping short of a keeper underneath. It
// carries or pushes the keeper (a rider sunk into the rising or resting
// platform by its own gravity is put back on its top), hums while moving and, when it stops,
// silences the motor with two puffs and lets its gears wobble on a damped
// spring.
#include <algorithm>

#include "game/hub/elevator_shared.h"

VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(depth);
VNL_VAR(vsp);
VNL_VAR(bbox_left);
VNL_VAR(bbox_right);
VNL_VAR(bbox_top);
VNL_VAR(bbox_bottom);
VNL_VAR(state);
VNL_VAR(anchor_bottom);
VNL_VAR(anchor_top);
VNL_VAR(move_speed);
VNL_VAR(head_clearance);
VNL_VAR(player_obj);
VNL_VAR(approach);
VNL_VAR(my_subimage);
VNL_VAR(my_anim_speed);
VNL_VAR(gear_angle);
VNL_VAR(gear_angle_vel);
VNL_VAR(gear_spring_k);
VNL_VAR(gear_damp);
VNL_VAR(was_moving);
VNL_VAR(move_dir_last);
VNL_GLOBAL(sfx_volume);
VNL_FUNC(instance_create_depth);
VNL_FUNC(instance_exists);
VNL_FUNC(variable_instance_exists);
VNL_FUNC(place_meeting);
VNL_FUNC(audio_is_playing);
VNL_FUNC(audio_play_sound);
VNL_FUNC(audio_stop_sound);
VNL_FUNC(effect_create_depth);
VNL_FUNC(draw_sprite_general);
VNL_FUNC(draw_sprite_ext);
VNL_FUNC(draw_self);

namespace {

using namespace game::elevator;

constexpr int32_t kMechanismColour = 0xC0C0C0;
constexpr int32_t kPuffColour = 4235519;  // 0x40A0FF, an orange
constexpr int32_t kSoundPriority = 1;

}  // namespace

// approach(current, target, amount): one step towards the target that
// never passes it and lands on it exactly.
RValue* vnl_Script_obj_elevator_approach(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                         RValue** argv) {
    vnl::ScriptScope f("vnl_Script_obj_elevator_approach", self, other, result, argc, argv);
    const double current = f.Arg(0).Real(), target = f.Arg(1).Real(), amount = f.Arg(2).Real();
    f.Line(1);
    if (game::Less(current, target)) return f.Return(std::min(current + amount, target));
    f.Line(2);
    return f.Return(std::max(current - amount, target));
}

void vnl_Object_obj_elevator_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_elevator_Create_0", self, other);
    vnl::Call(f, vnl_fn_instance_create_depth, vnl::Get(f, vnl_var_x), vnl::Get(f, vnl_var_y),
              vnl::Get(f, vnl_var_depth).Real() + 1, Object(game::obj_elevator_button));
    f.Line(2);
    vnl::Set(f, vnl_var_state, State(kAtBottom));
    vnl::Set(f, vnl_var_anchor_bottom, Object(game::obj_anchor_bottom));
    vnl::Set(f, vnl_var_anchor_top, Object(game::obj_anchor_top));
    vnl::Set(f, vnl_var_move_speed, 3);
    vnl::Set(f, vnl_var_head_clearance, 8);
    vnl::Set(f, vnl_var_player_obj, Object(game::obj_player));
    f.Line(9);
    vnl::Set(f, vnl_var_approach, vnl::Method(f, vnl_Script_obj_elevator_approach));
    f.Line(11);
    vnl::Set(f, vnl_var_my_subimage, 0);
    vnl::Set(f, vnl_var_my_anim_speed, 0.1);
    vnl::Set(f, vnl_var_gear_angle, 0);
    vnl::Set(f, vnl_var_gear_angle_vel, 0);
    vnl::Set(f, vnl_var_gear_spring_k, 0.25);
    vnl::Set(f, vnl_var_gear_damp, 0.75);
    vnl::Set(f, vnl_var_was_moving, false);
    vnl::Set(f, vnl_var_move_dir_last, 1);
}

void vnl_Object_obj_elevator_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_elevator_Step_0", self, other);
    const vnl::Value sfx = vnl::GetGlobal(vnl_global_sfx_volume);
    const vnl::Value player = vnl::Get(f, vnl_var_player_obj);
    const bool hasPlayer = vnl::Call(f, vnl_fn_instance_exists, player).Bool();
    // The keeper overlaps the platform's width (the platform's box as it
    // stands when asked).
    auto overlapsX = [&] {
        return game::Less(vnl::Get(f, vnl_var_bbox_left).Real(), vnl::GetOn(f, player, vnl_var_bbox_right).Real()) &&
               game::Less(vnl::GetOn(f, player, vnl_var_bbox_left).Real(), vnl::Get(f, vnl_var_bbox_right).Real());
    };

    // Riding: over the platform, from its top up to 150 pixels above it.
    f.Line(2);
    bool on = false;
    if (hasPlayer) {
        const double top = vnl::Get(f, vnl_var_bbox_top).Real();
        const double feet = vnl::GetOn(f, player, vnl_var_bbox_bottom).Real();
        on = overlapsX() && game::LessEqual(top - 150, feet) && game::LessEqual(feet, top + 8);
    }
    f.Line(6);
    const double oldY = vnl::Get(f, vnl_var_y).Real();
    const double state = vnl::Get(f, vnl_var_state).Real();
    const bool moving = game::Equal(state, kRising) || game::Equal(state, kDescending);
    const vnl::Value motor = Sound(game::snd_elevator_motor);
    if (moving) {
        f.Line(9);
        vnl::Set(f, vnl_var_my_subimage,
                 vnl::Get(f, vnl_var_my_subimage).Real() + vnl::Get(f, vnl_var_my_anim_speed).Real());
        vnl::Set(f, vnl_var_move_dir_last, game::Equal(state, kRising) ? -1 : 1);
        vnl::Set(f, vnl_var_was_moving, true);
        if (!vnl::Call(f, vnl_fn_audio_is_playing, motor).Bool()) {
            vnl::Call(f, vnl_fn_audio_play_sound, motor, kSoundPriority, false, sfx);
        }
    } else {
        f.Line(15);
        if (vnl::Get(f, vnl_var_was_moving).Bool()) {
            vnl::Set(f, vnl_var_gear_angle_vel, vnl::Get(f, vnl_var_move_dir_last).Real() * 10);
            vnl::Set(f, vnl_var_was_moving, false);
        }
        f.Line(19);
        if (vnl::Call(f, vnl_fn_audio_is_playing, motor).Bool()) {
            vnl::Call(f, vnl_fn_audio_stop_sound, motor);
            const double x = vnl::Get(f, vnl_var_x).Real(), y = vnl::Get(f, vnl_var_y).Real();
            const double depth = vnl::Get(f, vnl_var_depth).Real();
            vnl::Call(f, vnl_fn_effect_create_depth, depth + 1, 4, x, y + 15, 1, 0);
            vnl::Call(f, vnl_fn_effect_create_depth, depth + 2, 3, x, y + 15, 0, kPuffColour);
        }
    }

    // The gears' damped spring.
    f.Line(26);
    double velocity = vnl::Get(f, vnl_var_gear_angle_vel).Real();
    double angle = vnl::Get(f, vnl_var_gear_angle).Real();
    velocity += -vnl::Get(f, vnl_var_gear_spring_k).Real() * angle;
    velocity *= vnl::Get(f, vnl_var_gear_damp).Real();
    angle += velocity;
    vnl::Set(f, vnl_var_gear_angle_vel, velocity);
    vnl::Set(f, vnl_var_gear_angle, angle);

    f.Line(31);
    const vnl::Value approach = vnl::Get(f, vnl_var_approach);
    const vnl::Value speed = vnl::Get(f, vnl_var_move_speed);
    const vnl::Value arrive = Sound(game::snd_elevator_arrive);
    if (game::Equal(state, kRising)) {
        f.Line(33);
        if (on) {
            const vnl::Value top = vnl::Get(f, vnl_var_anchor_top);
            if (vnl::Call(f, vnl_fn_instance_exists, top).Bool()) {
                const double stop = vnl::GetOn(f, top, vnl_var_y).Real();
                vnl::Set(f, vnl_var_y, vnl::CallMethod(f, approach, vnl::Get(f, vnl_var_y), stop, speed));
                if (game::Equal(vnl::Get(f, vnl_var_y).Real(), stop)) {
                    vnl::Set(f, vnl_var_state, State(kAtTop));
                    vnl::Call(f, vnl_fn_audio_play_sound, arrive, kSoundPriority, false, sfx);
                }
            }
        } else {
            f.Line(41);
            vnl::Set(f, vnl_var_state, State(kDescending));
        }
    } else if (game::Equal(state, kAtTop)) {
        f.Line(44);
        if (!on) vnl::Set(f, vnl_var_state, State(kDescending));
    } else if (game::Equal(state, kDescending)) {
        f.Line(47);
        const vnl::Value bottom = vnl::Get(f, vnl_var_anchor_bottom);
        if (vnl::Call(f, vnl_fn_instance_exists, bottom).Bool()) {
            const double stop = vnl::GetOn(f, bottom, vnl_var_y).Real();
            double target = stop;
            // A keeper below: the underside stops head_clearance above its head.
            if (hasPlayer && overlapsX()) {
                const double head = vnl::GetOn(f, player, vnl_var_bbox_top).Real();
                const double underside = vnl::Get(f, vnl_var_bbox_bottom).Real();
                if (game::LessEqual(underside, head)) {
                    target = std::min(target, head - (underside - vnl::Get(f, vnl_var_y).Real()) -
                                                  vnl::Get(f, vnl_var_head_clearance).Real());
                }
            }
            f.Line(56);
            vnl::Set(f, vnl_var_y, vnl::CallMethod(f, approach, vnl::Get(f, vnl_var_y), target, speed));
            if (game::Equal(vnl::Get(f, vnl_var_y).Real(), stop)) {
                vnl::Set(f, vnl_var_state, State(kAtBottom));
                vnl::Call(f, vnl_fn_audio_play_sound, arrive, kSoundPriority, false, sfx);
            }
        }
    }

    // Carrying: a rider goes up with the platform or is put on its new top
    // when it sinks; a keeper below a sinking platform is pushed under it.
    if (!hasPlayer) return;
    f.Line(64);
    const double dy = vnl::Get(f, vnl_var_y).Real() - oldY;
    if (game::Less(dy, 0) && on) vnl::SetOn(f, player, vnl_var_y, vnl::GetOn(f, player, vnl_var_y).Real() + dy);
    if (on && !game::Less(0, dy)) {
        // The keeper does not stand on the platform by its own collision, so
        // its gravity sinks it a little every step; a rider sunk below the
        // top of a rising or resting platform is put back on it and stops
        // falling, or it would drop through the platform within a few steps
        // (the lift turning back on the way up, the rider falling down the
        // shaft at the top).
        f.Line(66);
        const double top = vnl::Get(f, vnl_var_bbox_top).Real();
        const double feet = vnl::GetOn(f, player, vnl_var_bbox_bottom).Real();
        if (game::Less(top, feet)) {
            vnl::SetOn(f, player, vnl_var_y, top - (feet - vnl::GetOn(f, player, vnl_var_y).Real()));
            if (vnl::Call(f, vnl_fn_variable_instance_exists, player, "vsp").Bool() &&
                game::Less(0, vnl::GetOn(f, player, vnl_var_vsp).Real())) {
                vnl::SetOn(f, player, vnl_var_vsp, 0);
            }
        }
    } else if (game::Less(0, dy)) {
        f.Line(67);
        const double top = vnl::Get(f, vnl_var_bbox_top).Real();
        const double feet = vnl::GetOn(f, player, vnl_var_bbox_bottom).Real();
        const double py = vnl::GetOn(f, player, vnl_var_y).Real();
        if (overlapsX() && game::LessEqual(top - dy, feet) && game::LessEqual(feet, top + 2)) {
            vnl::SetOn(f, player, vnl_var_y, top - (feet - py));
            if (vnl::Call(f, vnl_fn_variable_instance_exists, player, "vsp").Bool()) {
                vnl::SetOn(f, player, vnl_var_vsp, 0);
            }
        } else if (vnl::Call(f, vnl_fn_place_meeting, vnl::Get(f, vnl_var_x), vnl::Get(f, vnl_var_y), player).Bool()) {
            f.Line(73);
            const double head = vnl::GetOn(f, player, vnl_var_bbox_top).Real();
            const double underside = vnl::Get(f, vnl_var_bbox_bottom).Real();
            if (game::LessEqual(underside - dy, head)) vnl::SetOn(f, player, vnl_var_y, underside + (py - head));
        }
    }
}

void vnl_Object_obj_elevator_Draw_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_elevator_Draw_0", self, other);
    const vnl::Value frame = vnl::Get(f, vnl_var_my_subimage);
    const vnl::Value angle = vnl::Get(f, vnl_var_gear_angle);
    const double x = vnl::Get(f, vnl_var_x).Real(), y = vnl::Get(f, vnl_var_y).Real();
    f.Line(2);
    vnl::Call(f, vnl_fn_draw_sprite_general, Sprite(game::spr_gear_a), frame, 0, 20, 40, 20, x - 40, y, 1, 1, angle,
              kMechanismColour, kMechanismColour, kMechanismColour, kMechanismColour, 1);
    f.Line(3);
    vnl::Call(f, vnl_fn_draw_sprite_general, Sprite(game::spr_gear_b), frame, 0, 20, 40, 20, x + 10, y, 1, 1, angle,
              kMechanismColour, kMechanismColour, kMechanismColour, kMechanismColour, 1);
    f.Line(4);
    vnl::Call(f, vnl_fn_draw_sprite_ext, Sprite(game::spr_gear_a), frame, x + 3, y + 27, -1, 1, angle,
              kMechanismColour, 1);
    f.Line(5);
    vnl::Call(f, vnl_fn_draw_self);
}
