// The lantern's Step: the hand follows the keeper and turns to the mouse, the
// lamp swings on its spring while idle, the beam's origin and angle follow the
// lamp, and the right button drives idle, charging (a flickering beam growing
// to full range, no damage) and firing (the beam's raycast with its paced
// shots), paid for from the shared energy pool.
#include "game/lantern/hand_laser.h"

// Turns mouse, owner position and energy into the lantern's pose and firing state, once a step and
// in a fixed order. The hand moves first, since the aim, the lamp's hanging point and the beam's
// origin are each worked out from the result before them. The state branches come next and set the
// beam's width, sound and raycast, and the charge motes come last, around the origin stored
// earlier in the same step. What must last between steps lives in instance variables, which Draw
// and User Event 0 also read.
VNL_GLOBAL(net_energy_current);
VNL_GLOBAL(laser_range);
VNL_GLOBAL(sfx_volume);
VNL_VAR(owner);
VNL_VAR(offset_x);
VNL_VAR(offset_y);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(hand_x);
VNL_VAR(hand_y);
VNL_VAR(hand_follow_speed);
VNL_VAR(hand_yscale);
VNL_VAR(hand_target_yscale);
VNL_VAR(flip_speed);
VNL_VAR(lamp_angle);
VNL_VAR(lamp_angular_vel);
VNL_VAR(lamp_damp);
VNL_VAR(lamp_stiffness);
VNL_VAR(lamp_offset_x);
VNL_VAR(lamp_offset_y);
VNL_VAR(lamp_laser_offset_x);
VNL_VAR(lamp_laser_offset_y);
VNL_VAR(light_origin_x);
VNL_VAR(light_origin_y);
VNL_VAR(light_angle);
VNL_VAR(state);
VNL_VAR(charge_timer);
VNL_VAR(charge_max);
VNL_VAR(laser_width);
VNL_VAR(laser_max_width);
VNL_VAR(snd_loop_inst);
VNL_VAR(p_system);
VNL_VAR(p_type_charge);
VNL_FUNC(event_inherited);
VNL_FUNC(instance_exists);
VNL_FUNC(lerp);
VNL_FUNC(clamp);
VNL_FUNC(random);
VNL_FUNC(random_range);
VNL_FUNC(point_direction);
VNL_FUNC(lengthdir_x);
VNL_FUNC(lengthdir_y);
VNL_FUNC(mouse_check_button);
VNL_FUNC(audio_play_sound);
VNL_FUNC(audio_stop_sound);
VNL_FUNC(audio_is_playing);
VNL_FUNC(part_type_direction);
VNL_FUNC(part_type_speed);
VNL_FUNC(part_particles_create);

namespace hand_laser {

// The engine's number for the right mouse button.
constexpr double kRightButton = 2;
// Degrees of lamp swing for each pixel the hand moves sideways.
constexpr double kKick = 2.5;
// The origin sits this far back along the beam from the lamp offset.
constexpr double kOriginBack = -5;

// Adds two steps from the hand: one along the aim and one at aim - 90, which points down the
// screen when the aim is 0. With both offsets 8, aim 0 and yscale 1 give (x + 8, y + 8); aim 180
// and yscale -1 give (x - 8, y + 8), so the lamp hangs below the hand on either side.
Point LampAt(vnl::Frame& f, double x, double y, double aim, double yscale) {
    const double along = vnl::Get(f, vnl_var_lamp_offset_x).Real();
    const double across = vnl::Get(f, vnl_var_lamp_offset_y).Real() * yscale;
    return {x + vnl::Call(f, vnl_fn_lengthdir_x, along, aim).Real() +
                vnl::Call(f, vnl_fn_lengthdir_x, across, aim - 90).Real(),
            y + vnl::Call(f, vnl_fn_lengthdir_y, along, aim).Real() +
                vnl::Call(f, vnl_fn_lengthdir_y, across, aim - 90).Real()};
}

// Reads state afresh on each call, so a test late in the Step sees a change made earlier in it.
bool Is(vnl::Frame& f, double state) { return game::Equal(vnl::Get(f, vnl_var_state).Real(), state); }

// Can be called on any step: with no voice held it returns at once. Setting the variable back to
// kNoone makes the next call do nothing and lets the firing branch start a new loop.
void StopLoop(vnl::Frame& f) {
    const vnl::Value voice = vnl::Get(f, vnl_var_snd_loop_inst);
    if (game::Equal(voice.Real(), kNoone)) return;
    vnl::Call(f, vnl_fn_audio_stop_sound, voice);
    vnl::Set(f, vnl_var_snd_loop_inst, kNoone);
}

// Returns the eased value without storing it, so the caller must Set it. The amount is the share
// of the gap closed per step: at 0.3 a gap of 100 becomes 70, then 49.
vnl::Value Lerp(vnl::Frame& f, const LinkRecord& variable, const vnl::Value& to, double amount) {
    return vnl::Call(f, vnl_fn_lerp, vnl::Get(f, variable), to, amount);
}

}  // namespace hand_laser

