// obj_player's Step: keys, walking, jumps with coyote time, a jump buffer and
// a variable height, paid wing flaps while flight is unlocked, gravity, the
// fly-energy refill, facing and the turn, the move against the collision
// targets, then the posture (sprite, sit sounds, footsteps), the hands'
// drawing order, the light centre and the room bounds.
#include <algorithm>

#include "game/player/player_shared.h"

// Runs the keeper for one step, in an order that matters. The keys are read once into a Keys value
// and the ground is sensed once before the move; the timers are updated from that, and then
// exactly one of three things sets the vertical speed: Jump, standing on the ground, or Airborne,
// which may call Flap. The move follows, and Posture and HandOrder work from the speed and facing
// that result. Everything kept from one step to the next lives in instance variables that Create
// in player.cpp has to have set.
VNL_GLOBAL(player_move_speed);
VNL_GLOBAL(player_fly_max_energy);
VNL_GLOBAL(player_fly_restore);
VNL_GLOBAL(can_fly);
VNL_GLOBAL(sfx_volume);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(depth);
VNL_VAR(bbox_bottom);
VNL_VAR(room_width);
VNL_VAR(room_height);
VNL_VAR(hsp);
VNL_VAR(vsp);
VNL_VAR(grv);
VNL_VAR(jump_force);
VNL_VAR(coyote_time_max);
VNL_VAR(coyote_timer);
VNL_VAR(jump_buffer_max);
VNL_VAR(jump_buffer_timer);
VNL_VAR(flap_force);
VNL_VAR(flap_cost);
VNL_VAR(fall_fly_delay);
VNL_VAR(fall_timer);
VNL_VAR(flap_cooldown_max);
VNL_VAR(flap_cooldown_timer);
VNL_VAR(fly_energy);
VNL_VAR(facing);
VNL_VAR(draw_xscale);
VNL_VAR(flip_speed);
VNL_VAR(last_dir_sign);
VNL_VAR(tilemap_id_hub);
VNL_VAR(collision_targets);
VNL_VAR(hub_hover_height);
VNL_VAR(visual_y_offset);
VNL_VAR(light_origin_x);
VNL_VAR(light_origin_y);
VNL_VAR(featherpart);
VNL_VAR(spawn_wing_from_pool);
VNL_VAR(state);
VNL_VAR(footstep_delay);
VNL_VAR(footstep_timer);
VNL_VAR(sprite_index);
VNL_VAR(image_index);
VNL_VAR(image_number);
VNL_VAR(image_xscale);
VNL_VAR(image_yscale);
VNL_FUNC(event_inherited);
VNL_FUNC(keyboard_check);
VNL_FUNC(keyboard_check_pressed);
VNL_FUNC(keyboard_check_released);
VNL_FUNC(place_meeting);
VNL_FUNC(move_and_collide);
VNL_FUNC(instance_exists);
VNL_FUNC(part_particles_burst);
VNL_FUNC(audio_play_sound);
VNL_FUNC(audio_sound_pitch);
VNL_FUNC(random_range);
VNL_FUNC(choose);

