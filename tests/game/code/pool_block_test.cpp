// Pooled blocks in the real runner: a damaged block forgotten after 240
// steps without hits, a block at 0 hit points breaking (sound under the
// music controller's cooldown, two chunks from the cell centre, the drop
// paid into its counter with the yield multiplier, the tile cleared), and a
// break in a room without a music controller.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

#include "tests/game/code/level_fixture.h"

namespace pool_block_test {

VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(vx);
VNL_VAR(vy);
VNL_VAR(visible);
VNL_VAR(in_use);
VNL_VAR(hp);
VNL_VAR(idle_timer);
VNL_VAR(state);
VNL_VAR(timer);
VNL_VAR(sprite_index);
VNL_VAR(type);
VNL_VAR(id);
VNL_VAR(amount_min);
VNL_VAR(amount_max);
VNL_VAR(tile_drops);
VNL_VAR(biome_id);
VNL_VAR(destroy_sound_cooldown);
VNL_FUNC(random_set_seed);
VNL_FUNC(struct_get);
VNL_FUNC(struct_set);
VNL_FUNC(audio_is_playing);
VNL_GLOBAL(particle_pool);

using level_fixture::AssetIndex;
using level_fixture::CallsOf;
using level_fixture::LevelRun;

class PoolBlock : public LevelRun {
protected:
    // A block bound to a cell of the given tile, its hit points set.
    vnl::Value Damaged(double gx, double gy, double tile, double hp) {
        SetTile(gx, gy, tile);
        const vnl::Value block = Block(gx, gy);
        Put(block, vnl_var_hp, hp);
        return block;
    }
    double Res(const char* name) { return Global(name).Real(); }
    // The chunks in flight.
    std::vector<vnl::Value> Flying() {
        std::vector<vnl::Value> out;
        for (int32_t i = 0; i < Length(vnl_global_particle_pool); ++i) {
            vnl::Value chunk = At(vnl_global_particle_pool, i);
            if (Variable(chunk, vnl_var_in_use).Bool()) out.push_back(chunk);
        }
        return out;
    }
    // Replaces the drop entry of a tile in a biome's table.
    void SetDrop(const char* biome, const char* key, const vnl::Value& drop) {
        const vnl::Value entry = Call(vnl_fn_struct_get, {Global("biomes"), biome});
        Call(vnl_fn_struct_set, {vnl::Member(entry, vnl_var_tile_drops), key, drop});
    }
    // The recorded plays of the break sound (the music controller plays its
    // tracks through the same built-in).
    std::vector<level_fixture::SoundCall> BreakPlays() {
        std::vector<level_fixture::SoundCall> out;
        for (const auto& call : CallsOf("audio_play_sound")) {
            if (AssetIndex(call.args[0]) == game::snd_block_break) out.push_back(call);
        }
        return out;
    }
    int32_t BreakSounds() { return int32_t(BreakPlays().size()); }
    // The pitches set on break voices.
    std::vector<double> BreakPitches() {
        std::vector<double> out;
        const auto plays = BreakPlays();
        for (const auto& call : CallsOf("audio_sound_pitch")) {
            for (const auto& play : plays) {
                if (Same(call.args[0], play.result)) out.push_back(call.args[1].Real());
            }
        }
        return out;
    }
};

// A damaged block goes back to the pool after exactly 240 steps without a
// hit; a block at full hit points never counts.
TEST_F(PoolBlock, ADamagedBlockIsForgottenAfter240IdleSteps) {
    StartLevel();
    EnterBiome();
    const vnl::Value damaged = Damaged(3, 3, 1, 29);
    const vnl::Value whole = Damaged(4, 3, 1, 30);
    Step(239);
    EXPECT_TRUE(Variable(damaged, vnl_var_in_use).Bool());
    EXPECT_EQ(Get(damaged, vnl_var_idle_timer), 239);
    Step();
    EXPECT_FALSE(Variable(damaged, vnl_var_in_use).Bool());
    EXPECT_FALSE(Variable(damaged, vnl_var_visible).Bool());
    EXPECT_EQ(Get(damaged, vnl_var_x), -100);
    EXPECT_EQ(Get(damaged, vnl_var_y), -100);
    EXPECT_EQ(Tile(3, 3), 1) << "the tile stays";
    EXPECT_EQ(Get(damaged, vnl_var_hp), 29) << "kept until the next binding";
    Step(100);
    EXPECT_TRUE(Variable(whole, vnl_var_in_use).Bool());
    EXPECT_EQ(Get(whole, vnl_var_idle_timer), 0);
    const vnl::Value again = Block(3, 3);
    EXPECT_EQ(Get(again, vnl_var_hp), 30) << "the next hit starts from full hit points";
}

// A block at exactly 0 breaks in its next step: the tile is cleared, the
// drop paid, two chunks of the tile's sprite fly from the cell centre and
// the block is parked.
TEST_F(PoolBlock, ABlockAtZeroBreaks) {
    StartLevel();
    EnterBiome();
    SetGlobal("mult_yield_silver", 0);
    const vnl::Value block = Damaged(10, 20, 3, 0);
    Step();
    EXPECT_FALSE(Variable(block, vnl_var_in_use).Bool());
    EXPECT_EQ(Get(block, vnl_var_x), -100);
    EXPECT_EQ(Tile(10, 20), 0);
    EXPECT_GE(Res("res_silver"), 3);
    EXPECT_LE(Res("res_silver"), 5);
    const std::vector<vnl::Value> chunks = Flying();
    ASSERT_EQ(chunks.size(), 2u);
    for (const vnl::Value& chunk : chunks) {
        EXPECT_EQ(Get(chunk, vnl_var_sprite_index), game::spr_chunk_silver);
        EXPECT_EQ(Get(chunk, vnl_var_state), 0);
        // Launched from the centre; a chunk that stepped after the block in
        // the same frame has flown once: x = cx + vx0, vx = 0.86 vx0.
        const double flown = Get(chunk, vnl_var_timer);
        ASSERT_TRUE(flown == 0 || flown == 1);
        EXPECT_NEAR(Get(chunk, vnl_var_x) - flown * Get(chunk, vnl_var_vx) / 0.86, 10 * 16 + 8, 1e-3);
        EXPECT_NEAR(Get(chunk, vnl_var_y) - flown * Get(chunk, vnl_var_vy) / 0.86, 20 * 16 + 8, 1e-3);
    }
    EXPECT_EQ(BreakSounds(), 1);
}

// The worked example: a stone drop of 1 to 2 with a 50% yield pays 2 (1.5
// rounds to even) or 3; over several seeds both happen and nothing else.
TEST_F(PoolBlock, TheStoneYieldRoundsHalvesToEven) {
    StartLevel();
    EnterBiome();
    SetGlobal("mult_yield_stone", 50);
    std::set<double> paid;
    for (int32_t seed = 1; seed <= 24; ++seed) {
        Call(vnl_fn_random_set_seed, {seed});
        const double before = Res("res_stone");
        Damaged(seed, 40, 1, 0);
        Step();
        paid.insert(Res("res_stone") - before);
    }
    EXPECT_EQ(paid, (std::set<double>{2, 3}));
}

// Each drop into its own counter, raised by round(amount x (1 + mult / 100)).
TEST_F(PoolBlock, EachDropPaysItsCounter) {
    const char* counters[] = {"res_stone", "res_shards", "res_silver", "res_gold", "res_crystal"};
    const struct {
        const char* biome;
        double tile;
        const char* counter;
        const char* multiplier;
        double mult;
        double least, most;
    } rows[] = {
        {"biome_1", 4, "res_shards", "mult_yield_shards", 0, 1, 1},
        {"biome_1", 4, "res_shards", "mult_yield_shards", 50, 2, 2},
        {"biome_1", 4, "res_shards", "mult_yield_shards", 250, 4, 4},
        {"biome_1", 3, "res_silver", "mult_yield_silver", 0, 3, 5},
        {"biome_1", 1, "res_stone", "mult_yield_stone", 0, 1, 2},
        {"biome_2", 5, "res_crystal", "mult_yield_crystal", 0, 5, 7},
        {"biome_2", 4, "res_shards", "mult_yield_shards", 0, 2, 2},
        {"biome_3", 6, "res_gold", "mult_yield_gold", 100, 20, 60},
    };
    StartLevel();
    EnterBiome();
    const vnl::Value controller = First(game::obj_biom_control);
    double gx = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.biome << " tile " << row.tile << " x" << row.mult);
        Put(controller, vnl_var_biome_id, row.biome);
        SetGlobal(row.multiplier, row.mult);
        std::map<std::string, double> before;
        for (const char* c : counters) before[c] = Res(c);
        Damaged(++gx, 50, row.tile, 0);
        Step();
        for (const char* c : counters) {
            const double gain = Res(c) - before[c];
            if (std::string(c) == row.counter) {
                EXPECT_GE(gain, row.least);
                EXPECT_LE(gain, row.most);
            } else {
                EXPECT_EQ(gain, 0) << c;
            }
        }
    }
}

