// The lantern mines, end to end on the OpenGL device (SDL's offscreen
// driver): the real start-up on the game's own data and code with nothing
// faked, a generated rm_biome_1 with its camera, tile renderer, light
// controller and the keeper carrying the lantern (has_light set), the mouse
// aimed through the input messages at a block with a clear line from the
// hand and the right button held. The blocks lose hit points shot by shot at
// the cooldown's pace, the first one breaks and pays its drop and throws its
// chunks, the pool falls by one per paid shot, and the beam shows in the
// read-back frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "game/game_assets.h"
#include "game/game_code.h"
#include "runner/input/input_messages.h"
#include "tests/game/game_assets_data.h"
#include "tests/game/gl/game_gl_fixture.h"
#include "tests/room/gl/room_gl_fixture.h"

namespace lantern_gl_test {

VNL_VAR(view_camera);
VNL_VAR(view_surf);
VNL_VAR(room);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(state);
VNL_VAR(light_origin_x);
VNL_VAR(light_origin_y);
VNL_VAR(light_angle);
VNL_VAR(laser_length);
VNL_VAR(laser_has_hit);
VNL_VAR(damage_list);
VNL_GLOBAL(map_id);
VNL_GLOBAL(net_energy_current);
VNL_GLOBAL(particle_pool);
VNL_GLOBAL(mouse_x_precise);
VNL_GLOBAL(mouse_y_precise);
VNL_FUNC(instance_find);
VNL_FUNC(instance_exists);
VNL_FUNC(surface_exists);
VNL_FUNC(surface_getpixel_ext);
VNL_FUNC(tilemap_get);
VNL_FUNC(array_length);
VNL_FUNC(variable_global_set);
VNL_FUNC(variable_global_get);
VNL_FUNC(camera_get_view_x);
VNL_FUNC(camera_get_view_y);
VNL_FUNC(camera_get_view_width);
VNL_FUNC(camera_get_view_height);

using Cell = std::pair<int32_t, int32_t>;

vnl::Value Object(int32_t object) { return game::AssetRef(game::AssetType::Object, object); }

class LanternGl : public RoomGlFixture {
protected:
    LanternGl() : RoomGlFixture(Game_DescriptorInit) {}

