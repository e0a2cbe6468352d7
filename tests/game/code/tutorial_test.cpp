// The hub tutorial, obj_tutorial, in the real start-up on the game's data
// started in the hub with the game's own code and a keeper that stands where
// the test puts him: the step table and its one-frame delay, the text's fade,
// the route on a tile map the test lays out in "Tiles_hub" before the
// tutorial is made, the guide's draw read from the null device's record and
// the text's from the text library's elements, and what completing frees.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/null/null_gfx.h"
#include "runner/gfx/gfx_device.h"
#include "runner/physics/motion_grid.h"
#include "tests/game/code/hub_objects_fixture.h"
#include "tests/game/code/shader_record.h"

namespace tutorial_test {

VNL_VAR(target_x);
VNL_VAR(target_y);
VNL_VAR(target_step_1_x);
VNL_VAR(target_step_1_y);
VNL_VAR(tut_path);
VNL_VAR(grid);
VNL_VAR(path_timer);
VNL_VAR(smooth_points);
VNL_VAR(smooth_points_count);
VNL_VAR(fade_timer);
VNL_VAR(text_alpha);
VNL_VAR(current_step);
VNL_FUNC(instance_create_depth);
VNL_FUNC(instance_destroy);
VNL_FUNC(path_exists);
VNL_FUNC(layer_get_id);
VNL_FUNC(layer_tilemap_get_id);
VNL_FUNC(tilemap_clear);
VNL_FUNC(tilemap_set);
VNL_FUNC(game_get_speed);
VNL_FUNC(struct_get);
VNL_FUNC(struct_set);

using hub_objects_fixture::HubObjectsRun;
using main_menu_fixture::AssetIndex;
using main_menu_fixture::CallsOf;
using main_menu_fixture::Recorded;
using main_menu_fixture::Seen;

const char* const kTexts[] = {
    "[fnt_main_big][wave][c_orange]Опять работа?\n\n[fnt_main][/wave][c_white]Призовите лодку",
    "[fnt_main_big][wave][c_orange]В путь\n\n[fnt_main][/wave][c_white]Поймайте душу в океане",
    "[fnt_main_big][wave][c_orange]Очищение\n\n[fnt_main][/wave][c_white]Окуните душу в колодце",
};

// mp_grid_path's calls, counted around the built-in itself.
int32_t g_searches = 0;
BuiltinFunction g_search = nullptr;
void CountSearch(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    ++g_searches;
    g_search(result, self, other, argc, args);
}

class Tutorial : public HubObjectsRun {
protected:
    void SetUp() override {
        HubObjectsRun::SetUp();
        int32_t id = -1, argc = 0;
        const char* name = nullptr;
        ASSERT_TRUE(Function_FindByName("mp_grid_path", &id) && Function_GetInfo(id, &name, &g_search, &argc));
        Function_Replace("mp_grid_path", CountSearch);
        g_searches = 0;
    }
    void GiveBoat() { SetGlobal("has_board", true); }
    void GiveSoul() { ASSERT_TRUE(AddButterfly()); }
    static NullGfxDevice& Device() { return *dynamic_cast<NullGfxDevice*>(g_pDevice); }
    vnl::Value Make() { return Call(vnl_fn_instance_create_depth, {0, 0, 0, Object(game::obj_tutorial)}); }
    vnl::Value Tut() { return First(game::obj_tutorial); }
    double Get(const LinkRecord& variable) { return Variable(Tut(), variable).Real(); }
    vnl::Value Map() {
        return Call(vnl_fn_layer_tilemap_get_id, {Call(vnl_fn_layer_get_id, {"Tiles_hub"})});
    }
    // Empties "Tiles_hub" but for the cells given.
    void LayOut(const std::vector<std::pair<int32_t, int32_t>>& solid) {
        const vnl::Value map = Map();
        Call(vnl_fn_tilemap_clear, {map, 0});
        for (const auto& [column, row] : solid) Call(vnl_fn_tilemap_set, {map, 1, column, row});
    }
    // The tutorial's samples, as (x, y) pairs.
    std::vector<std::pair<double, double>> Samples() {
        std::vector<std::pair<double, double>> out;
        for (int32_t i = 0; i < 32; ++i) {
            out.emplace_back(Element(Tut(), vnl_var_smooth_points, 2 * i).Real(),
                             Element(Tut(), vnl_var_smooth_points, 2 * i + 1).Real());
        }
        return out;
    }
    int32_t Delay() { return Call(vnl_fn_game_get_speed, {0}).Int() * 3; }
    // The text library's frame count.
    double Frames() {
        vnl::Frame f("tutorial_test", nullptr, nullptr);
        return vnl::Member(vnl::Member(textlib::System(f), vnl_var___state), vnl_var___frames).Real();
    }
    vnl::Value TextElement(const char* text) { return Call(vnl_self_vnl_Script_ruzovazo, {text, "__draw_text_ruzovazo__"}); }
    // Makes the drop-in drawing's element of each text (a new element counts
    // as drawn in the frame it is made) and marks it drawn in the frame
    // before, so that the next frame tells whether it draws it.
    void Arm() {
        for (const char* text : kTexts) Call(vnl_fn_struct_set, {TextElement(text), "__last_drawn", Frames() - 1});
    }
    // After Arm and one frame: whether draw_text_ruzovazo drew the text in
    // that frame, and where.
    bool DrawnLastFrame(const char* text, double* x = nullptr, double* y = nullptr) {
        const vnl::Value element = TextElement(text);
        if (x) *x = Call(vnl_fn_struct_get, {element, "__matrix_x"}).Real();
        if (y) *y = Call(vnl_fn_struct_get, {element, "__matrix_y"}).Real();
        return Call(vnl_fn_struct_get, {element, "__last_drawn"}).Real() == Frames();
    }
    // The draws through the guide's shader in the last frame.
    std::vector<NullGfxDraw> GuideDraws() {
        return shader_record::DrawsThrough(game::shd_tutorial_line, Device().Draws());
    }
};

// 1 -> 2 on the boat, 2 -> 3 on a soul in the inventory, 3 -> completed on
// dust above 0 (by more than the runtime's epsilon); each raised step takes
// effect in the next frame, whose target changes and whose text starts its
// fade again. The completing frame searches no route, destroys the
// instance and frees its path and grid; the step stays 3.
TEST_F(Tutorial, TheStepTableAdvancesAndTakesEffectTheNextFrame) {
    PlacePlayer(hub_layout::kSpawnFromTree.x, hub_layout::kSpawnFromTree.y);
    Make();
    Step(Delay() + 10);
    EXPECT_EQ(Get(vnl_var_target_x), 1220);
    EXPECT_EQ(Get(vnl_var_target_y), 1160);
    EXPECT_GT(Get(vnl_var_text_alpha), 0);

    struct Case {
        const char* what;
        bool boat;  // else a soul
        double stepAfter;
        double goalX, goalY;
    };
    const Case cases[] = {
        {"the boat", true, 2, 2430, 980},
        {"a soul", false, 3, 750, 1160},
    };
    double goalX = 1220, goalY = 1160;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.boat) {
            GiveBoat();
        } else {
            GiveSoul();
        }
        Step();
        EXPECT_EQ(Global("tutorial_step").Real(), c.stepAfter);
        EXPECT_EQ(Get(vnl_var_target_x), goalX);  // not yet
        EXPECT_EQ(Get(vnl_var_target_y), goalY);
        EXPECT_EQ(Get(vnl_var_current_step), c.stepAfter - 1);
        Step();
        EXPECT_EQ(Get(vnl_var_target_x), c.goalX);
        EXPECT_EQ(Get(vnl_var_target_y), c.goalY);
        EXPECT_EQ(Get(vnl_var_current_step), c.stepAfter);
        EXPECT_EQ(Get(vnl_var_fade_timer), 1);
        EXPECT_EQ(Get(vnl_var_text_alpha), 0);
        goalX = c.goalX;
        goalY = c.goalY;
    }

    SetGlobal("dust", 0.000005);  // within the epsilon of 0
    Step();
    EXPECT_FALSE(Global("tutorial_completed").Bool());
    ASSERT_EQ(Number(game::obj_tutorial), 1);
    const vnl::Value path = Variable(Tut(), vnl_var_tut_path);
    const int32_t grid = Variable(Tut(), vnl_var_grid).Int();
    ASSERT_TRUE(Call(vnl_fn_path_exists, {path}).Bool());
    ASSERT_NE(MPGrid_Find(grid), nullptr);

    SetGlobal("dust", 1);
    g_searches = 0;
    Step();
    EXPECT_TRUE(Global("tutorial_completed").Bool());
    EXPECT_EQ(Global("tutorial_step").Real(), 3);
    EXPECT_EQ(Number(game::obj_tutorial), 0);
    EXPECT_EQ(g_searches, 0);
    EXPECT_FALSE(Call(vnl_fn_path_exists, {path}).Bool());
    EXPECT_EQ(MPGrid_Find(grid), nullptr);
}