namespace {

using game::Equal;
using game::Less;
using game::LessEqual;

// Posture states and their sprites.
enum Posture : int64_t { kStand = 0, kWalk = 1, kRise = 2, kFall = 3, kSitDown = 4, kSeated = 5, kStandUp = 6 };
// Indexed by the Posture value, so the order here must follow the enum. A new posture needs an
// entry in both, and the loop in Posture must still end at the last one.
constexpr int32_t kPostureSprites[] = {game::spr_player_stand,   game::spr_player_walk,  game::spr_player_rise,
                                       game::spr_player_fall,    game::spr_player_sitdown, game::spr_player_seated,
                                       game::spr_player_standup};

// The keyboard as it was at the start of the step. Held keys are true for as long as they are
// down, pressed and released ones only on the step where that happens.
struct Keys {
    bool right, left, jumpPressed, jumpHeld, jumpReleased, down, downPressed;
};

// The test function is passed in, so one loop serves held, pressed and released. The call stands
// before the "or", so each key is asked about even after one has matched.
bool AnyKey(vnl::Frame& f, const LinkRecord& test, std::initializer_list<int32_t> keys) {
    bool any = false;
    for (int32_t key : keys) any = vnl::Call(f, test, key).Bool() || any;
    return any;
}

// The codes are GameMaker's key codes: a letter has its ASCII value (68 is D), the arrows are 37
// to 40 and 32 is the space bar. Since three keys can jump, letting go of one while holding
// another makes jumpReleased and jumpHeld true together.
Keys ReadKeys(vnl::Frame& f) {
    Keys keys{};
    keys.right = AnyKey(f, vnl_fn_keyboard_check, {68, 39});
    keys.left = AnyKey(f, vnl_fn_keyboard_check, {65, 37});
    keys.jumpPressed = AnyKey(f, vnl_fn_keyboard_check_pressed, {87, 38, 32});
    keys.jumpHeld = AnyKey(f, vnl_fn_keyboard_check, {87, 38, 32});
    keys.jumpReleased = AnyKey(f, vnl_fn_keyboard_check_released, {87, 38, 32});
    keys.down = AnyKey(f, vnl_fn_keyboard_check, {83, 40});
    keys.downPressed = AnyKey(f, vnl_fn_keyboard_check_pressed, {83, 40});
    return keys;
}

double Real(vnl::Frame& f, const LinkRecord& variable) { return vnl::Get(f, variable).Real(); }

// The upper limit is applied last, so it wins if the limits are ever crossed.
double Clamp(double value, double low, double high) { return std::min(std::max(value, low), high); }

bool IsState(vnl::Frame& f, Posture posture) { return Equal(Real(f, vnl_var_state), double(posture)); }

// The state is stored as a 64-bit integer, the same form Create gives it, while IsState compares
// it as a double.
void SetState(vnl::Frame& f, Posture posture) { vnl::Set(f, vnl_var_state, game::Int64Value(posture)); }

// Starts a sound effect at the sound-effect volume; answers its voice.
vnl::Value PlaySound(vnl::Frame& f, const vnl::Value& sound, int32_t priority) {
    return vnl::Call(f, vnl_fn_audio_play_sound, sound, priority, false, vnl::GetGlobal(vnl_global_sfx_volume));
}

// Clearing both timers makes one press give one jump. Left alone, they could both still be above
// zero on the next step and start the jump again in mid-air.
void Jump(vnl::Frame& f) {
    vnl::Set(f, vnl_var_vsp, vnl::Get(f, vnl_var_jump_force));
    vnl::Set(f, vnl_var_coyote_timer, 0);
    vnl::Set(f, vnl_var_jump_buffer_timer, 0);
    f.Line(52);
    // The pitch goes on the sound asset, which re-pitches the voice just
    // started with every other playing voice of it.
    const vnl::Value sound =
        vnl::Call(f, vnl_fn_choose, game::SoundRef(game::snd_jump_1), game::SoundRef(game::snd_jump_2));
    PlaySound(f, sound, 1);
    vnl::Call(f, vnl_fn_audio_sound_pitch, sound, vnl::Call(f, vnl_fn_random_range, 0.9, 1.1));
    f.Line(55);
    vnl::Call(f, vnl_fn_part_particles_burst, vnl::Get(f, vnl_var_featherpart), vnl::Get(f, vnl_var_x),
              Real(f, vnl_var_y) - 5, game::ParticleSystemRef(game::ps_jump_feathers));
}

// Relies on Airborne having checked energy and cooldown. With 100 energy and a cost of 45, two
// flaps leave 55 and then 10, and a third is refused. Gravity is still added after it on the same
// step, so the keeper moves off at -6.8, not -7.
void Flap(vnl::Frame& f) {
    vnl::Set(f, vnl_var_vsp, vnl::Get(f, vnl_var_flap_force));
    vnl::Set(f, vnl_var_fly_energy, std::max(0.0, Real(f, vnl_var_fly_energy) - Real(f, vnl_var_flap_cost)));
    // Starting the count again means the keeper must fall for fall_fly_delay steps before the next
    // flap, even with the jump key held throughout.
    vnl::Set(f, vnl_var_fall_timer, 0);
    vnl::Set(f, vnl_var_flap_cooldown_timer, vnl::Get(f, vnl_var_flap_cooldown_max));
    f.Line(72);
    // The arguments are x, y, depth and horizontal scale. A depth one lower than the keeper's
    // draws the wings in front of it.
    vnl::CallMethod(f, vnl::Get(f, vnl_var_spawn_wing_from_pool), vnl::Get(f, vnl_var_x), vnl::Get(f, vnl_var_y),
                    Real(f, vnl_var_depth) - 1, vnl::Get(f, vnl_var_facing));
    f.Line(73);
    const vnl::Value sound = vnl::Call(f, vnl_fn_choose, game::SoundRef(game::snd_flap_1),
                                       game::SoundRef(game::snd_flap_2), game::SoundRef(game::snd_flap_3));
    const vnl::Value voice = PlaySound(f, sound, 1);
    // The pitch goes on the voice just started, so earlier flaps that are still sounding keep
    // theirs.
    vnl::Call(f, vnl_fn_audio_sound_pitch, voice, vnl::Call(f, vnl_fn_random_range, 0.9, 1.1));
    f.Line(76);
    vnl::Call(f, vnl_fn_part_particles_burst, vnl::Get(f, vnl_var_featherpart), vnl::Get(f, vnl_var_x),
              Real(f, vnl_var_y) - 55, game::ParticleSystemRef(game::ps_flap_feathers));
}

// The airborne half of the vertical speed: the cut jump, the flaps while
// flight is unlocked, then gravity up to the terminal speed.
void Airborne(vnl::Frame& f, const Keys& keys) {
    f.Line(60);
    // Letting go while rising halves the speed, which gives a short tap a low jump: -4 becomes -2,
    // then -1.8 after gravity. It works on the rise of a flap too.
    if (keys.jumpReleased && Less(Real(f, vnl_var_vsp), 0)) vnl::Set(f, vnl_var_vsp, Real(f, vnl_var_vsp) * 0.5);
    f.Line(63);
    if (vnl::GetGlobal(vnl_global_can_fly).Bool()) {
        // Counts falling steps in a row; any step that is not falling starts it again at 0.
        if (Less(0, Real(f, vnl_var_vsp))) {
            vnl::Set(f, vnl_var_fall_timer, Real(f, vnl_var_fall_timer) + 1);
        } else {
            vnl::Set(f, vnl_var_fall_timer, 0);
        }
        f.Line(66);
        // The key is tested as held, not pressed, so holding it flaps again and again as long as
        // all the limits allow. With a delay of 10, the tenth falling step is the first that can
        // flap.
        if (LessEqual(Real(f, vnl_var_fall_fly_delay), Real(f, vnl_var_fall_timer)) && keys.jumpHeld &&
            LessEqual(Real(f, vnl_var_flap_cost), Real(f, vnl_var_fly_energy)) &&
            LessEqual(Real(f, vnl_var_flap_cooldown_timer), 0)) {
            Flap(f);
        }
    }
    f.Line(80);
    // The cap comes after gravity, so the speed never leaves here above 8. From rest that takes
    // about 40 steps.
    vnl::Set(f, vnl_var_vsp, std::min(Real(f, vnl_var_vsp) + Real(f, vnl_var_grv), 8.0));
}

// The footstep: at once when the timer has run out, then every
// footstep_delay + 1 walking steps.
void Footstep(vnl::Frame& f) {
    const double timer = Real(f, vnl_var_footstep_timer);
    // With a delay of 22, the timer uses 22 steps to count down and the sound comes on the 23rd.
    // It runs only in the walking posture, so a pause in walking holds it where it is.
    if (Less(0, timer)) {
        vnl::Set(f, vnl_var_footstep_timer, timer - 1);
        return;
    }
    vnl::Set(f, vnl_var_footstep_timer, vnl::Get(f, vnl_var_footstep_delay));
    const vnl::Value voice = PlaySound(f, game::SoundRef(game::snd_footstep), 1);
    vnl::Call(f, vnl_fn_audio_sound_pitch, voice, vnl::Call(f, vnl_fn_random_range, 0.85, 1.15));
}

// Frames count from 0 and the index can be fractional: with 8 frames this holds from 7 on, without
// waiting for exactly 7.
bool AtLastFrame(vnl::Frame& f) {
    return LessEqual(Real(f, vnl_var_image_number) - 1, Real(f, vnl_var_image_index));
}

// The posture after the move, with the on-ground flag sensed before it.
void Posture(vnl::Frame& f, const Keys& keys, bool onGround) {
    f.Line(100);
    // Being in the air overrides every posture, sitting included. A vertical speed of exactly 0,
    // as after hitting a ceiling, counts as falling.
    if (!onGround) {
        SetState(f, Less(Real(f, vnl_var_vsp), 0) ? kRise : kFall);
    } else if (IsState(f, kSitDown)) {
        PlaySound(f, game::SoundRef(game::snd_sit), 10);
        if (AtLastFrame(f)) {
            // The choice waits for the last frame, so a quick tap still plays the whole sit-down
            // before the keeper gets up.
            if (keys.down) {
                SetState(f, kSeated);
            } else {
                SetState(f, kStandUp);
                // The frame goes back to 0 so that standing up plays from its start; an index kept
                // from the earlier sprite could pass the last-frame test at once.
                vnl::Set(f, vnl_var_image_index, 0);
            }
        }
    } else if (IsState(f, kSeated)) {
        if (!keys.down) {
            SetState(f, kStandUp);
            vnl::Set(f, vnl_var_image_index, 0);
        }
    } else if (IsState(f, kStandUp)) {
        PlaySound(f, game::SoundRef(game::snd_stand), 10);
        if (AtLastFrame(f)) SetState(f, Equal(Real(f, vnl_var_hsp), 0) ? kStand : kWalk);
    } else if (keys.downPressed) {
        SetState(f, kSitDown);
        vnl::Set(f, vnl_var_image_index, 0);
    } else {
        SetState(f, Equal(Real(f, vnl_var_hsp), 0) ? kStand : kWalk);
    }
    f.Line(130);
    // A state the code never writes (only another object could) keeps the
    // sprite the keeper has.
    const double state = Real(f, vnl_var_state);
    for (int64_t posture = kStand; posture <= kStandUp; ++posture) {
        if (!Equal(state, double(posture))) continue;
        vnl::Set(f, vnl_var_sprite_index, game::SpriteRef(kPostureSprites[posture]));
        // The footstep follows the posture just chosen, so the first walking step can already
        // sound.
        if (posture == kWalk) Footstep(f);
        break;
    }
}

// The lantern in front of the keeper and the net behind it when it faces
// right, the other way round when it faces left; only on a change of facing.
void HandOrder(vnl::Frame& f) {
    f.Line(150);
    const double facing = Real(f, vnl_var_facing);
    // Create sets last_dir_sign to 0, so the first step gets past this test.
    if (Equal(facing, Real(f, vnl_var_last_dir_sign))) return;
    vnl::Set(f, vnl_var_last_dir_sign, facing);
    const vnl::Value laser = game::ObjectRef(game::obj_hand_laser), net = game::ObjectRef(game::obj_hand_net);
    if (!vnl::Call(f, vnl_fn_instance_exists, laser).Bool() || !vnl::Call(f, vnl_fn_instance_exists, net).Bool()) {
        return;
    }
    const double depth = Real(f, vnl_var_depth);
    // Lower depths are drawn in front. With the keeper at depth 100 and facing right, the laser
    // hand gets 99 and the net hand 101.
    const double front = Equal(facing, 1) ? -1 : 1;
    vnl::SetOn(f, laser, vnl_var_depth, depth + front);
    vnl::SetOn(f, net, vnl_var_depth, depth - front);
}

}  // namespace

