// A lantern hit with its area damage and chain lightning end to end on the
// OpenGL device (SDL's offscreen driver): the real start-up on the game's
// own data and code with nothing faked, a generated rm_biome_1 with its
// camera, light controller and keeper, then, between two frames, a hit on
// the rock nearest the keeper's light through scr_apply_block_damage and the
// two triggers. The blocks lose what the shown numbers say, and in the next
// frame the bolt lights the view at every point of its path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/game_assets.h"
#include "game/game_code.h"
#include "tests/game/game_assets_data.h"
#include "tests/game/gl/game_gl_fixture.h"
#include "tests/room/gl/room_gl_fixture.h"

namespace chain_lightning_gl_test {

// Runs the real game, strikes one rock cell by calling the game's own scripts, and then checks the
// same strike three ways. The damage numbers the game lists name the cells that were reached,
// those cells' hit points must have dropped by the matching amounts, and the stored bolt's points
// must follow the chained cells in order. The helpers wrap the calls and reads that reach into the
// game's state. Order matters: hit points are recorded before the strike, and the view's pixels
// before the one step that draws the bolt.
VNL_VAR(view_camera);
VNL_VAR(view_surf);
VNL_VAR(light_origin_x);
VNL_VAR(light_origin_y);
VNL_VAR(hp);
VNL_VAR(damage_list);
VNL_VAR(points);
VNL_VAR(text);
VNL_VAR(x);
VNL_VAR(y);
VNL_GLOBAL(map_id);
VNL_GLOBAL(get_block_from_pool);
VNL_GLOBAL(scr_apply_block_damage);
VNL_GLOBAL(scr_trigger_aoe);
VNL_GLOBAL(scr_trigger_chain_lightning);
VNL_GLOBAL(chain_lightnings);
VNL_FUNC(instance_find);
VNL_FUNC(instance_exists);
VNL_FUNC(surface_exists);
VNL_FUNC(surface_getpixel_ext);
VNL_FUNC(tilemap_get);
VNL_FUNC(array_length);
VNL_FUNC(variable_global_set);
VNL_FUNC(random_set_seed);
VNL_FUNC(camera_get_view_x);
VNL_FUNC(camera_get_view_y);
VNL_FUNC(camera_get_view_width);
VNL_FUNC(camera_get_view_height);

using Cell = std::pair<int32_t, int32_t>;

vnl::Value Object(int32_t object) { return game::AssetRef(game::AssetType::Object, object); }

class ChainGl : public RoomGlFixture {
protected:
    ChainGl() : RoomGlFixture(Game_DescriptorInit) {}