// Any step value but 1 to 3 changes no target, advances nothing (the boat,
// a soul and dust all there) and draws an empty text: the draw runs at the
// text's alpha, none of the three texts is drawn.
TEST_F(Tutorial, AStepOutsideTheTableChangesNothingAndShowsNoText) {
    PlacePlayer(hub_layout::kSpawnFromTree.x, hub_layout::kSpawnFromTree.y);
    Make();
    Step();
    SetGlobal("has_board", true);
    AddButterfly();
    SetGlobal("dust", 10);
    for (const double step : {0.0, 4.0, 2.5, -1.0}) {
        SCOPED_TRACE(step);
        SetGlobal("tutorial_step", step);
        Put(Tut(), vnl_var_text_alpha, 1);
        Step(2);
        EXPECT_EQ(Global("tutorial_step").Real(), step);
        EXPECT_FALSE(Global("tutorial_completed").Bool());
        EXPECT_EQ(Get(vnl_var_target_x), 1220);
        EXPECT_EQ(Get(vnl_var_target_y), 1160);
        Put(Tut(), vnl_var_text_alpha, 0.5);
        Arm();
        Recorded().clear();
        Step();
        const std::vector<Seen> alphas = CallsOf("draw_set_alpha");
        EXPECT_TRUE(std::any_of(alphas.begin(), alphas.end(), [](const Seen& c) { return c.Arg(0) == 0.5; }));
        for (const char* text : kTexts) EXPECT_FALSE(DrawnLastFrame(text));
    }
}

