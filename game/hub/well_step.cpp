// obj_shop's Step: the slots grow to the slot limit; in the well's own room
// a player within reach hears the chime, sees the prompt and moves souls in
// with E (a press moves one, a hold repeats with a doubling batch) while the
// light opens; in every room the first working slots purify one soul each
// and pay dust; in its room a working well wobbles, loops its sound by the
// player's distance and bursts particles. Then the transfer pitch returns
// to 1 after a pause and the flights move on.
#include <algorithm>
#include <cmath>

#include "game/hub/well_shared.h"

VNL_VAR(my_room);
VNL_VAR(player_obj);
VNL_VAR(prompt_text);
VNL_VAR(prompt_speed);
VNL_VAR(transfers_per_step);
VNL_VAR(hold_delay);
VNL_VAR(transfer_speed);
VNL_VAR(squash_speed);
VNL_VAR(squash_amount);
VNL_VAR(image_xscale);
VNL_VAR(image_yscale);
VNL_VAR(max_sound_distance);
VNL_VAR(particle_interval);
VNL_VAR(progress);
VNL_VAR(speed);
VNL_GLOBAL(dust);
VNL_GLOBAL(sell_price_bonus_percent);
VNL_GLOBAL(shop_simultaneous_slots);
VNL_FUNC(point_distance);
VNL_FUNC(random_range);
VNL_FUNC(string_length);
VNL_FUNC(keyboard_check);
VNL_FUNC(keyboard_check_pressed);
VNL_FUNC(audio_is_playing);
VNL_FUNC(audio_sound_gain);
VNL_FUNC(audio_stop_sound);
VNL_FUNC(part_particles_burst);
VNL_FUNC(variable_global_exists);
VNL_FUNC(array_delete);

