// The main menu's frame on the OpenGL device (SDL's offscreen driver, Mesa's
// software renderer), the game's own code on the game's data, nothing
// faked. Its programs were reshaped for speed only: drawn as they were
// (their earlier texts in earlier/) and as the game's data has them now,
// from the same start and at a table of clocks and post-pass intensities,
// the camera's view surface and the window hold the same bytes. The menu's
// background skips the title's lookups away from the title's box, so the
// baked title must be clear outside that box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "game/game_assets.h"
#include "game/game_code.h"
#include "tests/game/gl/game_gl_fixture.h"
#include "tests/support/gl_window.h"

namespace menu_frame_gl_test {

VNL_VAR(room);
VNL_FUNC(instance_find);
VNL_FUNC(variable_instance_get);
VNL_FUNC(variable_instance_set);
VNL_FUNC(room_goto);
VNL_FUNC(surface_get_width);
VNL_FUNC(surface_get_height);

constexpr int32_t kW = 1280;
constexpr int32_t kH = 720;

// A picture as the read-backs give it: packed pixels, rows from the top.
struct Pixels {
    int32_t w = 0, h = 0;
    std::vector<uint32_t> packed;
};

// The first differing pixel of two pictures and how many differ, for the
// failure message; "same" when they agree byte for byte.
std::string Differences(const Pixels& a, const Pixels& b) {
    if (a.w != b.w || a.h != b.h || a.packed.size() != b.packed.size()) return "sizes differ";
    size_t count = 0, first = 0;
    for (size_t i = 0; i < a.packed.size(); ++i) {
        if (a.packed[i] == b.packed[i]) continue;
        if (count++ == 0) first = i;
    }
    if (count == 0) return "same";
    return std::to_string(count) + " pixels differ, first at (" + std::to_string(first % size_t(a.w)) + ", " +
           std::to_string(first / size_t(a.w)) + ")";
}

// A menu clock (seconds, so the butterflies' frame and the flocks' places
// change) and the post pass's intensity set before a step.
struct Moment {
    double time;
    double intensity;
};

const Moment kMoments[] = {{0, 0}, {3.7, 0.35}, {12.5, 1}, {100.25, 0.99}, {1000.7, 0.8}, {4321.35, 1}};

struct Shown {
    std::vector<Pixels> view, window;
    Pixels title;
};

class MenuFrameGl : public RoomGlFixture {
protected:
    MenuFrameGl() : RoomGlFixture(Game_DescriptorInit) {}
    vnl::Value Call(const LinkRecord& function, std::initializer_list<vnl::Value> args) {
        vnl::Frame f("menu_frame_gl_test", nullptr, nullptr);
        return vnl::CallArgs(f, function, args);
    }
    vnl::Value First(int32_t object) {
        return Call(vnl_fn_instance_find, {game::AssetRef(game::AssetType::Object, object), 0});
    }
    vnl::Value Get(int32_t object, const char* name) {
        return Call(vnl_fn_variable_instance_get, {First(object), name});
    }
    void Set(int32_t object, const char* name, double value) {
        Call(vnl_fn_variable_instance_set, {First(object), name, value});
    }
    Pixels ReadSurface(const vnl::Value& surface) {
        const int32_t w = Call(vnl_fn_surface_get_width, {surface}).Int();
        const int32_t h = Call(vnl_fn_surface_get_height, {surface}).Int();
        return {w, h, GlTest_SurfaceRect(surface.Int(), w, h)};
    }