    static vnl::Value Call(const LinkRecord& function, std::initializer_list<vnl::Value> args) {
        vnl::Frame f("chain_lightning_gl_test", nullptr, nullptr);
        return vnl::CallArgs(f, function, args);
    }
    // Scripts are values held in globals, so the global is read on each call and its value
    // invoked; Call takes a function's link record directly.
    static vnl::Value Method(const LinkRecord& global, std::initializer_list<vnl::Value> args) {
        vnl::Frame f("chain_lightning_gl_test", nullptr, nullptr);
        return vnl::CallMethodArgs(f, vnl::GetGlobal(global), args);
    }
    static vnl::Value Find(int32_t object) { return Call(vnl_fn_instance_find, {Object(object), 0}); }
    static vnl::Value Get(const vnl::Value& instance, const LinkRecord& variable) {
        vnl::Frame f("chain_lightning_gl_test", nullptr, nullptr);
        return vnl::GetOn(f, instance, variable);
    }
    static vnl::Value ViewCamera() {
        vnl::Frame f("chain_lightning_gl_test", nullptr, nullptr);
        return vnl::GetElement(f, vnl_var_view_camera, 0);
    }
    static double Hp(const Cell& cell) {
        return Get(Method(vnl_global_get_block_from_pool, {cell.first, cell.second}), vnl_var_hp).Real();
    }
    // Tile 0 is an empty cell, and a negative error result does not count as rock either.
    static bool Solid(const Cell& cell) {
        return Call(vnl_fn_tilemap_get, {vnl::GetGlobal(vnl_global_map_id), cell.first, cell.second}).Real() > 0;
    }
    // The strongest colour channel, so a tinted bolt counts as fully as a white one. The top byte
    // is left out: opaque black, 0xFF000000, gives 0.
    static int32_t Brightest(uint32_t pixel) {
        return std::max({int32_t(pixel & 0xFF), int32_t((pixel >> 8) & 0xFF), int32_t((pixel >> 16) & 0xFF)});
    }
    // A failed ASSERT here leaves only this method; the test body carries on with the failure
    // recorded.
    void Step(int32_t frames = 1) { ASSERT_EQ(harness_.StepFrames(frames), frames); }
};

TEST_F(ChainGl, AHitSplashesChainsAndShowsItsBolt) {
    databuild::Description d = GameAssetsData().description;
    d.header->roomOrder = GameGl_CaveFirst();
    d.header->windowWidth = 96;
    d.header->windowHeight = 54;
    HarnessOptions options;
    options.gameData = databuild::Build(d);
    ASSERT_TRUE(harness_.Start(options));
    // The device can be asked its name only once the harness has started. The skip returns at
    // once, so the harness is stopped first.
    if (!g_pDevice || std::strcmp(g_pDevice->Name(), "gl") != 0) {
        harness_.Stop();
        GTEST_SKIP() << "no OpenGL 3.3 core context here";
    }
    ASSERT_TRUE(GameGl_StepIntoCave(harness_, game::obj_player));
    ASSERT_TRUE(Call(vnl_fn_instance_exists, {Object(game::obj_light_controller)}).Bool());
    Step(20);
    // Looked up once and used for both pixel readings, so the camera must keep the same surface
    // over the last step.
    const vnl::Value view = Get(Find(game::obj_camera), vnl_var_view_surf);
    ASSERT_TRUE(Call(vnl_fn_surface_exists, {view}).Bool());
    const double vx = Call(vnl_fn_camera_get_view_x, {ViewCamera()}).Real();
    const double vy = Call(vnl_fn_camera_get_view_y, {ViewCamera()}).Real();
    const double vw = Call(vnl_fn_camera_get_view_width, {ViewCamera()}).Real();
    const double vh = Call(vnl_fn_camera_get_view_height, {ViewCamera()}).Real();
    // The far edges are excluded: with a view at 100 and a width of 320, 419 is the last column
    // and 420 lies outside.
    const auto inView = [&](double px, double py) { return px >= vx && py >= vy && px < vx + vw && py < vy + vh; };
    // Maps room coordinates to surface pixels one to one from the view's corner. The pixel arrives
    // as a double, and going through int64_t keeps values above the int32_t range, such as
    // 0xFFFFFFFF, intact.
    const auto at = [&](double px, double py) {
        return uint32_t(int64_t(
            Call(vnl_fn_surface_getpixel_ext, {view, std::floor(px - vx), std::floor(py - vy)}).Real()));
    };

    // The rock nearest the keeper's light.
    const vnl::Value player = Find(game::obj_player);
    const double lx = Get(player, vnl_var_light_origin_x).Real(), ly = Get(player, vnl_var_light_origin_y).Real();
    // Cells are 16 units wide. Floor rather than truncation keeps a position of -5 in cell -1
    // instead of cell 0.
    const int32_t pgx = int32_t(std::floor(lx / 16)), pgy = int32_t(std::floor(ly / 16));
    Cell hit{-1, -1};
    // The square grows by one cell a pass. Inner cells were already found empty, so a hit at r = 2
    // is exactly 2 cells away on at least one axis. Ties go to the lowest column, then the lowest
    // row.
    for (int32_t r = 1; r < 8 && hit.first < 0; ++r) {
        for (int32_t dx = -r; dx <= r && hit.first < 0; ++dx) {
            for (int32_t dy = -r; dy <= r && hit.first < 0; ++dy) {
                if (Solid({pgx + dx, pgy + dy})) hit = {pgx + dx, pgy + dy};
            }
        }
    }
    ASSERT_GE(hit.first, 0) << "no rock near the keeper";

    // Full hit points of every cell in reach, before anything is hit.
    std::map<Cell, double> full;
    // Covers 13 by 13 cells. A chain that reaches beyond them fails the lookup in full below, so
    // longer reach settings need wider bounds here.
    for (int32_t dx = -6; dx <= 6; ++dx) {
        for (int32_t dy = -6; dy <= 6; ++dy) {
            const Cell cell{hit.first + dx, hit.second + dy};
            if (Solid(cell)) full[cell] = Hp(cell);
        }
    }
    // The checks below depend on these values: 10 percent of the 11 dealt is the splash's 1.1,
    // shown as "1". Chain damage must show a different text, or the two kinds could not be told
    // apart.
    for (const auto& [name, value] : std::vector<std::pair<const char*, double>>{{"laser_aoe_enabled", 1},
                                                                                 {"laser_aoe_targets", 3},
                                                                                 {"laser_aoe_damage_pct", 10},
                                                                                 {"laser_chain_enabled", 1},
                                                                                 {"laser_chain_chance", 100},
                                                                                 {"laser_chain_bounces", 3},
                                                                                 {"laser_chain_damage", 2}}) {
        Call(vnl_fn_variable_global_set, {name, value});
    }
    std::vector<uint32_t> before;
    // Fixes the random choices for the three calls that follow. The direct hit must come first,
    // because the first number listed is taken to be its own.
    Call(vnl_fn_random_set_seed, {3});
    Method(vnl_global_scr_apply_block_damage, {hit.first, hit.second, 11, false});
    Method(vnl_global_scr_trigger_aoe, {hit.first, hit.second, 11});
    Method(vnl_global_scr_trigger_chain_lightning, {hit.first, hit.second});

    // The numbers shown, in order: the hit's 11, the splash's 1.1 on up to
    // three neighbours, the chain's 2 on every cell it reached.
    const vnl::Value list = Get(Find(game::obj_damage_popups), vnl_var_damage_list);
    std::map<Cell, double> lost;
    std::vector<Cell> chained;
    const int32_t shown = Call(vnl_fn_array_length, {list}).Int();
    for (int32_t i = 0; i < shown; ++i) {
        const vnl::Value number = vnl::Index(list, i);
        // Turns a number's position back into its cell: x 88 gives 80 / 16 = 5. The x carries the
        // half-cell offset of 8, while y is divided as it is.
        const Cell cell{int32_t(vnl::Member(number, vnl_var_x).Real() - 8) / 16,
                        int32_t(vnl::Member(number, vnl_var_y).Real()) / 16};
        const std::string text = vnl::Member(number, vnl_var_text).Text();
        if (i == 0) {
            EXPECT_EQ(cell, hit);
            EXPECT_EQ(text, "11");
            lost[cell] += 11;
        } else if (text == "1") {
            EXPECT_LE(std::max(std::abs(cell.first - hit.first), std::abs(cell.second - hit.second)), 1);
            // The true loss is added, not the rounded text. Sums are kept per cell because one may
            // be hit twice: splash and chain together take 3.1.
            lost[cell] += 1.1;
        } else {
            EXPECT_EQ(text, "2");
            // Kept in listed order, which the bolt's points are compared with below.
            chained.push_back(cell);
            lost[cell] += 2;
        }
    }
    EXPECT_GE(shown, 3) << "the rock near the keeper has neighbours";
    ASSERT_FALSE(chained.empty());
    for (const auto& [cell, amount] : lost) {
        ASSERT_TRUE(full.count(cell)) << cell.first << ", " << cell.second;
        // The tolerance is needed because 1.1 has no exact binary form. The check before it keeps
        // full[cell] from inserting a 0 for an unrecorded cell.
        EXPECT_NEAR(Hp(cell), full[cell] - amount, 1e-9) << cell.first << ", " << cell.second;
    }
    ASSERT_EQ(Call(vnl_fn_array_length, {vnl::GetGlobal(vnl_global_chain_lightnings)}).Int(), 1);
    const vnl::Value points = Get(vnl::Index(vnl::GetGlobal(vnl_global_chain_lightnings), 0), vnl_var_points);
    // The path starts at the struck block, so three chained cells make four points. This also
    // keeps the index into chained below in range.
    ASSERT_EQ(Call(vnl_fn_array_length, {points}).Int(), int32_t(chained.size()) + 1);

    // The path's points in the frame before and the frame with the bolt.
    std::vector<std::pair<double, double>> path;
    for (int32_t i = 0; i < Call(vnl_fn_array_length, {points}).Int(); ++i) {
        const vnl::Value point = vnl::Index(points, i);
        const double px = vnl::Member(point, vnl_var_x).Real(), py = vnl::Member(point, vnl_var_y).Real();
        EXPECT_EQ(px, (i == 0 ? hit : chained[size_t(i - 1)]).first * 16 + 8);
        if (inView(px, py)) path.emplace_back(px, py);
    }
    ASSERT_GE(path.size(), 2u);
    // Must run before the step: the bolt is already stored but not yet drawn, so these pixels show
    // the view without it.
    for (const auto& [px, py] : path) before.push_back(at(px, py));
    Step();
    for (size_t i = 0; i < path.size(); ++i) {
        const uint32_t now = at(path[i].first, path[i].second);
        EXPECT_GE(Brightest(now), 200) << "point " << i;
        // The rise matters as well as the level, since a spot already at 200 would pass the first
        // check without a bolt. From 180 the pixel must reach 220.
        EXPECT_GE(Brightest(now), Brightest(before[i]) + 40) << "point " << i;
    }
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace chain_lightning_gl_test
