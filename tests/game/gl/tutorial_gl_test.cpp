// The hub tutorial on the OpenGL device (SDL's offscreen driver), started by
// the real start-up with the game's own code and data, nothing faked: a new
// game enters the hub with the tutorial not completed, the skill-tree entry
// makes the tutorial, and its guide runs from above the keeper to the first
// goal; once the boat is had, it leads to the pier from the frame after the
// step rose. The text's three-second delay is 180 frames, which the
// software renderer takes minutes to draw in the hub: the null device's
// tests show the fade. The frame is written as "hub_tutorial.png".
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "game/game_assets.h"
#include "game/game_code.h"
#include "runner/gfx/readback.h"
#include "runner/sprite/write_png.h"
#include "tests/game/game_assets_data.h"
#include "tests/game/hub_layout.h"
#include "tests/room/gl/room_gl_fixture.h"

namespace tutorial_gl_test {

VNL_VAR(target_x);
VNL_VAR(smooth_points);
VNL_VAR(smooth_points_count);
VNL_FUNC(instance_find);
VNL_FUNC(instance_number);
VNL_FUNC(variable_global_set);

// The view's 720 x 405 room pixels at 2 / 3, as the hub's other GL runs.
constexpr int32_t kWidth = 480, kHeight = 270;

databuild::Description HubGame() {
    databuild::Description d = GameAssetsData().description;
    d.header->roomOrder = {uint32_t(game::rm_lighthouse)};
    d.header->windowWidth = kWidth;
    d.header->windowHeight = kHeight;
    return d;
}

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
