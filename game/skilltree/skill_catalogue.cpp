// The 100 node rows of the skill tree and their pre-creation units, and the
// room's creation code. A unit assigns only constants, each variable once.
#include "game/skilltree/skill_catalogue.h"

#include "game/game_code.h"

// Fills the skill tree's node instances from one constant table. The macro near the end makes a
// pre-creation function for each block number it is given; that function hands its number to
// AssignRow, which writes the matching row of kSkillNodes into the variables of the instance being
// created. What a row leaves out stays at the defaults that DefineNode sets in skill_tree.cpp, so
// those defaults have to be in place first. The controller's Create later copies the variables
// into its own records and destroys the instances. Names and descriptions are checked while
// compiling, and the room's creation code only hides a layer.
VNL_VAR(node_id);
// A comma-separated list of node ids. The controller splits it at the commas without trimming, so
// a blank after a comma would become part of the id and match no node. The rows here name at most
// one prerequisite each.
VNL_VAR(prereq_ids);
VNL_VAR(display_name);
VNL_VAR(tooltip_text);
VNL_VAR(icon_sprite);
VNL_VAR(max_level);
// Holds the name of a global variable, not a value. Purchase in skill_tree.cpp looks the global up
// by this name and adds bonus_amount to it for each level sold, so a misspelt name here is not
// caught by the compiler.
VNL_VAR(bonus_stat);
VNL_VAR(bonus_amount);
VNL_VAR(node_colour);
// Also the name of a global variable. Purchase sets that global to true when the node's first
// level is bought; later levels leave it alone. Several nodes may share one flag, as light_mass_1
// and light_mass_2 do, because setting it to true again changes nothing.
VNL_VAR(unlock_flag);
// Each resource has a base and an increase, and the price of the next level is base + increase *
// levels already bought. light_atack_per_1 has dust 50 and 10, so its five levels cost 50, 60, 70,
// 80 and 90, together 350 dust.
VNL_VAR(cost_dust_base);
VNL_VAR(cost_dust_inc);
VNL_VAR(cost_stone_base);
VNL_VAR(cost_stone_inc);
VNL_VAR(cost_silver_base);
VNL_VAR(cost_silver_inc);
VNL_VAR(cost_crystal_base);
VNL_VAR(cost_crystal_inc);
VNL_VAR(cost_gold_base);
VNL_VAR(cost_gold_inc);
VNL_FUNC(layer_set_visible);

