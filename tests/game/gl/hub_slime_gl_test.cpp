// The hub's slime on the OpenGL device (SDL's offscreen driver) in the real
// start-up with the game's own code and data, nothing faked: the run starts
// in the boot room (where the pause menu bakes the outlined font the slime
// speaks in) and goes into the hub; the slime lands on the shore and crawls,
// and its first phrase comes up and is drawn on the OpenGL device without
// an error. The frames before and with the phrase are written as PNGs for
// review ("hub_slime_before.png", "hub_slime_phrase.png" in the working
// folder), and the phrase's frame changes the picture above the slime.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "game/game_assets.h"
#include "game/game_code.h"
#include "runner/gfx/readback.h"
#include "runner/sprite/write_png.h"
#include "tests/game/hub_layout.h"
#include "tests/game/gl/game_gl_fixture.h"
#include "tests/room/gl/room_gl_fixture.h"

namespace hub_slime_gl_test {

VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(room);
VNL_VAR(view_camera);
VNL_VAR(is_attached);
VNL_VAR(post_delay_timer);
VNL_VAR(post_intensity);
VNL_VAR(speech_timer);
VNL_VAR(text_show_timer);
VNL_FUNC(instance_find);
VNL_FUNC(room_goto);
VNL_FUNC(camera_get_view_x);
VNL_FUNC(camera_get_view_y);
VNL_FUNC(camera_get_view_width);
VNL_FUNC(camera_get_view_height);

// A small window: the software renderer shades every pixel several times a
// frame.
constexpr int32_t kWidth = 480, kHeight = 270;

// The game as it starts, from the boot room, on a small window that the
// room starts keep.
databuild::Description BootGame() {
    databuild::Description d = GameAssetsData().description;
    d.header->windowWidth = kWidth;
    d.header->windowHeight = kHeight;
    GameGl_PortsToWindow(d);
    return d;
}

// A rectangle of window pixels.
struct Box {
    int32_t left, top, right, bottom;
};

class HubSlimeGl : public RoomGlFixture {
protected:
    HubSlimeGl() : RoomGlFixture(Game_DescriptorInit) {}

    static vnl::Value Call(const LinkRecord& function, std::initializer_list<vnl::Value> args) {
        vnl::Frame f("hub_slime_gl_test", nullptr, nullptr);
        return vnl::CallArgs(f, function, args);
    }
    static vnl::Value First(int32_t object) {
        return Call(vnl_fn_instance_find, {game::AssetRef(game::AssetType::Object, object), 0});
    }
    static vnl::Value Get(const vnl::Value& instance, const LinkRecord& variable) {
        vnl::Frame f("hub_slime_gl_test", nullptr, nullptr);
        return vnl::GetOn(f, instance, variable);
    }
    static void Put(const vnl::Value& instance, const LinkRecord& variable, const vnl::Value& value) {
        vnl::Frame f("hub_slime_gl_test", nullptr, nullptr);
        vnl::SetOn(f, instance, variable, value);
    }
    static int32_t Room() {
        vnl::Frame f("hub_slime_gl_test", nullptr, nullptr);
        return vnl::Get(f, vnl_var_room).Int();
    }
    void Step(int32_t frames = 1) { ASSERT_EQ(harness_.StepFrames(frames), frames); }

    // The window pixels over the room rectangle, through view 0.
    static Box OnWindow(double left, double top, double right, double bottom) {
        vnl::Value camera;
        {
            vnl::Frame f("hub_slime_gl_test", nullptr, nullptr);
            camera = vnl::GetElement(f, vnl_var_view_camera, 0);
        }
        const double vx = Call(vnl_fn_camera_get_view_x, {camera}).Real();
        const double vy = Call(vnl_fn_camera_get_view_y, {camera}).Real();
        const double sx = kWidth / Call(vnl_fn_camera_get_view_width, {camera}).Real();
        const double sy = kHeight / Call(vnl_fn_camera_get_view_height, {camera}).Real();
        const auto clampX = [](double v) { return std::clamp(int32_t(v), 0, kWidth); };
        const auto clampY = [](double v) { return std::clamp(int32_t(v), 0, kHeight); };
        return {clampX((left - vx) * sx), clampY((top - vy) * sy), clampX((right - vx) * sx),
                clampY((bottom - vy) * sy)};
    }
    static std::vector<uint32_t> Frame() { return GlTest_EngineRect(0, 0, kWidth, kHeight); }
    // The pixels of the box that changed by more than 24 in a channel.
    static int32_t Changed(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, const Box& box) {
        int32_t count = 0;
        for (int32_t py = box.top; py < box.bottom; ++py) {
            for (int32_t px = box.left; px < box.right; ++px) {
                const uint32_t p = a[size_t(py) * kWidth + size_t(px)], q = b[size_t(py) * kWidth + size_t(px)];
                bool differs = false;
                for (int shift = 0; shift < 24; shift += 8)
                    differs |= std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)) > 24;
                count += differs;
            }
        }
        return count;
    }
    static void Save(const std::vector<uint32_t>& frame, const char* name) {
        const std::filesystem::path png = std::filesystem::current_path() / name;
        const PNGPathMapper mapper = PNGWrite_PathMapper();
        PNGWrite_SetPathMapper(nullptr);  // a path of the build tree, not of the save area
        EXPECT_TRUE(write_png_file(png.c_str(), frame.data(), kWidth, kHeight, nullptr));
        PNGWrite_SetPathMapper(mapper);
        std::cout << "the slime's frame: " << png.string() << "\n";
    }
};