namespace {

constexpr int32_t kKeyE = 69;
constexpr double kOpenRadius = 250;
constexpr double kLightEase = 0.08;
constexpr double kScaleEase = 0.1;
constexpr double kBurstAbove = 60;
constexpr double kPromptTail = 20;
constexpr double kChimePriority = 1;
constexpr double kLoopPriority = 1;

using well::Real;

double Lerp(double a, double b, double t) { return a + (b - a) * t; }

// Out of reach, out of the room or without a player: the prompt and the key
// counters start again.
void ResetReach(vnl::Frame& f) {
    vnl::Set(f, vnl_var_player_in_zone, false);
    vnl::Set(f, vnl_var_prompt_progress, 0);
    vnl::Set(f, vnl_var_prompt_time, 0);
    vnl::Set(f, vnl_var_hold_counter, 0);
    vnl::Set(f, vnl_var_transfer_counter, 0);
    vnl::Set(f, vnl_var_batch_amount, 1);
    vnl::Set(f, vnl_var_transfers_count, 0);
}

double PlayerDistance(vnl::Frame& f, const vnl::Value& player) {
    return vnl::Call(f, vnl_fn_point_distance, vnl::Get(f, vnl_var_x), vnl::Get(f, vnl_var_y),
                     vnl::GetOn(f, player, vnl_var_x), vnl::GetOn(f, player, vnl_var_y))
        .Real();
}

bool Transfer(vnl::Frame& f, const vnl::Value& amount) {
    return vnl::CallMethod(f, vnl::Get(f, vnl_var_transfer_items), amount).Bool();
}

// The player is within reach: the chime on arrival, the prompt, and E.
void InReach(vnl::Frame& f) {
    if (!vnl::Get(f, vnl_var_player_in_zone).Bool()) {
        f.Line(9);
        vnl::Set(f, vnl_var_player_in_zone, true);
        // The chime plays at the built-in's default gain.
        const vnl::Value chime =
            vnl::Call(f, vnl_fn_audio_play_sound, game::SoundRef(game::snd_relic_near), kChimePriority, false);
        vnl::Call(f, vnl_fn_audio_sound_pitch, chime, vnl::Call(f, vnl_fn_random_range, 0.85, 1.15));
    }
    f.Line(13);
    vnl::Set(f, vnl_var_prompt_time, Real(f, vnl_var_prompt_time) + 1);
    const double tail = vnl::Call(f, vnl_fn_string_length, vnl::Get(f, vnl_var_prompt_text)).Real() + kPromptTail;
    if (game::Less(Real(f, vnl_var_prompt_progress), tail)) {
        vnl::Set(f, vnl_var_prompt_progress, Real(f, vnl_var_prompt_progress) + Real(f, vnl_var_prompt_speed));
    }
    f.Line(16);
    if (vnl::Call(f, vnl_fn_keyboard_check_pressed, kKeyE).Bool()) {
        vnl::Set(f, vnl_var_batch_amount, 1);
        vnl::Set(f, vnl_var_transfers_count, 0);
        Transfer(f, vnl::Get(f, vnl_var_batch_amount));
        vnl::Set(f, vnl_var_hold_counter, 0);
        vnl::Set(f, vnl_var_transfer_counter, 0);
    }
    f.Line(23);
    if (!vnl::Call(f, vnl_fn_keyboard_check, kKeyE).Bool()) {
        vnl::Set(f, vnl_var_hold_counter, 0);
        vnl::Set(f, vnl_var_transfer_counter, 0);
        vnl::Set(f, vnl_var_batch_amount, 1);
        vnl::Set(f, vnl_var_transfers_count, 0);
        return;
    }
    vnl::Set(f, vnl_var_hold_counter, Real(f, vnl_var_hold_counter) + 1);
    if (game::Less(Real(f, vnl_var_hold_counter), Real(f, vnl_var_hold_delay))) return;
    f.Line(26);
    vnl::Set(f, vnl_var_transfer_counter, Real(f, vnl_var_transfer_counter) + 1);
    if (game::Less(Real(f, vnl_var_transfer_counter), Real(f, vnl_var_transfer_speed))) return;
    vnl::Set(f, vnl_var_transfer_counter, 0);
    f.Line(29);
    if (!Transfer(f, vnl::Get(f, vnl_var_batch_amount))) return;
    vnl::Set(f, vnl_var_transfers_count, Real(f, vnl_var_transfers_count) + 1);
    if (game::Less(Real(f, vnl_var_transfers_count), Real(f, vnl_var_transfers_per_step))) return;
    vnl::Set(f, vnl_var_transfers_count, 0);
    vnl::Set(f, vnl_var_batch_amount, Real(f, vnl_var_batch_amount) * 2);
}

// Pays the price of one soul, with the price bonus, into dust.
void Pay(vnl::Frame& f, const vnl::Value& slot) {
    if (!vnl::Call(f, vnl_fn_variable_global_exists, "dust").Bool()) vnl::SetGlobal(vnl_global_dust, 0);
    if (!vnl::Call(f, vnl_fn_variable_global_exists, "sell_price_bonus_percent").Bool()) {
        vnl::SetGlobal(vnl_global_sell_price_bonus_percent, 0);
    }
    const double bonus = vnl::GetGlobal(vnl_global_sell_price_bonus_percent).Real();
    const double pay = vnl::Call(f, vnl_fn_round, vnl::Member(slot, vnl_var_price).Real() * (1 + bonus / 100)).Real();
    vnl::SetGlobal(vnl_global_dust, vnl::GetGlobal(vnl_global_dust).Real() + pay);
}

// The first shop_simultaneous_slots slots holding souls each work one step;
// a slot whose timer runs out pays for its soul and starts the next with
// the speed bonus of this moment. Answers how many slots worked.
int32_t Purify(vnl::Frame& f) {
    int32_t active = 0;
    const vnl::Value slots = vnl::Get(f, vnl_var_shop_slots);
    const int32_t n = well::Length(f, slots);
    for (int32_t i = 0; i < n; ++i) {
        const vnl::Value slot = vnl::Index(slots, i);
        if (!game::Less(0, vnl::Member(slot, vnl_var_count).Real())) continue;
        if (!game::Less(active, vnl::GetGlobal(vnl_global_shop_simultaneous_slots).Real())) continue;
        f.Line(61);
        active += 1;
        vnl::SetMember(slot, vnl_var_process_timer, vnl::Member(slot, vnl_var_process_timer).Real() - 1);
        if (!game::LessEqual(vnl::Member(slot, vnl_var_process_timer).Real(), 0)) continue;
        f.Line(64);
        Pay(f, slot);
        const double left = vnl::Member(slot, vnl_var_count).Real() - 1;
        vnl::SetMember(slot, vnl_var_count, left);
        const vnl::Value time = well::FinalTime(f, vnl::Member(slot, vnl_var_base_time).Real());
        vnl::SetMember(slot, vnl_var_max_timer, time);
        vnl::SetMember(slot, vnl_var_process_timer, time);
        if (game::Equal(left, 0)) {
            f.Line(72);
            vnl::SetMember(slot, vnl_var_item_id, "");
            vnl::SetMember(slot, vnl_var_name, "");
            vnl::SetMember(slot, vnl_var_icon, -1);
            vnl::SetMember(slot, vnl_var_price, 0);
            vnl::SetMember(slot, vnl_var_base_time, 0);
        }
    }
    return active;
}

bool Playing(vnl::Frame& f, const vnl::Value& voice) {
    return vnl::Call(f, vnl_fn_audio_is_playing, voice).Bool();
}

// The working well in its room: wobble, the loop at the player's distance,
// a burst every particle_interval steps.
void Working(vnl::Frame& f) {
    f.Line(80);
    const double angle = Real(f, vnl_var_squash_angle) + Real(f, vnl_var_squash_speed);
    vnl::Set(f, vnl_var_squash_angle, angle);
    const double amount = Real(f, vnl_var_squash_amount);
    vnl::Set(f, vnl_var_image_xscale, 1 - std::sin(angle) * amount);
    vnl::Set(f, vnl_var_image_yscale, 1 + std::sin(angle) * amount);
    f.Line(84);
    const vnl::Value sound = vnl::Get(f, vnl_var_shop_work_sound);
    if (game::Equal(sound.Real(), -1) || !Playing(f, sound)) {
        vnl::Set(f, vnl_var_shop_work_sound, vnl::Call(f, vnl_fn_audio_play_sound, game::SoundRef(game::snd_well_loop),
                                                        kLoopPriority, true, 0));
    }
    f.Line(87);
    const vnl::Value player = vnl::Get(f, vnl_var_player_obj);
    if (vnl::Call(f, vnl_fn_instance_exists, player).Bool()) {
        const double fall = std::clamp(1 - PlayerDistance(f, player) / Real(f, vnl_var_max_sound_distance), 0.0, 1.0);
        vnl::Call(f, vnl_fn_audio_sound_gain, vnl::Get(f, vnl_var_shop_work_sound),
                  vnl::GetGlobal(vnl_global_sfx_volume).Real() * fall, 0);
    }
    f.Line(92);
    vnl::Set(f, vnl_var_particle_timer, Real(f, vnl_var_particle_timer) - 1);
    if (game::LessEqual(Real(f, vnl_var_particle_timer), 0)) {
        vnl::Set(f, vnl_var_particle_timer, vnl::Get(f, vnl_var_particle_interval));
        vnl::Call(f, vnl_fn_part_particles_burst, vnl::Get(f, vnl_var_shop_particle_sys), vnl::Get(f, vnl_var_x),
                  Real(f, vnl_var_y) - kBurstAbove, game::ParticleSystemRef(game::ps_well_burst));
    }
}

// Idle, or working outside its room: the wobble relaxes and the loop stops.
void Resting(vnl::Frame& f) {
    f.Line(99);
    vnl::Set(f, vnl_var_squash_angle, 0);
    vnl::Set(f, vnl_var_image_xscale, Lerp(Real(f, vnl_var_image_xscale), 1, kScaleEase));
    vnl::Set(f, vnl_var_image_yscale, Lerp(Real(f, vnl_var_image_yscale), 1, kScaleEase));
    const vnl::Value sound = vnl::Get(f, vnl_var_shop_work_sound);
    if (!game::Equal(sound.Real(), -1) && Playing(f, sound)) {
        vnl::Call(f, vnl_fn_audio_stop_sound, sound);
        vnl::Set(f, vnl_var_shop_work_sound, -1);
    }
}

// Flights move on; one that arrives is removed in that step.
void Flights(vnl::Frame& f) {
    f.Line(112);
    const vnl::Value flights = vnl::Get(f, vnl_var_flying_items);
    for (int32_t i = well::Length(f, flights) - 1; i >= 0; --i) {
        const vnl::Value flight = vnl::Index(flights, i);
        const double progress = vnl::Member(flight, vnl_var_progress).Real() + vnl::Member(flight, vnl_var_speed).Real();
        vnl::SetMember(flight, vnl_var_progress, progress);
        if (!game::Less(progress, 1)) vnl::Call(f, vnl_fn_array_delete, flights, i, 1);
    }
}

}  // namespace

