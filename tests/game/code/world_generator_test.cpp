// The cave generator in the real runner on the game's data: each biome's
// cave on the fake clock's seed with its stage trace, the room change into
// the biome room whose level controller takes world_grid into its tile map,
// the parameter fallbacks, the cellular rule on a small grid, the deposit
// counts and the same cave from the same seed.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <utility>

#include "game/world/world_generator.h"
#include "runner/lib/random.h"
#include "tests/game/code/game_code_fixture.h"
#include "tests/game/code/room_play.h"

namespace world_generator_test {

using game_code_fixture::GameRun;

VNL_FUNC(array_length);
VNL_FUNC(tilemap_get);
VNL_FUNC(ds_map_values_to_array);
VNL_FUNC(random_set_seed);
VNL_VAR(__font_data_map);
VNL_VAR(__glyph_data_grid);
VNL_VAR(__generator_state);
VNL_VAR(__glyph_grid);
VNL_VAR(__control_grid);
VNL_VAR(__word_grid);
VNL_VAR(__line_grid);
VNL_VAR(__stretch_grid);
VNL_VAR(__temp_grid);
VNL_VAR(__temp2_grid);
VNL_VAR(__vbuff_pos_grid);

constexpr int32_t kMap = 625;
constexpr int32_t kNoOne = -4;

class WorldGenerator : public GameRun {
protected:
    // Sends the game into the generation room for the biome; answers the
    // frames it took to get there.
    int32_t EnterGeneration(const char* biome, int32_t target, const vnl::Value& table = vnl::Value()) {
        SetGlobal("selected_biome", biome);
        SetGlobal("target_room", game::AssetRef(game::AssetType::Room, target));
        if (!table.IsUndefined()) SetGlobal("biomes", table);
        Call(vnl_fn_room_goto, {game::AssetRef(game::AssetType::Room, game::rm_generation)});
        return StepUntil(5, [this] { return Room() == game::rm_generation; });
    }
    vnl::Value Generator() { return First(game::obj_world_generator); }
    double State() { return Variable(Generator(), vnl_var_gen_state).Real(); }
    bool TransitionExists() {
        return Call(vnl_fn_instance_exists, {game::AssetRef(game::AssetType::Object, game::obj_transition)}).Bool();
    }
    // The grids alive but those the text library holds for the whole game
    // (its protection grid, its fonts' glyph grids and its generator's grids).
    int32_t Grids() {
        const vnl::Value library = TextLibrary();
        std::set<int32_t> kept;
        if (library.Object()) {
            kept.insert(vnl::Member(library, vnl_var___protection_grid).Int());
            const vnl::Value fonts =
                Call(vnl_fn_ds_map_values_to_array, {vnl::Member(library, vnl_var___font_data_map)});
            for (int32_t i = 0; i < Call(vnl_fn_array_length, {fonts}).Int(); ++i) {
                kept.insert(vnl::Member(vnl::Index(fonts, i), vnl_var___glyph_data_grid).Int());
            }
            const vnl::Value generator = vnl::Member(library, vnl_var___generator_state);
            for (const LinkRecord* grid : {&vnl_var___glyph_grid, &vnl_var___control_grid, &vnl_var___word_grid,
                                           &vnl_var___line_grid, &vnl_var___stretch_grid, &vnl_var___temp_grid,
                                           &vnl_var___temp2_grid, &vnl_var___vbuff_pos_grid}) {
                kept.insert(vnl::Member(generator, *grid).Int());
            }
        }
        int32_t live = 0;
        for (int32_t i = 0; i < 256; ++i) live += !kept.count(i) && Call(vnl_fn_ds_exists, {i, 5}).Bool();
        return live;
    }
    vnl::Value Record(std::initializer_list<std::pair<const char*, vnl::Value>> members) {
        vnl::Value record = vnl::Struct();
        for (const auto& [name, value] : members) Call(vnl_fn_struct_set, {record, name, value});
        return record;
    }
};

struct BiomeCase {
    const char* name;
    int32_t room;
    double ore;
    double clusterSize;
    int32_t transitionStep;
};

TEST_F(WorldGenerator, EachBiomeBuildsItsCaveAndLeavesForItsRoom) {
    const BiomeCase cases[] = {{"biome_1", game::rm_biome_1, 3, 3, 88},
                               {"biome_2", game::rm_biome_2, 5, 3, 80},
                               {"biome_3", game::rm_biome_3, 6, 4, 80}};
    for (const BiomeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Start(game_code_fixture::kBootFirst)) << AllText();
        ASSERT_GT(EnterGeneration(c.name, c.room), 0);
        EXPECT_EQ(Variable(Generator(), vnl_var_biome_id).Text(), c.name);

        int32_t step = 0;
        std::vector<double> beforeDeposits;
        int32_t world = -1;
        while (!TransitionExists() && step < 200) {
            const double state = State();
            if (state == 4) {
                world = Global("world_grid").Int();
                beforeDeposits = Cells(world, kMap, kMap);
            }
            ASSERT_EQ(harness_.StepFrames(1), 1);
            ++step;
        }
        // The transition is asked for on the biome's step, with the portal
        // sound, and the room changes on the next step.
        EXPECT_EQ(step, c.transitionStep);
        EXPECT_TRUE(Call(vnl_fn_audio_is_playing, {game::AssetRef(game::AssetType::Sound, game::snd_portal)}).Bool());
        EXPECT_EQ(Room(), game::rm_generation);
        ASSERT_EQ(Global("world_grid").Int(), world);
        EXPECT_EQ(Call(vnl_fn_ds_grid_width, {Global("world_grid")}).Real(), kMap);
        EXPECT_EQ(Call(vnl_fn_ds_grid_height, {Global("world_grid")}).Real(), kMap);
        const std::vector<double> cells = Cells(world, kMap, kMap);
        ASSERT_EQ(beforeDeposits.size(), cells.size());
        ASSERT_EQ(harness_.StepFrames(1), 1);
        EXPECT_EQ(Room(), c.room);

        // The biome room's level controller writes the finished grid into
        // its tile map cell for cell and frees it: no grid is left. (Every
        // seventh column is compared; the controller's own tests check the
        // copy whole on small grids.)
        EXPECT_EQ(Global("world_grid").Real(), -4);
        EXPECT_EQ(Grids(), 0);
        const vnl::Value map = Global("map_id");
        for (int32_t x = 0; x < kMap; x += 7) {
            for (int32_t y = 0; y < kMap; ++y) {
                ASSERT_EQ(Call(vnl_fn_tilemap_get, {map, x, y}).Real(), cells[size_t(x) * kMap + size_t(y)])
                    << x << "," << y;
            }
        }
        const auto at = [](int32_t x, int32_t y) { return size_t(x) * kMap + size_t(y); };
        int32_t ore = 0, shards = 0;
        for (int32_t x = 0; x < kMap; ++x) {
            for (int32_t y = 0; y < kMap; ++y) {
                const double cell = cells[at(x, y)];
                if (x == 0 || x == kMap - 1 || y == kMap - 1) {
                    ASSERT_EQ(cell, 1) << x << "," << y;
                } else if (y < 6) {
                    ASSERT_EQ(cell, 0) << x << "," << y;
                }
                if (cell == beforeDeposits[at(x, y)]) continue;
                // Deposits replace only rock.
                ASSERT_EQ(beforeDeposits[at(x, y)], 1) << x << "," << y;
                if (cell == c.ore) {
                    ++ore;
                    ASSERT_GE(y, 62 - c.clusterSize) << x;
                } else {
                    ASSERT_EQ(cell, 4) << x << "," << y;
                    ++shards;
                    ASSERT_GE(y, 250) << x;
                    ASSERT_LE(y, 623) << x;
                }
            }
        }
        EXPECT_GT(ore, 0);
        EXPECT_EQ(shards, 100);
        EXPECT_EQ(harness_.Stop(), 0);
        EXPECT_EQ(AllText().find("ERROR"), std::string::npos) << AllText();
    }
}

