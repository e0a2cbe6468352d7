// The game's globals table and the global script scr_global, which gives
// each of them its start value, in table order, once.
#include "game/core/game_globals.h"

#include "game/game_code.h"

// The most of a resource a save may hold: no play reaches it (the debug key
// adds 100000 a press), and every count below it is a whole number a double
// holds exactly.
constexpr double kMostResource = 1e15;

// name, how the start value is made, the number, saved, reset, and for a
// saved one the least and the most it may hold and whether it is whole: the
// start value up to what the skill tree's nodes, the flight relic's upgrades
// and play can raise it to (0 to 1 for a switch, which the game may turn into
// true). A saved value outside keeps the start value on loading.
#define GAME_GLOBALS(X)                                                      \
    X(pause, Boolean, 0, false, true, 0, 0, false)                           \
    X(tutorial_completed, Boolean, 0, true, true, 0, 1, true)                \
    X(tutorial_step, Number, 1, true, true, 1, 3, true)                      \
    X(master_volume, Number, 0.7, true, false, 0, 1, false)                  \
    X(sfx_volume, Number, 0.5, true, false, 0, 1, false)                     \
    X(music_volume, Number, 0.5, true, false, 0, 1, false)                   \
    X(pickup_pitch, Number, 1, false, true, 0, 0, false)                     \
    X(pickup_count, Number, 0, false, true, 0, 0, false)                     \
    X(gui_objects, GuiObjects, 0, false, false, 0, 0, false)                 \
    X(last_room, Number, -1, false, true, 0, 0, false)                       \
    X(pixel_mode, Number, 1, true, false, 0, 1, true)                        \
    X(info, Boolean, 0, true, false, 0, 1, true)                             \
    X(tile_pixel_scale, Number, 1.5, true, false, 1.5, 1.5, false)           \
    X(pixel_scale, Number, 240, true, false, 240, 240, false)                \
    X(pixel_dither, Number, 0.025, true, false, 0.025, 0.025, false)         \
    X(max_total_enemies, Number, 50, true, true, 50, 50, true)               \
    X(butterfly_bonus, Number, 0, true, true, 0, 63, true)                   \
    X(fish_bonus, Number, 0, true, true, 0, 56, true)                        \
    X(butterfly_spawn_cd, Number, 10, true, true, 10, 10, true)              \
    X(fish_spawn_cd, Number, 10, true, true, 10, 10, true)                   \
    X(loot_multiplier, Number, 1, true, true, 1, 18, true)                   \
    X(player_move_speed, Number, 2.5, true, true, 2.5, 4, false)             \
    X(player_fly_max_energy, Number, 100, true, true, 100, 400, true)        \
    X(player_fly_restore, Number, 0.5, true, true, 0.5, 3, false)            \
    X(can_fly, Boolean, 0, true, true, 0, 1, true)                           \
    X(stamina_lvl, Number, 0, true, true, 0, 5, true)                        \
    X(regen_lvl, Number, 0, true, true, 0, 5, true)                          \
    X(unlocked_levels, LevelFlags, 0, true, true, 0, 1, true)                \
    X(has_board, Number, 0, true, true, 0, 1, true)                          \
    X(dust, Number, 0, true, true, 0, kMostResource, true)                   \
    X(res_stone, Number, 0, true, true, 0, kMostResource, true)              \
    X(res_shards, Number, 0, true, true, 0, kMostResource, true)             \
    X(res_silver, Number, 0, true, true, 0, kMostResource, true)             \
    X(res_gold, Number, 0, true, true, 0, kMostResource, true)               \
    X(res_crystal, Number, 0, true, true, 0, kMostResource, true)            \
    X(mult_yield_stone, Number, 0, true, true, 0, 6750, true)                \
    X(mult_yield_shards, Number, 0, true, true, 0, 19000, true)              \
    X(mult_yield_silver, Number, 0, true, true, 0, 2250, true)               \
    X(mult_yield_gold, Number, 0, true, true, 0, 1500, true)                 \
    X(mult_yield_crystal, Number, 0, true, true, 0, 1500, true)              \
    X(mult_gen_silver, Number, 0, true, true, 0, 750, true)                  \
    X(mult_gen_gold, Number, 0, true, true, 0, 750, true)                    \
    X(mult_gen_crystal, Number, 0, true, true, 0, 1125, true)                \
    X(mult_gen_shards, Number, 0, true, true, 0, 5000, true)                 \
    X(map_id, Number, -1, false, false, 0, 0, false)                         \
    X(object_pool, EmptyArray, 0, false, false, 0, 0, false)                 \
    X(inv_max_slots, Number, 2, true, true, 2, 10, true)                     \
    X(inv_columns, Number, 5, true, true, 5, 5, true)                        \
    X(inv_max_stack, Number, 4, true, true, 4, 18, true)                     \
    X(shop_max_slots, Number, 2, true, true, 2, 10, true)                    \
    X(shop_slot_capacity, Number, 4, true, true, 4, 39, true)                \
    X(shop_simultaneous_slots, Number, 1, true, true, 1, 10, true)           \
    X(shop_speed_bonus_percent, Number, 0, true, true, 0, 270, true)         \
    X(sell_price_bonus_percent, Number, 0, true, true, 0, 1050, true)        \
    X(has_net, Number, 1, true, true, 1, 1, true)                            \
    X(net_damage, Number, 10, true, true, 10, 10, true)                      \
    X(net_attack_speed, Number, 1, true, true, 1, 1, true)                   \
    X(net_radius, Number, 40, true, true, 40, 101, true)                     \
    X(net_energy_base, Number, 100, true, true, 100, 100, true)              \
    X(net_energy_pct_mult, Number, 0, true, true, 0, 2000, true)             \
    X(net_energy_max, EnergyMax, 0, false, true, 0, 0, false)                \
    X(net_energy_current, EnergyCurrent, 0, false, true, 0, 0, false)        \
    X(net_energy_cost, Number, 5, true, true, 5, 5, true)                    \
    X(net_energy_save_chance, Number, 0, true, true, 0, 10, true)            \
    X(net_ranged_enabled, Number, 0, true, true, 0, 1, true)                 \
    X(net_projectile_speed, Number, 15, true, true, 15, 15, true)            \
    X(has_light, Number, 0, true, true, 0, 1, true)                          \
    X(light_radius, Number, 40, true, true, 40, 440, true)                   \
    X(laser_base_damage, Number, 10, true, true, 10, 10, true)               \
    X(laser_add_damage, Number, 1, true, true, 1, 1461, true)                \
    X(laser_pct_damage, Number, 0, true, true, 0, 900, true)                 \
    X(laser_attack_speed, Number, 50, true, true, 50, 50, true)              \
    X(laser_cooldown_reduce_pct, Number, 0, true, true, 0, 100, true)        \
    X(laser_crit_chance, Number, 10, true, true, 10, 10, true)               \
    X(laser_crit_mult, Number, 150, true, true, 150, 150, true)              \
    X(laser_range, Number, 100, true, true, 100, 280, true)                  \
    X(laser_energy_save_chance, Number, 0, true, true, 0, 15, true)          \
    X(laser_aoe_enabled, Number, 0, true, true, 0, 1, true)                  \
    X(laser_aoe_targets, Number, 0, true, true, 0, 7, true)                  \
    X(laser_aoe_damage_pct, Number, 10, true, true, 10, 120, true)           \
    X(laser_chain_enabled, Number, 0, true, true, 0, 1, true)                \
    X(laser_chain_chance, Number, 0, true, true, 0, 11, true)                \
    X(laser_chain_damage, Number, 50, true, true, 50, 5050, true)            \
    X(laser_chain_bounces, Number, 10, true, true, 10, 22, true)             \
    X(laser_orbital_enabled, Number, 0, true, true, 0, 1, true)              \
    X(laser_orbital_chance, Number, 0, true, true, 0, 6, true)               \
    X(laser_orbital_damage, Number, 30, true, true, 30, 5530, true)          \
    X(laser_orbital_width, Number, 50, true, true, 50, 150, true)            \
    X(debugmode, Number, 0, false, true, 0, 0, false)

