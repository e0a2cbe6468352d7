// obj_pool_block: one damaged cave cell. The level controller binds a free
// block to a cell on its first hit; each step the block forgets a cell left
// alone for idle_max steps or, once its hit points are gone, breaks it: the
// break sound, two resource chunks, the drop paid into the resource counters
// and the tile cleared. Blocks are never destroyed, only parked again.
#include <cmath>
#include <string>

#include "game/player/player_shared.h"
#include "game/world/level_controller.h"

// Drives a pooled block from its step event and turns spent hit points into a broken tile. The
// step event does nothing until in_use is set; after that it either ages a damaged block or runs
// the break path, and both routes can end in BackToPool. The break path reads the tile before
// anything else, since the chunks and PayDrop both depend on its index, and clears it only
// afterwards. The sound's cooldown lives on the music controller, so blocks share it.
VNL_GLOBAL(map_id);
VNL_GLOBAL(spawn_particle);
VNL_GLOBAL(destroy_tile);
VNL_GLOBAL(sfx_volume);
VNL_GLOBAL(res_stone);
VNL_GLOBAL(res_shards);
VNL_GLOBAL(res_silver);
VNL_GLOBAL(res_gold);
VNL_GLOBAL(res_crystal);
VNL_GLOBAL(mult_yield_stone);
VNL_GLOBAL(mult_yield_shards);
VNL_GLOBAL(mult_yield_silver);
VNL_GLOBAL(mult_yield_gold);
VNL_GLOBAL(mult_yield_crystal);
VNL_VAR(in_use);
VNL_VAR(visible);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(grid_x);
VNL_VAR(grid_y);
VNL_VAR(hp);
VNL_VAR(max_hp);
VNL_VAR(idle_timer);
VNL_VAR(idle_max);
VNL_VAR(debug_flash_timer);
VNL_VAR(debug_last_crit);
VNL_VAR(biome_id);
VNL_VAR(tile_drops);
VNL_VAR(destroy_sound_cooldown);
VNL_VAR(destroy_sound_delay);
VNL_VAR(type);
VNL_FUNC(tilemap_get);
VNL_FUNC(tilemap_set);
VNL_FUNC(string);
VNL_FUNC(instance_exists);
VNL_FUNC(audio_play_sound);
VNL_FUNC(audio_sound_pitch);
VNL_FUNC(random_range);
VNL_FUNC(irandom_range);
VNL_FUNC(struct_get);
VNL_FUNC(struct_exists);
VNL_FUNC(round);

namespace pool_block {

constexpr double kParked = -100;

double Real(vnl::Frame& f, const LinkRecord& variable) { return vnl::Get(f, variable).Real(); }

// Clears the flag that the step event tests and moves the block to (-100, -100). Hit points, idle
// timer and grid cell keep their last values, so on a parked block they mean nothing.
void BackToPool(vnl::Frame& f) {
    vnl::Set(f, vnl_var_in_use, false);
    vnl::Set(f, vnl_var_visible, false);
    vnl::Set(f, vnl_var_x, kParked);
    vnl::Set(f, vnl_var_y, kParked);
}

// The break sound, at most once per cooldown of the music controller; with
// no music controller in the room it plays with no cooldown.
void PlayBreakSound(vnl::Frame& f) {
    const vnl::Value music = game::ObjectRef(game::obj_music_controller);
    const bool hasMusic = vnl::Call(f, vnl_fn_instance_exists, music).Bool();
    // Blocks that break while the shared cooldown is still running return here silently, before a
    // random pitch is drawn.
    if (hasMusic && game::Less(0, vnl::GetOn(f, music, vnl_var_destroy_sound_cooldown).Real())) return;
    const vnl::Value sound = vnl::Call(f, vnl_fn_audio_play_sound, game::SoundRef(game::snd_block_break), 1, false,
                                       vnl::GetGlobal(vnl_global_sfx_volume));
    // The pitch goes on the handle that audio_play_sound returned, so it alters this playback
    // alone, by up to 15 percent either way.
    vnl::Call(f, vnl_fn_audio_sound_pitch, sound, vnl::Call(f, vnl_fn_random_range, 0.85, 1.15));
    if (hasMusic) {
        vnl::SetOn(f, music, vnl_var_destroy_sound_cooldown, vnl::GetOn(f, music, vnl_var_destroy_sound_delay));
    }
}

vnl::Value Field(vnl::Frame& f, const vnl::Value& entry, const char* name) {
    return vnl::Call(f, vnl_fn_struct_get, entry, name);
}

// The counter and multiplier a drop pays into, or null for none.
struct Payee {
    // The two pointers are either both set or both null, so PayDrop tests only this one before it
    // uses the multiplier.
    const LinkRecord* counter;
    const LinkRecord* multiplier;
};

// The id matters only for ore: a stone drop pays into res_stone whatever its id, while ore with an
// id other than these three falls through to the null pair.
Payee PayeeOf(const std::string& type, const std::string& id) {
    if (type == "stone") return {&vnl_global_res_stone, &vnl_global_mult_yield_stone};
    if (type == "shard") return {&vnl_global_res_shards, &vnl_global_mult_yield_shards};
    if (type == "ore") {
        if (id == "silver") return {&vnl_global_res_silver, &vnl_global_mult_yield_silver};
        if (id == "gold") return {&vnl_global_res_gold, &vnl_global_mult_yield_gold};
        if (id == "crystal") return {&vnl_global_res_crystal, &vnl_global_mult_yield_crystal};
    }
    return {nullptr, nullptr};
}

// Pays the cell's drop from the biome's table into its resource counter.
void PayDrop(vnl::Frame& f, const vnl::Value& key) {
    const vnl::Value controller = game::ObjectRef(game::obj_biom_control);
    const vnl::Value data = game::BiomeEntry(f, vnl::GetOn(f, controller, vnl_var_biome_id));
    const vnl::Value drops = vnl::Member(data, vnl_var_tile_drops);
    // A tile with no entry in the biome's tile_drops pays nothing, yet the step event still breaks
    // it.
    if (!vnl::Call(f, vnl_fn_struct_exists, drops, key).Bool()) return;
    const vnl::Value drop = vnl::Call(f, vnl_fn_struct_get, drops, key);
    // A missing amount_min counts as 1 and a missing amount_max as the minimum. A drop with
    // neither has a base amount of 1, and one with only an amount_min of 3 has a base amount of 3.
    vnl::Value amin(1);
    if (vnl::Call(f, vnl_fn_struct_exists, drop, "amount_min").Bool()) amin = Field(f, drop, "amount_min");
    vnl::Value amax = amin;
    if (vnl::Call(f, vnl_fn_struct_exists, drop, "amount_max").Bool()) amax = Field(f, drop, "amount_max");
    const double amount = vnl::Call(f, vnl_fn_irandom_range, amin, amax).Real();
    const Payee payee = PayeeOf(Field(f, drop, "type").Text(), Field(f, drop, "id").Text());
    if (!payee.counter) return;
    const double multiplier = vnl::GetGlobal(*payee.multiplier).Real();
    // The multiplier is a bonus in percent: a base of 4 at a multiplier of 25 pays 4 * 1.25 = 5.
    const double paid = vnl::Call(f, vnl_fn_round, amount * (1 + multiplier / 100)).Real();
    vnl::SetGlobal(*payee.counter, vnl::GetGlobal(*payee.counter).Real() + paid);
}

}  // namespace pool_block

