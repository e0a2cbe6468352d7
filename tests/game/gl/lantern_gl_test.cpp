// The lantern mines, end to end on the OpenGL device (SDL's offscreen
// driver): the real start-up on the game's own data and code with nothing
// faked, a generated rm_biome_1 with its camera, tile renderer, light
// controller and the keeper carrying the lantern (has_light set), the mouse
// aimed through the input messages at a block with a clear line from the
// hand and the right button held. The block the beam rests on loses hit
// points shot by shot at the cooldown's pace, breaks, pays its drop and
// throws its chunks, the pool falls by one per paid shot, and the beam shows
// in the read-back of the light controller's effects surface.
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
VNL_VAR(vfx_surface);
VNL_VAR(in_use);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(state);
VNL_VAR(light_origin_x);
VNL_VAR(light_origin_y);
VNL_VAR(light_angle);
VNL_VAR(laser_length);
VNL_VAR(laser_has_hit);
VNL_GLOBAL(map_id);
VNL_GLOBAL(net_energy_current);
VNL_GLOBAL(particle_pool);
VNL_GLOBAL(get_block_from_pool);
VNL_VAR(hp);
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
    static vnl::Value Method(const LinkRecord& global, std::initializer_list<vnl::Value> args = {}) {
        vnl::Frame f("lantern_gl_test", nullptr, nullptr);
        return vnl::CallMethodArgs(f, vnl::GetGlobal(global), args);
    }
    static vnl::Value Find(int32_t object) { return Call(vnl_fn_instance_find, {Object(object), 0}); }
    static double Get(const vnl::Value& instance, const LinkRecord& variable) {
        vnl::Frame f("lantern_gl_test", nullptr, nullptr);
        return vnl::GetOn(f, instance, variable).Real();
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
    options.gameData = databuild::Build(GameGl_StartingIn(GameGl_CaveFirst(), 96, 54));
    ASSERT_TRUE(harness_.Start(options));
    if (!g_pDevice || std::strcmp(g_pDevice->Name(), "gl") != 0) {
        harness_.Stop();
        GTEST_SKIP() << "no OpenGL 3.3 core context here";
    }
    // The light granted on every step of the way in.
    ASSERT_TRUE(GameGl_StepIntoCave(harness_, game::obj_hand_laser,
                                    [] { Call(vnl_fn_variable_global_set, {"has_light", 1}); }));
    ASSERT_TRUE(Call(vnl_fn_instance_exists, {Object(game::obj_light_controller)}).Bool());
    Step(20);
    // A shot every 10 steps of contact, a pool of 40, shots of 20.
    Call(vnl_fn_variable_global_set, {"laser_cooldown_reduce_pct", 80});
    Call(vnl_fn_variable_global_set, {"laser_base_damage", 20});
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

    // The direction in which the line from the hand first meets a block
    // farthest away, between 32 and 90 pixels: the mouse goes 8 pixels into
    // that block.
    double best = 0, tx = 0, ty = 0;
    for (int32_t degrees = 0; degrees < 360; degrees += 5) {
        const double a = degrees * M_PI / 180;
        for (double t = 1; t <= 90; t += 1) {
            const double px = hx + std::cos(a) * t, py = hy - std::sin(a) * t;
            if (!Solid({int32_t(std::floor(px / 16)), int32_t(std::floor(py / 16))})) continue;
            if (t >= 32 && t > best) {
                best = t;
                tx = hx + std::cos(a) * (t + 8);
                ty = hy - std::sin(a) * (t + 8);
            }
            break;
        }
    }
    ASSERT_GT(best, 0) << "no block in a clear line of the hand";
    const int32_t wx = int32_t(std::lround((tx - ax) / (bx - ax) * 90));
    const int32_t wy = int32_t(std::lround((ty - ay) / (by - ay) * 50));
    const auto [mx, my] = MouseAt(wx, wy);
    EXPECT_LT(std::hypot(mx - tx, my - ty), 8);
    Step(10);

    // The light controller's effects surface, cleared each frame: what the
    // beam, the sparks and the other effects drew in it (view pixels).
    const vnl::Value effects = [] {
        vnl::Frame f("lantern_gl_test", nullptr, nullptr);
        return vnl::GetOn(f, Find(game::obj_light_controller), vnl_var_vfx_surface);
    }();
    ASSERT_TRUE(Call(vnl_fn_surface_exists, {effects}).Bool());
    const auto at = [&](double px, double py) {
        return uint32_t(int64_t(
            Call(vnl_fn_surface_getpixel_ext, {effects, std::floor(px - vx), std::floor(py - vy)}).Real()));
    };
    double resources = 0;
    for (const char* name : {"res_stone", "res_shards", "res_silver", "res_gold", "res_crystal"}) {
        resources += Global(name);
    }
    const auto chunksFlying = [] {
        const vnl::Value pool = vnl::GetGlobal(vnl_global_particle_pool);
        int32_t n = 0;
        for (int32_t i = 0; i < Call(vnl_fn_array_length, {pool}).Int(); ++i) {
            n += Get(vnl::Index(pool, i), vnl_var_in_use) != 0 ? 1 : 0;
        }
        return n;
    };
    const int32_t chunksBefore = chunksFlying();

    IO_OnMouseButtonDown(2, wx, wy);
    Step(31);
    ASSERT_EQ(Get(lantern, vnl_var_state), 2);
    // Shots are told by the pool, which falls by one for each paid shot.
    std::vector<int32_t> shotFrames;
    std::vector<double> hpAtShots;
    double pool = vnl::GetGlobal(vnl_global_net_energy_current).Real();
    Cell hit{-1, -1};
    bool broke = false;
    uint32_t during = 0;
    double duringX = 0, duringY = 0;
    for (int32_t frame = 1; frame <= 160 && !broke; ++frame) {
        Step();
        const double now = vnl::GetGlobal(vnl_global_net_energy_current).Real();
        const double length = Get(lantern, vnl_var_laser_length);
        const double a = Get(lantern, vnl_var_light_angle) * M_PI / 180;
        const double ox = Get(lantern, vnl_var_light_origin_x), oy = Get(lantern, vnl_var_light_origin_y);
        if (now < pool) {
            EXPECT_EQ(pool - now, 1) << frame;
            shotFrames.push_back(frame);
            ASSERT_NE(Get(lantern, vnl_var_laser_has_hit), 0);
            // The cell the ray entered where it stopped.
            const Cell entered{int32_t(std::floor((ox + std::cos(a) * (length + 0.5)) / 16)),
                          int32_t(std::floor((oy - std::sin(a) * (length + 0.5)) / 16))};
            if (hit.first < 0) hit = entered;
            if (entered == hit && Solid(hit)) {
                hpAtShots.push_back(Get(Method(vnl_global_get_block_from_pool, {hit.first, hit.second}), vnl_var_hp));
            }
        }
        pool = now;
        if (frame == 5) {
            ASSERT_NE(Get(lantern, vnl_var_laser_has_hit), 0);
            duringX = ox + std::cos(a) * length / 2;
            duringY = oy - std::sin(a) * length / 2;
            ASSERT_TRUE(duringX >= vx && duringY >= vy && duringX < vx + vw && duringY < vy + vh);
            during = at(duringX, duringY);
        }
        broke = hit.first >= 0 && !Solid(hit);
    }
    IO_OnMouseButtonUp(2, wx, wy);
    const int32_t chunksAtBreak = chunksFlying();
    // The same point with the beam gone: the lamp's light only.
    Step(4);
    ASSERT_EQ(Get(lantern, vnl_var_state), 0);
    const uint32_t before = at(duringX, duringY);
    ASSERT_TRUE(broke) << shotFrames.size() << " shots";
    ASSERT_GE(shotFrames.size(), 2u);
    EXPECT_EQ(shotFrames[0], 1);
    for (size_t i = 1; i < shotFrames.size(); ++i) EXPECT_EQ(shotFrames[i] - shotFrames[i - 1], 10) << i;
    EXPECT_EQ(vnl::GetGlobal(vnl_global_net_energy_current).Real(), 40 - double(shotFrames.size()));
    // The block loses hit points shot by shot.
    ASSERT_GE(hpAtShots.size(), 1u);
    for (size_t i = 1; i < hpAtShots.size(); ++i) EXPECT_LT(hpAtShots[i], hpAtShots[i - 1]) << i;
    Step(2);
    double after = 0;
    for (const char* name : {"res_stone", "res_shards", "res_silver", "res_gold", "res_crystal"}) {
        after += Global(name);
    }
    EXPECT_GT(after, resources);
    EXPECT_GE(chunksAtBreak, chunksBefore + 2);
    // The beam's middle in the effects surface while firing, and all but
    // clear once the beam is gone (a spark may still pass).
    EXPECT_GE(Brightest(during), 160) << std::hex << during;
    EXPECT_GE(during >> 24, 160u) << std::hex << during;
    EXPECT_GE(during >> 24, (before >> 24) + 100) << std::hex << before;
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace lantern_gl_test