TEST_F(HubSlimeGl, TheSlimeLandsCrawlsAndItsFirstPhraseIsDrawn) {
    using namespace hub_layout;
    ROOM_GL_START(BootGame());
    ASSERT_EQ(Room(), game::rm_boot);
    Step();  // the pause menu's Create bakes the outlined fonts
    Call(vnl_fn_room_goto, {game::AssetRef(game::AssetType::Room, game::rm_lighthouse)});
    Step();
    ASSERT_EQ(Room(), game::rm_lighthouse);

    // Placed on the shore's top, the slime lands in its first step and
    // then crawls right along the shore.
    const vnl::Value slime = First(game::obj_slime);
    ASSERT_NE(slime.Real(), -4);
    EXPECT_EQ(Get(slime, vnl_var_x).Real(), kSlime.x);
    Step();
    EXPECT_TRUE(Get(slime, vnl_var_is_attached).Bool());
    Step(3);
    EXPECT_GT(Get(slime, vnl_var_x).Real(), kSlime.x + 4);
    EXPECT_NEAR(Get(slime, vnl_var_y).Real(), kShoreRow * kCell, 4);
    EXPECT_EQ(Get(slime, vnl_var_text_show_timer).Real(), 0);

    // The phrase's frame is what matters here, not the 300 steps before
    // it, and the shore lies under the hub's fog but for a hole round the
    // keeper: the slime is set down on the tower's gallery beside the
    // keeper, where the camera looks, three steps from its first phrase,
    // and the picture's fade-in after a room start is cut short.
    const vnl::Value keeper = First(game::obj_player);
    ASSERT_NE(keeper.Real(), -4);
    const vnl::Value camera = First(game::obj_camera);
    ASSERT_NE(camera.Real(), -4);
    Put(camera, vnl_var_post_delay_timer, 0);
    Put(camera, vnl_var_post_intensity, 1);
    const double ground = kAnchorTopY - 1.5;
    Put(slime, vnl_var_x, kGalleryLeftX + 56);
    Put(slime, vnl_var_y, ground);
    Put(slime, vnl_var_speech_timer, 3);
    std::vector<std::vector<uint32_t>> frames;
    for (int i = 0; i < 3; ++i) {
        Step();
        frames.push_back(Frame());
        ASSERT_EQ(frames.back().size(), size_t(kWidth) * kHeight);
    }
    ASSERT_GT(Get(slime, vnl_var_text_show_timer).Real(), 0) << "the phrase is up";
    const double sx = Get(slime, vnl_var_x).Real(), sy = Get(slime, vnl_var_y).Real();
    EXPECT_NEAR(sy, ground, 4);
    const Box above = OnWindow(sx - 60, sy - 50, sx + 60, sy - 18);
    std::cout << "the box above the slime: " << above.left << ", " << above.top << " to " << above.right << ", "
              << above.bottom << "\n";
    Save(frames[1], "hub_slime_before.png");
    Save(frames[2], "hub_slime_phrase.png");
    EXPECT_GT(above.right - above.left, 20) << "the slime is in view";
    EXPECT_GT(above.bottom - above.top, 10);
    const int32_t before = Changed(frames[0], frames[1], above);
    const int32_t with = Changed(frames[1], frames[2], above);
    std::cout << "pixels changed above the slime: " << before << " a frame earlier, " << with << " with the phrase\n";
    EXPECT_GT(with, before + 20) << "the phrase shows above the slime";
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace hub_slime_gl_test