// The create event's fallbacks and the pass counts, with records whose
// members are missing or out of range (plain structs: BiomeData records
// always have all fifteen members).
TEST_F(WorldGenerator, ParametersFallBackAndAreHeldToTheirRanges) {
    struct Case {
        const char* what;
        const char* biome;
        bool ownTable;
        std::initializer_list<std::pair<const char*, vnl::Value>> members;
        double macroScale, fillDensity, macroSmooth, microSmooth;
    };
    const Case cases[] = {
        {"unknown biome", "nowhere", false, {}, 1, 44, 2, 2},
        {"no members", "plain", true, {}, 4, 50, 4, 1},
        {"scale 0", "plain", true, {{"macro_scale", 0}}, 1, 50, 4, 1},
        {"scale -3", "plain", true, {{"macro_scale", -3}}, 1, 50, 4, 1},
        {"smooth 9", "plain", true, {{"macro_scale", 5}, {"macro_smooth", 9}, {"micro_smooth", 5}}, 5, 50, 6, 3},
        {"smooth 0", "plain", true, {{"macro_scale", 5}, {"macro_smooth", 0}, {"micro_smooth", 0}}, 5, 50, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Start(game_code_fixture::kBootFirst)) << AllText();
        vnl::Value table;
        if (c.ownTable) table = Record({{"plain", Record(c.members)}});
        ASSERT_GT(EnterGeneration(c.biome, game::rm_biome_1, table), 0);
        const vnl::Value generator = Generator();
        EXPECT_EQ(Variable(generator, vnl_var_macro_scale).Real(), c.macroScale);
        EXPECT_EQ(Variable(generator, vnl_var_fill_density).Real(), c.fillDensity);
        EXPECT_EQ(Variable(generator, vnl_var_macro_smooth).Real(), c.macroSmooth);
        EXPECT_EQ(Variable(generator, vnl_var_micro_smooth).Real(), c.microSmooth);
        if (c.macroScale == 5) {
            // Passes over the low grid: at most 6, at least one.
            ASSERT_GT(StepUntil(100, [this] { return State() == 2; }), 0);
            EXPECT_EQ(Variable(generator, vnl_var_macro_pass_count).Real(), std::max(1.0, c.macroSmooth));
            std::set<double> states;
            ASSERT_GT(StepUntil(10, [&] {
                          states.insert(State());
                          return State() >= 3;
                      }),
                      0);
            // micro_smooth 0 goes from scaling up straight to the deposits.
            const bool skips = c.microSmooth == 0;
            EXPECT_EQ(State(), skips ? 4 : 3);
            if (skips) {
                EXPECT_EQ(Variable(generator, vnl_var_temp_micro_grid).Real(), kNoOne);
            }
            EXPECT_EQ(Grids(), skips ? 1 : 2);  // world_grid, and the snapshot while detail runs
        }
        EXPECT_EQ(harness_.Stop(), 0);
    }
}

