// The cave end to end on the game's data in the real start-up (no service
// faked): generation, then rm_biome_1 with its player; a block taken from
// the pool at 0 hit points breaks, pays its drop, and both chunks reach the
// player with two pickup sounds, the second higher.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/game/code/level_fixture.h"

namespace level_run_test {

// Runs the game's start-up, cave generation and the entry into the first biome as one sequence,
// then breaks one block and follows what comes out of it. The test drives the game only by
// stepping frames and setting one variable, and reads the results back from the tile map, the
// globals, the particle pool and the recorded sound calls. Those calls sit in a list shared with
// the level fixture, so it is emptied before the part under test and again at teardown.
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(hp);
VNL_VAR(in_use);
VNL_VAR(room_width);
VNL_VAR(room_height);
VNL_FUNC(tilemap_get);
VNL_FUNC(audio_sound_get_pitch);
VNL_FUNC(audio_sound_get_asset);
VNL_GLOBAL(map_id);
VNL_GLOBAL(get_block_from_pool);
VNL_GLOBAL(particle_pool);

using level_fixture::CallsOf;

class LevelRunEndToEnd : public game_code_fixture::GameRun {
protected:
    void TearDown() override {
        // The list is static and holds values of this run, so it is emptied before the base class
        // ends the run.
        level_fixture::Recorded().clear();
        GameRun::TearDown();
    }
    double Tile(int32_t gx, int32_t gy) {
        return Call(vnl_fn_tilemap_get, {vnl::GetGlobal(vnl_global_map_id), gx, gy}).Real();
    }
    // Pool entries stay in the array when free, so in_use, not the array's length, tells how many
    // chunks are out.
    int32_t Flying() {
        const vnl::Value pool = vnl::GetGlobal(vnl_global_particle_pool);
        int32_t n = 0;
        for (int32_t i = 0; i < Call(level_fixture::vnl_fn_array_length, {pool}).Int(); ++i) {
            n += Variable(vnl::Index(pool, i), vnl_var_in_use).Bool() ? 1 : 0;
        }
        return n;
    }
};

TEST_F(LevelRunEndToEnd, ABlockBreaksAndItsChunksReachThePlayer) {
    ASSERT_TRUE(Start(game_code_fixture::kGenerationFirst)) << AllText();
    level_fixture::Install<0>();
    level_fixture::Install<1>();
    // Waits for both room and player, since the player's position is read below.
    ASSERT_GT(StepUntil(3000, [this] {
                  return Room() == game::rm_biome_1 &&
                         Call(vnl_fn_instance_exists, {game::AssetRef(game::AssetType::Object, game::obj_player)})
                             .Bool();
              }),
              0)
        << AllText();
    {
        vnl::Frame f("level_test", nullptr, nullptr);
        EXPECT_EQ(vnl::Get(f, vnl_var_room_width).Real(), 10000);
        EXPECT_EQ(vnl::Get(f, vnl_var_room_height).Real(), 10000);
    }
    EXPECT_EQ(Global("world_grid").Real(), -4);
    const vnl::Value player = First(game::obj_player);
    // The nearest rock to the player.
    const int32_t pgx = int32_t(std::floor(Variable(player, vnl_var_x).Real() / 16));
    // Pixels to 16-pixel cells: y 100 gives 6.25, so cell 6.
    const int32_t pgy = int32_t(std::floor(Variable(player, vnl_var_y).Real() / 16));
    int32_t gx = -1, gy = -1;
    // Searches growing squares, 9 cells at r = 1, then 25. A gx of 0 or more marks a find and ends
    // all three loops, so the rock is nearest by square ring, not by straight distance.
    for (int32_t r = 1; r < 40 && gx < 0; ++r) {
        for (int32_t dx = -r; dx <= r && gx < 0; ++dx) {
            for (int32_t dy = -r; dy <= r && gx < 0; ++dy) {
                if (Tile(pgx + dx, pgy + dy) == 1) gx = pgx + dx, gy = pgy + dy;
            }
        }
    }
    ASSERT_GE(gx, 0) << "rock near the player";
    const double stone = Global("res_stone").Real();
    const double pitch = Global("pickup_pitch").Real();
    // Drops sounds played before the break, so that only later ones are counted.
    level_fixture::Recorded().clear();
    {
        vnl::Frame f("level_test", nullptr, nullptr);
        const vnl::Value block = vnl::CallMethod(f, vnl::GetGlobal(vnl_global_get_block_from_pool), gx, gy);
        // Only the hit points change here; the break itself happens in the frame stepped next.
        vnl::SetOn(f, block, vnl_var_hp, 0);
    }
    ASSERT_EQ(harness_.StepFrames(1), 1);
    EXPECT_EQ(Tile(gx, gy), 0);
    EXPECT_GT(Global("res_stone").Real(), stone);
    EXPECT_EQ(Flying(), 2);
    ASSERT_GT(StepUntil(600, [this] { return Flying() == 0; }), 0);
    std::vector<vnl::Value> pickups;
    // Calls keep their order, so pickups[0] is the earlier voice. The range test relies on the
    // pickup sounds having consecutive indices.
    for (const auto& call : CallsOf("audio_play_sound")) {
        const int32_t sound = level_fixture::AssetIndex(call.args[0]);
        if (sound >= game::snd_pickup_1 && sound <= game::snd_pickup_3) pickups.push_back(call.result);
    }
    ASSERT_EQ(pickups.size(), 2u) << "two pickup voices";
    const double first = Call(vnl_fn_audio_sound_get_pitch, {pickups[0]}).Real();
    const double second = Call(vnl_fn_audio_sound_get_pitch, {pickups[1]}).Real();
    EXPECT_GT(first, pitch);
    EXPECT_NEAR(second - first, 0.05, 1e-6) << "the second higher";
    const double asset = Call(vnl_fn_audio_sound_get_asset, {pickups[1]}).Real();
    EXPECT_TRUE(asset >= game::snd_pickup_1 && asset <= game::snd_pickup_3);
}

}  // namespace level_run_test
