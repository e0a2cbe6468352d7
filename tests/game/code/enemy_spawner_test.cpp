// The creature spawner on the game's data in the real start-up, on a
// seeded generator: its two pools of ten parked creatures, the biome's
// limit around the view, the parking of creatures beyond the active zone,
// spawn points only outside the view (its edges count as inside) and, for
// butterflies, off the cave's walls, the cooldown that restarts even when
// no creature is free, and both kinds in one step.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/game/code/creatures_fixture.h"

namespace enemy_spawner_test {

VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(in_pool);
VNL_VAR(visible);
VNL_VAR(hp);
VNL_VAR(move_speed);
VNL_VAR(drop_item_id);
VNL_VAR(light_color);
VNL_VAR(butterfly_timer);
VNL_VAR(fish_timer);
VNL_VAR(max_spawn_attempts);
VNL_VAR(biome_id);
VNL_VAR(max_count);
VNL_FUNC(tilemap_set_width);
VNL_GLOBAL(biomes);

class EnemySpawner : public creatures_fixture::CreatureRun {
protected:
    void SetUp() override {
        CreatureRun::SetUp();
        StartCave();
        SetGlobal("butterfly_spawn_cd", 1);
        SetGlobal("fish_spawn_cd", 1);
    }
    // The spawner, with its creatures kept in place once woken.
    vnl::Value MakeSpawner() {
        spawner_ = Create(game::obj_enemy_spawner, 0, 0);
        for (const char* pool : {"butterfly_pool", "fish_pool"}) {
            for (const vnl::Value& creature : Pool(pool)) Put(creature, vnl_var_move_speed, 0);
        }
        return spawner_;
    }
    std::vector<vnl::Value> Live(const char* pool) {
        std::vector<vnl::Value> live;
        for (const vnl::Value& creature : Pool(pool)) {
            if (!Variable(creature, vnl_var_in_pool).Bool()) live.push_back(creature);
        }
        return live;
    }
    void ParkAll(const char* pool) {
        for (const vnl::Value& creature : Live(pool)) {
            Put(creature, vnl_var_in_pool, true);
            Put(creature, vnl_var_x, -1000);
            Put(creature, vnl_var_y, -1000);
        }
    }
    void SetLimit(const char* kind, double limit) {
        vnl::Frame f("creatures_test", nullptr, nullptr);
        const vnl::Value record = Call(vnl_fn_struct_get, {vnl::GetGlobal(vnl_global_biomes), "biome_1"});
        const vnl::Value enemies = Call(vnl_fn_struct_get, {record, "enemies"});
        vnl::SetMember(Call(vnl_fn_struct_get, {enemies, kind}), vnl_var_max_count, limit);
    }

