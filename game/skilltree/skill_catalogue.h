// The skill tree's content: one row per node of rm_skill_tree, in the order
// of the room's node instances (row n is the pre-creation unit
// vnl_RoomCC_rm_skill_tree_<n>_PreCreate). Each unit writes the constants of
// its row to its own instance; the controller reads them from there.
#pragma once

#include <cstddef>
#include <cstdint>

namespace game {

// Prices: base and increase per level bought, in this order of resources.
enum SkillResource : int32_t { kCostDust, kCostStone, kCostSilver, kCostCrystal, kCostGold, kCostResources };

struct SkillNodeRow {
    int32_t block;
    const char* id;
    const char* prereq;  // "" for the root
    const char* name;
    const char* tooltip;
    int32_t icon;  // sprite index
    double maxLevel;
    const char* bonusStat;  // null: the block leaves bonus_stat and bonus_amount at their defaults
    double bonusAmount;
    const char* unlockFlag;  // "" for none
    double costs[kCostResources * 2];  // base, increase per resource
};

inline constexpr size_t kSkillNodeCount = 100;
extern const SkillNodeRow kSkillNodes[kSkillNodeCount];

// The node colour every block writes: 0xA3B235 in 0xBBGGRR order, as a
// real; one block (kSkillColourInt64Block) holds it as the 64-bit integer
// with 0xFF above it.
inline constexpr double kSkillNodeColour = 10727989;
inline constexpr int64_t kSkillNodeColourInt64 = 4288918069;
inline constexpr int32_t kSkillColourInt64Block = 96;

}  // namespace game