// The text stays hidden for three seconds' worth of steps, then reaches
// full opacity in 100 steps; it is drawn at (250, 100) in white at the fade's
// alpha with font 4, and the alpha goes back to 1. A new instance runs the
// delay again; one made after completion never shows anything.
TEST_F(Tutorial, TheTextFadesInAfterThreeSecondsOnEveryNewInstance) {
    PlacePlayer(hub_layout::kSpawnFromTree.x, hub_layout::kSpawnFromTree.y);
    Make();
    const int32_t delay = Delay();
    ASSERT_GT(delay, 0);
    Step(delay - 1);
    Arm();
    Step();
    EXPECT_EQ(Get(vnl_var_fade_timer), delay);
    EXPECT_EQ(Get(vnl_var_text_alpha), 0);
    EXPECT_FALSE(DrawnLastFrame(kTexts[0]));
    Arm();
    Recorded().clear();
    Step();
    EXPECT_DOUBLE_EQ(Get(vnl_var_text_alpha), 0.01);
    double x = 0, y = 0;
    EXPECT_TRUE(DrawnLastFrame(kTexts[0], &x, &y));
    EXPECT_EQ(x, 250);
    EXPECT_EQ(y, 100);
    const std::vector<Seen>& calls = Recorded();
    size_t font = calls.size(), alpha = calls.size(), colour = calls.size(), back = calls.size();
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].name == "draw_set_alpha" && calls[i].Arg(0) == 0.01 && alpha == calls.size()) alpha = i;
    }
    for (size_t i = 0; i < alpha; ++i) {
        if (calls[i].name == "draw_set_font" && AssetIndex(calls[i].args[0]) == game::fnt_main) font = i;
    }
    for (size_t i = 0; i < calls.size(); ++i) {
        const Seen& c = calls[i];
        if (c.name == "draw_set_colour" && c.Arg(0) == 0xFFFFFF && i > alpha && colour == calls.size()) colour = i;
        if (c.name == "draw_set_alpha" && c.Arg(0) == 1 && i > colour && back == calls.size()) back = i;
    }
    EXPECT_LT(font, alpha);
    EXPECT_LT(alpha, colour);
    EXPECT_LT(colour, back);
    EXPECT_LT(back, calls.size());

    Step(98);
    EXPECT_LT(Get(vnl_var_text_alpha), 1);
    Step();
    EXPECT_EQ(Get(vnl_var_text_alpha), 1);
    Step(5);
    EXPECT_EQ(Get(vnl_var_text_alpha), 1);

    Call(vnl_fn_instance_destroy, {Tut()});
    Make();
    Step(delay);
    EXPECT_EQ(Get(vnl_var_text_alpha), 0);
    Step();
    EXPECT_GT(Get(vnl_var_text_alpha), 0);

    Call(vnl_fn_instance_destroy, {Tut()});
    SetGlobal("tutorial_completed", true);
    Make();
    Step(delay + 4);
    Arm();
    Device().ClearRecord();
    Step();
    EXPECT_EQ(Get(vnl_var_smooth_points_count), 0);
    EXPECT_EQ(Get(vnl_var_text_alpha), 0);
    EXPECT_EQ(Get(vnl_var_path_timer), 0);
    EXPECT_TRUE(GuideDraws().empty());
    EXPECT_FALSE(DrawnLastFrame(kTexts[0]));
}

