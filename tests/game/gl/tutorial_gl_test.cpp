// The hub tutorial on the OpenGL device (SDL's offscreen driver), started by
// the real start-up with the game's own code and data, nothing faked: a new
// game enters the hub with the tutorial not completed, the skill-tree entry
// makes the tutorial, and its guide runs from above the keeper to the first
// goal; once the boat is had, it leads to the pier from the frame after the
// step rose. The text's three-second delay is 180 frames, which the
// software renderer takes minutes to draw in the hub: the null device's
// tests show the fade. The frame is written as "hub_tutorial.png".
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "game/game_assets.h"
#include "game/game_code.h"
#include "runner/gfx/readback.h"
#include "runner/sprite/write_png.h"
#include "tests/game/hub_layout.h"
#include "tests/game/gl/game_gl_fixture.h"
#include "tests/room/gl/room_gl_fixture.h"

namespace tutorial_gl_test {

VNL_VAR(target_x);
VNL_VAR(smooth_points);
VNL_VAR(smooth_points_count);
VNL_FUNC(instance_find);
VNL_FUNC(instance_number);
VNL_FUNC(variable_global_set);
VNL_VAR(visible);
VNL_VAR(view_camera);
VNL_FUNC(camera_get_view_x);
VNL_FUNC(camera_get_view_y);
VNL_FUNC(camera_get_view_width);
VNL_FUNC(camera_get_view_height);

// The view's 720 x 405 room pixels at 2 / 3, as the hub's other GL runs.
constexpr int32_t kWidth = 480, kHeight = 270;

databuild::Description HubGame() { return GameGl_StartingIn({uint32_t(game::rm_lighthouse)}, kWidth, kHeight); }

using Samples = std::vector<std::pair<double, double>>;

class TutorialGl : public RoomGlFixture {
protected:
    TutorialGl() : RoomGlFixture(Game_DescriptorInit) {}

    static vnl::Value Call(const LinkRecord& function, std::initializer_list<vnl::Value> args) {
        vnl::Frame f("tutorial_gl_test", nullptr, nullptr);
        return vnl::CallArgs(f, function, args);
    }
    static vnl::Value Tut() {
        return Call(vnl_fn_instance_find, {game::AssetRef(game::AssetType::Object, game::obj_tutorial), 0});
    }
    static vnl::Value Get(const LinkRecord& variable) {
        vnl::Frame f("tutorial_gl_test", nullptr, nullptr);
        return vnl::GetOn(f, Tut(), variable);
    }
    static Samples Guide() {
        vnl::Frame f("tutorial_gl_test", nullptr, nullptr);
        const vnl::Value points = vnl::GetOn(f, Tut(), vnl_var_smooth_points);
        Samples out;
        for (int32_t i = 0; i < 32; ++i) {
            out.emplace_back(vnl::Index(points, 2 * i).Real(), vnl::Index(points, 2 * i + 1).Real());
        }
        return out;
    }
    void Step(int32_t frames = 1) { ASSERT_EQ(harness_.StepFrames(frames), frames); }