// n > 4 makes rock, n < 4 opens, n = 4 keeps the cell as it was.
TEST_F(WorldGenerator, TheCellularRuleKeepsACellWithFourRockNeighbours) {
    ASSERT_TRUE(Start(game_code_fixture::kBootFirst)) << AllText();
    struct Case {
        int32_t neighbours;
        double before, after;
    };
    const Case cases[] = {{5, 0, 1}, {8, 0, 1}, {4, 0, 0}, {4, 1, 1}, {3, 1, 0}, {0, 1, 0}};
    const int32_t around[8][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}};
    for (const Case& c : cases) {
        RValue live = RValue_MakeReal(0), snapshot = RValue_MakeReal(0);
        DsGrid_Create(&live, 3, 3);
        DsGrid_Create(&snapshot, 3, 3);
        const int32_t liveGrid = RValue_RefIndex(&live), snapshotGrid = RValue_RefIndex(&snapshot);
        const RValue rock = RValue_MakeReal(1), before = RValue_MakeReal(c.before);
        for (int32_t i = 0; i < c.neighbours; ++i) DsGrid_Set(snapshotGrid, around[i][0], around[i][1], &rock);
        DsGrid_Set(liveGrid, 1, 1, &before);
        game::SmoothBand(liveGrid, snapshotGrid, 3, 3, 1, 2);
        EXPECT_EQ(Cells(liveGrid, 3, 3)[4], c.after) << c.neighbours << " around " << c.before;
        Call(vnl_fn_ds_grid_destroy, {vnl::Value::Adopt(live)});
        Call(vnl_fn_ds_grid_destroy, {vnl::Value::Adopt(snapshot)});
    }
}

