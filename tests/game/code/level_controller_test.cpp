// The level controller in the real runner: its create event turning a
// generated grid into the room's tiles and size and freeing it, a room
// entered without a grid keeping its own, the pools and the four methods
// published through globals: blocks bound per cell with their hit points,
// the block pool growing, the chunk pool capped at 100, the chunk sprites.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "runner/vm/authoring_ds.h"
#include "tests/game/code/level_fixture.h"

namespace level_controller_test {

VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(visible);
VNL_VAR(in_use);
VNL_VAR(hp);
VNL_VAR(max_hp);
VNL_VAR(grid_x);
VNL_VAR(grid_y);
VNL_VAR(idle_timer);
VNL_VAR(biome_id);
VNL_VAR(sprite_index);
VNL_VAR(room_width);
VNL_VAR(room_height);
VNL_VAR(image_angle);
VNL_VAR(rot_speed);
VNL_VAR(vx);
VNL_VAR(vy);
VNL_FUNC(ds_grid_create);
VNL_FUNC(ds_exists);
VNL_GLOBAL(map_id);
VNL_GLOBAL(object_pool);
VNL_GLOBAL(particle_pool);
VNL_GLOBAL(get_block_from_pool);
VNL_GLOBAL(init_pool_block);
VNL_GLOBAL(destroy_tile);
VNL_GLOBAL(spawn_particle);

using level_fixture::LevelRun;

class LevelController : public LevelRun {
protected:
    double RoomVar(const LinkRecord& variable) {
        vnl::Frame f("level_test", nullptr, nullptr);
        return vnl::Get(f, variable).Real();
    }
    // A w by h grid of tile values 0 to 6 in a pattern, as world_grid.
    int32_t MakeGrid(int32_t w, int32_t h) {
        const int32_t grid = Call(vnl_fn_ds_grid_create, {w, h}).Int();
        for (int32_t i = 0; i < w; ++i) {
            for (int32_t j = 0; j < h; ++j) {
                const RValue value = RValue_MakeReal((i * 3 + j * 5) % 7);
                DsGrid_Set(grid, i, j, &value);
            }
        }
        SetGlobal("world_grid", grid);
        return grid;
    }
    // Every pool entry parked, unused and invisible.
    void ExpectParked(const LinkRecord& pool, int32_t length) {
        ASSERT_EQ(Length(pool), length);
        for (int32_t i = 0; i < length; ++i) {
            const vnl::Value inst = At(pool, i);
            EXPECT_FALSE(Variable(inst, vnl_var_in_use).Bool());
            EXPECT_FALSE(Variable(inst, vnl_var_visible).Bool());
            EXPECT_EQ(Get(inst, vnl_var_x), -100);
            EXPECT_EQ(Get(inst, vnl_var_y), -100);
        }
    }
    void ExpectMethods() {
        for (const LinkRecord* global : {&vnl_global_get_block_from_pool, &vnl_global_init_pool_block,
                                         &vnl_global_destroy_tile, &vnl_global_spawn_particle}) {
            EXPECT_EQ(G(*global).Kind(), uint32_t(VALUE_OBJECT)) << global->name;
        }
        ExpectParked(vnl_global_object_pool, 4);
        ExpectParked(vnl_global_particle_pool, 10);
        EXPECT_EQ(Global("pickup_pitch").Real(), 1);
    }
};

// A generated grid becomes the tile map cell for cell, the room takes its
// size, the grid is freed and world_grid reads noone; cells past the grid
// keep the authored (empty) tiles.
TEST_F(LevelController, TheGeneratedGridBecomesTheTileMapAndIsFreed) {
    StartLevel();
    const int32_t grid = MakeGrid(12, 9);
    const std::vector<double> cells = Cells(grid, 12, 9);
    SetGlobal("pickup_pitch", 1.4);
    EnterBiome();
    for (int32_t i = 0; i < 12; ++i) {
        for (int32_t j = 0; j < 9; ++j) {
            ASSERT_EQ(Tile(i, j), cells[size_t(i) * 9 + size_t(j)]) << i << "," << j;
        }
    }
    EXPECT_EQ(Tile(12, 0), 0);
    EXPECT_EQ(Tile(0, 9), 0);
    EXPECT_EQ(RoomVar(vnl_var_room_width), 12 * 16);
    EXPECT_EQ(RoomVar(vnl_var_room_height), 9 * 16);
    EXPECT_EQ(Global("world_grid").Real(), -4);
    EXPECT_FALSE(Call(vnl_fn_ds_exists, {grid, 5}).Bool());
    EXPECT_EQ(Variable(First(game::obj_biom_control), vnl_var_biome_id).Text(), "biome_1");
    ExpectMethods();
}

// The full cave: 625 by 625 cells make a 10000 by 10000 room.
TEST_F(LevelController, AFullCaveSizesTheRoomTo10000) {
    StartLevel();
    const int32_t grid = MakeGrid(625, 625);
    EnterBiome();
    EXPECT_EQ(RoomVar(vnl_var_room_width), 10000);
    EXPECT_EQ(RoomVar(vnl_var_room_height), 10000);
    EXPECT_EQ(Tile(624, 624), (624 * 3 + 624 * 5) % 7);
    EXPECT_EQ(Tile(400, 17), (400 * 3 + 17 * 5) % 7);
    EXPECT_FALSE(Call(vnl_fn_ds_exists, {grid, 5}).Bool());
}

// Without a live grid (none made, or a freed one) the room keeps its
// authored size and tiles and still gets its pools and methods.
TEST_F(LevelController, WithoutAGridTheRoomKeepsItsOwnTilesAndStillGetsPools) {
    for (bool freedGrid : {false, true}) {
        SCOPED_TRACE(freedGrid ? "a freed grid" : "no grid");
        StartLevel();
        if (freedGrid) {
            const int32_t grid = MakeGrid(3, 3);
            Call(vnl_fn_ds_grid_destroy, {grid});
        }
        SetGlobal("pickup_pitch", 1.4);
        EnterBiome(game::rm_biome_2);
        EXPECT_EQ(RoomVar(vnl_var_room_width), 10000);
        EXPECT_EQ(RoomVar(vnl_var_room_height), 10000);
        EXPECT_EQ(Tile(0, 0), 0);
        EXPECT_EQ(Tile(624, 624), 0);
        EXPECT_EQ(Tile(625, 0), -1) << "the authored map is 625 cells wide";
        ExpectMethods();
        harness_.Stop();
        Run_ResetServices();
        GameFile_SetDescriptorInit(Game_DescriptorInit);
    }
}

// The same cell twice gives the same block with its hit points carried; a
// block parked again is bound afresh with the cell's full hit points.
TEST_F(LevelController, ACellKeepsItsBlockUntilItGoesBackToThePool) {
    StartLevel();
    EnterBiome();
    SetTile(5, 7, 1);
    const vnl::Value block = Block(5, 7);
    EXPECT_TRUE(Variable(block, vnl_var_in_use).Bool());
    EXPECT_TRUE(Variable(block, vnl_var_visible).Bool());
    EXPECT_EQ(Get(block, vnl_var_x), 80);
    EXPECT_EQ(Get(block, vnl_var_y), 112);
    EXPECT_EQ(Get(block, vnl_var_grid_x), 5);
    EXPECT_EQ(Get(block, vnl_var_grid_y), 7);
    EXPECT_EQ(Get(block, vnl_var_hp), 30) << "rock of biome_1";
    Put(block, vnl_var_hp, 20);
    Put(block, vnl_var_idle_timer, 7);
    const vnl::Value again = Block(5, 7);
    EXPECT_TRUE(Same(again, block));
    EXPECT_EQ(Get(again, vnl_var_hp), 20);
    EXPECT_EQ(Get(again, vnl_var_idle_timer), 7) << "a found block is returned unchanged";
    Put(block, vnl_var_in_use, false);
    const vnl::Value fresh = Block(5, 7);
    EXPECT_TRUE(Same(fresh, block)) << "the first free block";
    EXPECT_EQ(Get(fresh, vnl_var_hp), 30);
    EXPECT_EQ(Get(fresh, vnl_var_max_hp), 30);
    EXPECT_EQ(Get(fresh, vnl_var_idle_timer), 0);
}

// Hit points by the cell's tile and the controller's biome: the biome's
// table under the decimal key, 100 for a tile it does not name (an empty
// cell, a cell outside the map), the biome_1 table for an unknown biome.
TEST_F(LevelController, HitPointsComeFromTheBiomesTable) {
    StartLevel();
    SetGlobal("selected_biome", "biome_2");
    EnterBiome(game::rm_biome_2);
    const vnl::Value controller = First(game::obj_biom_control);
    const struct {
        const char* biome;
        double gx, gy, tile, hp;
    } rows[] = {
        {"biome_2", 1, 1, 1, 400},  {"biome_2", 2, 1, 5, 400},    {"biome_2", 3, 1, 4, 500},
        {"biome_2", 4, 1, 0, 100},  {"biome_2", 5, 1, 2, 100},    {"biome_2", -3, 1, -1, 100},
        {"biome_2", 700, 1, -1, 100}, {"biome_1", 6, 1, 1, 30},   {"nowhere", 7, 1, 1, 30},
        {"nowhere", 8, 1, 3, 30},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.biome << " tile " << row.tile);
        Put(controller, vnl_var_biome_id, row.biome);
        if (row.tile >= 0) SetTile(row.gx, row.gy, row.tile);
        const vnl::Value block = Block(row.gx, row.gy);
        EXPECT_EQ(Get(block, vnl_var_hp), row.hp);
        EXPECT_EQ(Get(block, vnl_var_max_hp), row.hp);
        Put(block, vnl_var_in_use, false);
    }
}

