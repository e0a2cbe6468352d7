// What the well's Create (well.cpp) and its Step (well_step.cpp) share: the
// slot records' fields, the instance variables both read, and the slot
// array's growth.
#pragma once

#include <cmath>

#include "game/player/player_shared.h"

VNL_VAR(item_id);
VNL_VAR(name);
VNL_VAR(icon);
VNL_VAR(color);
VNL_VAR(count);
VNL_VAR(price);
VNL_VAR(base_time);
VNL_VAR(max_timer);
VNL_VAR(process_timer);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(room);
VNL_VAR(shop_slots);
VNL_VAR(flying_items);
VNL_VAR(get_final_process_time);
VNL_VAR(init_shop_slots);
VNL_VAR(update_shop_slots);
VNL_VAR(transfer_items);
VNL_VAR(transfer_pitch);
VNL_VAR(transfer_pitch_timer);
VNL_VAR(batch_amount);
VNL_VAR(transfers_count);
VNL_VAR(hold_counter);
VNL_VAR(transfer_counter);
VNL_VAR(interaction_distance);
VNL_VAR(cutout_radius);
VNL_VAR(bloom_intensity);
VNL_VAR(prompt_progress);
VNL_VAR(prompt_time);
VNL_VAR(player_in_zone);
VNL_VAR(squash_angle);
VNL_VAR(is_processing);
VNL_VAR(shop_work_sound);
VNL_VAR(shop_particle_sys);
VNL_VAR(particle_timer);
VNL_GLOBAL(shop_max_slots);
VNL_GLOBAL(sfx_volume);
VNL_FUNC(array_length);
VNL_FUNC(instance_exists);
VNL_FUNC(audio_play_sound);
VNL_FUNC(audio_sound_pitch);
VNL_FUNC(round);
VNL_FUNC(array_push);

namespace well {

constexpr double kWhite = 16777215;

inline double Real(vnl::Frame& f, const LinkRecord& variable) { return vnl::Get(f, variable).Real(); }

inline int32_t Length(vnl::Frame& f, const vnl::Value& array) {
    return vnl::Call(f, vnl_fn_array_length, array).Int();
}

// get_final_process_time(base) through the method the well bound.
inline vnl::Value FinalTime(vnl::Frame& f, double base) {
    return vnl::CallMethod(f, vnl::Get(f, vnl_var_get_final_process_time), base);
}

// Appends empty slots while the array is shorter than shop_max_slots. A
// limit that is not a finite number (a damaged save) appends none: an
// infinite one could never be reached.
inline void GrowSlots(vnl::Frame& f) {
    const vnl::Value slots = vnl::Get(f, vnl_var_shop_slots);
    const double limit = vnl::GetGlobal(vnl_global_shop_max_slots).Real();
    if (!std::isfinite(limit)) return;
    while (game::Less(double(Length(f, slots)), limit)) {
        vnl::Call(f, vnl_fn_array_push, slots, vnl::New(f, vnl_self_vnl_Script_ShopSlot));
    }
}

}  // namespace well
