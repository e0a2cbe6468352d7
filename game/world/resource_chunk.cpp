// obj_particle_pool: a resource chunk thrown out of a broken block. It spins,
// scatters to a stop, then homes on the player, shrinking as it speeds up,
// and is picked up within 10 pixels with a sound whose pitch climbs over a
// run of pickups. Chunks live in the level controller's pool and are never
// destroyed; the runner draws them from their sprite.
#include <algorithm>
#include <cmath>

#include "game/player/player_shared.h"

// Moves one pooled chunk through two states and plays the pickup sound at the end. The step event
// spins it, then calls Scatter in state 0 or Home in state 1; Scatter switches to state 1, and
// Home ends in BackToPool, by way of PickUp when the player is reached. Both states use timer,
// first as a step count and then as a speed ramp. The pitch run is held in globals, so chunks
// collected one after another raise it together.
VNL_GLOBAL(pickup_count);
VNL_GLOBAL(pickup_pitch);
VNL_GLOBAL(sfx_volume);
VNL_VAR(in_use);
VNL_VAR(visible);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(state);
VNL_VAR(vx);
VNL_VAR(vy);
VNL_VAR(rot_speed);
VNL_VAR(timer);
VNL_VAR(image_angle);
VNL_VAR(image_xscale);
VNL_VAR(image_yscale);
VNL_VAR(pitch_reset_timer);
VNL_VAR(pitch_reset_delay);
VNL_FUNC(instance_exists);
VNL_FUNC(point_direction);
VNL_FUNC(point_distance);
VNL_FUNC(lengthdir_x);
VNL_FUNC(lengthdir_y);
VNL_FUNC(choose);
VNL_FUNC(audio_play_sound);
VNL_FUNC(audio_sound_pitch);

