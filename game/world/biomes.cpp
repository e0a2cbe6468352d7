// The biome table: the global script scr_biomes, which names the biome to
// generate next and the room entered after generation, binds the BiomeData
// constructor and builds the three biome records with their hit points,
// drops and creatures.
#include <cstdint>

#include <string>

#include "game/game_code.h"

// Turns three flat rows of constants into the records held in the global biomes. For each row,
// Biome builds the hit point and drop structs, keyed by tile index as text, and the creature
// struct, then hands them with the generation numbers to vnl_Script_BiomeData as fifteen
// arguments. The constructor stores them by position, so the argument list and kBiomeMembers have
// to change together. The global script binds the constructor before building the records and
// stores the finished table last.
VNL_GLOBAL(selected_biome);
VNL_GLOBAL(target_room);
VNL_GLOBAL(BiomeData);
VNL_GLOBAL(biomes);
VNL_VAR(macro_scale);
VNL_VAR(fill_density);
VNL_VAR(macro_smooth);
VNL_VAR(micro_smooth);
VNL_VAR(r1_tile_index);
VNL_VAR(r1_start_depth);
VNL_VAR(r1_clusters);
VNL_VAR(r1_cluster_size);
VNL_VAR(r1_type);
VNL_VAR(r2_tile_index);
VNL_VAR(r2_start_depth);
VNL_VAR(r2_count);
VNL_VAR(tile_hp);
VNL_VAR(tile_drops);
VNL_VAR(enemies);
VNL_VAR(type);
VNL_VAR(id);
VNL_VAR(amount_min);
VNL_VAR(amount_max);
VNL_VAR(max_count);
VNL_VAR(item_id);
VNL_VAR(name);
VNL_VAR(icon);
VNL_VAR(color);
VNL_VAR(price);
VNL_VAR(process_time);
VNL_VAR(butterfly);
VNL_VAR(fish);
VNL_VAR(biome_1);
VNL_VAR(biome_2);
VNL_VAR(biome_3);
VNL_FUNC(struct_set);

namespace {

// The constructor's members in parameter order.
const LinkRecord* const kBiomeMembers[] = {
    &vnl_var_macro_scale,    &vnl_var_fill_density,  &vnl_var_macro_smooth,  &vnl_var_micro_smooth,
    &vnl_var_r1_tile_index,  &vnl_var_r1_start_depth, &vnl_var_r1_clusters,  &vnl_var_r1_cluster_size,
    &vnl_var_r1_type,        &vnl_var_r2_tile_index, &vnl_var_r2_start_depth, &vnl_var_r2_count,
    &vnl_var_tile_hp,        &vnl_var_tile_drops,    &vnl_var_enemies};

// One creature as constants, copied by Creature into a struct. The color field is the engine's
// blue-green-red number: 4235519 is 64 * 65536 + 160 * 256 + 255, so red 255, green 160 and blue
// 64. The butterflies share one icon across the biomes and so do the fish, so colour is what sets
// the icons apart.
struct CreatureRow {
    double maxCount;
    const char* itemId;
    const char* name;
    int32_t icon;
    double color;
    double price;
    double processTime;
};

// Filled by position in kBiomes: a field added or moved here shifts the later numbers in each row,
// and between doubles the compiler does not notice.
struct BiomeRow {
    // Generation and deposit fields, the first twelve constructor arguments.
    double macroScale, fillDensity, macroSmooth, microSmooth;
    double r1TileIndex, r1StartDepth, r1Clusters, r1ClusterSize;
    const char* r1Type;
    double r2TileIndex, r2StartDepth, r2Count;
    // Hit points of rock, ore and shard blocks.
    double rockHp, oreHp, shardHp;
    // Drops: ore and shard amounts (rock yields 1 to 2 stone everywhere).
    double oreMin, oreMax, shardAmount;
    CreatureRow butterfly, fish;
};

constexpr double kRockTile = 1;
constexpr double kStoneMin = 1;
constexpr double kStoneMax = 2;

// Row order matters, since the script takes entry 0 as biome_1, 1 as biome_2 and 2 as biome_3. The
// first row reads: ore tile 3 of type silver, shard tile 4, hit points 30 for rock, 30 for ore and
// 100 for shard, then 3 to 5 ore and 1 shard as drops.
const BiomeRow kBiomes[] = {
    {1, 44, 2, 2, 3, 0.1, 150, 3, "silver", 4, 0.4, 100, 30, 30, 100, 3, 5, 1,
     {2, "butterfly_purpl", game::Drawn("Изменчивая"), game::spr_icon_soul_butterfly, 8388736, 115, 120},
     {2, "fish_green", game::Drawn("Ильная"), game::spr_icon_soul_fish, 32768, 225, 180}},
    {5, 50, 2, 2, 5, 0.1, 200, 3, "crystal", 4, 0.4, 100, 400, 400, 500, 5, 7, 2,
     {3, "butterfly_navy", game::Drawn("Лазурная"), game::spr_icon_soul_butterfly, 8388608, 315, 120},
     {3, "fish_maroon", game::Drawn("Ярая"), game::spr_icon_soul_fish, 128, 525, 180}},
    {5, 50, 2, 2, 6, 0.1, 250, 4, "gold", 4, 0.4, 100, 5000, 5000, 3000, 10, 30, 3,
     {3, "butterfly_white", game::Drawn("Лучезарная"), game::spr_icon_soul_butterfly, 16777215, 1115, 120},
     {3, "fish_orange", game::Drawn("Искрящая"), game::spr_icon_soul_fish, 4235519, 2125, 180}},
};

// The decimal text of a tile index, as readers form the key.
std::string TileKey(double tile) { return std::to_string(int32_t(tile)); }

// TileKey casts to int32_t first because to_string of the double 3 would give 3.000000 instead of
// 3. Setting a key again replaces its value, so the three tile indices of a biome have to differ.
void SetKey(vnl::Frame& f, const vnl::Value& target, double tile, const vnl::Value& value) {
    vnl::Call(f, vnl_fn_struct_set, target, TileKey(tile), value);
}

vnl::Value Drop(const char* type, const char* ore, double amountMin, double amountMax) {
    vnl::Value drop = vnl::Struct();
    vnl::SetMember(drop, vnl_var_type, type);
    // Left out altogether when ore is null, as for stone and shard, so a reader can count on id
    // only where type is ore.
    if (ore) vnl::SetMember(drop, vnl_var_id, ore);
    vnl::SetMember(drop, vnl_var_amount_min, amountMin);
    vnl::SetMember(drop, vnl_var_amount_max, amountMax);
    return drop;
}

vnl::Value Creature(const CreatureRow& row) {
    const vnl::Value icon = game::AssetRef(game::AssetType::Sprite, row.icon);
    vnl::Value item = vnl::Struct();
    vnl::SetMember(item, vnl_var_max_count, row.maxCount);
    vnl::SetMember(item, vnl_var_item_id, row.itemId);
    vnl::SetMember(item, vnl_var_name, row.name);
    vnl::SetMember(item, vnl_var_icon, icon);
    vnl::SetMember(item, vnl_var_color, row.color);
    vnl::SetMember(item, vnl_var_price, row.price);
    vnl::SetMember(item, vnl_var_process_time, row.processTime);
    return item;
}

vnl::Value Biome(vnl::Frame& f, const BiomeRow& row) {
    // The hp and drops structs get the same three keys: 1, 3 and 4 for the first row, 1, 5 and 4
    // for the second. The constructor receives the same ore and shard indices, which keeps the
    // record consistent.
    vnl::Value hp = vnl::Struct();
    SetKey(f, hp, kRockTile, row.rockHp);
    SetKey(f, hp, row.r1TileIndex, row.oreHp);
    SetKey(f, hp, row.r2TileIndex, row.shardHp);
    vnl::Value drops = vnl::Struct();
    SetKey(f, drops, kRockTile, Drop("stone", nullptr, kStoneMin, kStoneMax));
    SetKey(f, drops, row.r1TileIndex, Drop("ore", row.r1Type, row.oreMin, row.oreMax));
    // One number serves as minimum and maximum, so the amount is fixed: 2 to 2 in the second row.
    SetKey(f, drops, row.r2TileIndex, Drop("shard", nullptr, row.shardAmount, row.shardAmount));
    vnl::Value enemies = vnl::Struct();
    vnl::SetMember(enemies, vnl_var_butterfly, Creature(row.butterfly));
    vnl::SetMember(enemies, vnl_var_fish, Creature(row.fish));
    return vnl::New(f, vnl_self_vnl_Script_BiomeData, row.macroScale, row.fillDensity, row.macroSmooth,
                    row.microSmooth, row.r1TileIndex, row.r1StartDepth, row.r1Clusters, row.r1ClusterSize,
                    row.r1Type, row.r2TileIndex, row.r2StartDepth, row.r2Count, hp, drops, enemies);
}

}  // namespace