TEST_F(WorldGenerator, DepositCountsFollowTheGenerationBonuses) {
    ASSERT_TRUE(Start(game_code_fixture::kBootFirst)) << AllText();
    vnl::Frame f("world_generator_test", nullptr, nullptr);
    const vnl::Value biome1 = vnl::Call(f, vnl_fn_struct_get, Global("biomes"), "biome_1");
    EXPECT_EQ(game::WantedOreClusters(f, biome1), 150);
    SetGlobal("mult_gen_silver", 50);
    EXPECT_EQ(game::WantedOreClusters(f, biome1), 225);
    // Halves go to the even neighbour; another ore kind takes no bonus.
    EXPECT_EQ(game::WantedOreClusters(f, Record({{"r1_type", "silver"}, {"r1_clusters", 3}})), 4);
    EXPECT_EQ(game::WantedOreClusters(f, Record({{"r1_type", "copper"}, {"r1_clusters", 3}})), 3);
    EXPECT_EQ(game::WantedOreClusters(f, Record({{"r1_clusters", 3}})), 3);
    SetGlobal("mult_gen_shards", 25);
    EXPECT_EQ(game::WantedShards(f, biome1), 125);
}

// A cave follows its seed alone, on a small map (what is checked does not
// depend on its size). Two runs in one process whose generators take their
// seed from the clock at the same frame draw the same seed and the same
// cells, however the run before ended (a released display once carried its
// pacing into the next run's clock); and two later generations in a run,
// each set to one seed, give the same cells (nothing the generator reads is
// left over from the generation before).
TEST_F(WorldGenerator, OneSeedGivesOneCaveInEveryRunAndEveryGeneration) {
    constexpr int32_t kSmall = 48;
    // A generation of biome_1, on the clock's seed or on the seed given;
    // the seed used and the cells made.
    const auto generate = [this](std::optional<uint32_t> given) {
        std::pair<uint32_t, std::vector<double>> made;
        if (EnterGeneration("biome_1", game::rm_biome_1) <= 0) return made;
        if (given) Call(vnl_fn_random_set_seed, {double(*given)});
        made.first = Random_GetSeed();
        room_play::HoldToSmallMap(Generator(), kSmall);
        if (StepUntil(40, [this] { return State() == 5; }) > 0) {
            made.second = Cells(Global("world_grid").Int(), kSmall, kSmall);
        }
        return made;
    };
    std::pair<uint32_t, std::vector<double>> first;
    for (int32_t run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(Start(game_code_fixture::kBootFirst)) << AllText();
        ASSERT_EQ(harness_.StepFrames(2), 2);
        const auto made = generate(std::nullopt);
        ASSERT_EQ(made.second.size(), size_t(kSmall) * kSmall);
        if (run == 0) {
            first = made;
            // The seed set after the room's first step, the same in both.
            const auto again = generate(first.first);
            EXPECT_EQ(again.second.size(), made.second.size());
            EXPECT_EQ(generate(first.first), again) << "a later generation on the same seed";
        } else {
            EXPECT_EQ(made, first) << "the same frame of a new run";
        }
        EXPECT_EQ(harness_.Stop(), 0);
        EXPECT_EQ(AllText().find("ERROR"), std::string::npos) << AllText();
    }
}

}  // namespace world_generator_test

namespace world_generator_start_test {

// The game's data made from assets/ with the generation room first: the
// game generates biome_1 at start and steps into rm_biome_1 with its cave.
class GenerationFirst : public game_code_fixture::GameRun {};

TEST_F(GenerationFirst, TheGameStartsGeneratingAndEntersTheFirstBiome) {
    ASSERT_TRUE(Start(game_code_fixture::kGenerationFirst)) << AllText();
    EXPECT_EQ(Room(), game::rm_generation);
    EXPECT_EQ(StepUntil(120, [this] { return Room() == game::rm_biome_1; }), 89);
    // The cave now stands in the world tile layer: its rock floor and sky.
    EXPECT_EQ(Global("world_grid").Real(), -4);
    EXPECT_EQ(Call(world_generator_test::vnl_fn_tilemap_get, {Global("map_id"), 300, 624}).Real(), 1);
    EXPECT_EQ(Call(world_generator_test::vnl_fn_tilemap_get, {Global("map_id"), 300, 2}).Real(), 0);
    EXPECT_EQ(harness_.StepFrames(10), 10);
    EXPECT_EQ(harness_.Stop(), 0);
    EXPECT_EQ(AllText().find("ERROR"), std::string::npos) << AllText();
}

}  // namespace world_generator_start_test
