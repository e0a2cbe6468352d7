// The net catches, end to end on the OpenGL device (SDL's offscreen driver):
// the real start-up on the game's own data and code with nothing faked, a
// generated rm_biome_1 with its camera, light controller, keeper and
// spawner. A butterfly of the spawner's pool is set beside the keeper's
// hand; the mouse, moved and pressed through window events, aims at it and
// swings: it dies, flies to the keeper and its soul lands in the inventory,
// and the swing's stroke shows in the view's read-back. With throwing
// unlocked, a thrown net catches a butterfly well out of the swing's reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>

#include "game/game_code.h"
#include "runner/input/input_messages.h"
#include "tests/game/game_assets_data.h"
#include "tests/game/gl/game_gl_fixture.h"
#include "tests/room/gl/room_gl_fixture.h"

namespace net_gl_test {

VNL_VAR(view_camera);
VNL_VAR(view_surf);
VNL_VAR(hp);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(in_pool);
VNL_VAR(visible);
VNL_VAR(is_dying);
VNL_VAR(state);
VNL_VAR(brush_active);
VNL_VAR(brush_pivot_x);
VNL_VAR(brush_pivot_y);
VNL_VAR(brush_start_angle);
VNL_GLOBAL(mouse_x_precise);
VNL_GLOBAL(mouse_y_precise);
VNL_GLOBAL(inventory);
VNL_GLOBAL(net_ranged_enabled);
VNL_FUNC(instance_find);
VNL_FUNC(instance_exists);
VNL_FUNC(instance_number);
VNL_FUNC(surface_exists);
VNL_FUNC(surface_getpixel_ext);
VNL_FUNC(array_length);
VNL_FUNC(ds_list_size);
VNL_FUNC(ds_list_find_value);
VNL_FUNC(variable_global_get);
VNL_FUNC(camera_get_view_x);
VNL_FUNC(camera_get_view_y);

vnl::Value Object(int32_t object) { return game::AssetRef(game::AssetType::Object, object); }

class NetGl : public RoomGlFixture {
protected:
    NetGl() : RoomGlFixture(Game_DescriptorInit) {}

    static vnl::Value Call(const LinkRecord& function, std::initializer_list<vnl::Value> args) {
        vnl::Frame f("net_gl_test", nullptr, nullptr);
        return vnl::CallArgs(f, function, args);
    }
    static vnl::Value Find(int32_t object) { return Call(vnl_fn_instance_find, {Object(object), 0}); }
    static vnl::Value Get(const vnl::Value& instance, const LinkRecord& variable) {
        vnl::Frame f("net_gl_test", nullptr, nullptr);
        return vnl::GetOn(f, instance, variable);
    }
    static void Put(const vnl::Value& instance, const LinkRecord& variable, const vnl::Value& value) {
        vnl::Frame f("net_gl_test", nullptr, nullptr);
        vnl::SetOn(f, instance, variable, value);
    }
    static double Mouse(const LinkRecord& global) {
        vnl::Frame f("net_gl_test", nullptr, nullptr);
        return vnl::CallMethodArgs(f, vnl::GetGlobal(global), {}).Real();
    }
    static int32_t Souls() { return Call(vnl_fn_array_length, {vnl::GetGlobal(vnl_global_inventory)}).Int(); }
    void Step(int32_t frames = 1) { ASSERT_EQ(harness_.StepFrames(frames), frames); }
    // The window's mouse messages, as the platform layer sends them.
    static void Inject(WindowEventKind kind, int32_t x, int32_t y) {
        if (kind == WindowEventKind::MouseMove) {
            IO_OnMouseMove(x, y);
        } else if (kind == WindowEventKind::MouseButtonDown) {
            IO_OnMouseButtonDown(1, x, y);
        } else {
            IO_OnMouseButtonUp(1, x, y);
        }
    }
    // The room point the mouse gives at a window pixel, after the two frames
    // a move takes to show.
    std::pair<double, double> RoomAt(int32_t wx, int32_t wy) {
        Inject(WindowEventKind::MouseMove, wx, wy);
        Step(2);
        return {Mouse(vnl_global_mouse_x_precise), Mouse(vnl_global_mouse_y_precise)};
    }
    // Learns the window-to-room mapping (a scale and an offset each way,
    // the camera standing still) from two points.
    void Calibrate() {
        const auto a = RoomAt(0, 0), b = RoomAt(80, 40);
        scaleX_ = (b.first - a.first) / 80, scaleY_ = (b.second - a.second) / 40;
        originX_ = a.first, originY_ = a.second;
    }
    void MouseTo(double rx, double ry) {
        mouseX_ = int32_t(std::lround((rx - originX_) / scaleX_));
        mouseY_ = int32_t(std::lround((ry - originY_) / scaleY_));
        Inject(WindowEventKind::MouseMove, mouseX_, mouseY_);
        Step(2);
    }
    void Click() {
        Inject(WindowEventKind::MouseButtonDown, mouseX_, mouseY_);
        Step(2);
        Inject(WindowEventKind::MouseButtonUp, mouseX_, mouseY_);
    }
    // An idle butterfly of the spawner's pool, put in play at (x, y) with
    // one hit's worth of hit points.
    vnl::Value Butterfly(double x, double y) {
        const vnl::Value pool = Call(vnl_fn_variable_global_get, {"butterfly_pool"});
        for (int32_t i = 0; i < Call(vnl_fn_ds_list_size, {pool}).Int(); ++i) {
            const vnl::Value creature = Call(vnl_fn_ds_list_find_value, {pool, i});
            if (!Get(creature, vnl_var_in_pool).Bool()) continue;
            Put(creature, vnl_var_in_pool, false);
            Put(creature, vnl_var_visible, true);
            Put(creature, vnl_var_x, x);
            Put(creature, vnl_var_y, y);
            Put(creature, vnl_var_hp, 10);
            return creature;
        }
        return vnl::Value(-4);
    }
    static int32_t Brightest(uint32_t pixel) {
        return std::max({int32_t(pixel & 0xFF), int32_t((pixel >> 8) & 0xFF), int32_t((pixel >> 16) & 0xFF)});
    }