// Entries the table does not know pay nothing; a missing amount_min counts
// 1 and a missing amount_max the minimum; a tile with no entry breaks paying
// nothing.
TEST_F(PoolBlock, UnknownDropsPayNothingAndAmountsFallBack) {
    StartLevel();
    EnterBiome();
    auto drop = [](const char* type, const char* id, double amin, double amax) {
        vnl::Value d = vnl::Struct();
        vnl::SetMember(d, vnl_var_type, type);
        if (id) vnl::SetMember(d, vnl_var_id, id);
        if (amin >= 0) vnl::SetMember(d, vnl_var_amount_min, amin);
        if (amax >= 0) vnl::SetMember(d, vnl_var_amount_max, amax);
        return d;
    };
    const struct {
        vnl::Value entry;
        double tile;
        double stone, silver;
    } rows[] = {
        {drop("gem", nullptr, 2, 2), 1, 0, 0},   {drop("Stone", nullptr, 2, 2), 1, 0, 0},
        {drop("ore", "copper", 2, 2), 3, 0, 0},  {drop("ore", nullptr, 2, 2), 3, 0, 0},
        {drop("stone", nullptr, -1, -1), 1, 1, 0}, {drop("stone", nullptr, 4, -1), 1, 4, 0},
        {drop("ore", "silver", -1, 1), 3, 0, 1}, {drop("stone", nullptr, 3, 3), 2, 0, 0},
    };
    double gx = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "row " << gx);
        SetDrop("biome_1", row.tile == 2 ? "1" : (row.tile == 1 ? "1" : "3"), row.entry);
        const double stone = Res("res_stone"), silver = Res("res_silver");
        const vnl::Value block = Damaged(++gx, 60, row.tile, 0);
        Step();
        EXPECT_FALSE(Variable(block, vnl_var_in_use).Bool());
        EXPECT_EQ(Tile(gx, 60), 0);
        EXPECT_EQ(Res("res_stone") - stone, row.stone);
        EXPECT_EQ(Res("res_silver") - silver, row.silver);
    }
}

