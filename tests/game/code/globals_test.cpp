// The game's globals after the real start-up on the game's data: every one
// of the 89 with its kind and start value, the computed energy pool, and the
// table's saved and reset marks as saving and resetting will read them.
#include <gtest/gtest.h>

#include <string>

#include "game/core/game_globals.h"
#include "tests/game/code/game_code_fixture.h"

namespace globals_test {

using game_code_fixture::GameRun;

// The kind is kept apart from the number because the number can't tell the two apart: a false and
// a real 0 both read as 0 through Real().
enum class Kind { Real, Bool };

// One row of the start-value table. The test looks the global up by name at run time, so a row
// needs no link record of its own.
struct Expected {
    const char* name;
    // Four rows are Bool, and they start false; the others are Real, even switches such as has_net
    // or debugmode that hold 0 or 1.
    Kind kind;
    // For a Bool row this is 0 or 1, since the test reads a boolean back as a number too.
    double value;
};

// The start values, in the order the script sets them; the three arrays are
// checked apart.
const Expected kScalars[] = {
    {"pause", Kind::Bool, 0}, {"tutorial_completed", Kind::Bool, 0}, {"tutorial_step", Kind::Real, 1},
    {"master_volume", Kind::Real, 0.7}, {"sfx_volume", Kind::Real, 0.5}, {"music_volume", Kind::Real, 0.5},
    {"pickup_pitch", Kind::Real, 1}, {"pickup_count", Kind::Real, 0}, {"last_room", Kind::Real, -1},
    {"pixel_mode", Kind::Real, 1}, {"info", Kind::Bool, 0}, {"tile_pixel_scale", Kind::Real, 1.5},
    {"pixel_scale", Kind::Real, 240}, {"pixel_dither", Kind::Real, 0.025},
    {"max_total_enemies", Kind::Real, 50}, {"butterfly_bonus", Kind::Real, 0}, {"fish_bonus", Kind::Real, 0},
    {"butterfly_spawn_cd", Kind::Real, 10}, {"fish_spawn_cd", Kind::Real, 10},
    {"loot_multiplier", Kind::Real, 1}, {"player_move_speed", Kind::Real, 2.5},
    {"player_fly_max_energy", Kind::Real, 100}, {"player_fly_restore", Kind::Real, 0.5},
    {"can_fly", Kind::Bool, 0}, {"stamina_lvl", Kind::Real, 0}, {"regen_lvl", Kind::Real, 0},
    {"has_board", Kind::Real, 0}, {"dust", Kind::Real, 0}, {"res_stone", Kind::Real, 0},
    {"res_shards", Kind::Real, 0}, {"res_silver", Kind::Real, 0}, {"res_gold", Kind::Real, 0},
    {"res_crystal", Kind::Real, 0}, {"mult_yield_stone", Kind::Real, 0}, {"mult_yield_shards", Kind::Real, 0},
    {"mult_yield_silver", Kind::Real, 0}, {"mult_yield_gold", Kind::Real, 0},
    {"mult_yield_crystal", Kind::Real, 0}, {"mult_gen_silver", Kind::Real, 0}, {"mult_gen_gold", Kind::Real, 0},
    {"mult_gen_crystal", Kind::Real, 0}, {"mult_gen_shards", Kind::Real, 0}, {"map_id", Kind::Real, -1},
    {"inv_max_slots", Kind::Real, 2}, {"inv_columns", Kind::Real, 5}, {"inv_max_stack", Kind::Real, 4},
    {"shop_max_slots", Kind::Real, 2}, {"shop_slot_capacity", Kind::Real, 4},
    {"shop_simultaneous_slots", Kind::Real, 1}, {"shop_speed_bonus_percent", Kind::Real, 0},
    {"sell_price_bonus_percent", Kind::Real, 0}, {"has_net", Kind::Real, 1}, {"net_damage", Kind::Real, 10},
    {"net_attack_speed", Kind::Real, 1}, {"net_radius", Kind::Real, 40}, {"net_energy_base", Kind::Real, 100},
    {"net_energy_pct_mult", Kind::Real, 0}, {"net_energy_max", Kind::Real, 100},
    {"net_energy_current", Kind::Real, 100}, {"net_energy_cost", Kind::Real, 5},
    {"net_energy_save_chance", Kind::Real, 0}, {"net_ranged_enabled", Kind::Real, 0},
    {"net_projectile_speed", Kind::Real, 15}, {"has_light", Kind::Real, 0}, {"light_radius", Kind::Real, 40},
    {"laser_base_damage", Kind::Real, 10}, {"laser_add_damage", Kind::Real, 1},
    {"laser_pct_damage", Kind::Real, 0}, {"laser_attack_speed", Kind::Real, 50},
    {"laser_cooldown_reduce_pct", Kind::Real, 0}, {"laser_crit_chance", Kind::Real, 10},
    {"laser_crit_mult", Kind::Real, 150}, {"laser_range", Kind::Real, 100},
    {"laser_energy_save_chance", Kind::Real, 0}, {"laser_aoe_enabled", Kind::Real, 0},
    {"laser_aoe_targets", Kind::Real, 0}, {"laser_aoe_damage_pct", Kind::Real, 10},
    {"laser_chain_enabled", Kind::Real, 0}, {"laser_chain_chance", Kind::Real, 0},
    {"laser_chain_damage", Kind::Real, 50}, {"laser_chain_bounces", Kind::Real, 10},
    {"laser_orbital_enabled", Kind::Real, 0}, {"laser_orbital_chance", Kind::Real, 0},
    {"laser_orbital_damage", Kind::Real, 30}, {"laser_orbital_width", Kind::Real, 50},
    {"debugmode", Kind::Real, 0},
};

// Adds nothing to GameRun but the suite's name; a test still has to call Start before it reads a
// global.
class Globals : public GameRun {};

// Walks the scalar table first, then takes the three array globals one by one, since an array
// can't be held in a table row.
TEST_F(Globals, EveryGlobalHasItsStartValueAfterStartUp) {
    ASSERT_TRUE(Start(game_code_fixture::kBootFirst)) << AllText();
    // 86 scalar rows and the 3 arrays make 89, so a global added to the game needs a row here, or
    // its own check below, and a new total.
    EXPECT_EQ(std::size(kScalars) + 3, 89u);
    for (const Expected& global : kScalars) {
        const vnl::Value value = Global(global.name);
        const uint32_t kind = global.kind == Kind::Bool ? VALUE_BOOL : VALUE_REAL;
        EXPECT_EQ(value.Kind(), kind) << global.name;
        // Compared exactly, without a tolerance: 0.7 here must be the same double, and a value
        // that had passed through single precision would fail.
        EXPECT_EQ(value.Real(), global.value) << global.name;
    }

    const vnl::Value gui = Global("gui_objects");
    ASSERT_EQ(gui.Kind(), uint32_t(VALUE_ARRAY));
    // Kind and length are fatal checks, so that the loop below doesn't index something that isn't
    // a three-element array.
    ASSERT_EQ(Array_Length(gui.Raw()), 3);
    const int32_t objects[] = {game::obj_ui, game::obj_main_menu, game::obj_menu_bg};
    for (int32_t i = 0; i < 3; ++i) {
        const RValue* element = Array_GetElement(gui.Raw(), i);
        // An element must be a reference to an object asset, not a plain number with the same
        // index, and the order of the three counts.
        EXPECT_EQ(RValue_Kind(element), uint32_t(VALUE_REF)) << i;
        EXPECT_EQ(RValue_RefType(element), REF_OBJECT) << i;
        EXPECT_EQ(RValue_RefIndex(element), objects[i]) << i;
    }
    const vnl::Value levels = Global("unlocked_levels");
    ASSERT_EQ(Array_Length(levels.Raw()), 3);
    for (int32_t i = 0; i < 3; ++i) {
        const RValue* element = Array_GetElement(levels.Raw(), i);
        EXPECT_EQ(RValue_Kind(element), uint32_t(VALUE_BOOL)) << i;
        // Only element 0 is unlocked at the start: true, false, false.
        EXPECT_EQ(RValue_ToBool(element), i == 0) << i;
    }
    const vnl::Value pool = Global("object_pool");
    EXPECT_EQ(pool.Kind(), uint32_t(VALUE_ARRAY));
    EXPECT_EQ(Array_Length(pool.Raw()), 0);
    // Comes last so that it covers the text of the start-up and of the reads above.
    EXPECT_EQ(AllText().find("ERROR"), std::string::npos) << AllText();
}

// The marks saving and resetting read: 79 saved, 78 reset, and the globals
// the save leaves out.
TEST(GlobalsTable, HoldsTheSavedAndResetMarks) {
    // Reads the table directly, without starting the game.
    int32_t saved = 0, reset = 0;
    for (const game::GlobalDefault& entry : game::GlobalDefaults()) {
        // A mark that is set adds 1. A new entry with both marks would move the totals from 89, 79
        // and 78 to 90, 80 and 79.
        saved += entry.saved;
        reset += entry.reset;
    }
    EXPECT_EQ(game::GlobalDefaults().size(), 89u);
    EXPECT_EQ(saved, 79);
    EXPECT_EQ(reset, 78);
    for (const game::GlobalDefault& entry : game::GlobalDefaults()) {
        const std::string name = entry.global->name;
        // The totals alone would miss two entries that swapped their marks, so three names are
        // pinned for each uneven combination. These three are saved but keep their value through a
        // reset.
        if (name == "master_volume" || name == "info" || name == "pixel_mode") {
            EXPECT_TRUE(entry.saved && !entry.reset) << name;
        }
        // Neither saved nor reset.
        if (name == "gui_objects" || name == "map_id" || name == "object_pool") {
            EXPECT_FALSE(entry.saved || entry.reset) << name;
        }
        // Reset but left out of the save.
        if (name == "net_energy_max" || name == "debugmode" || name == "pause") {
            EXPECT_TRUE(!entry.saved && entry.reset) << name;
        }
    }
}

}  // namespace globals_test
