// Block damage and the least damage pop-up object in the real start-up on
// the game's data (null device, seeded generator): a hit lowers the cell's
// pooled block and records its number at the middle of the cell's top edge
// in the room's one pop-up object; nothing at all happens before a level
// controller has published its block method; the debug marks; the list of
// numbers capped at 30.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/game/code/level_fixture.h"

namespace block_damage_test {

VNL_GLOBAL(scr_apply_block_damage);
VNL_GLOBAL(scr_add_damage_popup);
VNL_GLOBAL(debugmode);
VNL_VAR(hp);
VNL_VAR(idle_timer);
VNL_VAR(debug_flash_timer);
VNL_VAR(debug_last_crit);
VNL_VAR(damage_list);
VNL_VAR(max_popups);
VNL_VAR(add_damage);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(vx);
VNL_VAR(vy);
VNL_VAR(angle);
VNL_VAR(text);
VNL_VAR(alpha);
VNL_VAR(scale);
VNL_VAR(life);
VNL_VAR(max_life);
VNL_FUNC(random_set_seed);
VNL_FUNC(random_range);
VNL_FUNC(lengthdir_x);
VNL_FUNC(lengthdir_y);
VNL_FUNC(instance_number);
VNL_FUNC(variable_global_exists);

using level_fixture::LevelRun;

class BlockDamage : public LevelRun {
protected:
    void Apply(double gx, double gy, double damage, bool crit) {
        Method(vnl_global_scr_apply_block_damage, {gx, gy, damage, crit});
    }
    int32_t Popups() { return Call(vnl_fn_instance_number, {ObjectRef(game::obj_damage_popups)}).Int(); }
    vnl::Value List() { return Variable(First(game::obj_damage_popups), vnl_var_damage_list); }
    int32_t Shown() { return Call(level_fixture::vnl_fn_array_length, {List()}).Int(); }
    vnl::Value Shown(int32_t i) { return vnl::Index(List(), i); }
    std::string Text(int32_t i) { return vnl::Member(Shown(i), vnl_var_text).Text(); }
};

// A hit on cell (10, 4): the block loses the damage and its idle count
// restarts; one pop-up object holds the number at (168, 64) with the three
// random draws made in order (direction, speed, tilt), 45 steps of life,
// opaque and full size; the debug marks stay untouched outside debug mode.
TEST_F(BlockDamage, AHitLowersTheBlockAndRecordsItsNumber) {
    StartLevel();
    EnterBiome();
    const vnl::Value block = Block(10, 4);
    const double hp = Get(block, vnl_var_hp);
    Put(block, vnl_var_idle_timer, 50);
    EXPECT_EQ(Popups(), 0);
    Call(vnl_fn_random_set_seed, {11});
    Apply(10, 4, 11, true);
    EXPECT_EQ(Get(block, vnl_var_hp), hp - 11);
    EXPECT_EQ(Get(block, vnl_var_idle_timer), 0);
    EXPECT_EQ(Get(block, vnl_var_debug_flash_timer), 0);
    EXPECT_FALSE(Variable(block, vnl_var_debug_last_crit).Bool());
    ASSERT_EQ(Popups(), 1);
    const vnl::Value popups = First(game::obj_damage_popups);
    EXPECT_EQ(Get(popups, vnl_var_max_popups), 30);
    EXPECT_EQ(Get(popups, vnl_var_x), 0);
    EXPECT_EQ(Get(popups, vnl_var_y), 0);
    ASSERT_EQ(Shown(), 1);

    Call(vnl_fn_random_set_seed, {11});
    const vnl::Value direction = Call(vnl_fn_random_range, {0, 360});
    const vnl::Value speed = Call(vnl_fn_random_range, {1, 3});
    const double tilt = Call(vnl_fn_random_range, {-10, 10}).Real();
    const vnl::Value number = Shown(0);
    const struct {
        const LinkRecord& field;
        double value;
    } fields[] = {{vnl_var_x, 168},
                  {vnl_var_y, 64},
                  {vnl_var_vx, Call(vnl_fn_lengthdir_x, {speed, direction}).Real()},
                  {vnl_var_vy, Call(vnl_fn_lengthdir_y, {speed, direction}).Real()},
                  {vnl_var_angle, tilt},
                  {vnl_var_alpha, 1},
                  {vnl_var_scale, 1},
                  {vnl_var_life, 45},
                  {vnl_var_max_life, 45}};
    for (const auto& field : fields) EXPECT_EQ(vnl::Member(number, field.field).Real(), field.value) << field.field.name;
    EXPECT_EQ(Text(0), "11");
    EXPECT_EQ(harness_.Stop(), 0);
}

// Numbers are rounded halves to even, so a critical 16.5 shows 16; a hit of
// 0 (a percent bonus of -100) still restarts the idle count and shows 0.
TEST_F(BlockDamage, NumbersRoundHalvesToEvenAndAZeroHitStillCounts) {
    StartLevel();
    EnterBiome();
    const struct {
        double damage;
        const char* text;
    } cases[] = {{16.5, "16"}, {17.5, "18"}, {12.4, "12"}, {12.6, "13"}, {0, "0"}};
    int32_t i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        const vnl::Value block = Block(3, 3);
        const double hp = Get(block, vnl_var_hp);
        Put(block, vnl_var_idle_timer, 17);
        Apply(3, 3, c.damage, false);
        EXPECT_DOUBLE_EQ(Get(block, vnl_var_hp), hp - c.damage);
        EXPECT_EQ(Get(block, vnl_var_idle_timer), 0);
        ASSERT_EQ(Shown(), i + 1);
        EXPECT_EQ(Text(i), c.text);
        ++i;
    }
    EXPECT_EQ(harness_.Stop(), 0);
}