// On a laid-out map (a wall between keeper and goal with one gap high up)
// the route has 32 samples from 16 pixels above the keeper to the goal, the
// first lifted 16 pixels more, and passes the gap. A blocked start or goal
// cell (found by truncating and dividing by 16) gives no samples and no
// draw; so does a keeper gone, who leaves the samples as they were.
TEST_F(Tutorial, TheRouteOnALaidOutMap) {
    constexpr int32_t kWallColumn = 40, kGapRow = 10;
    std::vector<std::pair<int32_t, int32_t>> wall;
    for (int32_t row = 0; row < hub_layout::kRows; ++row) {
        if (row != kGapRow) wall.emplace_back(kWallColumn, row);
    }
    LayOut(wall);
    PlacePlayer(400, 616.5);
    Make();
    Put(Tut(), vnl_var_target_step_1_x, 1007.9);
    Put(Tut(), vnl_var_target_step_1_y, 600);
    Step();
    ASSERT_EQ(Get(vnl_var_smooth_points_count), 32);
    const auto samples = Samples();
    EXPECT_NEAR(samples.front().first, 400, 1e-3);
    EXPECT_NEAR(samples.front().second, 600 - 16, 1e-3);  // the start as truncated, lifted
    EXPECT_NEAR(samples.back().first, 1007, 1e-3);        // the goal as truncated
    EXPECT_NEAR(samples.back().second, 600, 1e-3);
    double highest = 1e9;
    for (const auto& [sx, sy] : samples) highest = std::min(highest, sy);
    EXPECT_LT(highest, (kGapRow + 3) * hub_layout::kCell);  // through the gap, not the wall
    EXPECT_GE(highest, (kGapRow - 2) * hub_layout::kCell);

    // Cells blocked around the start (400, 600.5) -> (25, 37) and the goal
    // (1007.9, 600) -> (62, 37); rounded, the goal would lie in (63, 37).
    struct Case {
        int32_t column, row;
        bool found;
    } cases[] = {
        {25, 37, false},  // the start's cell
        {25, 38, true},   // the keeper's own cell: the search starts above it
        {62, 37, false},  // the goal's cell
        {63, 37, true},   // where a rounded goal would fall
        {62, 36, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.column) + ", " + std::to_string(c.row));
        Call(vnl_fn_instance_destroy, {Tut()});
        std::vector<std::pair<int32_t, int32_t>> cells = wall;
        cells.emplace_back(c.column, c.row);
        LayOut(cells);
        Make();
        Put(Tut(), vnl_var_target_step_1_x, 1007.9);
        Put(Tut(), vnl_var_target_step_1_y, 600);
        Device().ClearRecord();
        Step();
        EXPECT_EQ(Get(vnl_var_smooth_points_count), c.found ? 32 : 0);
        EXPECT_EQ(GuideDraws().size(), c.found ? 1u : 0u);
    }

    // The keeper gone: the samples stay, nothing is drawn.
    const auto before = Samples();
    Call(vnl_fn_instance_destroy, {Player()});
    Device().ClearRecord();
    g_searches = 0;
    Step(2);
    EXPECT_EQ(g_searches, 0);
    EXPECT_EQ(Get(vnl_var_smooth_points_count), 32);
    EXPECT_EQ(Samples(), before);
    EXPECT_TRUE(GuideDraws().empty());
}