// Each of the two expansions of the table names all eight columns, so a new column means changing
// both macros and every row. Here only the name is used; it must come out as the vnl_global_ name
// that the rows of kGlobalDefaults take the address of.
#define GAME_GLOBAL_LINK_(name, start, number, saved, reset, low, high, whole) VNL_GLOBAL(name);
// Has to stand before kGlobalDefaults and the energy functions, which refer to the linked names.
// It also stays outside namespace game, at file scope like the VNL_FUNC link below it.
GAME_GLOBALS(GAME_GLOBAL_LINK_)
VNL_FUNC(round);

namespace game {

namespace {

// The values go into GlobalDefault by position, so the struct's field order and this line must
// change together. For example, the tutorial_step row becomes {&vnl_global_tutorial_step,
// GlobalStart::Number, 1, true, true, {1, 3, true}}: start value 1, saved, reset, and whole
// numbers from 1 to 3 accepted from a save.
#define GAME_GLOBAL_ROW_(name, start, number, saved, reset, low, high, whole) \
    {&vnl_global_##name, GlobalStart::start, number, saved, reset, {low, high, whole}},
// The row order is the order of initialisation. net_energy_max must stay below net_energy_base and
// net_energy_pct_mult, and net_energy_current below net_energy_max, because their start values are
// read from those globals and not from the table's numbers. The array's size follows from the
// list, so a new row needs no count changed here.
const GlobalDefault kGlobalDefaults[] = {GAME_GLOBALS(GAME_GLOBAL_ROW_)};

// Wraps an object's index as an object reference, so that gui_objects holds references and not
// bare numbers.
vnl::Value ObjectRef(int32_t index) { return AssetRef(AssetType::Object, index); }

// round(net_energy_base * (1 + net_energy_pct_mult / 100)), in that order on reals.
vnl::Value EnergyMax(vnl::Frame& frame) {
    // Both inputs are the globals' present values, so the result follows upgrades already applied
    // and not the start values in the table.
    const double base = vnl::GetGlobal(vnl_global_net_energy_base).Real();
    const double pct = vnl::GetGlobal(vnl_global_net_energy_pct_mult).Real();
    // With a base of 100 and 50 percent this is 100 * (1 + 0.5) = 150; with the start values, 100
    // and 0, it is 100. The runner's own round is called, so a result halfway between two whole
    // numbers goes the way that function sends it.
    return vnl::Call(frame, vnl_fn_round, base * (1 + pct / 100));
}

}  // namespace

// A view of the constant table, with nothing copied; it stays valid for as long as the program
// runs.
std::span<const GlobalDefault> GlobalDefaults() { return kGlobalDefaults; }

// Neither energy global is saved, so after a load they have to be worked out again from the saved
// base and percentage, which must already be in place. Energy already spent is lost: the current
// value is filled up to the maximum on every call.
void RecomputeEnergyPool(vnl::Frame& frame) {
    vnl::SetGlobal(vnl_global_net_energy_max, EnergyMax(frame));
    // Reads back the maximum just stored, so both globals hold the same value. Run before the line
    // above, it would copy the old maximum.
    vnl::SetGlobal(vnl_global_net_energy_current, vnl::GetGlobal(vnl_global_net_energy_max));
}

// Overwrites whatever the global holds and looks at neither the saved and reset marks nor the
// range; choosing the entries is the caller's part. The switch has no default, so a new
// GlobalStart needs its own case or its globals stay unset.
void SetGlobalDefault(vnl::Frame& frame, const GlobalDefault& entry) {
    const LinkRecord& global = *entry.global;
    switch (entry.start) {
        case GlobalStart::Number:
            // Switches listed as Number, such as has_light, start as the real 0 and not as false.
            vnl::SetGlobal(global, vnl::Value(entry.number));
            break;
        case GlobalStart::Boolean:
            // The comparison makes a real boolean out of the table's number: 0 gives false, 1
            // gives true. Every Boolean row now holds 0, so they all start false.
            vnl::SetGlobal(global, vnl::Value(entry.number == 1));
            break;
        case GlobalStart::GuiObjects:
            // This case and the ones below it ignore the entry's number; the 0 in their rows only
            // fills the column.
            vnl::SetGlobal(global, vnl::Array(frame, {ObjectRef(obj_ui), ObjectRef(obj_main_menu),
                                                      ObjectRef(obj_menu_bg)}));
            break;
        case GlobalStart::LevelFlags:
            // Built on each call, so a reset puts back an array with only the first flag true,
            // whatever was unlocked before.
            vnl::SetGlobal(global, vnl::Array(frame, {vnl::Value(true), vnl::Value(false), vnl::Value(false)}));
            break;
        case GlobalStart::EmptyArray:
            vnl::SetGlobal(global, vnl::Array(frame, {}));
            break;
        case GlobalStart::EnergyMax:
            // When progress is reset, the base and percentage must go back to their start values
            // before this runs, or the maximum keeps the old upgrades. Going through the table in
            // order does that.
            vnl::SetGlobal(global, EnergyMax(frame));
            break;
        case GlobalStart::EnergyCurrent:
            // Depends on net_energy_max having been set, which is the row just above in the table.
            vnl::SetGlobal(global, vnl::GetGlobal(vnl_global_net_energy_max));
            break;
    }
}

}  // namespace game

// Every global in table order, each set once; net_energy_max and
// net_energy_current come from the energy globals set before them.
RValue* vnl_GlobalScript_scr_global(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                    RValue** argv) {
    // The scope also serves as the frame passed to SetGlobalDefault, so the arrays and the call to
    // round are made in this script's frame.
    vnl::ScriptScope f("vnl_GlobalScript_scr_global", self, other, result, argc, argv);
    int32_t line = 0;
    // The reset mark plays no part here: entries that a progress reset leaves alone, such as the
    // volumes, get their start value too.
    for (const game::GlobalDefault& entry : game::GlobalDefaults()) {
        // Set before the entry is handled, so the work for that entry, including the call to
        // round, runs under its own line number.
        f.Line(line++);
        game::SetGlobalDefault(f, entry);
    }
    return f.Return();
}