    double scaleX_ = 1, scaleY_ = 1, originX_ = 0, originY_ = 0;
    int32_t mouseX_ = 0, mouseY_ = 0;
};

TEST_F(NetGl, TheNetCatches) {
    HarnessOptions options;
    options.gameData = databuild::Build(GameGl_StartingIn(GameGl_CaveFirst(), 96, 54));
    ASSERT_TRUE(harness_.Start(options));
    if (!g_pDevice || std::strcmp(g_pDevice->Name(), "gl") != 0) {
        harness_.Stop();
        GTEST_SKIP() << "no OpenGL 3.3 core context here";
    }
    ASSERT_TRUE(GameGl_StepIntoCave(harness_, game::obj_player));
    ASSERT_EQ(Call(vnl_fn_instance_number, {Object(game::obj_hand_net)}).Real(), 1);
    Step(30);
    Calibrate();
    const vnl::Value hand = Find(game::obj_hand_net);
    const vnl::Value view = Get(Find(game::obj_camera), vnl_var_view_surf);
    ASSERT_TRUE(Call(vnl_fn_surface_exists, {view}).Bool());
    vnl::Value camera;
    {
        vnl::Frame f("net_gl_test", nullptr, nullptr);
        camera = vnl::GetElement(f, vnl_var_view_camera, 0);
    }
    const auto at = [&](double px, double py) {
        const double vx = Call(vnl_fn_camera_get_view_x, {camera}).Real();
        const double vy = Call(vnl_fn_camera_get_view_y, {camera}).Real();
        return uint32_t(int64_t(
            Call(vnl_fn_surface_getpixel_ext, {view, std::floor(px - vx), std::floor(py - vy)}).Real()));
    };

    // A butterfly at the hand, the mouse on it, a press: one swing.
    const double hx = Get(hand, vnl_var_x).Real(), hy = Get(hand, vnl_var_y).Real();
    const vnl::Value near = Butterfly(hx + 12, hy);
    ASSERT_TRUE(Call(vnl_fn_instance_exists, {near}).Bool());
    MouseTo(hx + 30, hy);
    const int32_t soulsBefore = Souls();
    Click();
    ASSERT_TRUE(Get(hand, vnl_var_brush_active).Bool()) << "the press started a swing";
    Step(6);
    // The stroke's arc runs counter-clockwise from the aim (straight right),
    // 40 pixels about the swing's start; by now it has swept past half a
    // turn. Its points now, and once it has faded and the butterfly is gone.
    const double px = Get(hand, vnl_var_brush_pivot_x).Real(), py = Get(hand, vnl_var_brush_pivot_y).Real();
    EXPECT_NEAR(px, hx, 4);
    EXPECT_NEAR(py, hy, 4);
    std::vector<std::pair<double, double>> arc;
    for (double angle = 20; angle <= 160; angle += 20) {
        arc.emplace_back(px + 40 * std::cos(angle * std::numbers::pi / 180),
                         py - 40 * std::sin(angle * std::numbers::pi / 180));
    }
    std::vector<uint32_t> during;
    for (const auto& [ax, ay] : arc) during.push_back(at(ax, ay));
    EXPECT_TRUE(Get(near, vnl_var_is_dying).Bool() || Get(near, vnl_var_in_pool).Bool()) << "caught";
    int32_t waited = 0;
    while (waited < 400 && Souls() == soulsBefore) {
        Step();
        ++waited;
    }
    EXPECT_GT(Souls(), soulsBefore) << "the soul lands in the inventory";
    EXPECT_TRUE(Get(near, vnl_var_in_pool).Bool()) << "back in its pool";
    while (waited < 400 && Get(hand, vnl_var_brush_active).Bool()) {
        Step();
        ++waited;
    }
    Step(2);
    size_t inked = 0;
    for (size_t i = 0; i < arc.size(); ++i) {
        const uint32_t after = at(arc[i].first, arc[i].second);
        if (Brightest(during[i]) >= Brightest(after) + 30) {
            ++inked;
        } else {
            std::printf("arc point %zu: %08x during the stroke, %08x after it\n", i, during[i], after);
        }
    }
    EXPECT_GE(inked, arc.size() / 2) << "the stroke shows along its arc";

    // A thrown net catches a butterfly far beyond the swing's circle.
    Put(hand, vnl_var_state, 0);
    Step(40);
    vnl::SetGlobal(vnl_global_net_ranged_enabled, true);
    const double fx = Get(hand, vnl_var_x).Real(), fy = Get(hand, vnl_var_y).Real();
    const vnl::Value far = Butterfly(fx + 160, fy);
    ASSERT_TRUE(Call(vnl_fn_instance_exists, {far}).Bool());
    MouseTo(fx + 160, fy);
    Click();
    EXPECT_EQ(Call(vnl_fn_instance_number, {Object(game::obj_net_projectile)}).Real(), 1);
    waited = 0;
    while (waited < 40 && !Get(far, vnl_var_is_dying).Bool()) {
        Step();
        ++waited;
    }
    EXPECT_TRUE(Get(far, vnl_var_is_dying).Bool()) << "the thrown net caught it";
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace net_gl_test