// With the four starting blocks in use a fifth cell grows the pool to 5, and
// a parked block is used again before the pool grows.
TEST_F(LevelController, TheBlockPoolGrowsWhenEveryBlockIsInUse) {
    StartLevel();
    EnterBiome();
    std::vector<vnl::Value> blocks;
    for (int32_t i = 0; i < 5; ++i) blocks.push_back(Block(i, 0));
    EXPECT_EQ(Length(vnl_global_object_pool), 5);
    EXPECT_TRUE(Same(At(vnl_global_object_pool, 4), blocks[4]));
    Put(blocks[2], vnl_var_in_use, false);
    EXPECT_TRUE(Same(Block(9, 9), blocks[2]));
    EXPECT_EQ(Length(vnl_global_object_pool), 5);
}

// Chunks: the launch state; the pool grows to 100 and the 101st is refused.
TEST_F(LevelController, TheChunkPoolStopsAt100) {
    StartLevel();
    EnterBiome();
    const vnl::Value first = Method(vnl_global_spawn_particle, {40, 56, 1});
    EXPECT_TRUE(Same(first, At(vnl_global_particle_pool, 0)));
    EXPECT_TRUE(Variable(first, vnl_var_in_use).Bool());
    EXPECT_TRUE(Variable(first, vnl_var_visible).Bool());
    EXPECT_EQ(Get(first, vnl_var_x), 40);
    EXPECT_EQ(Get(first, vnl_var_y), 56);
    const double angle = Get(first, vnl_var_image_angle), spin = Get(first, vnl_var_rot_speed);
    EXPECT_EQ(angle, double(int32_t(angle)));
    EXPECT_GE(angle, 0);
    EXPECT_LE(angle, 360);
    EXPECT_GE(spin, -15);
    EXPECT_LE(spin, 15);
    const double vx = Get(first, vnl_var_vx), vy = Get(first, vnl_var_vy);
    EXPECT_GE(std::hypot(vx, vy), 3.5 - 1e-5);
    EXPECT_LE(std::hypot(vx, vy), 4.5 + 1e-5);
    for (int32_t i = 1; i < 100; ++i) {
        ASSERT_NE(Method(vnl_global_spawn_particle, {0, 0, 1}).Real(), -4) << i;
    }
    EXPECT_EQ(Length(vnl_global_particle_pool), 100);
    EXPECT_EQ(Method(vnl_global_spawn_particle, {0, 0, 1}).Real(), -4);
    EXPECT_EQ(Length(vnl_global_particle_pool), 100);
}

// The chunk's sprite by the tile value, compared as a number.
TEST_F(LevelController, ChunkSpritesFollowTheTile) {
    StartLevel();
    EnterBiome();
    const struct {
        vnl::Value tile;
        int32_t sprite;
    } rows[] = {
        {1, game::spr_chunk_stone},   {3, game::spr_chunk_silver},  {4, game::spr_chunk_shard},
        {5, game::spr_chunk_crystal}, {6, game::spr_chunk_gold},    {2, game::spr_chunk_default},
        {0, game::spr_chunk_default}, {-1, game::spr_chunk_default},
    };
    for (const auto& row : rows) {
        const vnl::Value chunk = Method(vnl_global_spawn_particle, {0, 0, row.tile});
        EXPECT_EQ(Get(chunk, vnl_var_sprite_index), row.sprite) << row.sprite;
        Put(chunk, vnl_var_in_use, false);
    }
}

}  // namespace level_controller_test
