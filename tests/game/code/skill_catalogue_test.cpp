// The skill tree's node table as data: ids, levels and the tree's shape, the
// globals the nodes name, what every level bought adds up to, and the room
// data's own copy of the ids and prerequisites, block by block.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/core/game_globals.h"
#include "game/skilltree/skill_catalogue.h"

namespace skill_catalogue_test {

using game::kSkillNodes;

// Groups the node ids by the prerequisite they name, in table order. The root names an empty
// prerequisite, so it sits under the key "". A leaf gets no key at all, because a key is made only
// when some row names it; callers therefore look ids up with find or count.
std::map<std::string, std::vector<std::string>> Children() {
    std::map<std::string, std::vector<std::string>> children;
    for (const game::SkillNodeRow& row : kSkillNodes) children[row.prereq].push_back(row.id);
    return children;
}

// Counts the node itself plus everything below it, by recursion over the map from Children. An id
// without an entry counts as 1, which ends each branch. There is no guard against a cycle, so the
// links below the id must form a tree.
int32_t SubtreeSize(const std::map<std::string, std::vector<std::string>>& children, const std::string& id) {
    int32_t size = 1;
    const auto found = children.find(id);
    if (found == children.end()) return size;
    for (const std::string& child : found->second) size += SubtreeSize(children, child);
    return size;
}

// Maps each global's name to its default number. Keys are std::string, so the names in the node
// table match by their text and not by pointer.
std::map<std::string, double> GlobalStarts() {
    std::map<std::string, double> starts;
    for (const game::GlobalDefault& entry : game::GlobalDefaults()) starts[entry.global->name] = entry.number;
    return starts;
}

TEST(SkillCatalogue, IdsLevelsAndBlocks) {
    std::set<std::string> ids;
    double levels = 0;
    for (size_t i = 0; i < game::kSkillNodeCount; ++i) {
        const game::SkillNodeRow& row = kSkillNodes[i];
        // A row's block must equal its index, since other code here reads kSkillNodes[block]
        // directly.
        EXPECT_EQ(row.block, int32_t(i));
        EXPECT_TRUE(ids.insert(row.id).second) << row.id;
        EXPECT_GE(row.maxLevel, 1);
        EXPECT_LE(row.maxLevel, 6);
        EXPECT_GE(row.icon, 16) << row.id;
        EXPECT_LE(row.icon, 54) << row.id;
        levels += row.maxLevel;
    }
    EXPECT_EQ(ids.size(), 100u);
    // The sum catches a changed maxLevel that still lies within 1 to 6.
    EXPECT_EQ(levels, 400);
}

// One tree under zero: every prerequisite names a node, the three subtrees,
// the deepest nodes and the leaves.
TEST(SkillCatalogue, OneTreeRootedAtZero) {
    std::map<std::string, std::string> parent;
    // Filled completely before the checks, so a prerequisite that stands later in the table than
    // its dependant is still found.
    for (const game::SkillNodeRow& row : kSkillNodes) parent[row.id] = row.prereq;
    for (const game::SkillNodeRow& row : kSkillNodes) {
        if (std::string(row.id) == "zero") {
            // Only the root may have an empty prerequisite. On another row it fails the lookup
            // below, as no node has an empty id.
            EXPECT_STREQ(row.prereq, "");
        } else {
            EXPECT_TRUE(parent.count(row.prereq)) << row.id << " requires " << row.prereq;
        }
    }
    // Walks up from a node to zero and counts the links: zero gives 0, light gives 1. The id is
    // taken by value because the walk overwrites it. In a cycle the walk stops at 101 links
    // instead of running forever, and the expected depth then fails.
    const auto depth = [&](std::string id) {
        int32_t links = 0;
        while (id != "zero" && links <= 100) id = parent[id], ++links;
        return links;
    };
    const auto children = Children();
    // The vector comparison also fixes the order of the children, which is their order in the
    // table.
    EXPECT_EQ(children.at("zero"), (std::vector<std::string>{"light", "net_aoe_1", "move_speed_1"}));
    // The root and its three subtrees add up, 1 + 69 + 10 + 20 = 100, so no node hangs outside the
    // tree.
    EXPECT_EQ(SubtreeSize(children, "zero"), 100);
    EXPECT_EQ(SubtreeSize(children, "light"), 69);
    EXPECT_EQ(SubtreeSize(children, "net_aoe_1"), 10);
    EXPECT_EQ(SubtreeSize(children, "move_speed_1"), 20);
    int32_t deepest = 0;
    std::set<std::string> atDeepest;
    int32_t leaves = 0;
    for (const game::SkillNodeRow& row : kSkillNodes) {
        const int32_t d = depth(row.id);
        // A new maximum empties the set first; d then equals deepest, so the next line adds this
        // node as the first of its depth.
        if (d > deepest) deepest = d, atDeepest.clear();
        if (d == deepest) atDeepest.insert(row.id);
        if (!children.count(row.id)) ++leaves;
    }
    EXPECT_EQ(deepest, 8);
    EXPECT_EQ(atDeepest, (std::set<std::string>{"gold_gain_3", "gold_max_2"}));
    EXPECT_EQ(leaves, 35);
}

// Every stat and flag a node names is one of the game's globals.
TEST(SkillCatalogue, NamesOnlyGameGlobals) {
    const auto starts = GlobalStarts();
    std::set<std::string> flags;
    for (const game::SkillNodeRow& row : kSkillNodes) {
        // Both null and an empty string mean that the node raises no stat. unlockFlag is read
        // without a null check, so it must point to a string in every row.
        if (row.bonusStat != nullptr && row.bonusStat[0] != '\0') {
            EXPECT_TRUE(starts.count(row.bonusStat)) << row.id << ": " << row.bonusStat;
        }
        if (row.unlockFlag[0] != '\0') {
            EXPECT_TRUE(starts.count(row.unlockFlag)) << row.id << ": " << row.unlockFlag;
            flags.insert(row.unlockFlag);
        }
    }
    EXPECT_EQ(flags, (std::set<std::string>{"has_board", "has_light", "laser_aoe_enabled", "laser_chain_enabled",
                                            "laser_orbital_enabled", "net_ranged_enabled"}));
}

// Each raised global with every node at its last level: its start value
// plus each level's amount.
TEST(SkillCatalogue, AllLevelsBoughtRaiseEachGlobalToItsTotal) {
    // One row for each raised global. The difference between total and start is what the nodes
    // add: light_radius goes from 40 to 440, so they add 400.
    struct Total {
        const char* global;
        double start;
        double total;
    } const totals[] = {
    {"butterfly_bonus", 0, 63},
    {"fish_bonus", 0, 56},
    {"inv_max_slots", 2, 10},
    {"inv_max_stack", 4, 18},
    {"laser_add_damage", 1, 1461},
    {"laser_aoe_damage_pct", 10, 120},
    {"laser_aoe_targets", 0, 7},
    {"laser_chain_bounces", 10, 22},
    {"laser_chain_chance", 0, 11},
    {"laser_chain_damage", 50, 5050},
    {"laser_cooldown_reduce_pct", 0, 100},
    {"laser_energy_save_chance", 0, 15},
    {"laser_orbital_chance", 0, 6},
    {"laser_orbital_damage", 30, 5530},
    {"laser_orbital_width", 50, 150},
    {"laser_pct_damage", 0, 900},
    {"laser_range", 100, 280},
    {"light_radius", 40, 440},
    {"loot_multiplier", 1, 18},
    {"mult_gen_crystal", 0, 1125},
    {"mult_gen_gold", 0, 750},
    {"mult_gen_shards", 0, 5000},
    {"mult_gen_silver", 0, 750},
    {"mult_yield_crystal", 0, 1500},
    {"mult_yield_gold", 0, 1500},
    {"mult_yield_shards", 0, 19000},
    {"mult_yield_silver", 0, 2250},
    {"mult_yield_stone", 0, 6750},
    {"net_energy_pct_mult", 0, 2000},
    {"net_energy_save_chance", 0, 10},
    {"net_radius", 40, 101},
    {"player_move_speed", 2.5, 4},
    {"sell_price_bonus_percent", 0, 1050},
    {"shop_max_slots", 2, 10},
    {"shop_simultaneous_slots", 1, 10},
    {"shop_slot_capacity", 4, 39},
    {"shop_speed_bonus_percent", 0, 270},
    };
    const auto starts = GlobalStarts();
    std::map<std::string, double> raised;
    for (const game::SkillNodeRow& row : kSkillNodes) {
        // Several nodes may raise the same global, so the amounts accumulate. Each level adds the
        // same amount: 50 over 5 levels gives 250.
        if (row.bonusStat != nullptr && row.bonusStat[0] != '\0') raised[row.bonusStat] += row.bonusAmount * row.maxLevel;
    }
    // Compared before the loop, because raised[t.global] below would insert a missing name and
    // change the size.
    EXPECT_EQ(raised.size(), std::size(totals));
    for (const Total& t : totals) {
        SCOPED_TRACE(t.global);
        // Ends the test on an unknown name, for which at() on the next line would throw.
        ASSERT_TRUE(starts.count(t.global));
        EXPECT_EQ(starts.at(t.global), t.start);
        EXPECT_DOUBLE_EQ(t.start + raised[t.global], t.total);
    }
}

// The range a save may give each saved global holds its start value and
// every value play reaches: a global the nodes raise goes from its start
// value to the total of every level bought, a flag a node sets from 0 to 1.
TEST(SkillCatalogue, TheSavedRangesHoldEveryLevelBought) {
    std::map<std::string, double> raised;
    std::set<std::string> flags;
    for (const game::SkillNodeRow& row : kSkillNodes) {
        if (row.bonusStat != nullptr && row.bonusStat[0] != '\0') {
            raised[row.bonusStat] += row.bonusAmount * row.maxLevel;
        }
        if (row.unlockFlag[0] != '\0') flags.insert(row.unlockFlag);
    }
    size_t checked = 0;
    for (const game::GlobalDefault& entry : game::GlobalDefaults()) {
        if (!entry.saved) continue;
        SCOPED_TRACE(entry.global->name);
        const game::SavedRange& range = entry.range;
        // For LevelFlags the entry's number is not the value to test, so 1 is used as the start.
        const double start = entry.start == game::GlobalStart::LevelFlags ? 1 : entry.number;
        EXPECT_LE(range.low, start);
        EXPECT_GE(range.high, start);
        if (range.whole) {
            EXPECT_EQ(start, std::floor(start));
        }
        const auto found = raised.find(entry.global->name);
        if (found != raised.end()) {
            // The range must fit exactly, not just be wide enough: a raised global starting at 40
            // and gaining 400 needs 40 to 440.
            EXPECT_EQ(range.low, entry.number);
            EXPECT_DOUBLE_EQ(range.high, entry.number + found->second);
            ++checked;
        }
        if (flags.count(entry.global->name)) {
            // With whole set as well, these bounds leave 0 and 1 as the only values.
            EXPECT_EQ(range.low, 0);
            EXPECT_EQ(range.high, 1);
            EXPECT_TRUE(range.whole);
        }
    }
    // Unsaved globals were skipped above, so equality proves that every raised global is saved and
    // had its range checked.
    EXPECT_EQ(checked, raised.size());
}

// The texts whose characters are easy to get wrong.
TEST(SkillCatalogue, TextsAsWritten) {
    std::map<std::string, const game::SkillNodeRow*> byId;
    for (const game::SkillNodeRow& row : kSkillNodes) byId[row.id] = &row;
    EXPECT_STREQ(byId.at("shop_money_2")->tooltip, "+100%  получению пыли");
    // The first character is the Cyrillic letter U+0445, which looks like a Latin x. The escape
    // keeps the two apart.
    EXPECT_STREQ(byId.at("net_gather_1")->tooltip, "\u0445" "8 пойманных душ");
    EXPECT_STREQ(byId.at("net_gather_2")->tooltip, "\u0445" "18 Пойманных душ");
    EXPECT_STREQ(byId.at("net_aoe_3")->name, "Палка 49.5");
    EXPECT_STREQ(byId.at("net_ranged")->bonusStat, "");
    // The amount stays in the data although the stat is empty; the sums above skip such a row.
    EXPECT_EQ(byId.at("net_ranged")->bonusAmount, 5);
    // The constant is an index into the table, so it must follow this node if rows move.
    EXPECT_STREQ(kSkillNodes[game::kSkillColourInt64Block].id, "net_gather_2");
}

// The room data's node table (from which the layout is made) holds the same
// ids and prerequisites in the same blocks.
TEST(SkillCatalogue, RoomNodeTableMatches) {
    std::ifstream in(std::string(GAME_ASSETS_DIR) + "/rooms/rm_skill_tree_nodes.txt");
    ASSERT_TRUE(in);
    std::string line;
    size_t rows = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        // A line of spaces only leaves this at -1, which the lower bound below rejects.
        int32_t block = -1;
        std::string id, prereq;
        fields >> block >> id >> prereq;
        ASSERT_GE(block, 0);
        // Both bounds end the test on failure, as the block indexes the table right after.
        ASSERT_LT(block, 100);
        SCOPED_TRACE(block);
        EXPECT_EQ(id, kSkillNodes[block].id);
        // Fields are split at whitespace and cannot be empty, so the file writes "-" for the
        // root's empty prerequisite.
        EXPECT_EQ(prereq == "-" ? "" : prereq, kSkillNodes[block].prereq);
        ++rows;
    }
    // The loop checks only lines that exist; the count reveals a missing one.
    EXPECT_EQ(rows, game::kSkillNodeCount);
}

}  // namespace skill_catalogue_test