// On the hub's own map the runner's grid finds what the layout's own
// search finds: a route from each of the keeper's spawns to each goal.
TEST_F(Tutorial, OnTheHubsMapEverySpawnHasARouteToEveryGoal) {
    Make();
    for (const hub_layout::Point& spawn : hub_layout::kSpawns) {
        for (int32_t step = 1; step <= 3; ++step) {
            SCOPED_TRACE(std::to_string(spawn.x) + ", " + std::to_string(spawn.y) + " step " + std::to_string(step));
            PlacePlayer(spawn.x, spawn.y);
            SetGlobal("tutorial_step", step);
            Step();
            ASSERT_EQ(Get(vnl_var_smooth_points_count), 32);
            const auto samples = Samples();
            EXPECT_NEAR(samples.front().first, spawn.x, 1e-3);
            EXPECT_NEAR(samples.front().second, spawn.y - 2 * hub_layout::kRouteLift, 1e-3);
            EXPECT_NEAR(samples.back().first, hub_layout::kGoals[step - 1].x, 1e-3);
            EXPECT_NEAR(samples.back().second, hub_layout::kGoals[step - 1].y, 1e-3);
        }
    }
}

// The guide's one draw: additive, through shader 16, sprite 163 stretched
// over the samples' bounding box padded by 32; u_time the guide's clock,
// the rectangle, all 64 sample values and the count as an integer.
TEST_F(Tutorial, TheGuideDrawSendsItsUniforms) {
    PlacePlayer(hub_layout::kSpawnFromTree.x, hub_layout::kSpawnFromTree.y);
    Make();
    SetGlobal("tutorial_step", 3);  // towards the well, along the shore
    Step(3);
    Recorded().clear();
    Device().ClearRecord();
    Step();
    ASSERT_EQ(Get(vnl_var_smooth_points_count), 32);
    const auto samples = Samples();
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    std::vector<float> values;
    for (const auto& [sx, sy] : samples) {
        minX = std::min(minX, float(sx));
        maxX = std::max(maxX, float(sx));
        minY = std::min(minY, float(sy));
        maxY = std::max(maxY, float(sy));
        values.push_back(float(sx));
        values.push_back(float(sy));
    }
    const std::vector<NullGfxDraw> draws = GuideDraws();
    ASSERT_EQ(draws.size(), 1u);
    const NullGfxDraw& draw = draws[0];
    const auto uniform = [&](const char* name, int count) {
        return shader_record::Uniform(game::shd_tutorial_line, draw, name, count);
    };
    EXPECT_EQ(uniform("u_time", 1), (std::vector<float>{float(Get(vnl_var_path_timer))}));
    EXPECT_NEAR(Get(vnl_var_path_timer), 0.02 * 4, 1e-9);
    const std::vector<float> pos = uniform("u_rect_pos", 2), size = uniform("u_rect_size", 2);
    ASSERT_EQ(pos.size(), 2u);
    ASSERT_EQ(size.size(), 2u);
    EXPECT_NEAR(pos[0], minX - 32, 1e-3);
    EXPECT_NEAR(pos[1], minY - 32, 1e-3);
    EXPECT_NEAR(size[0], maxX - minX + 64, 1e-3);
    EXPECT_NEAR(size[1], maxY - minY + 64, 1e-3);
    // An array's elements lie 16 bytes apart in the constants.
    const std::vector<float> points = uniform("u_path_points", 4 * 64);
    ASSERT_EQ(points.size(), 4 * 64u);
    for (size_t i = 0; i < 64; ++i) EXPECT_NEAR(points[4 * i], values[i], 1e-3) << i;
    const std::vector<float> count = uniform("u_point_count", 1);
    ASSERT_EQ(count.size(), 1u);
    EXPECT_EQ(std::bit_cast<int32_t>(count[0]), 32);
    // Additive: the source's colour added to what is there.
    EXPECT_EQ(draw.blend.renderTarget[0].destBlend, GfxBlend::One);

    std::vector<Seen> stretched;
    for (const Seen& call : CallsOf("draw_sprite_stretched")) {
        if (AssetIndex(call.args[0]) == game::spr_canvas) stretched.push_back(call);
    }
    ASSERT_EQ(stretched.size(), 1u);
    EXPECT_EQ(AssetIndex(stretched[0].args[0]), game::spr_canvas);
    EXPECT_EQ(stretched[0].Arg(1), 0);
    EXPECT_NEAR(stretched[0].Arg(2), minX - 32, 1e-3);
    EXPECT_NEAR(stretched[0].Arg(3), minY - 32, 1e-3);
    EXPECT_NEAR(stretched[0].Arg(4), maxX - minX + 64, 1e-3);
    EXPECT_NEAR(stretched[0].Arg(5), maxY - minY + 64, 1e-3);
}

}  // namespace tutorial_test