// Two blocks breaking in one step play one break sound: the second finds
// the music controller's cooldown at 10; after the cooldown a break sounds
// again.
TEST_F(PoolBlock, TwoBreaksInOneStepPlayOneSound) {
    StartLevel();
    EnterBiome();
    Damaged(1, 1, 1, 0);
    Damaged(2, 1, 1, -5);
    Step();
    EXPECT_EQ(Tile(1, 1), 0);
    EXPECT_EQ(Tile(2, 1), 0);
    ASSERT_EQ(BreakSounds(), 1);
    const auto plays = BreakPlays();
    ASSERT_EQ(plays[0].args.size(), 4u);
    EXPECT_EQ(plays[0].args[1].Real(), 1);
    EXPECT_FALSE(plays[0].args[2].Bool());
    EXPECT_EQ(plays[0].args[3].Real(), Global("sfx_volume").Real());
    const std::vector<double> pitches = BreakPitches();
    ASSERT_EQ(pitches.size(), 1u);
    EXPECT_GE(pitches[0], 0.85);
    EXPECT_LE(pitches[0], 1.15);
    EXPECT_TRUE(Call(vnl_fn_audio_is_playing, {plays[0].result}).Bool());
    EXPECT_EQ(Get(First(game::obj_music_controller), vnl_var_destroy_sound_cooldown), 10);
    Step(8);
    Damaged(3, 1, 1, 0);
    Step();
    EXPECT_EQ(BreakSounds(), 1) << "the cooldown reads 1 in the ninth step";
    Damaged(4, 1, 1, 0);
    Step();
    EXPECT_EQ(BreakSounds(), 2);
}

// Without a music controller a break plays its sound with no cooldown and
// raises no error.
TEST_F(PoolBlock, WithoutAMusicControllerABreakStillSounds) {
    level_fixture::Keep keep;
    keep.music = false;
    StartLevel(keep);
    EnterBiome();
    ASSERT_FALSE(Call(vnl_fn_instance_exists, {ObjectRef(game::obj_music_controller)}).Bool());
    Damaged(1, 1, 1, 0);
    Damaged(2, 1, 1, 0);
    Step();
    EXPECT_EQ(Tile(1, 1), 0);
    EXPECT_EQ(Tile(2, 1), 0);
    EXPECT_EQ(BreakSounds(), 2) << "no cooldown to hold the second";
    EXPECT_EQ(Flying().size(), 4u);
    EXPECT_EQ(AllText().find("Unable to find"), std::string::npos) << AllText();
}

}  // namespace pool_block_test