void vnl_Object_obj_shop_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_shop_Step_0", self, other);
    const bool inRoom = game::Equal(Real(f, vnl_var_room), Real(f, vnl_var_my_room));
    bool near = false;
    f.Line(3);
    if (game::Less(double(well::Length(f, vnl::Get(f, vnl_var_shop_slots))),
                   vnl::GetGlobal(vnl_global_shop_max_slots).Real())) {
        vnl::CallMethod(f, vnl::Get(f, vnl_var_update_shop_slots));
    }
    f.Line(6);
    const vnl::Value player = vnl::Get(f, vnl_var_player_obj);
    const bool withPlayer = inRoom && vnl::Call(f, vnl_fn_instance_exists, player).Bool();
    if (withPlayer) {
        near = game::LessEqual(PlayerDistance(f, player), Real(f, vnl_var_interaction_distance));
        if (near) {
            InReach(f);
        } else {
            ResetReach(f);
        }
    } else {
        ResetReach(f);
    }
    if (inRoom) {
        f.Line(50);
        vnl::Set(f, vnl_var_cutout_radius, Lerp(Real(f, vnl_var_cutout_radius), near ? kOpenRadius : 0, kLightEase));
        vnl::Set(f, vnl_var_bloom_intensity, Lerp(Real(f, vnl_var_bloom_intensity), near ? 1 : 0, kLightEase));
    }
    const int32_t active = Purify(f);
    f.Line(78);
    vnl::Set(f, vnl_var_is_processing, active > 0);
    if (active > 0 && inRoom) {
        Working(f);
    } else {
        Resting(f);
    }
    f.Line(106);
    const double timer = Real(f, vnl_var_transfer_pitch_timer);
    if (game::Less(0, timer)) {
        vnl::Set(f, vnl_var_transfer_pitch_timer, timer - 1);
        if (game::LessEqual(timer - 1, 0)) vnl::Set(f, vnl_var_transfer_pitch, 1);
    }
    Flights(f);
}