void vnl_Object_obj_player_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_player_Step_0", self, other);
    vnl::Call(f, vnl_fn_event_inherited);
    f.Line(2);
    const Keys keys = ReadKeys(f);
    // Gives -1, 0 or 1; holding both directions cancels out.
    const int32_t move = int32_t(keys.right) - int32_t(keys.left);

    f.Line(12);
    // Only the seated posture pins the keeper. While it is sitting down or standing up it can
    // still move.
    vnl::Set(f, vnl_var_hsp,
             IsState(f, kSeated) ? 0.0 : move * vnl::GetGlobal(vnl_global_player_move_speed).Real());

    // Sensed once, before the move; the whole step goes by it.
    f.Line(15);
    const vnl::Value targets = vnl::Get(f, vnl_var_collision_targets);
    const double x = Real(f, vnl_var_x), y = Real(f, vnl_var_y);
    const bool atFloor = LessEqual(Real(f, vnl_var_room_height) - 1, Real(f, vnl_var_bbox_bottom));
    // The probe looks one pixel below, since a keeper at rest touches the ground without
    // overlapping it. The bottom edge of the room counts as ground too, even with no tile there.
    const bool onGround = vnl::Call(f, vnl_fn_place_meeting, x, y + 1, targets).Bool() || atFloor;
    const bool onHub = vnl::Call(f, vnl_fn_place_meeting, x, y + 1, vnl::Get(f, vnl_var_tilemap_id_hub)).Bool();

    f.Line(20);
    const double hover = onGround && onHub ? Real(f, vnl_var_hub_hover_height) : 0.0;
    const double offset = Real(f, vnl_var_visual_y_offset);
    // Moves a fifth of the way per step, so the hover comes and goes smoothly: 0, -0.8, -1.44,
    // towards -4.
    vnl::Set(f, vnl_var_visual_y_offset, offset + (hover - offset) * 0.2);

    f.Line(23);
    if (Less(0, Real(f, vnl_var_flap_cooldown_timer))) {
        vnl::Set(f, vnl_var_flap_cooldown_timer, Real(f, vnl_var_flap_cooldown_timer) - 1);
    }
    f.Line(26);
    if (onGround) {
        vnl::Set(f, vnl_var_coyote_timer, vnl::Get(f, vnl_var_coyote_time_max));
        vnl::Set(f, vnl_var_fall_timer, 0);
    } else {
        // Taken down before the test below, so with a maximum of 10 a jump still works on the
        // first nine steps after leaving the ground. It may run below zero, which the test treats
        // like zero.
        vnl::Set(f, vnl_var_coyote_timer, Real(f, vnl_var_coyote_timer) - 1);
    }
    f.Line(33);
    if (keys.jumpPressed) {
        // A press is remembered for its own step and seven more with a maximum of 8, so a jump
        // pressed just before landing still happens.
        vnl::Set(f, vnl_var_jump_buffer_timer, vnl::Get(f, vnl_var_jump_buffer_max));
    } else if (Less(0, Real(f, vnl_var_jump_buffer_timer))) {
        vnl::Set(f, vnl_var_jump_buffer_timer, Real(f, vnl_var_jump_buffer_timer) - 1);
    }

    f.Line(40);
    // Both timers must be updated before this point. A press on the ground passes at once, with
    // the coyote time at 10 and the buffer at 8.
    if (Less(0, Real(f, vnl_var_coyote_timer)) && Less(0, Real(f, vnl_var_jump_buffer_timer))) {
        Jump(f);  // no gravity on the jump's own step
    } else if (onGround) {
        // Keeps gravity from building up while standing; otherwise walking off an edge would start
        // with a fast fall.
        vnl::Set(f, vnl_var_vsp, 0);
    } else {
        Airborne(f, keys);
    }

    f.Line(84);
    const double maxEnergy = vnl::GetGlobal(vnl_global_player_fly_max_energy).Real();
    // Refills on the ground only, and the minimum stops the last portion from going over the
    // maximum.
    if (onGround && Less(Real(f, vnl_var_fly_energy), maxEnergy)) {
        vnl::Set(f, vnl_var_fly_energy,
                 std::min(Real(f, vnl_var_fly_energy) + vnl::GetGlobal(vnl_global_player_fly_restore).Real(),
                          maxEnergy));
    }
    f.Line(88);
    // With no direction held the old facing stays, so it is 1 or -1 and never 0.
    if (move != 0) vnl::Set(f, vnl_var_facing, move);
    const double turn = Real(f, vnl_var_draw_xscale);
    // A turn from right to left runs 1, 0.6, 0.28, 0.024, -0.18, so the sprite narrows, flips and
    // widens again.
    vnl::Set(f, vnl_var_draw_xscale, turn + (Real(f, vnl_var_facing) - turn) * Real(f, vnl_var_flip_speed));
    f.Line(91);
    // The mirroring lives in draw_xscale alone. These scales also shape the collision mask, so
    // holding them at 1 keeps the mask the same through a turn.
    vnl::Set(f, vnl_var_image_xscale, 1);
    vnl::Set(f, vnl_var_image_yscale, 1);

    f.Line(94);
    vnl::Call(f, vnl_fn_move_and_collide, vnl::Get(f, vnl_var_hsp), vnl::Get(f, vnl_var_vsp),
              vnl::Get(f, vnl_var_collision_targets));
    f.Line(96);
    // Hitting something overhead ends the rise; without this the keeper would hang there until
    // gravity had used up the upward speed. It comes before Posture, which reads the speed.
    if (Less(Real(f, vnl_var_vsp), 0) &&
        vnl::Call(f, vnl_fn_place_meeting, vnl::Get(f, vnl_var_x), Real(f, vnl_var_y) - 1,
                  vnl::Get(f, vnl_var_collision_targets))
            .Bool()) {
        vnl::Set(f, vnl_var_vsp, 0);
    }

    Posture(f, keys, onGround);
    HandOrder(f);

    f.Line(160);
    vnl::Set(f, vnl_var_light_origin_x, vnl::Get(f, vnl_var_x));
    vnl::Set(f, vnl_var_light_origin_y, Real(f, vnl_var_y) - 22);
    f.Line(163);
    // The limits apply to the keeper's origin, not to the edges of its sprite.
    vnl::Set(f, vnl_var_x, Clamp(Real(f, vnl_var_x), 0, Real(f, vnl_var_room_width)));
    vnl::Set(f, vnl_var_y, Clamp(Real(f, vnl_var_y), 0, Real(f, vnl_var_room_height)));
}