    vnl::Value spawner_;
};

TEST_F(EnemySpawner, CreateParksTwoPoolsOfTen) {
    MakeSpawner();
    EXPECT_EQ(Variable(spawner_, vnl_var_biome_id).Text(), "biome_1");
    EXPECT_EQ(Get(spawner_, vnl_var_butterfly_timer), 0);
    EXPECT_EQ(Get(spawner_, vnl_var_fish_timer), 0);
    EXPECT_EQ(Get(spawner_, vnl_var_max_spawn_attempts), 20);
    struct Case {
        const char* pool;
        int32_t object;
    };
    for (const Case& c : {Case{"butterfly_pool", game::obj_butterfly}, Case{"fish_pool", game::obj_fish}}) {
        SCOPED_TRACE(c.pool);
        const std::vector<vnl::Value> pool = Pool(c.pool);
        ASSERT_EQ(pool.size(), 10u);
        EXPECT_EQ(Call(vnl_fn_instance_number, {ObjectRef(c.object)}).Real(), 10);
        for (const vnl::Value& creature : pool) {
            EXPECT_TRUE(Variable(creature, vnl_var_in_pool).Bool());
            EXPECT_FALSE(Variable(creature, vnl_var_visible).Bool());
            EXPECT_EQ(Get(creature, vnl_var_x), -1000);
            EXPECT_EQ(Get(creature, vnl_var_y), -1000);
        }
    }
    // The lists end with the room; the creatures with it.
    const vnl::Value list = Global("butterfly_pool");
    Call(vnl_fn_room_goto, {game::AssetRef(game::AssetType::Room, game::rm_biome_2)});
    Step();
    EXPECT_FALSE(Call(vnl_fn_ds_exists, {list, 2}).Bool());
    EXPECT_EQ(Call(vnl_fn_instance_number, {ObjectRef(game::obj_butterfly)}).Real(), 0);
}

TEST_F(EnemySpawner, TheBiomesLimitHoldsInTheZoneAndACaughtOneIsReplacedAfterTheCooldown) {
    ViewAt(4000, 4000);
    MakeSpawner();
    SetGlobal("butterfly_spawn_cd", 5);
    for (int i = 0; i < 60; ++i) {
        Step();
        ASSERT_LE(Live("butterfly_pool").size(), 2u) << "step " << i;
        ASSERT_LE(Live("fish_pool").size(), 2u) << "step " << i;
    }
    ASSERT_EQ(Live("butterfly_pool").size(), 2u);
    ASSERT_EQ(Live("fish_pool").size(), 2u);
    // A woken creature carries the biome's soul and light.
    const vnl::Value woken = Live("butterfly_pool")[0];
    EXPECT_EQ(Variable(woken, vnl_var_drop_item_id).Text(), "butterfly_purpl");
    EXPECT_EQ(Get(woken, vnl_var_light_color), 8388736);
    EXPECT_EQ(Get(woken, vnl_var_hp), 1);
    EXPECT_TRUE(Variable(woken, vnl_var_visible).Bool());
    // Caught: back in the pool; the timer counts again from where it stood.
    Put(woken, vnl_var_in_pool, true);
    int steps = 0;
    while (Live("butterfly_pool").size() < 2 && steps < 20) {
        Step();
        ++steps;
    }
    EXPECT_EQ(steps, 5);
}

TEST_F(EnemySpawner, ACreatureBeyondTheZoneIsParkedWithoutASoul) {
    ViewAt(4000, 4000);
    MakeSpawner();
    SetGlobal("butterfly_spawn_cd", 1000);
    SetGlobal("fish_spawn_cd", 1000);
    const vnl::Value creature = Pool("butterfly_pool")[3];
    Put(creature, vnl_var_in_pool, false);
    Put(creature, vnl_var_visible, true);
    // The zone reaches one view size past the view: 4000 + 2 x 720.
    Put(creature, vnl_var_x, 5440 - 1);
    Put(creature, vnl_var_y, 4100);
    Step();
    EXPECT_FALSE(Variable(creature, vnl_var_in_pool).Bool()) << "inside the zone";
    Put(creature, vnl_var_x, 5440 + 2);
    Step();
    EXPECT_TRUE(Variable(creature, vnl_var_in_pool).Bool());
    EXPECT_FALSE(Variable(creature, vnl_var_visible).Bool());
    EXPECT_EQ(Get(creature, vnl_var_x), -1000);
    EXPECT_EQ(Get(creature, vnl_var_y), -1000);
    EXPECT_EQ(Slots(), 0) << "no soul";
    EXPECT_TRUE(creatures_fixture::CallsOf("effect_create_depth").empty());
}

TEST_F(EnemySpawner, WithTheViewAtTheTopLeftSpawnsComeFromTheRightAndBelow) {
    ViewAt(0, 0);
    MakeSpawner();
    int spawned = 0;
    for (int i = 0; i < 80; ++i) {
        Step();
        for (const char* pool : {"butterfly_pool", "fish_pool"}) {
            for (const vnl::Value& creature : Live(pool)) {
                const double x = Get(creature, vnl_var_x), y = Get(creature, vnl_var_y);
                // The fish's own wave may have moved it a pixel or two.
                EXPECT_GE(x, 0);
                EXPECT_GE(y, 0);
                EXPECT_LE(x, 1440);
                EXPECT_LE(y, 810 + 2);
                EXPECT_TRUE(x > 720 || y > 405 - 2) << x << ", " << y;
                ++spawned;
            }
            ParkAll(pool);
        }
    }
    EXPECT_GT(spawned, 100);
}

TEST_F(EnemySpawner, PointsOnTheViewsEdgeAreRefused) {
    // A view of no size: every spawn point is its corner, on its edge.
    ViewAt(4000, 4000);
    Call(creatures_fixture::vnl_fn_camera_set_view_size, {Camera(), 0, 0});
    MakeSpawner();
    for (int i = 0; i < 30; ++i) {
        Step();
        ASSERT_LE(Get(spawner_, vnl_var_butterfly_timer), 1);
    }
    EXPECT_TRUE(Live("butterfly_pool").empty());
    EXPECT_TRUE(Live("fish_pool").empty());
}

TEST_F(EnemySpawner, ButterfliesAvoidWallsButNotTheMapsOutsideAndFishTakeAnyPoint) {
    ViewAt(4000, 4000);
    // Every cell of the zone is a wall.
    for (int cx = 3280 / 16; cx <= 5440 / 16; ++cx) {
        for (int cy = 3595 / 16; cy <= 4810 / 16; ++cy) SetCell(cx, cy, 1);
    }
    MakeSpawner();
    Step(40);
    EXPECT_TRUE(Live("butterfly_pool").empty());
    EXPECT_EQ(Live("fish_pool").size(), 2u);
    // The map cut down to one column: the zone lies outside it.
    Call(vnl_fn_tilemap_set_width, {TileMap(), 1});
    Step(40);
    EXPECT_EQ(Live("butterfly_pool").size(), 2u);
}

TEST_F(EnemySpawner, WithAllTenInUseNothingSpawnsAndTheTimerKeepsRestarting) {
    ViewAt(4000, 4000);
    SetLimit("butterfly", 20);
    MakeSpawner();
    SetGlobal("butterfly_spawn_cd", 3);
    for (int i = 0; i < 60 && Live("butterfly_pool").size() < 10; ++i) Step();
    ASSERT_EQ(Live("butterfly_pool").size(), 10u);
    std::vector<double> timers;
    for (int i = 0; i < 9; ++i) {
        Step();
        timers.push_back(Get(spawner_, vnl_var_butterfly_timer));
    }
    EXPECT_EQ(Live("butterfly_pool").size(), 10u);
    for (double timer : timers) EXPECT_LT(timer, 3);
    EXPECT_EQ(std::count(timers.begin(), timers.end(), 0.0), 3);
}

TEST_F(EnemySpawner, BothKindsMaySpawnInOneStep) {
    ViewAt(4000, 4000);
    MakeSpawner();
    Step();
    EXPECT_EQ(Live("butterfly_pool").size(), 1u);
    EXPECT_EQ(Live("fish_pool").size(), 1u);
    EXPECT_EQ(Variable(Live("fish_pool")[0], vnl_var_drop_item_id).Text(), "fish_green");
}

TEST_F(EnemySpawner, NoBiomeRecordStillParksButSpawnsNothing) {
    ViewAt(4000, 4000);
    MakeSpawner();
    Put(spawner_, vnl_var_biome_id, "biome_9");
    const vnl::Value creature = Pool("fish_pool")[0];
    Put(creature, vnl_var_in_pool, false);
    Put(creature, vnl_var_x, 100);
    Put(creature, vnl_var_y, 100);
    Step(5);
    EXPECT_TRUE(Live("butterfly_pool").empty());
    EXPECT_TRUE(Live("fish_pool").empty());
}

}  // namespace enemy_spawner_test
