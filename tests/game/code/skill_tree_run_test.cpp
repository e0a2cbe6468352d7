// The skill tree in the real start-up on the game's data with the game's own
// code and no service faked: the controller's set-up from node definitions
// made in the running room, the intro, hovering and buying with the mouse,
// the save it writes, the levels it restores on re-entry and what its
// visits leave behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window/null/null_window.h"
#include "runner/core/instance_ids.h"
#include "runner/gfx/vertex_format.h"
#include "runner/particle/particle_system.h"
#include "runner/particle/particle_type.h"
#include "tests/game/code/main_menu_fixture.h"
#include "tests/game/code/room_play.h"
#include "tests/game/code/save_load_fixture.h"

namespace skill_tree_run_test {

using save_load_fixture::SaveRun;

VNL_VAR(nodes);
VNL_VAR(connections);
VNL_VAR(visible_nodes);
VNL_VAR(hovered);
VNL_VAR(intro_wave);
VNL_VAR(intro_done);
VNL_VAR(intro_active);
VNL_VAR(intro_scale);
VNL_VAR(node_id);
VNL_VAR(display_name);
VNL_VAR(prereq_ids);
VNL_VAR(max_level);
VNL_VAR(id);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(dept);
VNL_VAR(level);
VNL_VAR(unlocked);
VNL_VAR(from);
VNL_VAR(to);
VNL_VAR(_ps);
VNL_VAR(sprite);
VNL_VAR(tooltip_text);
VNL_VAR(bonus_stat);
VNL_VAR(bonus_amount);
VNL_VAR(bonus_display);
VNL_VAR(cost_dust_base);
VNL_VAR(tooltip_lines);
VNL_VAR(kind);
VNL_VAR(text);
VNL_VAR(dust);
VNL_VAR(scale);
VNL_VAR(purchase_anim);
VNL_FUNC(array_length);
VNL_FUNC(instance_create_depth);
VNL_FUNC(instance_destroy);

class SkillTreeRun : public SaveRun {
protected:
    vnl::Value Object(int32_t object) { return game::AssetRef(game::AssetType::Object, object); }
    void Step(int32_t frames = 1) { ASSERT_EQ(harness_.StepFrames(frames), frames); }
    void Inject(WindowEventKind kind, int32_t x, int32_t y, int32_t button = 0) {
        WindowEvent event;
        event.kind = kind;
        event.x = x;
        event.y = y;
        event.button = button;
        harness_.Window()->Inject(event);
    }
    void EnterTree() {
        Call(vnl_fn_room_goto, {game::AssetRef(game::AssetType::Room, game::rm_skill_tree)});
        Step(1);
        ASSERT_EQ(Room(), game::rm_skill_tree);
    }
    vnl::Value Tree() { return First(game::obj_skill_tree); }
    int32_t Length(const vnl::Value& array) { return Call(vnl_fn_array_length, {array}).Int(); }
    vnl::Value Node(int32_t i) { return vnl::Index(Variable(Tree(), vnl_var_nodes), i); }
    // The room's node of block n: the engine visits instances newest first,
    // so the last block placed is nodes[0].
    vnl::Value Block(int32_t n) { return Node(99 - n); }
    // The window point the camera maps to a room position.
    void PointAt(double x, double y) {
        const auto [wx, wy] = room_play::WindowPointOf(x, y);
        Inject(WindowEventKind::MouseMove, wx, wy);
        Step(2);
    }
    void Click() {
        Inject(WindowEventKind::MouseButtonDown, 0, 0, 1);
        Step(1);
        Inject(WindowEventKind::MouseButtonUp, 0, 0, 1);
        Step(1);
    }
    // The level the save file holds for the id, -1 when absent.
    double SavedLevel(const std::string& id) {
        save_load_fixture::Json root = save_load_fixture::ParseJson(SaveText());
        json_object* tree = nullptr;
        if (!root || !json_object_object_get_ex(root.get(), "skill_tree", &tree)) return -1;
        for (size_t i = 0; i < json_object_array_length(tree); ++i) {
            json_object* entry = json_object_array_get_idx(tree, i);
            json_object *name = nullptr, *level = nullptr;
            if (json_object_object_get_ex(entry, "id", &name) && json_object_get_string(name) == id &&
                json_object_object_get_ex(entry, "level", &level)) {
                return json_object_get_double(level);
            }
        }
        return -1;
    }
    void ExpectNoRuntimeError() {
        for (const char* bad : {"ERROR", "FATAL"}) EXPECT_EQ(AllText().find(bad), std::string::npos) << AllText();
    }
};

// No save: the intro reveals the tree, a click on zero buys it (free), sets
// has_board and writes the save; leaving sets last_room, and re-entering
// restores the level and plays the intro again.
TEST_F(SkillTreeRun, BuyZeroSaveAndReenter) {
    ASSERT_TRUE(StartGame()) << AllText();
    std::remove(SavePath().c_str());
    EnterTree();
    ASSERT_EQ(Length(Variable(Tree(), vnl_var_nodes)), 100);
    EXPECT_EQ(Call(vnl_fn_instance_number, {Object(game::obj_skill_node)}).Int(), 0);
    EXPECT_EQ(Variable(Block(0), vnl_var_id).Text(), "zero");
    EXPECT_EQ(Variable(Block(99), vnl_var_id).Text(), "light_orbital_dmg_2");
    EXPECT_EQ(Length(Variable(Tree(), vnl_var_connections)), 99);
    EXPECT_FALSE(Global("has_board").Bool());
    Step(200);
    EXPECT_TRUE(Variable(Tree(), vnl_var_intro_done).Bool());
    PointAt(Variable(Block(0), vnl_var_x).Real(), Variable(Block(0), vnl_var_y).Real());
    ASSERT_EQ(Variable(Tree(), vnl_var_hovered).Real(), 99);
    Click();
    EXPECT_TRUE(Global("has_board").Bool());
    EXPECT_EQ(Variable(Block(0), vnl_var_level).Real(), 1);
    EXPECT_EQ(SavedLevel("zero"), 1);
    // zero's three children opened.
    EXPECT_EQ(Length(Variable(Tree(), vnl_var_visible_nodes)), 4);

    // The purchase table on the real nodes, once light has grown in.
    Step(60);
    const auto buy = [&](int32_t block) {
        PointAt(Variable(Block(block), vnl_var_x).Real(), Variable(Block(block), vnl_var_y).Real());
        ASSERT_EQ(Variable(Tree(), vnl_var_hovered).Real(), 99 - block);
        Click();
    };
    SetGlobal("dust", 50);  // light costs 100 dust: refused, nothing changes
    buy(1);
    EXPECT_EQ(Variable(Block(1), vnl_var_level).Real(), 0);
    EXPECT_EQ(Global("dust").Real(), 50);
    EXPECT_FALSE(Global("has_light").Bool());
    SetGlobal("dust", 150);
    buy(1);
    EXPECT_EQ(Variable(Block(1), vnl_var_level).Real(), 1);
    EXPECT_EQ(Global("dust").Real(), 50);
    EXPECT_TRUE(Global("has_light").Bool());
    EXPECT_EQ(SavedLevel("light"), 1);
    buy(1);  // its only level is bought: nothing more
    EXPECT_EQ(Variable(Block(1), vnl_var_level).Real(), 1);
    EXPECT_EQ(Global("dust").Real(), 50);
    // energy_1: stone 20 + 10 a level, net_energy_pct_mult + 50 every level.
    Step(60);
    SetGlobal("res_stone", 1000);
    const double energy = Global("net_energy_pct_mult").Real();
    buy(2);
    buy(2);
    EXPECT_EQ(Variable(Block(2), vnl_var_level).Real(), 2);
    EXPECT_EQ(Global("res_stone").Real(), 1000 - 20 - 30);
    EXPECT_EQ(Global("net_energy_pct_mult").Real(), energy + 100);
    EXPECT_EQ(SavedLevel("energy_1"), 2);
    // Locked (energy_2 needs all five levels of energy_1): not even hovered.
    PointAt(Variable(Block(28), vnl_var_x).Real(), Variable(Block(28), vnl_var_y).Real());
    EXPECT_EQ(Variable(Tree(), vnl_var_hovered).Real(), -1);

    Call(vnl_fn_room_goto, {game::AssetRef(game::AssetType::Room, game::rm_ending)});
    Step(2);
    EXPECT_EQ(Global("last_room").Real(), game::rm_skill_tree);
    EnterTree();
    EXPECT_EQ(Variable(Block(0), vnl_var_level).Real(), 1);
    EXPECT_EQ(Variable(Tree(), vnl_var_intro_wave).Real(), 0);
    EXPECT_FALSE(Variable(Tree(), vnl_var_intro_done).Bool());
    EXPECT_EQ(Variable(Block(1), vnl_var_level).Real(), 1);
    EXPECT_EQ(Variable(Block(2), vnl_var_level).Real(), 2);
    // zero, its three children and light's five.
    EXPECT_EQ(Length(Variable(Tree(), vnl_var_visible_nodes)), 9);
    ExpectNoRuntimeError();
}

// The frame of a purchase draws the node squashed to 65 % of its size
// (purchase_anim 1), at its hovered scale and full appearance.
TEST_F(SkillTreeRun, APurchaseDrawsTheNodeAtSixtyFivePercent) {
    using main_menu_fixture::AssetIndex;
    using main_menu_fixture::Recorded;
    ASSERT_TRUE(StartGame()) << AllText();
    std::remove(SavePath().c_str());
    EnterTree();
    Step(200);
    const double x = Variable(Block(0), vnl_var_x).Real(), y = Variable(Block(0), vnl_var_y).Real();
    PointAt(x, y);
    ASSERT_EQ(Variable(Tree(), vnl_var_hovered).Real(), 99);
    main_menu_fixture::InstallRecorders(std::make_index_sequence<std::size(main_menu_fixture::kRecordedNames)>());
    Inject(WindowEventKind::MouseButtonDown, 0, 0, 1);
    bool bought = false;
    for (int32_t frame = 0; frame < 5 && !bought; ++frame) {
        Recorded().clear();
        Step(1);
        bought = Variable(Block(0), vnl_var_level).Real() == 1;
    }
    ASSERT_TRUE(bought);
    EXPECT_EQ(Variable(Block(0), vnl_var_purchase_anim).Real(), 1);
    const double hovered = Variable(Block(0), vnl_var_scale).Real();
    EXPECT_GT(hovered, 1);
    int32_t drawn = 0;
    for (const main_menu_fixture::Seen& call : Recorded()) {
        if (call.name != "draw_sprite_ext" || call.Arg(2) != x || call.Arg(3) != y) continue;
        EXPECT_EQ(AssetIndex(call.args[0]), AssetIndex(vnl::Member(Block(0), vnl_var_sprite)));
        EXPECT_EQ(call.Arg(1), 1);  // its only level: the bought frame
        EXPECT_NEAR(call.Arg(4), hovered * 0.65 * 1.45, 1e-9);
        ++drawn;
    }
    EXPECT_EQ(drawn, 1);
    Inject(WindowEventKind::MouseButtonUp, 0, 0, 1);
    Step(1);
    Recorded().clear();
    ExpectNoRuntimeError();
}

// A damaged save file: every level stays 0, without a runtime error.
TEST_F(SkillTreeRun, DamagedSaveEntersWithEveryLevelZero) {
    ASSERT_TRUE(StartGame()) << AllText();
    WriteSave("{\"skill_tree\": [{\"id\": \"zero\", \"level\": 1}");
    EnterTree();
    ASSERT_EQ(Length(Variable(Tree(), vnl_var_nodes)), 100);
    for (int32_t i = 0; i < 100; ++i) EXPECT_EQ(Variable(Node(i), vnl_var_level).Real(), 0) << i;
    Step(5);
    ExpectNoRuntimeError();
}

// The intro: depth d's open nodes at the controller's 30 (d + 1)th Step, the
// rest at the 150th.
TEST_F(SkillTreeRun, IntroWavesByDepth) {
    ASSERT_TRUE(StartGame()) << AllText();
    std::remove(SavePath().c_str());
    EnterTree();  // the controller's first Step ran
    const auto active = [&](int32_t block) { return Variable(Block(block), vnl_var_intro_active).Bool(); };
    const auto wave = [&] { return Variable(Tree(), vnl_var_intro_wave).Real(); };
    // The first wave (depth 0: zero) comes with intro_wave 0 -> 1.
    const int32_t first = StepUntil(40, [&] { return wave() == 1; });
    ASSERT_GT(first, 0);
    EXPECT_TRUE(active(0));
    EXPECT_FALSE(active(1));  // light: depth 1 but locked
    EXPECT_EQ(StepUntil(40, [&] { return wave() == 2; }), 30);
    EXPECT_EQ(StepUntil(70, [&] { return wave() == 4; }), 60);
    EXPECT_FALSE(active(1));
    Step(29);
    EXPECT_FALSE(active(1));
    Step(1);  // the fifth tick: everything left
    EXPECT_TRUE(active(1));
    EXPECT_TRUE(active(99));
    EXPECT_TRUE(Variable(Tree(), vnl_var_intro_done).Bool());
}

struct Def {
    const char* id;
    const char* prereqs;
};
struct CreateCase {
    const char* what;
    std::vector<Def> defs;
    std::vector<double> depths;
    std::vector<std::pair<int32_t, int32_t>> links;  // from, to
    std::vector<bool> unlocked;
};

// Create from definitions made in the running room, for each case: the
// depths, the links and which nodes open.
TEST_F(SkillTreeRun, CreateLinksAndDepthsFromDefinitions) {
    const CreateCase cases[] = {
        {"no definitions", {}, {}, {}, {}},
        {"two prerequisites",
         {{"a", ""}, {"b", "a"}, {"c", "a,b"}},
         {0, 1, 2},
         {{0, 1}, {0, 2}, {1, 2}},
         {true, false, false}},
        {"a cycle", {{"x", "y"}, {"y", "x"}}, {-1, -1}, {{1, 0}, {0, 1}}, {false, false}},
        {"an unknown id never blocks", {{"r", ""}, {"n", "nope"}}, {0, -1}, {}, {true, true}},
        {"defined after its dependant", {{"late", "early"}, {"early", ""}}, {1, 0}, {{1, 0}}, {false, true}},
        {"duplicate ids resolve to the first", {{"d", ""}, {"d", ""}, {"e", "d"}}, {0, 0, 1}, {{0, 2}}, {true, true, false}},
    };
    ASSERT_TRUE(StartGame()) << AllText();
    std::remove(SavePath().c_str());
    EnterTree();
    for (const CreateCase& c : cases) {
        SCOPED_TRACE(c.what);
        Call(vnl_fn_instance_destroy, {Object(game::obj_skill_tree)});
        // Made last first, so that nodes[i] is defs[i] (newest visited first).
        for (auto def = c.defs.rbegin(); def != c.defs.rend(); ++def) {
            const vnl::Value node = Call(vnl_fn_instance_create_depth, {0, 0, 0, Object(game::obj_skill_node)});
            vnl::Frame f("skill_tree_run_test", nullptr, nullptr);
            vnl::SetOn(f, node, vnl_var_node_id, def->id);
            vnl::SetOn(f, node, vnl_var_prereq_ids, def->prereqs);
            vnl::SetOn(f, node, vnl_var_max_level, 1);
        }
        Call(vnl_fn_instance_create_depth, {0, 0, 0, Object(game::obj_skill_tree)});
        EXPECT_EQ(Call(vnl_fn_instance_number, {Object(game::obj_skill_node)}).Int(), 0);
        const vnl::Value tree = Tree();
        ASSERT_EQ(Length(Variable(tree, vnl_var_nodes)), int32_t(c.defs.size()));
        EXPECT_FALSE(Variable(tree, vnl_var__ps).IsUndefined());
        for (size_t i = 0; i < c.defs.size(); ++i) {
            EXPECT_EQ(Variable(Node(int32_t(i)), vnl_var_dept).Real(), c.depths[i]) << i;
            EXPECT_EQ(Variable(Node(int32_t(i)), vnl_var_unlocked).Bool(), c.unlocked[i]) << i;
        }
        const vnl::Value links = Variable(tree, vnl_var_connections);
        ASSERT_EQ(Length(links), int32_t(c.links.size()));
        for (size_t k = 0; k < c.links.size(); ++k) {
            const vnl::Value link = vnl::Index(links, int32_t(k));
            EXPECT_EQ(vnl::Member(link, vnl_var_from).Real(), c.links[k].first) << k;
            EXPECT_EQ(vnl::Member(link, vnl_var_to).Real(), c.links[k].second) << k;
        }
    }
    Step(2);
    ExpectNoRuntimeError();
}

struct TooltipCase {
    const char* what;
    double level, maxLevel;
    const char* description;
    const char* stat;
    double amount;
    const char* display;
    std::vector<std::string> lines;  // kind, or kind:text
};

// update_tooltip on one node made in the running room, for each case.
TEST_F(SkillTreeRun, TooltipLines) {
    const TooltipCase cases[] = {
        {"level 0 of 1, no stat", 0, 1, "d", "", 0, "",
         {"title:n", "desc:d", "divider:", "level:Уровень: 0 / 1", "cost"}},
        {"bought", 1, 1, "d", "", 0, "", {"title:n", "desc:d", "divider:", "level:Макс"}},
        {"no description", 0, 2, "", "", 0, "", {"title:n", "divider:", "level:Уровень: 0 / 2", "cost"}},
        {"a stat raised", 2, 5, "d", "light_radius", 10, "",
         {"title:n", "desc:d", "divider:", "level:Уровень: 2 / 5", "cost", "bonus:20 -> 30 (+10)"}},
        {"a stat lowered", 0, 5, "d", "light_radius", -5, "",
         {"title:n", "desc:d", "divider:", "level:Уровень: 0 / 5", "cost", "bonus:20 -> 15 (-5)"}},
        {"a missing global reads 0", 0, 3, "d", "no_such_global_here", 7, "r ",
         {"title:n", "desc:d", "divider:", "level:Уровень: 0 / 3", "cost", "bonus:r 0 -> 7 (+7)"}},
        {"maxed with a stat", 3, 3, "d", "light_radius", 10, "r ",
         {"title:n", "desc:d", "divider:", "level:Макс", "bonus:r 20"}},
        {"amount 0: no stat line", 0, 3, "d", "light_radius", 0, "",
         {"title:n", "desc:d", "divider:", "level:Уровень: 0 / 3", "cost"}},
    };
    ASSERT_TRUE(StartGame()) << AllText();
    std::remove(SavePath().c_str());
    EnterTree();
    SetGlobal("light_radius", 20);
    for (const TooltipCase& c : cases) {
        SCOPED_TRACE(c.what);
        Call(vnl_fn_instance_destroy, {Object(game::obj_skill_tree)});
        const vnl::Value def = Call(vnl_fn_instance_create_depth, {0, 0, 0, Object(game::obj_skill_node)});
        {
            vnl::Frame f("skill_tree_run_test", nullptr, nullptr);
            vnl::SetOn(f, def, vnl_var_node_id, "t");
            vnl::SetOn(f, def, vnl_var_display_name, "n");
            vnl::SetOn(f, def, vnl_var_max_level, c.maxLevel);
            vnl::SetOn(f, def, vnl_var_tooltip_text, c.description);
            vnl::SetOn(f, def, vnl_var_bonus_stat, c.stat);
            vnl::SetOn(f, def, vnl_var_bonus_amount, c.amount);
            vnl::SetOn(f, def, vnl_var_bonus_display, c.display);
            vnl::SetOn(f, def, vnl_var_cost_dust_base, 100);
        }
        Call(vnl_fn_instance_create_depth, {0, 0, 0, Object(game::obj_skill_tree)});
        const vnl::Value tree = Tree();
        {
            vnl::Frame f("skill_tree_run_test", Instance_FindById(tree.Int()), nullptr);
            vnl::SetMember(Node(0), vnl_var_level, c.level);
            vnl::CallMethod(f, Global("update_tooltip"), 0);
        }
        const vnl::Value lines = vnl::Member(Node(0), vnl_var_tooltip_lines);
        std::vector<std::string> got;
        for (int32_t i = 0; i < Length(lines); ++i) {
            const vnl::Value line = vnl::Index(lines, i);
            const std::string kind = vnl::Member(line, vnl_var_kind).Text();
            if (kind == "cost") {
                got.push_back(kind);
                EXPECT_EQ(vnl::Member(line, vnl_var_dust).Real(), 100);
            } else {
                got.push_back(kind + ":" + vnl::Member(line, vnl_var_text).Text());
            }
        }
        EXPECT_EQ(got, c.lines);
    }
    ExpectNoRuntimeError();
}

// What a room's objects make on their Create they free on their Clean Up:
// the tree's particle system (persistent: it would outlive the room), its
// particle type and the links' vertex format, and the keeper's feather
// system in the hub. Three visits to the tree and one more to the hub leave
// the runner's tables as the first hub visit left them (the well, which
// lives on, keeps its one system).
TEST_F(SkillTreeRun, VisitsLeaveNoParticleSystemTypeOrVertexFormatBehind) {
    ASSERT_TRUE(StartGame()) << AllText();
    const auto counts = [] {
        int32_t last = 0, size = 0;
        return std::vector<int32_t>{ParticleSystem_ResourceCounts(&last, &size),
                                    ParticleType_ResourceCounts(&last, &size), VertexFormat_Count()};
    };
    const auto visit = [&](int32_t room) {
        Call(vnl_fn_room_goto, {game::AssetRef(game::AssetType::Room, room)});
        Step(3);
        ASSERT_EQ(Room(), room);
    };
    visit(game::rm_lighthouse);
    visit(game::rm_ending);
    const std::vector<int32_t> before = counts();
    for (int32_t i = 0; i < 3; ++i) {
        visit(game::rm_skill_tree);
        const std::vector<int32_t> inside = counts();
        EXPECT_EQ(inside[0], before[0] + 1);
        EXPECT_EQ(inside[1], before[1] + 1);
        EXPECT_EQ(inside[2], before[2] + 1);
        visit(game::rm_ending);
    }
    visit(game::rm_lighthouse);
    visit(game::rm_ending);
    EXPECT_EQ(counts(), before);
    ExpectNoRuntimeError();
}

}  // namespace skill_tree_run_test
