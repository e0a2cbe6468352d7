// The energy pool the net and the lantern share, and the lantern shot's
// damage, in the real start-up on the game's data (null device, seeded
// generator): each function called through the global its unit's script
// bound; the net hand's Room Start refilling the pool in a room that the
// keeper (and so his net hand) starts in.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "tests/game/code/game_code_fixture.h"

namespace laser_energy_test {

VNL_GLOBAL(net_energy_current);
VNL_GLOBAL(net_energy_max);
VNL_GLOBAL(net_energy_base);
VNL_GLOBAL(net_energy_pct_mult);
VNL_GLOBAL(net_energy_cost);
VNL_GLOBAL(net_energy_save_chance);
VNL_GLOBAL(laser_energy_save_chance);
VNL_GLOBAL(laser_crit_chance);
VNL_GLOBAL(laser_pct_damage);
VNL_GLOBAL(scr_consume_net_energy);
VNL_GLOBAL(scr_consume_laser_energy);
VNL_GLOBAL(scr_get_calculated_laser_damage);
VNL_VAR(damage);
VNL_VAR(is_crit);
VNL_FUNC(random_set_seed);
VNL_FUNC(random);
VNL_FUNC(instance_number);

// The boot room emptied and first; rm_biome_1 keeps its level controller and
// its keeper, who makes the net hand.
const std::vector<uint8_t>& Bytes() {
    static const std::vector<uint8_t> bytes = [] {
        databuild::Description d = GameAssetsData().description;
        d.header->roomOrder = {3, 0, 1, 2, 4, 5, 6, 7, 8, 9};
        game_code_fixture::KeepInstances(d, [](size_t room, int32_t object) {
            return room == size_t(game::rm_biome_1) &&
                   (object == game::obj_biom_control || object == game::obj_player);
        });
        return databuild::Build(d);
    }();
    return bytes;
}

class Energy : public game_code_fixture::GameRun {
protected:
    void SetUp() override {
        GameRun::SetUp();
        HarnessOptions options;
        options.gameData = Bytes();
        options.nullGraphics = true;
        ASSERT_TRUE(harness_.Start(options)) << AllText();
        ASSERT_EQ(harness_.StepFrames(1), 1);
    }
    vnl::Value Bound(const LinkRecord& global) {
        vnl::Frame f("laser_energy_test", nullptr, nullptr);
        return vnl::CallMethodArgs(f, vnl::GetGlobal(global), {});
    }
    bool Net() { return Bound(vnl_global_scr_consume_net_energy).Bool(); }
    bool Lantern() { return Bound(vnl_global_scr_consume_laser_energy).Bool(); }
    double Pool() { return vnl::GetGlobal(vnl_global_net_energy_current).Real(); }
    void Seed(double seed) { Call(vnl_fn_random_set_seed, {seed}); }
    // The roll random(100) gives next on a generator seeded with seed.
    double RollAfter(double seed) {
        Seed(seed);
        return Call(vnl_fn_random, {100}).Real();
    }
};

// The lantern pays 1 while the pool is above 0 (a pool of 0.5 pays and goes
// to -0.5; one within 0.00001 of 0 counts as empty); an empty pool refuses
// whatever the save chance, and a save chance of 100 makes shots free.
TEST_F(Energy, TheLanternPaysOneWhileThePoolIsAboveZero) {
    const struct {
        double pool, save;
        bool fires;
        double after;
    } cases[] = {{10, 0, true, 9},   {0.5, 0, true, -0.5}, {1, 0, true, 0},          {0, 0, false, 0},
                 {-1, 0, false, -1}, {0, 100, false, 0},   {0.000005, 0, false, 0.000005}, {10, 100, true, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pool << " saving " << c.save);
        vnl::SetGlobal(vnl_global_net_energy_current, c.pool);
        vnl::SetGlobal(vnl_global_laser_energy_save_chance, c.save);
        Seed(7);
        EXPECT_EQ(Lantern(), c.fires);
        EXPECT_DOUBLE_EQ(Pool(), c.after);
    }
    // Free shots stay free over many rolls.
    vnl::SetGlobal(vnl_global_net_energy_current, 3);
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(Lantern());
    EXPECT_EQ(Pool(), 3);
    EXPECT_EQ(harness_.Stop(), 0);
}

// The net pays its whole price or nothing: 5 with cost 5 goes to 0, after
// which both tools are refused; 4 with cost 5 is refused and kept, though
// the lantern still fires 4 shots from it. A pool within 0.00001 of the
// price counts as holding it.
TEST_F(Energy, TheNetPaysTheWholePriceOrNothing) {
    EXPECT_EQ(vnl::GetGlobal(vnl_global_net_energy_cost).Real(), 5);
    vnl::SetGlobal(vnl_global_net_energy_current, 5);
    EXPECT_TRUE(Net());
    EXPECT_EQ(Pool(), 0);
    EXPECT_FALSE(Net());
    EXPECT_FALSE(Lantern());
    EXPECT_EQ(Pool(), 0);

    vnl::SetGlobal(vnl_global_net_energy_current, 4);
    EXPECT_FALSE(Net());
    EXPECT_EQ(Pool(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(Lantern()) << i;
    EXPECT_FALSE(Lantern());

    vnl::SetGlobal(vnl_global_net_energy_current, 4.999995);
    EXPECT_TRUE(Net());
    EXPECT_NEAR(Pool(), -0.000005, 1e-9);
    EXPECT_EQ(harness_.Stop(), 0);
}

// The free-swing roll is the one random(100) of the call, below the chance:
// at 0 every swing pays, at 100 none does; in between each swing follows
// its roll.
TEST_F(Energy, TheNetsSaveRollFollowsTheGenerator) {
    for (const double save : {0.0, 100.0, 30.0}) {
        SCOPED_TRACE(save);
        vnl::SetGlobal(vnl_global_net_energy_save_chance, save);
        for (double seed = 1; seed <= 40; ++seed) {
            const bool saved = RollAfter(seed) < save;
            vnl::SetGlobal(vnl_global_net_energy_current, 50);
            Seed(seed);
            ASSERT_TRUE(Net());
            ASSERT_EQ(Pool(), saved ? 50 : 45) << seed;
            if (save == 0) {
                ASSERT_FALSE(saved);
            }
            if (save == 100) {
                ASSERT_TRUE(saved);
            }
        }
    }
    EXPECT_EQ(harness_.Stop(), 0);
}

// With the default globals a shot does 11, a critical one 16.5; the roll is
// the call's one random(100) against laser_crit_chance, so at 0 nothing
// crits and at 100 everything does; a percent bonus of -100 leaves 0.
TEST_F(Energy, ShotDamageAndCriticalHits) {
    const struct {
        double critChance, pct, normal, critical;
    } cases[] = {{10, 0, 11, 16.5}, {0, 0, 11, 16.5}, {100, 0, 11, 16.5}, {50, -100, 0, 0}, {50, 50, 16.5, 24.75}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "chance " << c.critChance << " pct " << c.pct);
        vnl::SetGlobal(vnl_global_laser_crit_chance, c.critChance);
        vnl::SetGlobal(vnl_global_laser_pct_damage, c.pct);
        std::set<bool> seen;
        for (double seed = 1; seed <= 60; ++seed) {
            const bool crit = RollAfter(seed) < c.critChance;
            Seed(seed);
            const vnl::Value hit = Bound(vnl_global_scr_get_calculated_laser_damage);
            ASSERT_EQ(vnl::Member(hit, vnl_var_is_crit).Kind(), VALUE_BOOL);
            ASSERT_EQ(vnl::Member(hit, vnl_var_is_crit).Bool(), crit) << seed;
            ASSERT_DOUBLE_EQ(vnl::Member(hit, vnl_var_damage).Real(), crit ? c.critical : c.normal) << seed;
            seen.insert(crit);
        }
        if (c.critChance == 0) {
            EXPECT_EQ(seen, std::set<bool>{false});
        } else if (c.critChance == 100) {
            EXPECT_EQ(seen, std::set<bool>{true});
        } else {
            EXPECT_EQ(seen.size(), 2u) << "both kinds in 60 seeds";
        }
    }
    EXPECT_EQ(harness_.Stop(), 0);
}

// The net hand's Room Start sizes the pool from its base and bonus (halves
// to even: 99 with 50 % is 148) and fills it, in every room the keeper
// starts in; a room without him leaves the pool as it is.
TEST_F(Energy, TheNetHandsRoomStartSizesAndFillsThePool) {
    const struct {
        double base, pct, max;
    } cases[] = {{100, 25, 125}, {99, 50, 148}, {100, 0, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.base << " + " << c.pct << " %");
        vnl::SetGlobal(vnl_global_net_energy_base, c.base);
        vnl::SetGlobal(vnl_global_net_energy_pct_mult, c.pct);
        vnl::SetGlobal(vnl_global_net_energy_current, 3);
        Call(vnl_fn_room_goto, {game::AssetRef(game::AssetType::Room, game::rm_biome_1)});
        ASSERT_EQ(harness_.StepFrames(1), 1);
        ASSERT_EQ(Room(), game::rm_biome_1);
        ASSERT_EQ(Call(vnl_fn_instance_number, {game::AssetRef(game::AssetType::Object, game::obj_hand_net)}).Real(),
                  1);
        EXPECT_EQ(vnl::GetGlobal(vnl_global_net_energy_max).Real(), c.max);
        EXPECT_EQ(Pool(), c.max);

        vnl::SetGlobal(vnl_global_net_energy_current, 7);
        Call(vnl_fn_room_goto, {game::AssetRef(game::AssetType::Room, game::rm_boot)});
        ASSERT_EQ(harness_.StepFrames(1), 1);
        ASSERT_EQ(Room(), game::rm_boot);
        EXPECT_EQ(Pool(), 7) << "no keeper, no refill";
    }
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace laser_energy_test