// function BiomeData(macro_scale, ..., enemies) constructor: each argument
// into the member of its name, in order; a missing one leaves undefined.
RValue* vnl_Script_BiomeData(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script_BiomeData", self, other, result, argc, argv);
    vnl::ConstructorEnter(f, vnl_self_vnl_Script_BiomeData);
    int32_t i = 0;
    // Argument i lands in entry i of kBiomeMembers: 4 in r1_tile_index, 12 in tile_hp and 14 in
    // enemies.
    for (const LinkRecord* member : kBiomeMembers) {
        f.Line(i + 1);
        vnl::Set(f, *member, f.Arg(i));
        ++i;
    }
    return f.Return();
}

// selected_biome = "biome_1"; target_room = rm_biome_1; BiomeData bound;
// biomes = {biome_1: new BiomeData(...), biome_2: ..., biome_3: ...}.
RValue* vnl_GlobalScript_scr_biomes(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                    RValue** argv) {
    vnl::ScriptScope f("vnl_GlobalScript_scr_biomes", self, other, result, argc, argv);
    // Matches a member name of the biomes table built below. The target_room set next belongs to
    // the same biome, so change the two together.
    vnl::SetGlobal(vnl_global_selected_biome, "biome_1");
    f.Line(1);
    vnl::SetGlobal(vnl_global_target_room, game::AssetRef(game::AssetType::Room, game::rm_biome_1));
    f.Line(2);
    vnl::SetGlobal(vnl_global_BiomeData, vnl::Method(f, vnl_Script_BiomeData));
    f.Line(3);
    // The records are built in the order biome_1 to biome_3, and the global is assigned only once
    // all three are in the table, so it never holds a partly filled one.
    const vnl::Value first = Biome(f, kBiomes[0]);
    const vnl::Value second = Biome(f, kBiomes[1]);
    const vnl::Value third = Biome(f, kBiomes[2]);
    vnl::Value table = vnl::Struct();
    vnl::SetMember(table, vnl_var_biome_1, first);
    vnl::SetMember(table, vnl_var_biome_2, second);
    vnl::SetMember(table, vnl_var_biome_3, third);
    vnl::SetGlobal(vnl_global_biomes, table);
    return f.Return();
}
