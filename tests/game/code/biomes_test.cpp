// The biome table after start-up, member by member, and the BiomeData
// constructor with fewer arguments than members.
#include <gtest/gtest.h>

#include <string>

#include "tests/game/code/game_code_fixture.h"

namespace biomes_test {

using game_code_fixture::GameRun;

// Expected values of one enemy record. The table below fills it by position, so reordering these
// fields without reordering the rows would either fail to compile or compare the wrong members.
struct Creature {
    double maxCount;
    const char* itemId;
    const char* name;
    int32_t icon;
    double color, price, processTime;
};

struct Biome {
    const char* name;
    // Read by index against the list of the same name in the first test, so both must keep one
    // order. In biome_2, index 1 is 50 and is compared with fill_density.
    double generation[8];  // macro_scale .. r1_cluster_size
    const char* oreType;
    double deposits[3];  // r2_tile_index, r2_start_depth, r2_count
    // The index into this array also selects the entry in hp and drop. Index 1, the ore, is the
    // key that differs between the biomes: "3", "5", "6".
    const char* tiles[3];  // rock, ore, shard keys in order
    double hp[3];
    double drop[3][2];  // amount_min, amount_max of rock, ore, shard
    Creature butterfly, fish;
};

// Rows are expected values written out by hand, so a change to the game's table needs the same
// change here. In the biome_2 row, tile "5" has 400 hp and drops 5 to 7 of "crystal".
const Biome kBiomes[] = {
    {"biome_1", {1, 44, 2, 2, 3, 0.1, 150, 3}, "silver", {4, 0.4, 100}, {"1", "3", "4"}, {30, 30, 100},
     {{1, 2}, {3, 5}, {1, 1}},
     {2, "butterfly_purpl", "Изменчивая", 11, 8388736, 115, 120},
     {2, "fish_green", "Ильная", 66, 32768, 225, 180}},
    {"biome_2", {5, 50, 2, 2, 5, 0.1, 200, 3}, "crystal", {4, 0.4, 100}, {"1", "5", "4"}, {400, 400, 500},
     {{1, 2}, {5, 7}, {2, 2}},
     {3, "butterfly_navy", "Лазурная", 11, 8388608, 315, 120},
     {3, "fish_maroon", "Ярая", 66, 128, 525, 180}},
    {"biome_3", {5, 50, 2, 2, 6, 0.1, 250, 4}, "gold", {4, 0.4, 100}, {"1", "6", "4"}, {5000, 5000, 3000},
     {{1, 2}, {10, 30}, {3, 3}},
     {3, "butterfly_white", "Лучезарная", 11, 16777215, 1115, 120},
     {3, "fish_orange", "Искрящая", 66, 4235519, 2125, 180}},
};

class Biomes : public GameRun {
protected:
    // Looks a member up by its name as text, for keys that come from the expected table, such as
    // tile "3". Members known beforehand can go through their link record instead.
    vnl::Value Get(const vnl::Value& s, const char* key) { return Call(vnl_fn_struct_get, {s, key}); }
    void ExpectCreature(const vnl::Value& item, const Creature& c, const std::string& where) {
        EXPECT_EQ(Get(item, "max_count").Real(), c.maxCount) << where;
        EXPECT_EQ(Get(item, "item_id").Text(), c.itemId) << where;
        EXPECT_EQ(Get(item, "name").Text(), c.name) << where;
        // The icon is an asset reference rather than a plain number, so its kind, asset type and
        // index are checked separately. A bare 11 would fail the kind check.
        const vnl::Value icon = Get(item, "icon");
        EXPECT_EQ(icon.Kind(), uint32_t(VALUE_REF)) << where;
        EXPECT_EQ(RValue_RefType(icon.Raw()), REF_ASSET_BASE + 1) << where;
        EXPECT_EQ(RValue_RefIndex(icon.Raw()), c.icon) << where;
        EXPECT_EQ(Get(item, "color").Real(), c.color) << where;
        EXPECT_EQ(Get(item, "price").Real(), c.price) << where;
        EXPECT_EQ(Get(item, "process_time").Real(), c.processTime) << where;
        // Checks absence, which reading the values above could not reveal.
        EXPECT_FALSE(Call(vnl_fn_struct_exists, {item, "base_count"}).Bool()) << where;
    }
};

TEST_F(Biomes, TheTableHoldsEveryBiomeMemberByMember) {
    ASSERT_TRUE(Start(game_code_fixture::kBootFirst)) << AllText();
    EXPECT_EQ(Global("selected_biome").Text(), "biome_1");
    const vnl::Value target = Global("target_room");
    EXPECT_EQ(target.Kind(), uint32_t(VALUE_REF));
    EXPECT_EQ(RValue_RefType(target.Raw()), REF_ASSET_BASE + 3);
    EXPECT_EQ(RValue_RefIndex(target.Raw()), game::rm_biome_1);

    const vnl::Value table = Global("biomes");
    const LinkRecord* generation[] = {&vnl_var_macro_scale,   &vnl_var_fill_density,  &vnl_var_macro_smooth,
                                      &vnl_var_micro_smooth,  &vnl_var_r1_tile_index, &vnl_var_r1_start_depth,
                                      &vnl_var_r1_clusters,   &vnl_var_r1_cluster_size};
    const LinkRecord* deposits[] = {&vnl_var_r2_tile_index, &vnl_var_r2_start_depth, &vnl_var_r2_count};
    for (const Biome& b : kBiomes) {
        const vnl::Value biome = Get(table, b.name);
        // Stops the test here, because all later reads for this biome need an object to read from.
        ASSERT_EQ(biome.Kind(), uint32_t(VALUE_OBJECT)) << b.name;
        // Doubles are compared exactly, so a fraction such as 0.1 has to be the very same double
        // on both sides.
        for (size_t i = 0; i < std::size(generation); ++i)
            EXPECT_EQ(vnl::Member(biome, *generation[i]).Real(), b.generation[i]) << b.name << " " << i;
        EXPECT_EQ(vnl::Member(biome, vnl_var_r1_type).Text(), b.oreType) << b.name;
        for (size_t i = 0; i < std::size(deposits); ++i)
            EXPECT_EQ(vnl::Member(biome, *deposits[i]).Real(), b.deposits[i]) << b.name << " " << i;

        const vnl::Value hp = vnl::Member(biome, vnl_var_tile_hp);
        const vnl::Value drops = vnl::Member(biome, vnl_var_tile_drops);
        // Runs parallel to the tile keys: index 0 is the rock, whose drop type is "stone".
        const char* kinds[] = {"stone", "ore", "shard"};
        for (int32_t t = 0; t < 3; ++t) {
            const std::string where = std::string(b.name) + " tile " + b.tiles[t];
            EXPECT_EQ(Get(hp, b.tiles[t]).Real(), b.hp[t]) << where;
            const vnl::Value drop = Get(drops, b.tiles[t]);
            EXPECT_EQ(Get(drop, "type").Text(), kinds[t]) << where;
            // Only the ore drop carries an id, and it must equal the biome's r1_type. For biome_1,
            // tile "3" has the id "silver", while tiles "1" and "4" must have no such member.
            EXPECT_EQ(Call(vnl_fn_struct_exists, {drop, "id"}).Bool(), t == 1) << where;
            if (t == 1) {
                EXPECT_EQ(Get(drop, "id").Text(), b.oreType) << where;
            }
            EXPECT_EQ(Get(drop, "amount_min").Real(), b.drop[t][0]) << where;
            EXPECT_EQ(Get(drop, "amount_max").Real(), b.drop[t][1]) << where;
        }
        // Only this biome's ore tile has a member.
        for (const char* other : {"3", "5", "6"}) {
            // Building a string makes this compare characters, not pointers. For biome_2, "5" is
            // skipped, so "3" and "6" must be missing from both structs.
            if (other == std::string(b.tiles[1])) continue;
            EXPECT_FALSE(Call(vnl_fn_struct_exists, {hp, other}).Bool()) << b.name << " " << other;
            EXPECT_FALSE(Call(vnl_fn_struct_exists, {drops, other}).Bool()) << b.name << " " << other;
        }
        const vnl::Value enemies = vnl::Member(biome, vnl_var_enemies);
        ExpectCreature(vnl::Member(enemies, vnl_var_butterfly), b.butterfly, std::string(b.name) + " butterfly");
        ExpectCreature(vnl::Member(enemies, vnl_var_fish), b.fish, std::string(b.name) + " fish");
    }
}

TEST_F(Biomes, BiomeDataWithFewerArgumentsHasEveryMember) {
    ASSERT_TRUE(Start(game_code_fixture::kBootFirst)) << AllText();
    vnl::Frame f("biomes_test", nullptr, nullptr);
    // Three arguments for fifteen members: they land in macro_scale, fill_density and
    // macro_smooth, in that order.
    const vnl::Value record = vnl::New(f, vnl_self_vnl_Script_BiomeData, 3, 60, "ignored");
    // The first three names must stay the ones that receive the arguments, since the loop below
    // expects undefined from index 3 on.
    const char* members[] = {"macro_scale",   "fill_density",   "macro_smooth",   "micro_smooth", "r1_tile_index",
                             "r1_start_depth", "r1_clusters",   "r1_cluster_size", "r1_type",     "r2_tile_index",
                             "r2_start_depth", "r2_count",      "tile_hp",        "tile_drops",   "enemies"};
    for (int32_t i = 0; i < 15; ++i) {
        // Existence is tested apart from the value, because a member left without an argument must
        // be present and hold undefined.
        EXPECT_TRUE(Call(vnl_fn_struct_exists, {record, members[i]}).Bool()) << members[i];
        const vnl::Value value = Get(record, members[i]);
        if (i >= 3) {
            EXPECT_TRUE(value.IsUndefined()) << members[i];
        }
    }
    EXPECT_EQ(Get(record, "macro_scale").Real(), 3);
    // The text arrives unchanged in a member that holds a number in the biome table, so the
    // constructor neither converts nor rejects it.
    EXPECT_EQ(Get(record, "macro_smooth").Text(), "ignored");
    // The global is the constructor, callable with new through its value.
    EXPECT_EQ(Global("BiomeData").Kind(), uint32_t(VALUE_OBJECT));
}

}  // namespace biomes_test