    static vnl::Value Call(const LinkRecord& function, std::initializer_list<vnl::Value> args) {
        vnl::Frame f("lantern_gl_test", nullptr, nullptr);
        return vnl::CallArgs(f, function, args);
    }
    static vnl::Value Method(const LinkRecord& global) {
        vnl::Frame f("lantern_gl_test", nullptr, nullptr);
        return vnl::CallMethodArgs(f, vnl::GetGlobal(global), {});
    }
    static vnl::Value Find(int32_t object) { return Call(vnl_fn_instance_find, {Object(object), 0}); }
    static double Get(const vnl::Value& instance, const LinkRecord& variable) {
        vnl::Frame f("lantern_gl_test", nullptr, nullptr);
        return vnl::GetOn(f, instance, variable).Real();
    }
    static int32_t Room() {
        vnl::Frame f("lantern_gl_test", nullptr, nullptr);
        return vnl::Get(f, vnl_var_room).Int();
    }
    static vnl::Value ViewCamera() {
        vnl::Frame f("lantern_gl_test", nullptr, nullptr);
        return vnl::GetElement(f, vnl_var_view_camera, 0);
    }
    static bool Solid(const Cell& cell) {
        return Call(vnl_fn_tilemap_get, {vnl::GetGlobal(vnl_global_map_id), cell.first, cell.second}).Real() > 0;
    }
    static double Global(const char* name) { return Call(vnl_fn_variable_global_get, {name}).Real(); }
    static int32_t Brightest(uint32_t pixel) {
        return std::max({int32_t(pixel & 0xFF), int32_t((pixel >> 8) & 0xFF), int32_t((pixel >> 16) & 0xFF)});
    }
    static int32_t Shown() {
        if (!Call(vnl_fn_instance_exists, {Object(game::obj_damage_popups)}).Bool()) return 0;
        vnl::Frame f("lantern_gl_test", nullptr, nullptr);
        return Call(vnl_fn_array_length, {vnl::GetOn(f, Find(game::obj_damage_popups), vnl_var_damage_list)}).Int();
    }
    void Step(int32_t frames = 1) { ASSERT_EQ(harness_.StepFrames(frames), frames); }
    // The mouse at a window pixel, and where in the room it lands.
    std::pair<double, double> MouseAt(int32_t wx, int32_t wy) {
        IO_OnMouseMove(wx, wy);
        harness_.StepFrames(1);
        return {Method(vnl_global_mouse_x_precise).Real(), Method(vnl_global_mouse_y_precise).Real()};
    }
};

TEST_F(LanternGl, TheLanternMines) {
    HarnessOptions options;
    options.gameData = databuild::Build(GameGl_StartingIn({6, 0, 1, 2, 3, 7, 4, 5, 9, 8}, 96, 54));
    ASSERT_TRUE(harness_.Start(options));
    if (!g_pDevice || std::strcmp(g_pDevice->Name(), "gl") != 0) {
        harness_.Stop();
        GTEST_SKIP() << "no OpenGL 3.3 core context here";
    }
    int32_t frames = 0;
    while (frames < 3000 &&
           !(Room() == game::rm_biome_1 && Call(vnl_fn_instance_exists, {Object(game::obj_hand_laser)}).Bool())) {
        Call(vnl_fn_variable_global_set, {"has_light", 1});
        Step();
        ++frames;
    }
    ASSERT_EQ(Room(), game::rm_biome_1);
    ASSERT_TRUE(Call(vnl_fn_instance_exists, {Object(game::obj_hand_laser)}).Bool());
    ASSERT_TRUE(Call(vnl_fn_instance_exists, {Object(game::obj_light_controller)}).Bool());
    Step(20);
    // A shot every 10 steps of contact, a pool of 40.
    Call(vnl_fn_variable_global_set, {"laser_cooldown_reduce_pct", 80});
    Call(vnl_fn_variable_global_set, {"net_energy_current", 40});

    // The window-to-room mapping of the mouse from two corners.
    const auto [ax, ay] = MouseAt(0, 0);
    const auto [bx, by] = MouseAt(90, 50);
    ASSERT_GT(bx, ax);
    ASSERT_GT(by, ay);
    const vnl::Value lantern = Find(game::obj_hand_laser);
    const double hx = Get(lantern, vnl_var_x), hy = Get(lantern, vnl_var_y);
    const double vx = Call(vnl_fn_camera_get_view_x, {ViewCamera()}).Real();
    const double vy = Call(vnl_fn_camera_get_view_y, {ViewCamera()}).Real();
    const double vw = Call(vnl_fn_camera_get_view_width, {ViewCamera()}).Real();
    const double vh = Call(vnl_fn_camera_get_view_height, {ViewCamera()}).Real();

    // A block 48 to 88 pixels from the hand whose cell is the first solid
    // one on the straight line from the hand to its centre.
    Cell target{-1, -1};
    double best = 0;
    for (int32_t cx = int32_t(std::floor((hx - 96) / 16)); cx <= int32_t(std::floor((hx + 96) / 16)); ++cx) {
        for (int32_t cy = int32_t(std::floor((hy - 96) / 16)); cy <= int32_t(std::floor((hy + 96) / 16)); ++cy) {
            if (!Solid({cx, cy})) continue;
            const double tx = cx * 16 + 8, ty = cy * 16 + 8;
            const double distance = std::hypot(tx - hx, ty - hy);
            if (distance < 48 || distance > 88 || distance <= best) continue;
            bool clear = true;
            for (double t = 0; t < distance - 12 && clear; t += 1) {
                for (int32_t ox = -1; ox <= 1 && clear; ++ox) {
                    for (int32_t oy = -1; oy <= 1 && clear; ++oy) {
                        // The line and its neighbours a quarter cell aside.
                        const Cell near{int32_t(std::floor((hx + (tx - hx) * t / distance + ox * 4) / 16)),
                                        int32_t(std::floor((hy + (ty - hy) * t / distance + oy * 4) / 16))};
                        if (near != Cell(cx, cy) && Solid(near)) clear = false;
                    }
                }
            }
            if (clear) {
                target = {cx, cy};
                best = distance;
            }
        }
    }
    ASSERT_GE(target.first, 0) << "no block in a clear line of the hand";
    const double tx = target.first * 16 + 8, ty = target.second * 16 + 8;
    const int32_t wx = int32_t(std::lround((tx - ax) / (bx - ax) * 90));
    const int32_t wy = int32_t(std::lround((ty - ay) / (by - ay) * 50));
    const auto [mx, my] = MouseAt(wx, wy);
    EXPECT_LT(std::hypot(mx - tx, my - ty), 8);
    Step(10);

    const vnl::Value view = [] {
        vnl::Frame f("lantern_gl_test", nullptr, nullptr);
        return vnl::GetOn(f, Find(game::obj_camera), vnl_var_view_surf);
    }();
    ASSERT_TRUE(Call(vnl_fn_surface_exists, {view}).Bool());
    const auto at = [&](double px, double py) {
        return uint32_t(int64_t(
            Call(vnl_fn_surface_getpixel_ext, {view, std::floor(px - vx), std::floor(py - vy)}).Real()));
    };
    // The beam's middle before the button: the light of the lamp only.
    const double ox = Get(lantern, vnl_var_light_origin_x), oy = Get(lantern, vnl_var_light_origin_y);
    const double angle = Get(lantern, vnl_var_light_angle) * M_PI / 180;
    const double half = (best - 16) / 2;
    const double midX = ox + std::cos(angle) * half, midY = oy - std::sin(angle) * half;
    ASSERT_TRUE(midX >= vx && midY >= vy && midX < vx + vw && midY < vy + vh);
    const uint32_t before = at(midX, midY);

    double resources = 0;
    for (const char* name : {"res_stone", "res_shards", "res_silver", "res_gold", "res_crystal"}) {
        resources += Global(name);
    }
    const int32_t chunksBefore = Call(vnl_fn_array_length, {vnl::GetGlobal(vnl_global_particle_pool)}).Int();

    IO_OnMouseButtonDown(2, wx, wy);
    Step(31);
    ASSERT_EQ(Get(lantern, vnl_var_state), 2);
    std::vector<int32_t> shotFrames;
    int32_t shown = Shown();
    bool broke = false;
    uint32_t during = 0;
    double duringX = 0, duringY = 0;
    for (int32_t frame = 1; frame <= 160 && !broke; ++frame) {
        Step();
        const int32_t now = Shown();
        if (now > shown) shotFrames.push_back(frame);
        shown = now;
        if (frame == 5) {
            ASSERT_NE(Get(lantern, vnl_var_laser_has_hit), 0);
            const double length = Get(lantern, vnl_var_laser_length);
            const double a = Get(lantern, vnl_var_light_angle) * M_PI / 180;
            duringX = Get(lantern, vnl_var_light_origin_x) + std::cos(a) * length / 2;
            duringY = Get(lantern, vnl_var_light_origin_y) - std::sin(a) * length / 2;
            during = at(duringX, duringY);
        }
        broke = !Solid(target);
    }
    IO_OnMouseButtonUp(2, wx, wy);
    ASSERT_TRUE(broke) << shotFrames.size() << " shots";
    ASSERT_GE(shotFrames.size(), 2u);
    EXPECT_EQ(shotFrames[0], 1);
    for (size_t i = 1; i < shotFrames.size(); ++i) EXPECT_EQ(shotFrames[i] - shotFrames[i - 1], 10) << i;
    EXPECT_EQ(vnl::GetGlobal(vnl_global_net_energy_current).Real(), 40 - double(shotFrames.size()));
    Step(2);
    double after = 0;
    for (const char* name : {"res_stone", "res_shards", "res_silver", "res_gold", "res_crystal"}) {
        after += Global(name);
    }
    EXPECT_GT(after, resources);
    EXPECT_GE(Call(vnl_fn_array_length, {vnl::GetGlobal(vnl_global_particle_pool)}).Int(), chunksBefore + 2);
    EXPECT_GE(Brightest(during), 180) << std::hex << during;
    EXPECT_GE(Brightest(during), Brightest(before) + 40) << std::hex << before << " " << during;
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace lantern_gl_test