    // The menu from the boot room on the description's data, one frame at
    // each moment: the view surface and the window after it.
    void Run(databuild::Description game, Shown* shown) {
        ASSERT_TRUE(game.header);
        game.header->roomOrder = {3, 7, 0, 1, 2, 4, 5, 6, 8, 9};
        game.header->windowWidth = kW;
        game.header->windowHeight = kH;
        GameGl_PortsToWindow(game);
        HarnessOptions options;
        options.gameData = databuild::Build(game);
        ASSERT_TRUE(harness_.Start(options));
        if (!g_pDevice || std::strcmp(g_pDevice->Name(), "gl") != 0) {
            harness_.Stop();
            GTEST_SKIP() << "no OpenGL 3.3 core context here";
        }
        ASSERT_EQ(harness_.StepFrames(1), 1);
        Call(vnl_fn_room_goto, {game::AssetRef(game::AssetType::Room, game::rm_main_menu)});
        ASSERT_EQ(harness_.StepFrames(3), 3);
        {
            vnl::Frame f("menu_frame_gl_test", nullptr, nullptr);
            ASSERT_EQ(vnl::Get(f, vnl_var_room).Int(), game::rm_main_menu);
        }
        for (const Moment& m : kMoments) {
            Set(game::obj_menu_bg, "menu_time", m.time);
            Set(game::obj_camera, "post_delay_timer", 0);
            Set(game::obj_camera, "post_intensity", m.intensity);
            ASSERT_EQ(harness_.StepFrames(1), 1);
            shown->view.push_back(ReadSurface(Get(game::obj_camera, "view_surf")));
            shown->window.push_back({kW, kH, GlTest_EngineRect(0, 0, kW, kH)});
        }
        shown->title = ReadSurface(Get(game::obj_menu_bg, "title_surface"));
        EXPECT_EQ(harness_.Stop(), 0);
    }
};

TEST_F(MenuFrameGl, TheMenuDrawsTheSameBytesAsItsEarlierProgramsDid) {
    std::string program;
    ASSERT_TRUE(game::ReadTextFile(GAME_GL_EARLIER_DIR "/shd_menu_bg.fsh", &program));
    Shown earlier, now;
    Run(GameGl_AssetsWithFiles({{"shaders/shd_menu_bg.fsh", program}}), &earlier);
    if (IsSkipped() || HasFatalFailure()) return;
    Run(GameAssetsData().description, &now);
    if (HasFatalFailure()) return;
    ASSERT_EQ(now.view.size(), std::size(kMoments));
    for (size_t i = 0; i < std::size(kMoments); ++i) {
        SCOPED_TRACE("menu time " + std::to_string(kMoments[i].time));
        ASSERT_FALSE(now.view[i].packed.empty());
        EXPECT_EQ(Differences(earlier.view[i], now.view[i]), "same") << "the view surface";
        EXPECT_EQ(Differences(earlier.window[i], now.window[i]), "same") << "the window";
    }
    // The moments show different pictures: the clocks reach the program.
    EXPECT_NE(Differences(now.view[0], now.view[2]), "same");
}

// The title's box as the menu's program has it (left, top, right, bottom,
// 0 to 1 of the title surface): no texel of the baked title outside it has
// any alpha, and the title shows inside it.
TEST_F(MenuFrameGl, TheBakedTitleIsClearOutsideTheBoxTheProgramReadsItIn) {
    std::string program;
    ASSERT_TRUE(game::ReadTextFile(GAME_ASSETS_DIR "/shaders/shd_menu_bg.fsh", &program));
    const size_t at = program.find("const vec4 TITLE_BOX = vec4(");
    ASSERT_NE(at, std::string::npos);
    double box[4] = {};
    ASSERT_EQ(std::sscanf(program.c_str() + at, "const vec4 TITLE_BOX = vec4(%lf, %lf, %lf, %lf)", &box[0], &box[1],
                          &box[2], &box[3]),
              4);
    Shown now;
    Run(GameAssetsData().description, &now);
    if (IsSkipped() || HasFatalFailure()) return;
    const Pixels& title = now.title;
    ASSERT_EQ(title.w, 1920);
    ASSERT_EQ(title.h, 1080);
    int32_t outside = 0, inside = 0;
    int32_t left = title.w, top = title.h, right = -1, bottom = -1;
    for (int32_t y = 0; y < title.h; ++y) {
        for (int32_t x = 0; x < title.w; ++x) {
            if ((title.packed[size_t(y) * size_t(title.w) + size_t(x)] >> 24) == 0) continue;
            left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
            // A texel covers [x, x + 1) / w: within the box when wholly inside it.
            const bool within = x >= box[0] * title.w && x + 1 <= box[2] * title.w && y >= box[1] * title.h &&
                                y + 1 <= box[3] * title.h;
            (within ? inside : outside) += 1;
        }
    }
    EXPECT_EQ(outside, 0) << "the title's texels span x " << left << " to " << right << ", y " << top << " to "
                          << bottom;
    EXPECT_GT(inside, 10000);
}

}  // namespace menu_frame_gl_test