namespace resource_chunk {

constexpr double kParked = -100;
constexpr double kDrag = 0.86;
constexpr double kSettled = 0.2;
constexpr double kScatterMax = 100;
constexpr double kPickupRadius = 10;

double Real(vnl::Frame& f, const LinkRecord& variable) { return vnl::Get(f, variable).Real(); }

// State, timer and scale stay as they were. A reused chunk needs state 0 and its full scale set
// again, or it would skip the scatter and start out small.
void BackToPool(vnl::Frame& f) {
    vnl::Set(f, vnl_var_in_use, false);
    vnl::Set(f, vnl_var_visible, false);
    vnl::Set(f, vnl_var_x, kParked);
    vnl::Set(f, vnl_var_y, kParked);
}

void Scatter(vnl::Frame& f) {
    vnl::Set(f, vnl_var_x, Real(f, vnl_var_x) + Real(f, vnl_var_vx));
    vnl::Set(f, vnl_var_y, Real(f, vnl_var_y) + Real(f, vnl_var_vy));
    const double vx = Real(f, vnl_var_vx) * kDrag, vy = Real(f, vnl_var_vy) * kDrag;
    vnl::Set(f, vnl_var_vx, vx);
    vnl::Set(f, vnl_var_vy, vy);
    const double timer = Real(f, vnl_var_timer) + 1;
    vnl::Set(f, vnl_var_timer, timer);
    // Both axes must be slow, or 100 steps must have passed. From 5 pixels a step, 5 * 0.86^21 is
    // about 0.21 and 5 * 0.86^22 about 0.18, so such a chunk settles on step 22.
    if (!game::Less(timer, kScatterMax) ||
        (game::Less(std::abs(vx), kSettled) && game::Less(std::abs(vy), kSettled))) {
        vnl::Set(f, vnl_var_state, 1);
        // Home builds its speed from timer, so a leftover 22 would start it at about 26 pixels a
        // step instead of 2.11.
        vnl::Set(f, vnl_var_timer, 0);
    }
}

// Changes no resource counter: PayDrop in pool_block.cpp credits the drop when the block breaks,
// so a chunk that never arrives costs the player nothing.
void PickUp(vnl::Frame& f) {
    double count = vnl::GetGlobal(vnl_global_pickup_count).Real() + 1;
    vnl::SetGlobal(vnl_global_pickup_count, count);
    // After five pickups the run starts over. From count 0 and pitch 1, pickups one to five sound
    // at 1.05 up to 1.25, and the sixth is back at 1.05.
    if (game::Less(5, count)) {
        vnl::SetGlobal(vnl_global_pickup_pitch, 1);
        vnl::SetGlobal(vnl_global_pickup_count, 1);
    }
    const double pitch = std::clamp(vnl::GetGlobal(vnl_global_pickup_pitch).Real() + 0.05, 1.0, 2.0);
    vnl::SetGlobal(vnl_global_pickup_pitch, pitch);
    const vnl::Value music = game::ObjectRef(game::obj_music_controller);
    if (vnl::Call(f, vnl_fn_instance_exists, music).Bool()) {
        // Each pickup sets the controller's timer back to its full delay.
        vnl::SetOn(f, music, vnl_var_pitch_reset_timer, vnl::GetOn(f, music, vnl_var_pitch_reset_delay));
    }
    const vnl::Value which = vnl::Call(f, vnl_fn_choose, game::SoundRef(game::snd_pickup_1),
                                       game::SoundRef(game::snd_pickup_2), game::SoundRef(game::snd_pickup_3));
    const vnl::Value sound =
        vnl::Call(f, vnl_fn_audio_play_sound, which, 1, false, vnl::GetGlobal(vnl_global_sfx_volume));
    vnl::Call(f, vnl_fn_audio_sound_pitch, sound, vnl::GetGlobal(vnl_global_pickup_pitch));
    BackToPool(f);
}

void Home(vnl::Frame& f) {
    const vnl::Value player = game::ObjectRef(game::obj_player);
    if (!vnl::Call(f, vnl_fn_instance_exists, player).Bool()) {
        BackToPool(f);
        return;
    }
    const vnl::Value tx = vnl::GetOn(f, player, vnl_var_x), ty = vnl::GetOn(f, player, vnl_var_y);
    // The direction is taken before x or y changes, so both components belong to one straight
    // step.
    const vnl::Value dir = vnl::Call(f, vnl_fn_point_direction, vnl::Get(f, vnl_var_x), vnl::Get(f, vnl_var_y), tx, ty);
    const double timer = Real(f, vnl_var_timer) + 0.1;
    vnl::Set(f, vnl_var_timer, timer);
    // timer grows by 0.1 a step and the speed therefore by 0.11: 2.11 pixels on the first homing
    // step, 3.1 on the tenth.
    const double spd = 2 + timer * 1.1;
    vnl::Set(f, vnl_var_x, Real(f, vnl_var_x) + vnl::Call(f, vnl_fn_lengthdir_x, spd, dir).Real());
    vnl::Set(f, vnl_var_y, Real(f, vnl_var_y) + vnl::Call(f, vnl_fn_lengthdir_y, spd, dir).Real());
    // From scale 1 the floor of 0.1 is reached after 18 steps. The y scale is overwritten with the
    // x scale, so a chunk stretched unevenly becomes even here.
    const double scale = std::max(0.1, Real(f, vnl_var_image_xscale) - 0.05);
    vnl::Set(f, vnl_var_image_xscale, scale);
    vnl::Set(f, vnl_var_image_yscale, scale);
    // Measured after the move, so a chunk that comes within reach is picked up in the same step.
    const double distance =
        vnl::Call(f, vnl_fn_point_distance, vnl::Get(f, vnl_var_x), vnl::Get(f, vnl_var_y), tx, ty).Real();
    if (game::Less(distance, kPickupRadius)) PickUp(f);
}

}  // namespace resource_chunk

void vnl_Object_obj_particle_pool_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_particle_pool_Create_0", self, other);
    vnl::Set(f, vnl_var_in_use, false);
    vnl::Set(f, vnl_var_state, 0);
    vnl::Set(f, vnl_var_vx, 0);
    vnl::Set(f, vnl_var_vy, 0);
    vnl::Set(f, vnl_var_rot_speed, 0);
    vnl::Set(f, vnl_var_timer, 0);
}

void vnl_Object_obj_particle_pool_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_particle_pool_Step_0", self, other);
    if (!vnl::Get(f, vnl_var_in_use).Bool()) return;
    f.Line(2);
    vnl::Set(f, vnl_var_image_angle,
             resource_chunk::Real(f, vnl_var_image_angle) + resource_chunk::Real(f, vnl_var_rot_speed));
    f.Line(4);
    if (game::Equal(resource_chunk::Real(f, vnl_var_state), 0)) {
        resource_chunk::Scatter(f);
    } else if (game::Equal(resource_chunk::Real(f, vnl_var_state), 1)) {
        f.Line(16);
        resource_chunk::Home(f);
    }
}