    // The window pixel of a room point, through view 0.
    static std::pair<int32_t, int32_t> OnWindow(double x, double y) {
        vnl::Frame f("tutorial_gl_test", nullptr, nullptr);
        const vnl::Value camera = vnl::GetElement(f, vnl_var_view_camera, 0);
        const double vx = vnl::Call(f, vnl_fn_camera_get_view_x, camera).Real();
        const double vy = vnl::Call(f, vnl_fn_camera_get_view_y, camera).Real();
        const double vw = vnl::Call(f, vnl_fn_camera_get_view_width, camera).Real();
        const double vh = vnl::Call(f, vnl_fn_camera_get_view_height, camera).Real();
        return {int32_t((x - vx) * kWidth / vw), int32_t((y - vy) * kHeight / vh)};
    }
    // The brightest red + green + blue within a pixel of (px, py).
    static int32_t Brightest(const std::vector<uint32_t>& frame, int32_t px, int32_t py) {
        int32_t best = 0;
        for (int32_t y = py - 1; y <= py + 1; ++y) {
            for (int32_t x = px - 1; x <= px + 1; ++x) {
                if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) continue;
                const uint32_t p = frame[size_t(y) * kWidth + size_t(x)];
                best = std::max(best, int32_t((p & 0xFF) + (p >> 8 & 0xFF) + (p >> 16 & 0xFF)));
            }
        }
        return best;
    }
    static std::vector<uint32_t> Picture() { return GlTest_EngineRect(0, 0, kWidth, kHeight); }
    static void Save(const char* name) {
        const std::vector<uint32_t> frame = GlTest_EngineRect(0, 0, kWidth, kHeight);
        const std::filesystem::path png = std::filesystem::current_path() / name;
        const PNGPathMapper mapper = PNGWrite_PathMapper();
        PNGWrite_SetPathMapper(nullptr);
        EXPECT_TRUE(write_png_file(png.c_str(), frame.data(), kWidth, kHeight, nullptr));
        PNGWrite_SetPathMapper(mapper);
        std::cout << "the tutorial's frame: " << png.string() << "\n";
    }
};

TEST_F(TutorialGl, TheGuideLeadsFromTheKeeperToTheStepsGoal) {
    using namespace hub_layout;
    ROOM_GL_START(HubGame());
    Step();
    ASSERT_EQ(Call(vnl_fn_instance_number, {game::AssetRef(game::AssetType::Object, game::obj_tutorial)}).Int(), 1);
    Step();
    // The guide from above the keeper to the skill tree's entry.
    ASSERT_EQ(Get(vnl_var_smooth_points_count).Real(), 32);
    const Samples first = Guide();
    EXPECT_NEAR(first.back().first, kGoals[0].x, 1e-3);
    EXPECT_NEAR(first.back().second, kGoals[0].y, 1e-3);
    Save("hub_tutorial.png");
    // The guide is drawn: hidden for a frame, the picture darkens along the
    // samples in view.
    const std::vector<uint32_t> shown = Picture();
    std::vector<std::pair<int32_t, int32_t>> onWindow;
    for (const auto& [x, y] : first) onWindow.push_back(OnWindow(x, y));
    {
        vnl::Frame f("tutorial_gl_test", nullptr, nullptr);
        vnl::SetOn(f, Tut(), vnl_var_visible, false);
    }
    Step();
    const std::vector<uint32_t> hidden = Picture();
    {
        vnl::Frame f("tutorial_gl_test", nullptr, nullptr);
        vnl::SetOn(f, Tut(), vnl_var_visible, true);
    }
    int32_t inView = 0, lit = 0;
    for (const auto& [px, py] : onWindow) {
        if (px < 1 || py < 1 || px >= kWidth - 1 || py >= kHeight - 1) continue;
        ++inView;
        lit += Brightest(shown, px, py) > Brightest(hidden, px, py) + 30;
    }
    ASSERT_GT(inView, 8) << "the guide runs through the view";
    EXPECT_GT(lit, inView / 2) << "the guide brightens the picture along its samples";

    // The boat: the step rises in the next frame, the guide turns to the
    // pier in the one after.
    Call(vnl_fn_variable_global_set, {"has_board", true});
    Step();
    EXPECT_EQ(Get(vnl_var_target_x).Real(), kGoals[0].x);
    Step();
    EXPECT_EQ(Get(vnl_var_target_x).Real(), kGoals[1].x);
    const Samples second = Guide();
    EXPECT_NEAR(second.front().first, first.front().first, 2);
    EXPECT_NEAR(second.back().first, kGoals[1].x, 1e-3);
    EXPECT_NEAR(second.back().second, kGoals[1].y, 1e-3);
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace tutorial_gl_test