namespace game {

// block, id, prerequisite, name, description, icon, levels, stat, amount per
// level, flag, {dust, stone, silver, crystal, gold: base, increase}
constexpr SkillNodeRow kSkillNodes[kSkillNodeCount] = {
    {0, "zero", "", "Зов", "Призыв лодки", 16, 1, nullptr, 0, "has_board", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {1, "light", "zero", "Фонарь", "Выжигает землю и разгоняет тьму", 23, 1, nullptr, 0, "has_light", {100, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {2, "energy_1", "light", "Прилив сил", "+50% энергии", 32, 5, "net_energy_pct_mult", 50, "", {0, 0, 20, 10, 0, 0, 0, 0, 0, 0}},
    {3, "light_atack_per_1", "light", "Атака фонаря", "+10% за уровень", 29, 5, "laser_pct_damage", 10, "", {50, 10, 0, 0, 0, 0, 0, 0, 0, 0}},
    {4, "light_radius_1", "light", "Обзор", "+30% Радиуса света", 33, 5, "light_radius", 30, "", {200, 50, 0, 0, 0, 0, 0, 0, 0, 0}},
    {5, "light_atack_1", "light_chain_1", "Атака фонаря", "+2 чистого урона", 30, 5, "laser_add_damage", 2, "", {0, 0, 5, 5, 0, 0, 0, 0, 0, 0}},
    {6, "light_atack_per_2", "light_atack_per_1", "Атака фонаря", "+20% за уровень", 29, 5, "laser_pct_damage", 20, "", {100, 50, 20, 5, 0, 0, 0, 0, 0, 0}},
    {7, "light_radius_2", "light_radius_1", "Обзор", "+50% Радиуса света", 33, 5, "light_radius", 50, "", {300, 100, 0, 0, 0, 0, 0, 0, 0, 0}},
    {8, "light_mass_1", "light_atack_per_2", "Массовая атака", "+1 цель", 27, 3, "laser_aoe_targets", 1, "laser_aoe_enabled", {0, 0, 80, 30, 20, 10, 0, 0, 0, 0}},
    {9, "light_mass_2", "light_mass_1", "Массовая атака", "+1 цель", 27, 4, "laser_aoe_targets", 1, "laser_aoe_enabled", {0, 0, 0, 0, 300, 200, 500, 30, 0, 0}},
    {10, "light_mass_dmg_1", "light_mass_1", "Урон массовой атаки", "+10%", 26, 5, "laser_aoe_damage_pct", 10, "laser_aoe_enabled", {0, 0, 1000, 100, 100, 100, 0, 0, 0, 0}},
    {11, "light_mass_dmg_2", "light_mass_dmg_1", "Урон массовой атаки", "+10%", 26, 6, "laser_aoe_damage_pct", 10, "laser_aoe_enabled", {0, 0, 1500, 150, 200, 200, 150, 50, 0, 0}},
    {12, "light_chain_1", "light_atack_per_1", "Цепной разряд", "+1% шанс активации", 37, 1, "laser_chain_chance", 1, "laser_chain_enabled", {100, 0, 20, 20, 0, 0, 0, 0, 0, 0}},
    {13, "light_chain_2", "light_chain_1", "Цепной разряд", "+1% шанс активации", 37, 5, "laser_chain_chance", 1, "", {0, 0, 500, 100, 100, 50, 0, 0, 0, 0}},
    {14, "light_chain_3", "light_chain_2", "Цепной разряд", "+1% шанс активации", 37, 5, "laser_chain_chance", 1, "", {0, 0, 1500, 500, 100, 50, 300, 20, 0, 0}},
    {15, "light_chain_dmg_1", "light_chain_1", "Урон молнии", "+100", 36, 5, "laser_chain_damage", 100, "", {0, 0, 500, 150, 100, 50, 0, 0, 0, 0}},
    {16, "light_chain_dmg_2", "light_chain_dmg_1", "Урон молнии", "+400", 36, 5, "laser_chain_damage", 400, "", {0, 0, 1000, 250, 0, 0, 500, 100, 0, 0}},
    {17, "light_chain_dmg_3", "light_chain_dmg_2", "Урон молнии", "+500", 36, 5, "laser_chain_damage", 500, "", {0, 0, 3000, 500, 0, 0, 0, 0, 100, 50}},
    {18, "light_chain_bounce_1", "light_chain_1", "Число отскоков", "+1 цель", 35, 3, "laser_chain_bounces", 1, "", {0, 0, 0, 0, 100, 50, 0, 0, 0, 0}},
    {19, "light_chain_bounce_2", "light_chain_bounce_1", "Число отскоков", "+1 цель", 35, 4, "laser_chain_bounces", 1, "", {0, 0, 1000, 250, 0, 0, 500, 100, 0, 0}},
    {20, "light_chain_bounce_3", "light_chain_bounce_2", "Число отскоков", "+1 цель", 35, 5, "laser_chain_bounces", 1, "", {0, 0, 2000, 500, 0, 0, 0, 0, 300, 50}},
    {21, "light_atack_per_3", "light_atack_per_2", "Атака фонаря", "+50% за уровень", 29, 5, "laser_pct_damage", 50, "", {0, 0, 2000, 150, 100, 50, 100, 50, 0, 0}},
    {22, "light_atack_2", "light_atack_1", "Атака фонаря", "+10 чистого урона", 30, 5, "laser_add_damage", 10, "", {0, 0, 100, 20, 20, 10, 0, 0, 0, 0}},
    {23, "light_atack_3", "light_atack_2", "Атака фонаря", "+50 чистого урона", 30, 4, "laser_add_damage", 50, "", {0, 0, 5000, 1000, 300, 150, 0, 0, 0, 0}},
    {24, "light_atack_per_4", "light_atack_per_3", "Атака фонаря", "+100% за уровень", 29, 5, "laser_pct_damage", 100, "", {0, 0, 2500, 200, 300, 100, 400, 100, 100, 50}},
    {25, "light_orbital_2", "light_orbital_1", "Помощь маяка", "+1% шанса активации", 42, 5, "laser_orbital_chance", 1, "", {0, 0, 20000, 1000, 100, 50, 150, 50, 0, 0}},
    {26, "light_orbital_width_1", "light_orbital_1", "Линза Френеля", "+20 % ширине света", 44, 5, "laser_orbital_width", 20, "", {0, 0, 3000, 500, 500, 100, 1000, 200, 0, 0}},
    {27, "light_orbital_dmg_1", "light_orbital_1", "Жгучий свет", "+100 урона маяка", 43, 5, "laser_orbital_damage", 100, "", {0, 0, 1000, 200, 100, 10, 0, 0, 0, 0}},
    {28, "energy_2", "energy_1", "Прилив сил", "+100% энергии", 32, 5, "net_energy_pct_mult", 100, "", {1000, 300, 500, 100, 30, 15, 0, 0, 0, 0}},
    {29, "light_energy_save_1", "energy_1", "Эффективность фонаря", "Шанс 1% не потратить энергию", 31, 5, "laser_energy_save_chance", 1, "", {0, 0, 500, 50, 100, 25, 0, 0, 0, 0}},
    {30, "light_energy_save_2", "light_energy_save_1", "Эффективность фонаря", "Шанс 1% не потратить энергию", 31, 5, "laser_energy_save_chance", 1, "", {0, 0, 1000, 100, 0, 0, 100, 50, 0, 0}},
    {31, "light_energy_save_3", "light_energy_save_2", "Эффективность фонаря", "Шанс 1% не потратить энергию", 31, 5, "laser_energy_save_chance", 1, "", {0, 0, 10000, 250, 0, 0, 0, 0, 100, 100}},
    {32, "light_as_1", "light", "Дозор", "+5% скорости атаки", 28, 5, "laser_cooldown_reduce_pct", 5, "", {0, 0, 30, 10, 0, 0, 0, 0, 0, 0}},
    {33, "light_as_2", "light_as_1", "Ночной дозор", "+5% скорости атаки", 28, 5, "laser_cooldown_reduce_pct", 5, "", {0, 0, 150, 30, 10, 0, 0, 0, 0, 0}},
    {34, "net_aoe_1", "zero", "Длинная палка", "+ 5 к радиусу взмаха", 40, 4, "net_radius", 5, "", {100, 10, 0, 0, 0, 0, 0, 0, 0, 0}},
    {35, "net_aoe_2", "net_aoe_1", "Длинная палка", "+ 7 к радиусу взмаха", 40, 3, "net_radius", 7, "", {150, 20, 0, 0, 0, 0, 0, 0, 0, 0}},
    {36, "net_ranged", "net_aoe_3", "Бросок сетки", "Теперь никто не убежит", 41, 1, "", 5, "net_ranged_enabled", {10000, 0, 3000, 0, 100, 0, 0, 0, 0, 0}},
    {37, "stone_gain_1", "light", "Добыча камня", "+200%", 54, 5, "mult_yield_stone", 200, "", {0, 0, 15, 10, 0, 0, 0, 0, 0, 0}},
    {38, "stone_gain_2", "stone_gain_1", "Добыча камня", "+250%", 54, 5, "mult_yield_stone", 250, "", {500, 0, 100, 30, 0, 0, 0, 0, 0, 0}},
    {39, "silver_gain_1", "stone_gain_2", "Добыча серебра", "+100%", 52, 5, "mult_yield_silver", 100, "", {0, 0, 150, 40, 0, 0, 0, 0, 0, 0}},
    {40, "inv_slot_2", "inv_slot_1", "Карманы +", "+2 слота", 25, 3, "inv_max_slots", 2, "", {500, 100, 600, 100, 0, 0, 0, 0, 0, 0}},
    {41, "move_speed_1", "zero", "Лёгкий шаг", "+ скорость бега", 38, 3, "player_move_speed", 0.5, "", {100, 100, 0, 0, 0, 0, 0, 0, 0, 0}},
    {42, "shop_speed_1", "move_speed_1", "Скорость очищения", "+15%", 51, 3, "shop_speed_bonus_percent", 15, "", {110, 10, 0, 0, 0, 0, 0, 0, 0, 0}},
    {43, "silver_gain_2", "silver_gain_1", "Добыча серебра", "+150%", 52, 5, "mult_yield_silver", 150, "", {0, 0, 300, 80, 20, 5, 0, 0, 0, 0}},
    {44, "stone_gain_3", "stone_gain_2", "Добыча камня", "+400%", 54, 5, "mult_yield_stone", 400, "", {0, 0, 3000, 500, 100, 50, 0, 0, 0, 0}},
    {45, "stone_gain_4", "stone_gain_3", "Добыча камня", "+500%", 54, 5, "mult_yield_stone", 500, "", {0, 0, 0, 0, 1000, 300, 200, 60, 20, 10}},
    {46, "silver_max_1", "silver_gain_1", "Изобилие серебра", "+50%", 53, 5, "mult_gen_silver", 50, "", {0, 0, 200, 60, 40, 20, 0, 0, 0, 0}},
    {47, "silver_max_2", "silver_max_1", "Изобилие серебра", "+100%", 53, 5, "mult_gen_silver", 100, "", {0, 0, 0, 0, 300, 200, 80, 25, 0, 0}},
    {48, "silver_gain_3", "silver_gain_2", "Добыча серебра", "+200%", 52, 5, "mult_yield_silver", 200, "", {0, 0, 0, 0, 200, 50, 100, 30, 0, 0}},
    {49, "crystal_gain_1", "stone_gain_3", "Добыча кристаллов", "+50%", 17, 5, "mult_yield_crystal", 50, "", {0, 0, 3000, 500, 100, 50, 0, 0, 0, 0}},
    {50, "gold_gain_1", "stone_gain_4", "Добыча золота", "+50%", 21, 5, "mult_yield_gold", 50, "", {0, 0, 0, 0, 0, 0, 800, 200, 0, 0}},
    {51, "crystal_gain_2", "crystal_gain_1", "Добыча кристаллов", "+100%", 17, 5, "mult_yield_crystal", 100, "", {0, 0, 5000, 1000, 200, 100, 0, 0, 0, 0}},
    {52, "crystal_max_1", "crystal_gain_1", "Изобилие кристаллов", "+75%", 18, 5, "mult_gen_crystal", 75, "", {0, 0, 2000, 500, 50, 50, 0, 0, 0, 0}},
    {53, "crystal_gain_3", "crystal_gain_2", "Добыча кристаллов", "+150%", 17, 5, "mult_yield_crystal", 150, "", {0, 0, 7000, 1000, 300, 100, 100, 50, 0, 0}},
    {54, "crystal_max_2", "crystal_max_1", "Изобилие кристаллов", "+150%", 18, 5, "mult_gen_crystal", 150, "", {0, 0, 4000, 1000, 150, 50, 0, 0, 50, 10}},
    {55, "gold_max_1", "gold_gain_1", "Изобилие золота", "+50%", 22, 5, "mult_gen_gold", 50, "", {0, 0, 0, 0, 1500, 400, 300, 80, 30, 10}},
    {56, "gold_gain_2", "gold_gain_1", "Добыча золота", "+100%", 21, 5, "mult_yield_gold", 100, "", {0, 0, 0, 0, 2000, 600, 400, 100, 40, 15}},
    {57, "gold_max_2", "gold_max_1", "Изобилие золота", "+100%", 22, 5, "mult_gen_gold", 100, "", {15, 0, 0, 0, 4000, 1200, 1000, 250, 100, 30}},
    {58, "gold_gain_3", "gold_gain_2", "Добыча золота", "+150%", 21, 5, "mult_yield_gold", 150, "", {0, 0, 0, 0, 5000, 1500, 1200, 300, 150, 50}},
    {59, "shard_gain_2", "shard_gain_1", "Добыча Осколков", "+5000%", 45, 2, "mult_yield_shards", 5000, "", {500000, 10000, 0, 0, 0, 0, 0, 0, 0, 0}},
    {60, "shard_max_3", "shard_gain_2", "Изобилие осколков", "+500%", 46, 5, "mult_gen_shards", 500, "", {1000000, 5000, 0, 0, 0, 0, 0, 0, 0, 0}},
    {61, "shard_gain_1", "shard_max_1", "Добыча Осколков", "+3000%", 45, 3, "mult_yield_shards", 3000, "", {300000, 2000, 0, 0, 0, 0, 0, 0, 0, 0}},
    {62, "shard_max_1", "stone_gain_1", "Изобилие осколков", "+200%", 46, 5, "mult_gen_shards", 200, "", {70000, 3000, 0, 0, 0, 0, 0, 0, 0, 0}},
    {63, "bonus_enemy_1", "light_radius_2", "Привлечение душ", "Больше бабочек", 19, 5, "butterfly_bonus", 7, "", {500, 100, 0, 0, 0, 0, 0, 0, 0, 0}},
    {64, "bonus_enemy_2", "bonus_enemy_1", "Привлечение душ", "Больше рыбок", 20, 4, "fish_bonus", 7, "", {700, 150, 0, 0, 0, 0, 0, 0, 0, 0}},
    {65, "bonus_enemy_4", "bonus_enemy_2", "Привлечение душ", "Больше рыбок", 20, 4, "fish_bonus", 7, "", {1000, 300, 0, 0, 0, 0, 0, 0, 0, 0}},
    {66, "bonus_enemy_3", "bonus_enemy_2", "Привлечение душ", "Больше бабочек", 19, 4, "butterfly_bonus", 7, "", {1000, 250, 0, 0, 0, 0, 0, 0, 0, 0}},
    {67, "light_as_4", "light_as_3", "Сумрачный дозор", "+5% скорости атаки", 28, 5, "laser_cooldown_reduce_pct", 5, "", {0, 0, 5000, 1000, 100, 100, 100, 100, 100, 100}},
    {68, "light_as_3", "light_as_2", "Дневной дозор", "+5% скорости атаки", 28, 5, "laser_cooldown_reduce_pct", 5, "", {0, 0, 1000, 500, 50, 10, 0, 0, 0, 0}},
    {69, "net_aoe_3", "net_aoe_2", "Палка 49.5", "+ 10 к радиусу взмаха", 40, 2, "net_radius", 10, "", {200, 30, 0, 0, 0, 0, 0, 0, 0, 0}},
    {70, "energy_4", "net_aoe_1", "Прилив сил", "+25% энергии", 32, 4, "net_energy_pct_mult", 25, "", {500, 150, 0, 0, 0, 0, 0, 0, 0, 0}},
    {71, "shop_money_1", "shop_speed_1", "Каждая пылинка на счету", "+50 % получению пыли", 48, 3, "sell_price_bonus_percent", 50, "", {100, 10, 0, 0, 0, 0, 0, 0, 0, 0}},
    {72, "shop_money_2", "shop_money_1", "Каждая пылинка на счету", "+100%  получению пыли", 48, 3, "sell_price_bonus_percent", 100, "", {1000, 150, 0, 0, 300, 100, 0, 0, 0, 0}},
    {73, "shop_money_3", "shop_money_2", "Каждая пылинка на счету", "+200% получению пыли", 48, 3, "sell_price_bonus_percent", 200, "", {2000, 200, 0, 0, 500, 100, 0, 0, 0, 0}},
    {74, "inv_slot_1", "move_speed_1", "Карманы +", "+1 слот", 25, 2, "inv_max_slots", 1, "", {100, 20, 100, 20, 0, 0, 0, 0, 0, 0}},
    {75, "shop_slots_1", "shop_money_1", "Слоты колодца", "+1 слот", 50, 3, "shop_max_slots", 1, "", {300, 100, 0, 0, 0, 0, 0, 0, 0, 0}},
    {76, "shop_dual_slots_1", "shop_money_1", "Одновременная обработка", "+1 слот", 47, 3, "shop_simultaneous_slots", 1, "", {200, 100, 0, 0, 0, 0, 0, 0, 0, 0}},
    {77, "shop_dual_slots_2", "shop_dual_slots_1", "Одновременная обработка", "+1 слот", 47, 3, "shop_simultaneous_slots", 1, "", {700, 150, 0, 0, 0, 0, 0, 0, 0, 0}},
    {78, "shop_dual_slots_3", "shop_dual_slots_2", "Одновременная обработка", "+1 слот", 47, 3, "shop_simultaneous_slots", 1, "", {800, 200, 0, 0, 0, 0, 0, 0, 0, 0}},
    {79, "shop_slots_2", "shop_slots_1", "Слоты колодца", "+1 слот", 50, 3, "shop_max_slots", 1, "", {1500, 300, 0, 0, 0, 0, 0, 0, 0, 0}},
    {80, "inv_max_1", "move_speed_1", "Как пёрышко", "+2 вместимость сумок", 24, 2, "inv_max_stack", 2, "", {300, 50, 200, 50, 0, 0, 0, 0, 0, 0}},
    {81, "shop_slots_max_1", "shop_dual_slots_1", "Вместимость слотов колодца", "+5", 49, 2, "shop_slot_capacity", 5, "", {300, 110, 0, 0, 0, 0, 0, 0, 0, 0}},
    {82, "shop_slots_max_2", "shop_slots_max_1", "Вместимость слотов колодца", "+5", 49, 3, "shop_slot_capacity", 5, "", {800, 200, 0, 0, 0, 0, 0, 0, 0, 0}},
    {83, "shop_slots_max_3", "shop_slots_max_2", "Вместимость слотов колодца", "+5", 49, 2, "shop_slot_capacity", 5, "", {1000, 300, 0, 0, 0, 0, 0, 0, 0, 0}},
    {84, "shop_slots_3", "shop_slots_2", "Слоты колодца", "+1 слот", 50, 2, "shop_max_slots", 1, "", {2000, 500, 0, 0, 0, 0, 0, 0, 0, 0}},
    {85, "light_atack_4", "light_atack_3", "Атака фонаря", "+300 чистого урона за уровень", 30, 4, "laser_add_damage", 300, "", {0, 0, 0, 0, 2000, 1000, 500, 100, 50, 20}},
    {86, "energy_3", "energy_2", "Прилив сил", "+300% энергии", 32, 3, "net_energy_pct_mult", 300, "", {20000, 1000, 10000, 2500, 200, 50, 400, 20, 0, 0}},
    {87, "energy_5", "energy_4", "Прилив сил", "+50% энергии", 32, 5, "net_energy_pct_mult", 50, "", {2000, 400, 0, 0, 0, 0, 0, 0, 0, 0}},
    {88, "net_energy_save_2", "energy_5", "Эффективность сети", "Шанс 1% не потратить энергию", 31, 5, "net_energy_save_chance", 1, "", {2000, 500, 0, 0, 0, 0, 0, 0, 0, 0}},
    {89, "net_energy_save_1", "energy_4", "Эффективность сети", "Шанс 1% не потратить энергию", 31, 5, "net_energy_save_chance", 1, "", {600, 100, 0, 0, 0, 0, 0, 0, 0, 0}},
    {90, "light_range_1", "light_radius_1", "Дальность луча", "+15", 34, 4, "laser_range", 15, "", {250, 50, 100, 100, 0, 0, 0, 0, 0, 0}},
    {91, "light_range_2", "light_range_1", "Дальность луча", "+30", 34, 4, "laser_range", 30, "", {300, 100, 100, 100, 0, 0, 0, 0, 0, 0}},
    {92, "inv_max_2", "inv_max_1", "Как пёрышко", "+5 вместимость сумок", 24, 2, "inv_max_stack", 5, "", {1000, 200, 2000, 250, 0, 0, 0, 0, 0, 0}},
    {93, "shop_speed_2", "shop_speed_1", "Скорость очищения", "+25%", 51, 3, "shop_speed_bonus_percent", 25, "", {800, 150, 0, 0, 0, 0, 0, 0, 0, 0}},
    {94, "shop_speed_3", "shop_speed_2", "Скорость очищения", "+50%", 51, 3, "shop_speed_bonus_percent", 50, "", {1500, 200, 0, 0, 0, 0, 0, 0, 0, 0}},
    {95, "net_gather_1", "net_aoe_2", "Ловец душ", "х8 пойманных душ", 39, 1, "loot_multiplier", 7, "", {500, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {96, "net_gather_2", "net_gather_1", "Ловец душ", "х18 Пойманных душ", 39, 1, "loot_multiplier", 10, "", {1000, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {97, "shard_max_2", "shard_gain_1", "Изобилие осколков", "+300%", 46, 5, "mult_gen_shards", 300, "", {1000000, 20000, 0, 0, 0, 0, 0, 0, 0, 0}},
    {98, "light_orbital_1", "light_atack_per_1", "Помощь маяка", "+1% шанса активации", 42, 1, "laser_orbital_chance", 1, "laser_orbital_enabled", {0, 0, 20000, 0, 200, 0, 0, 0, 0, 0}},
    {99, "light_orbital_dmg_2", "light_orbital_dmg_1", "Испепеляющий взор", "+1000 урона маяка", 43, 5, "laser_orbital_damage", 1000, "", {0, 0, 5000, 200, 100, 100, 500, 100, 0, 0}},
};

// The tooltip draws every node's name and description: each is a text of
// kTexts, or the build stops here.
static_assert([]() consteval {
    // The lambda runs while compiling, which works because kSkillNodes is constexpr and its rows
    // can be read there. A row added to the table is covered by this loop without further work.
    for (const SkillNodeRow& row : kSkillNodes) {
        // The returned text is thrown away; the call matters only because it must succeed as a
        // constant expression. Ids, prerequisites, stat names and flags are not checked here, so a
        // typing error in one of those still builds.
        Drawn(row.name);
        Drawn(row.tooltip);
    }
    // Gives the assertion its true value. The condition itself can't turn false: a bad text stops
    // the build earlier, inside Drawn.
    return true;
}());

}  // namespace game

namespace {

// Runs parallel to SkillNodeRow::costs: the even index 2 * r is the base of resource r, and the
// odd index after it is the increase. Index 7, for example, is resource 3, crystal, and its
// increase. The order has to follow SkillResource, dust, stone, silver, crystal, gold; swapping
// two entries would charge one resource's price in another without any error.
const LinkRecord* const kCostVariables[game::kCostResources * 2] = {
    &vnl_var_cost_dust_base,    &vnl_var_cost_dust_inc,    &vnl_var_cost_stone_base, &vnl_var_cost_stone_inc,
    &vnl_var_cost_silver_base,  &vnl_var_cost_silver_inc,  &vnl_var_cost_crystal_base, &vnl_var_cost_crystal_inc,
    &vnl_var_cost_gold_base,    &vnl_var_cost_gold_inc};

// The block's assignments: its row's constants to self, the prices that are
// not 0 only.
void AssignRow(const char* name, int32_t block, CInstance* self, CInstance* other) {
    // The frame is given the name of the calling unit and not of this helper, so each block runs
    // under its own name although they share this body.
    vnl::Frame f(name, self, other);
    // The row is picked by its position in the table; its block field is not consulted here. Rows
    // therefore have to stay in block order, since a moved row would give its constants to another
    // instance, with another place in the room. block must lie from 0 to kSkillNodeCount - 1, as
    // the index is not checked.
    const game::SkillNodeRow& row = game::kSkillNodes[block];
    // Counts the assignments really made, so a skipped one takes no number; node_id, the first,
    // stands at 0. Row 1, "light", goes prerequisite 1, name 2, description 3, icon 4, levels 5,
    // colour 6, flag 7 and cost_dust_base 8, because it has no bonus and no other price.
    int32_t line = 0;
    // Has to be unique in the table: prerequisites are found by comparing ids, and the search
    // stops at the first match, so a second node with the same id could never be reached as a
    // prerequisite.
    vnl::Set(f, vnl_var_node_id, row.id);
    // Only the root, "zero", has an empty prerequisite. Its prereq_ids stays at the default "",
    // which the controller turns into an empty list and depth 0, the starting point for the depths
    // of the other nodes.
    if (row.prereq[0] != '\0') {
        f.Line(++line);
        vnl::Set(f, vnl_var_prereq_ids, row.prereq);
    }
    f.Line(++line);
    vnl::Set(f, vnl_var_display_name, row.name);
    f.Line(++line);
    vnl::Set(f, vnl_var_tooltip_text, row.tooltip);
    f.Line(++line);
    // The row holds a bare sprite index; here it becomes a typed sprite reference, the same form
    // DefineNode uses for its default icon. The indices depend on the order of the game's sprites
    // and must change with it.
    vnl::Set(f, vnl_var_icon_sprite, game::AssetRef(game::AssetType::Sprite, row.icon));
    f.Line(++line);
    vnl::Set(f, vnl_var_max_level, row.maxLevel);
    // Null and "" are different cases. Rows 0 and 1 have null and keep the defaults "" and 0. Row
    // 36, "net_ranged", has "" with amount 5, so both are written, yet Purchase still adds nothing
    // because it skips an empty stat name. What that node gives is its flag, net_ranged_enabled.
    if (row.bonusStat != nullptr) {
        f.Line(++line);
        vnl::Set(f, vnl_var_bonus_stat, row.bonusStat);
        f.Line(++line);
        // The gain of one level, not of the whole node. move_speed_1 has 0.5 and three levels, so
        // buying them all raises player_move_speed by 1.5.
        vnl::Set(f, vnl_var_bonus_amount, row.bonusAmount);
    }
    f.Line(++line);
    // 0xFF000000 is 4278190080, and adding the colour 10727989 gives 4288918069. That is above
    // 2147483647, the largest signed 32-bit integer, so the value needs the 64-bit kind. Its low
    // 24 bits are the same colour the other blocks write; only the kind of number and the top byte
    // differ.
    if (block == game::kSkillColourInt64Block) {
        vnl::Set(f, vnl_var_node_colour, vnl::Value::Adopt(RValue_MakeInt64(game::kSkillNodeColourInt64)));
    } else {
        vnl::Set(f, vnl_var_node_colour, game::kSkillNodeColour);
    }
    // An empty flag is left at the default "", which Purchase takes as nothing to switch on.
    if (row.unlockFlag[0] != '\0') {
        f.Line(++line);
        vnl::Set(f, vnl_var_unlock_flag, row.unlockFlag);
    }
    // Walks both halves of each resource in turn, ten cells in all. Row 5, {0, 0, 5, 5, ...},
    // writes only i = 2 and i = 3, cost_stone_base and cost_stone_inc.
    for (int32_t i = 0; i < game::kCostResources * 2; ++i) {
        // The exact comparison is fine because the cells are literals and not results of
        // arithmetic. Skipping a 0 is right only as long as DefineNode sets the price variables to
        // 0 beforehand; the controller copies all ten and needs each of them to exist.
        if (row.costs[i] == 0) continue;
        f.Line(++line);
        vnl::Set(f, *kCostVariables[i], row.costs[i]);
    }
}

}  // namespace

// n is used in three ways: pasted into the function's name, turned into text for the frame, and
// passed as the row number. With 7 it defines vnl_RoomCC_rm_skill_tree_7_PreCreate, which assigns
// row 7. It has to be a plain decimal number: # and ## take the argument as written, so a named
// constant would end up by its name in the function name, and a leading zero would make the row
// number octal.
#define GAME_SKILL_TREE_UNIT_(unused, n)                                                     \
    void vnl_RoomCC_rm_skill_tree_##n##_PreCreate(CInstance* self, CInstance* other) {      \
        AssignRow("vnl_RoomCC_rm_skill_tree_" #n "_PreCreate", n, self, other);               \
    }
// Expands the list of block numbers with the macro above as its callback; the _ only fills the
// parameter that the macro ignores. The functions are outside the unnamed namespace so that other
// units can link to them, while AssignRow stays private to this one.
GAME_SKILL_TREE_BLOCKS(GAME_SKILL_TREE_UNIT_, _)
#undef GAME_SKILL_TREE_UNIT_

// layer_set_visible("Assets_1", false)
void vnl_Room_rm_skill_tree_Create(CInstance* self, CInstance* other) {
    // Runs as the room's creation code, separate from the pre-creation units, and touches no node
    // variable.
    vnl::Frame f("vnl_Room_rm_skill_tree_Create", self, other);
    // The layer is found by name, so renaming it in the room needs the same change here. It is
    // hidden and not destroyed: its elements stay in the room and are just not drawn.
    vnl::Call(f, vnl_fn_layer_set_visible, "Assets_1", false);
}