// Before a level controller has bound get_block_from_pool (the boot room) a
// hit does nothing at all: no block, no pop-up object.
TEST_F(BlockDamage, WithoutTheBlockMethodNothingHappens) {
    StartLevel();
    ASSERT_FALSE(Call(vnl_fn_variable_global_exists, {"get_block_from_pool"}).Bool());
    Apply(10, 4, 11, true);
    EXPECT_EQ(Popups(), 0);
    EXPECT_EQ(harness_.Stop(), 0);
}

// In debug mode a hit also marks the block for the debug display with its
// critical flag.
TEST_F(BlockDamage, DebugModeMarksTheBlock) {
    StartLevel();
    EnterBiome();
    vnl::SetGlobal(vnl_global_debugmode, true);
    const vnl::Value block = Block(5, 6);
    Apply(5, 6, 2, true);
    EXPECT_EQ(Get(block, vnl_var_debug_flash_timer), 6);
    EXPECT_TRUE(Variable(block, vnl_var_debug_last_crit).Bool());
    Apply(5, 6, 2, false);
    EXPECT_FALSE(Variable(block, vnl_var_debug_last_crit).Bool());
    EXPECT_EQ(harness_.Stop(), 0);
}

// Two hits on one block in one step lower it twice and show two numbers
// through the one pop-up object; the 31st number drops the oldest, so the
// list stays at 30 with the newest last.
TEST_F(BlockDamage, OnePopupObjectAndAtMostThirtyNumbers) {
    StartLevel();
    EnterBiome();
    const vnl::Value block = Block(7, 7);
    const double hp = Get(block, vnl_var_hp);
    Apply(7, 7, 1, false);
    Apply(7, 7, 2, false);
    EXPECT_EQ(Get(block, vnl_var_hp), hp - 3);
    EXPECT_EQ(Popups(), 1);
    EXPECT_EQ(Shown(), 2);
    for (int32_t damage = 3; damage <= 31; ++damage) {
        Method(vnl_global_scr_add_damage_popup, {10, 20, double(damage)});
    }
    EXPECT_EQ(Popups(), 1);
    ASSERT_EQ(Shown(), 30);
    EXPECT_EQ(Text(0), "2");
    EXPECT_EQ(Text(29), "31");
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace block_damage_test