void vnl_Object_obj_pool_block_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_pool_block_Create_0", self, other);
    vnl::Set(f, vnl_var_in_use, false);
    vnl::Set(f, vnl_var_grid_x, 0);
    vnl::Set(f, vnl_var_grid_y, 0);
    f.Line(3);
    vnl::Set(f, vnl_var_hp, 100);
    vnl::Set(f, vnl_var_max_hp, 100);
    vnl::Set(f, vnl_var_idle_timer, 0);
    vnl::Set(f, vnl_var_idle_max, 240);
    f.Line(7);
    vnl::Set(f, vnl_var_debug_flash_timer, 0);
    vnl::Set(f, vnl_var_debug_last_crit, false);
}

void vnl_Object_obj_pool_block_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_pool_block_Step_0", self, other);
    if (!vnl::Get(f, vnl_var_in_use).Bool()) return;
    f.Line(2);
    const double hp = pool_block::Real(f, vnl_var_hp);
    if (game::Less(0, hp)) {
        // Only a damaged block ages. With idle_max at 240, a timer that counts from 0 parks the
        // block on its 240th step here; this event never sets the timer back.
        if (game::Less(hp, pool_block::Real(f, vnl_var_max_hp))) {
            f.Line(4);
            vnl::Set(f, vnl_var_idle_timer, pool_block::Real(f, vnl_var_idle_timer) + 1);
            if (!game::Less(pool_block::Real(f, vnl_var_idle_timer), pool_block::Real(f, vnl_var_idle_max))) {
                pool_block::BackToPool(f);
            }
        }
        return;
    }
    f.Line(10);
    const vnl::Value gx = vnl::Get(f, vnl_var_grid_x), gy = vnl::Get(f, vnl_var_grid_y);
    const vnl::Value tile = vnl::Call(f, vnl_fn_tilemap_get, vnl::GetGlobal(vnl_global_map_id), gx, gy);
    // Struct keys are text, so tile 3 is looked up as "3".
    const vnl::Value key = vnl::Call(f, vnl_fn_string, tile);
    f.Line(13);
    pool_block::PlayBreakSound(f);
    f.Line(19);
    // 8 is half of a 16 pixel cell, which puts the chunks in the middle when x and y are the
    // cell's top left corner.
    const double cx = pool_block::Real(f, vnl_var_x) + 8, cy = pool_block::Real(f, vnl_var_y) + 8;
    vnl::CallMethod(f, vnl::GetGlobal(vnl_global_spawn_particle), cx, cy, tile);
    vnl::CallMethod(f, vnl::GetGlobal(vnl_global_spawn_particle), cx, cy, tile);
    f.Line(23);
    pool_block::PayDrop(f, key);
    f.Line(45);
    // The tile is cleared before destroy_tile is called, so that method runs with the cell already
    // set to 0.
    vnl::Call(f, vnl_fn_tilemap_set, vnl::GetGlobal(vnl_global_map_id), 0, gx, gy);
    vnl::CallMethod(f, vnl::GetGlobal(vnl_global_destroy_tile), gx, gy);
    f.Line(47);
    // Parking comes last because it overwrites x and y, from which the chunk position is taken.
    pool_block::BackToPool(f);
}

// In GameMaker a Draw event replaces the default sprite drawing, so with this empty one a block
// draws nothing even while visible.
void vnl_Object_obj_pool_block_Draw_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_pool_block_Draw_0", self, other);
}
