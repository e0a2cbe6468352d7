// The object table of the file the build writes, read back by the runner's
// own readers against the table the game's code and rooms rely on: each
// object's parent, sprite and mask, visibility, solidity and persistence,
// and the events it defines itself. An object whose file is not written
// yet (its table row has no source) is its placeholder: it is listed, not
// failed.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/game_assets.h"
#include "game/game_manifest.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/object/event.h"
#include "runner/object/object_type.h"
#include "tests/app/app_test_util.h"

namespace game_objects_test {

// Parents by the table's marks.
constexpr int32_t kNone = -1, kL = 46, kE = 23, kT = 11, kK = 30;
// Visibility and flags.
constexpr int32_t kInvisible = 1, kPersistent = 2, kSolid = 4;

// One expected object. A parent, sprite or mask of -1 is compared as it stands, so "none" has to
// match exactly and is not skipped.
struct ObjectRow {
    int32_t index;
    const char* name;
    int32_t parent;
    int32_t sprite, mask;
    // Zero means visible, not solid and not persistent. Visibility is stored inverted: obj_wall
    // has kInvisible | kSolid = 1 | 4 = 5, so the test wants its visible flag clear, its solid
    // flag set and its persistent flag clear.
    int32_t flags;
    // Only events the object defines itself belong here, not those it gets from its parent. Order
    // and repeats don't matter, since Words makes a set of them, and "" stands for no events. An
    // event without a code can be written as type/sub, such as "3/1", because OwnEvents spells it
    // that way.
    const char* events;  // by their codes, space-separated
};

// Event codes: the event type and sub-event each stands for.
const std::map<std::string, std::pair<int32_t, int32_t>>& Codes() {
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid. OwnEvents turns this map round, so each type and sub-event pair may have only one
    // code; with two, the code that sorts last would win and rows using the other would fail.
    static const std::map<std::string, std::pair<int32_t, int32_t>> codes = {
        {"PC", {14, 0}}, {"C", {0, 0}},   {"S", {3, 0}},    {"ES", {3, 2}},   {"D", {8, 0}},    {"DE", {8, 73}},
        {"DG", {8, 64}}, {"DGE", {8, 75}}, {"RS", {7, 4}},  {"RE", {7, 5}},   {"AE", {7, 7}},   {"U0", {7, 10}},
        {"CU", {12, 0}}, {"A0", {2, 0}},  {"KP77", {9, 77}}, {"KP81", {9, 81}}};
    return codes;
}

// The parent constants are indexes into this same table: kL is row 46, kE row 23, kT row 11 and kK
// row 30. If objects are renumbered, those constants must move with the rows. Placeholders need a
// row as well, because the test compares the number of rows at its end.
constexpr ObjectRow kTable[] = {
    {0, "obj_anchor_bottom", kNone, 0, -1, kInvisible, ""},
    {1, "obj_anchor_top", kNone, 0, -1, kInvisible, ""},
    {2, "obj_animated_text", kNone, -1, -1, 0, "C S D"},
    {3, "obj_bg_tree", kNone, -1, -1, 0, "D"},
    {4, "obj_biom_1_bg", kNone, -1, -1, 0, "C D"},
    {5, "obj_biom_1_tiles", kT, -1, -1, 0, "C D CU"},
    {6, "obj_biom_2_bg", kNone, -1, -1, 0, "C D"},
    {7, "obj_biom_2_tiles", kT, -1, -1, 0, "C D CU"},
    {8, "obj_biom_3_bg", kNone, -1, -1, 0, "C D"},
    {9, "obj_biom_3_tiles", kT, -1, -1, 0, "C D CU"},
    {10, "obj_biom_control", kNone, -1, -1, 0, "C"},
    {11, "obj_biom_tiles_parent", kNone, -1, -1, 0, ""},
    {12, "obj_biome_select_menu", kL, 67, -1, 0, "PC C S D DGE"},
    {13, "obj_board", kNone, 62, -1, 0, "C S"},
    {14, "obj_butterfly", kE, 9, 9, 0, "PC C S"},
    {15, "obj_camera_region", kNone, 1, 1, kInvisible, "PC"},
    {16, "obj_camera_target", kNone, -1, -1, 0, "S"},
    {17, "obj_camera_trigger", kNone, 1, 1, kInvisible, "PC"},
    {18, "obj_camera", kNone, -1, -1, 0, "C ES RS DG CU"},
    {19, "obj_damage_popups", kNone, -1, -1, 0, "C S DGE"},
    {20, "obj_debug_gui", kK, -1, -1, kPersistent, "KP81 DG"},
    {21, "obj_elevator_button", kNone, 130, -1, 0, "C S D"},
    {22, "obj_elevator", kNone, 63, 63, 0, "C S D"},
    {23, "obj_enemy_par", kL, -1, -1, 0, "C S D CU"},
    {24, "obj_enemy_spawner", kNone, -1, -1, 0, "C S CU"},
    {25, "obj_fish", kE, 10, 10, 0, "PC C S"},
    {26, "obj_fly_relic", kL, -1, -1, 0, "PC C S D DGE"},
    {27, "obj_fly_swarm", kNone, -1, -1, 0, "C S D"},
    {28, "obj_glass_relic", kL, 56, -1, 0, "C S D DGE"},
    {29, "obj_glow_trail", kK, -1, -1, 0, "C S DGE"},
    {30, "obj_pause_keep", kNone, -1, -1, 0, ""},
    {31, "obj_hand_laser", kL, -1, -1, 0, "PC C S D U0 CU"},
    {32, "obj_hand_net", kNone, -1, -1, 0, "C S RS U0 D CU"},
    {33, "obj_hole_relic", kL, 61, -1, 0, "C S DGE"},
    {34, "obj_hub_bg_render", kNone, -1, -1, 0, "D"},
    {35, "obj_hub_bugs", kL, 85, -1, 0, "PC"},
    {36, "obj_hub_fg_fog_and_ocean", kNone, -1, -1, 0, "C S D CU"},
    {37, "obj_hub_fish", kNone, 84, -1, 0, "C S"},
    {38, "obj_hub_grass_render", kNone, 83, -1, 0, "C D"},
    {39, "obj_hub_mayak_sun", kNone, 81, -1, 0, "C D"},
    {40, "obj_hub_tile_render", kNone, -1, -1, 0, "C S D CU"},
    {41, "obj_init_tr", kNone, -1, -1, 0, "C A0"},
    {42, "obj_intro_controller", kNone, -1, -1, 0, "C S D DG CU"},
    {43, "obj_light_controller_intro", kNone, -1, -1, 0, "C S DE CU"},
    {44, "obj_light_controller", kNone, -1, -1, 0, "C DE CU"},
    {45, "obj_light_intro", kL, -1, -1, 0, "PC S"},
    {46, "obj_light_source", kNone, -1, -1, 0, "PC"},
    {47, "obj_main_menu", kNone, -1, -1, 0, "C S DG"},
    {48, "obj_mayak_light", kL, -1, -1, 0, "PC"},
    {49, "obj_menu_bg", kNone, -1, -1, 0, "C D CU"},
    {50, "obj_music_controller", kNone, -1, -1, kPersistent, "C S RS"},
    {51, "obj_net_projectile", kNone, -1, 105, 0, "C S U0 D CU"},
    {52, "obj_orbital_laser_effect", kNone, -1, -1, 0, "C S U0"},
    {53, "obj_outro_tr", kNone, -1, -1, 0, "C A0"},
    {54, "obj_parallax_manager", kNone, -1, -1, 0, "C ES"},
    {55, "obj_particle_pool", kNone, 14, -1, 0, "C S"},
    {56, "obj_pause", kNone, -1, -1, kPersistent, "C S DG"},
    {57, "obj_player", kL, 169, 2, 0, "PC C S RS RE D CU"},
    {58, "obj_pool_block", kNone, -1, -1, 0, "C S D"},
    {59, "obj_rope_shader", kNone, 87, -1, 0, "PC C S D"},
    {60, "obj_shop", kL, 55, 55, 0, "PC C S D"},
    {61, "obj_skill_node", kNone, -1, -1, 0, "PC"},
    {62, "obj_skill_tree", kNone, -1, -1, 0, "C S RE D DGE CU"},
    {63, "obj_slime", kNone, 86, -1, 0, "C S D"},
    {64, "obj_transition", kK, -1, -1, kPersistent, "C A0 S DG CU"},
    {65, "obj_tutorial", kNone, -1, -1, 0, "C S DE DG CU"},
    {66, "obj_ui", kNone, -1, -1, 0, "C S RS DGE KP77"},
    {67, "obj_upgrade_tree", kL, 64, 64, 0, "PC C S D"},
    {68, "obj_wall", kNone, 1, 1, kInvisible | kSolid, ""},
    {69, "obj_wing_effect", kL, 8, -1, 0, "PC C S AE D"},
    {70, "obj_world_generator", kNone, -1, -1, 0, "C S D"},
};

// The codes of the events an object defines itself (inherited ones are
// its ancestors'), sorted; an event outside the codes shows as type/sub.
std::set<std::string> OwnEvents(const ObjectType& object) {
    // The reverse of Codes(), from event pair to code, so that an event found in the object can be
    // named as the table names it.
    std::map<std::pair<int32_t, int32_t>, std::string> byKey;
    for (const auto& [code, key] : Codes()) byKey[key] = code;
    std::set<std::string> own;
    object.events.ForEach([&](uint64_t key, CEvent* const& event) {
        // An inherited event sits in the same map but carries the index of the object that defined
        // it, so comparing the owner leaves it out. Empty entries are skipped before the owner is
        // read.
        if (!event || event->owner != object.index) return;
        // The key packs the type in its upper 32 bits and the sub-event in its lower 32. For "DE"
        // the shift gives 8, and the cast to uint32_t drops the upper half and leaves 73.
        const std::pair<int32_t, int32_t> at{int32_t(key >> 32), int32_t(uint32_t(key))};
        // Looking with count first matters: byKey[at] on an unknown pair would insert an empty
        // string and hide which event it was.
        own.insert(byKey.count(at) ? byKey[at] : std::to_string(at.first) + "/" + std::to_string(at.second));
    });
    return own;
}

// Splits on white space; empty text gives an empty set, which equals what OwnEvents returns for an
// object with no events of its own.
std::set<std::string> Words(const char* text) {
    std::istringstream in(text);
    std::set<std::string> words;
    for (std::string w; in >> w;) words.insert(w);
    return words;
}

class GameObjects : public AppTest {
protected:
    // Runs even when an ASSERT ends the test early, possibly before the harness was started, hence
    // the check. The harness stops first, then the services are reset, and the base fixture's
    // teardown comes last.
    void TearDown() override {
        if (harness_.Started()) harness_.Stop();
        Run_ResetServices();
        AppTest::TearDown();
    }
    RunnerHarness harness_;
};

TEST_F(GameObjects, EveryWrittenObjectAgreesWithItsRow) {
    game::AssetFolder folder;
    std::vector<std::string> errors;
    // The message is evaluated only when the read fails, so errors[0] is not touched while the
    // list is empty.
    ASSERT_TRUE(game::ReadAssetFolder(GAME_ASSETS_DIR, &folder, &errors)) << errors[0];
    // Holds pointers into folder, which must stay alive and unchanged while rows is used.
    std::map<int32_t, const game::TableRow*> rows;
    for (const game::TableRow& row : folder.tables[size_t(vnl::AssetKind::Object)]) rows[row.index] = &row;

    HarnessOptions options;
    options.gameDataPath = GAME_DATA_FILE;
    options.nullGraphics = true;  // the text library needs its shader compiled
    ASSERT_TRUE(harness_.Start(options)) << AllText();

    std::vector<std::string> placeholders;
    for (const ObjectRow& want : kTable) {
        SCOPED_TRACE(want.name);
        // An ASSERT and not an EXPECT: for a missing index, rows[want.index] below would insert a
        // null pointer and then dereference it.
        ASSERT_TRUE(rows.count(want.index));
        EXPECT_EQ(rows[want.index]->name, want.name);
        // The name has been checked by now even for a placeholder; only the comparison with the
        // built object is left out.
        if (rows[want.index]->source.empty()) {
            placeholders.push_back(want.name);
            continue;
        }
        const ObjectType* object = ObjectType_Find(want.index);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->name, want.name);
        EXPECT_EQ(object->parentIndex, want.parent);
        EXPECT_EQ(object->spriteIndex, want.sprite);
        EXPECT_EQ(object->maskIndex, want.mask);
        EXPECT_EQ(object->depth, 0);
        // Both sides ask "is it hidden?", which reconciles the runner's visible flag with the
        // table's kInvisible.
        EXPECT_EQ((object->flags & OBJECT_FLAG_VISIBLE) == 0, (want.flags & kInvisible) != 0);
        EXPECT_EQ((object->flags & OBJECT_FLAG_SOLID) != 0, (want.flags & kSolid) != 0);
        EXPECT_EQ((object->flags & OBJECT_FLAG_PERSISTENT) != 0, (want.flags & kPersistent) != 0);
        EXPECT_FALSE(object->physics.usesPhysics);
        // Whole sets are compared, so an event too many fails just as a missing one does.
        EXPECT_EQ(OwnEvents(*object), Words(want.events));
    }
    // The table holds every object the data has, and no more.
    EXPECT_EQ(rows.size(), std::size(kTable));
    // Indexes 0 to 70 make 71 rows, and the runner's figure must equal that, placeholders
    // included.
    EXPECT_EQ(Object_InternalIndex(), int32_t(std::size(kTable)));
    for (const std::string& name : placeholders) std::printf("still a placeholder: %s\n", name.c_str());
}

}  // namespace game_objects_test