void vnl_Object_obj_hand_laser_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_hand_laser_Step_0", self, other);
    const vnl::Value owner = vnl::Get(f, vnl_var_owner);
    // Without an owner nothing below runs, the inherited Step included, so the lantern keeps its
    // last position and state.
    if (!vnl::Call(f, vnl_fn_instance_exists, owner).Bool()) return;
    f.Line(2);
    vnl::Call(f, vnl_fn_event_inherited);
    f.Line(4);
    const vnl::Value mx = vnl::Call(f, vnl_self_vnl_Script_mouse_x_precise);
    const vnl::Value my = vnl::Call(f, vnl_self_vnl_Script_mouse_y_precise);
    f.Line(7);
    const double targetX = vnl::GetOn(f, owner, vnl_var_x).Real() + vnl::Get(f, vnl_var_offset_x).Real();
    const double targetY = vnl::GetOn(f, owner, vnl_var_y).Real() + vnl::Get(f, vnl_var_offset_y).Real();
    // Saved before the hand moves, because the idle lamp is kicked by the distance covered in this
    // step.
    const double previousX = vnl::Get(f, vnl_var_hand_x).Real();
    const double follow = vnl::Get(f, vnl_var_hand_follow_speed).Real();
    vnl::Set(f, vnl_var_hand_x, hand_laser::Lerp(f, vnl_var_hand_x, targetX, follow));
    vnl::Set(f, vnl_var_hand_y, hand_laser::Lerp(f, vnl_var_hand_y, targetY, follow));
    // hand_x and hand_y hold the real position, and x and y are overwritten from them. Code that
    // wants to move the lantern must change the hand variables, or the move is lost here.
    vnl::Set(f, vnl_var_x, vnl::Get(f, vnl_var_hand_x));
    vnl::Set(f, vnl_var_y, vnl::Get(f, vnl_var_hand_y));
    const double x = vnl::Get(f, vnl_var_x).Real(), y = vnl::Get(f, vnl_var_y).Real();
    f.Line(15);
    const double aim = vnl::Call(f, vnl_fn_point_direction, x, y, mx, my).Real();
    f.Line(17);
    // A mouse exactly level with x counts as the right side.
    vnl::Set(f, vnl_var_hand_target_yscale, game::Less(mx.Real(), x) ? -1 : 1);
    // Eases the mirroring instead of snapping it. With a flip speed of 0.25, a turn from 1 to -1
    // goes 0.5, 0.125, -0.156, so the sign changes on the third step.
    vnl::Set(f, vnl_var_hand_yscale, hand_laser::Lerp(f, vnl_var_hand_yscale, vnl::Get(f, vnl_var_hand_target_yscale),
                                                       vnl::Get(f, vnl_var_flip_speed).Real()));
    f.Line(20);
    if (hand_laser::Is(f, hand_laser::kIdle)) {
        // The kick opposes the hand's sideways movement, so the lamp lags behind: 4 pixels to the
        // right give -10. From rest with a damping of 0.88 that makes a velocity and angle of
        // -8.8. If the hand then stops, a stiffness of 0.1 pulls back 0.88, and the next velocity
        // is -7.92 * 0.88, about -6.97.
        const double kick = -(vnl::Get(f, vnl_var_hand_x).Real() - previousX) * hand_laser::kKick;
        double velocity = vnl::Get(f, vnl_var_lamp_angular_vel).Real() + kick;
        velocity -= vnl::Get(f, vnl_var_lamp_angle).Real() * vnl::Get(f, vnl_var_lamp_stiffness).Real();
        velocity *= vnl::Get(f, vnl_var_lamp_damp).Real();
        vnl::Set(f, vnl_var_lamp_angular_vel, velocity);
        vnl::Set(f, vnl_var_lamp_angle, vnl::Get(f, vnl_var_lamp_angle).Real() + velocity);
    } else {
        f.Line(27);
        // While charging or firing the lamp settles towards 0, which brings the beam onto the aim.
        // The velocity is cleared so that an old swing does not resume on the return to idle.
        vnl::Set(f, vnl_var_lamp_angle, hand_laser::Lerp(f, vnl_var_lamp_angle, 0, 0.3));
        vnl::Set(f, vnl_var_lamp_angular_vel, 0);
    }
    f.Line(31);
    // The swing turns the beam as well, so the beam leaves the lamp in the direction the lamp is
    // drawn.
    const double beam = aim + vnl::Get(f, vnl_var_lamp_angle).Real();
    const double yscale = vnl::Get(f, vnl_var_hand_yscale).Real();
    const hand_laser::Point lamp = hand_laser::LampAt(f, x, y, aim, yscale);
    f.Line(35);
    // The tip offsets turn with beam, while the hanging point above turned with aim. With both
    // offsets 5, beam 0 and yscale 1, the 5 along is cancelled by kOriginBack and the origin lies
    // 5 pixels below the lamp's point.
    const double tipAlong = vnl::Get(f, vnl_var_lamp_laser_offset_x).Real();
    const double tipAcross = vnl::Get(f, vnl_var_lamp_laser_offset_y).Real() * yscale;
    const double originX = lamp.x + vnl::Call(f, vnl_fn_lengthdir_x, tipAlong, beam).Real() +
                           vnl::Call(f, vnl_fn_lengthdir_x, tipAcross, beam - 90).Real() +
                           vnl::Call(f, vnl_fn_lengthdir_x, hand_laser::kOriginBack, beam).Real();
    const double originY = lamp.y + vnl::Call(f, vnl_fn_lengthdir_y, tipAlong, beam).Real() +
                           vnl::Call(f, vnl_fn_lengthdir_y, tipAcross, beam - 90).Real() +
                           vnl::Call(f, vnl_fn_lengthdir_y, hand_laser::kOriginBack, beam).Real();
    vnl::Set(f, vnl_var_light_origin_x, originX);
    vnl::Set(f, vnl_var_light_origin_y, originY);
    f.Line(38);
    vnl::Set(f, vnl_var_light_angle, beam);
    f.Line(40);
    const bool held = vnl::Call(f, vnl_fn_mouse_check_button, hand_laser::kRightButton).Bool();
    f.Line(42);
    // Runs before the branches, so when the pool is empty the idle branch below already runs in
    // this step, stops the loop and begins to narrow the beam.
    if (game::LessEqual(vnl::GetGlobal(vnl_global_net_energy_current).Real(), 0) &&
        (hand_laser::Is(f, hand_laser::kShoot) || hand_laser::Is(f, hand_laser::kCharge))) {
        vnl::Set(f, vnl_var_state, hand_laser::kIdle);
    }
    f.Line(46);
    if (hand_laser::Is(f, hand_laser::kIdle)) {
        // The beam loses a fifth of its width a step: 12, 9.6, 7.68.
        vnl::Set(f, vnl_var_laser_width, hand_laser::Lerp(f, vnl_var_laser_width, 0, 0.2));
        hand_laser::StopLoop(f);
        f.Line(52);
        // Tests whether the button is down, not whether it was just pressed, so a button still
        // held when energy returns starts a new charge.
        if (held && game::Less(0, vnl::GetGlobal(vnl_global_net_energy_current).Real())) {
            vnl::Set(f, vnl_var_state, hand_laser::kCharge);
            vnl::Set(f, vnl_var_charge_timer, 0);
            vnl::Call(f, vnl_fn_audio_play_sound, game::SoundRef(game::snd_beam_charge), 1, false,
                      vnl::GetGlobal(vnl_global_sfx_volume));
        }
    } else if (hand_laser::Is(f, hand_laser::kCharge)) {
        f.Line(59);
        // The count goes up before it is used, so the first charging step has a ratio of 1/30 with
        // charge_max at 30. At 15 the ratio is 0.5, and a range of 300 reaches 150.
        const double timer = vnl::Get(f, vnl_var_charge_timer).Real() + 1;
        vnl::Set(f, vnl_var_charge_timer, timer);
        // A new random width on each charging step makes the beam flicker.
        vnl::Set(f, vnl_var_laser_width, vnl::Call(f, vnl_fn_random_range, 0.5, 2));
        const double chargeMax = vnl::Get(f, vnl_var_charge_max).Real();
        const double ratio = vnl::Call(f, vnl_fn_clamp, timer / chargeMax, 0, 1).Real();
        vnl::Call(f, vnl_self_vnl_Script_scr_laser_raycast,
                  vnl::GetGlobal(vnl_global_laser_range).Real() * ratio, false);
        f.Line(64);
        if (!game::Less(timer, chargeMax)) vnl::Set(f, vnl_var_state, hand_laser::kShoot);
        // Tested after the full charge so that letting go wins: a release on the very step the
        // charge completes returns to idle without firing.
        if (!held) vnl::Set(f, vnl_var_state, hand_laser::kIdle);
    } else if (hand_laser::Is(f, hand_laser::kShoot)) {
        f.Line(67);
        // Widens quickly from the thin charging beam: from 2 towards 12 it goes 6, then 8.4.
        vnl::Set(f, vnl_var_laser_width,
                 hand_laser::Lerp(f, vnl_var_laser_width, vnl::Get(f, vnl_var_laser_max_width), 0.4));
        const vnl::Value voice = vnl::Get(f, vnl_var_snd_loop_inst);
        // Starts the loop when no voice is held or the held one has ended. The kNoone test comes
        // first so that the marker is not passed to audio_is_playing.
        if (game::Equal(voice.Real(), hand_laser::kNoone) ||
            !vnl::Call(f, vnl_fn_audio_is_playing, voice).Bool()) {
            vnl::Set(f, vnl_var_snd_loop_inst,
                     vnl::Call(f, vnl_fn_audio_play_sound, game::SoundRef(game::snd_beam_loop), 1, true,
                               vnl::GetGlobal(vnl_global_sfx_volume)));
        }
        f.Line(71);
        vnl::Call(f, vnl_self_vnl_Script_scr_laser_raycast, vnl::GetGlobal(vnl_global_laser_range), true);
        // Checked after the raycast, so the step in which the button is let go still fires once.
        if (!held) {
            f.Line(73);
            hand_laser::StopLoop(f);
            vnl::Set(f, vnl_var_state, hand_laser::kIdle);
        }
    }
    f.Line(79);
    // The state is read again here, so motes appear on the step that enters charging and stop on
    // the step that leaves it.
    if (!hand_laser::Is(f, hand_laser::kCharge)) return;
    // Two motes a step on a ring 12 to 28 pixels out, flying in to the origin.
    const vnl::Value system = vnl::Get(f, vnl_var_p_system), charge = vnl::Get(f, vnl_var_p_type_charge);
    const double ox = vnl::Get(f, vnl_var_light_origin_x).Real(), oy = vnl::Get(f, vnl_var_light_origin_y).Real();
    for (int32_t i = 0; i < 2; ++i) {
        f.Line(81);
        const double d = vnl::Call(f, vnl_fn_random_range, 12, 28).Real();
        const double a = vnl::Call(f, vnl_fn_random, 360).Real();
        const double px = ox + vnl::Call(f, vnl_fn_lengthdir_x, d, a).Real();
        const double py = oy + vnl::Call(f, vnl_fn_lengthdir_y, d, a).Real();
        const double direction = vnl::Call(f, vnl_fn_point_direction, px, py, ox, oy).Real();
        // Direction and speed belong to the particle type and are taken by a particle when it is
        // created, so they must be set again before each mote.
        vnl::Call(f, vnl_fn_part_type_direction, charge, direction, direction, 0, 0);
        // A twelfth of the distance per step brings a mote to the origin in 12 steps wherever it
        // starts: from 24 pixels out it moves 2 a step.
        vnl::Call(f, vnl_fn_part_type_speed, charge, d / 12, d / 12, 0, 0);
        vnl::Call(f, vnl_fn_part_particles_create, system, px, py, charge, 1);
    }
}
