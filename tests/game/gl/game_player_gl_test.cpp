// The keeper end to end in the real runner on the OpenGL device (SDL's
// offscreen driver) with the game's own code and nothing faked: on the tiled
// fixture room a fixed key script walks, jumps, sits and, with flight
// bought, flaps; each step's position follows the movement rules worked out
// here, and the frame read back shows the posture's colour where the
// position says.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "runner/gfx/readback.h"
#include "tests/game/code/player_fixture.h"
#include "tests/room/gl/room_gl_fixture.h"

namespace game_player_gl_test {

using namespace player_fixture;

VNL_FUNC(instance_destroy);

// The room drawn without views on a window of its size: a room pixel is a
// frame pixel.
constexpr double kScale = 1;

std::vector<uint8_t> GlBytes() {
    databuild::Description game = FixtureDescription();
    game.header->windowWidth = 320;
    game.header->windowHeight = 240;
    databuild::RoomDescription& room = (*game.rooms)[game::rm_biome_1];
    room.flags = 0;
    for (databuild::RoomViewRecord& view : room.views) view.visible = false;
    return databuild::Build(game);
}

class GamePlayerGl : public RoomGlFixture {
protected:
    GamePlayerGl() : RoomGlFixture(Game_DescriptorInit) {}

    vnl::Value Player() {
        vnl::Frame f("game_player_gl_test", nullptr, nullptr);
        return vnl::Call(f, vnl_fn_instance_find, game::AssetRef(game::AssetType::Object, game::obj_player), 0);
    }
    double Get(const LinkRecord& variable) {
        vnl::Frame f("game_player_gl_test", nullptr, nullptr);
        return vnl::GetOn(f, Player(), variable).Real();
    }
    void Step() { ASSERT_EQ(harness_.StepFrames(1), 1); }
    static void Press(int32_t key) { IO_OnKeyDown(key, 0, false); }
    static void Release(int32_t key) { IO_OnKeyUp(key, 0); }

    // The keeper's picture in the frame: the box of the pixels of its
    // posture's colour near where its position says, in room pixels.
    struct Box {
        double left = 1e9, right = -1e9, bottom = -1e9;
        int32_t pixels = 0;
    };
    Box Keeper(uint32_t colour) {
        const double x = Get(player_var_x), y = Get(player_var_y);
        const int left = std::max(0, int((x - 30) * kScale)), top = std::max(0, int((y - 60) * kScale));
        const int width = int(60 * kScale), height = int(70 * kScale);
        int format = 0;
        void* pixels = GR_ReadEngineTarget(left, top, width, height, &format);
        Box box;
        if (!pixels) return box;
        const uint32_t* rgba = static_cast<const uint32_t*>(pixels);
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column) {
                if (!GlTest_Near(rgba[row * width + column], colour)) continue;
                ++box.pixels;
                box.left = std::min(box.left, (left + column) / kScale);
                box.right = std::max(box.right, (left + column + 1) / kScale);
                box.bottom = std::max(box.bottom, (top + row + 1) / kScale);
            }
        }
        MemoryManager_Free(pixels);
        return box;
    }
    // The frame shows the posture's colour as a 12-pixel-wide body whose
    // bottom is the keeper's y.
    void ExpectKeeperDrawn(uint32_t colour, const char* what) {
        SCOPED_TRACE(what);
        const Box box = Keeper(colour);
        ASSERT_GT(box.pixels, 0);
        const double x = Get(player_var_x), y = Get(player_var_y);
        EXPECT_NEAR(box.left, x - 6, 1.0);
        EXPECT_NEAR(box.right, x + 6, 1.0);
        EXPECT_NEAR(box.bottom, y, 1.0);
    }
};

// Packed as the runner packs colours (0xAABBGGRR).
constexpr uint32_t Packed(uint32_t rgb) {
    return 0xFF000000u | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}
constexpr uint32_t kStand = Packed(0xd9434b), kWalk = Packed(0x9cc95a), kRise = Packed(0x2e1f3e),
                   kSeated = Packed(0x2f5230);

TEST_F(GamePlayerGl, AKeyScriptWalksJumpsSitsAndFlapsWhereTheTraceSays) {
    HarnessOptions options;
    options.gameData = GlBytes();
    ASSERT_TRUE(harness_.Start(options));
    if (!g_pDevice || std::strcmp(g_pDevice->Name(), "gl") != 0) {
        harness_.Stop();
        GTEST_SKIP() << "no OpenGL 3.3 core context here";
    }
    Step();
    // The keeper makes the interface where none is placed; its drawing (once
    // faded in) would cover the frame this test reads, so it goes.
    {
        vnl::Frame f("game_player_gl_test", nullptr, nullptr);
        vnl::Call(f, vnl_fn_instance_destroy, game::AssetRef(game::AssetType::Object, game::obj_ui));
    }
    EXPECT_EQ(Get(player_var_x), 168);
    EXPECT_EQ(Get(player_var_y), 192);
    ExpectKeeperDrawn(kStand, "standing");

    // Walk right: 2.5 pixels a step.
    Press(kRight);
    for (int32_t step = 1; step <= 10; ++step) {
        Step();
        EXPECT_EQ(Get(player_var_x), 168 + 2.5 * step);
    }
    Release(kRight);
    ExpectKeeperDrawn(kWalk, "walking");
    Step();

    // Jump with the key held: -6 on the jump step, then 0.2 of gravity a
    // step; positions are single precision.
    Press(kJump);
    float y = 192, vsp = -6;
    for (int32_t step = 0; step < 12; ++step) {
        Step();
        y += vsp;
        EXPECT_NEAR(Get(player_var_y), y, 1e-3) << step;
        vsp += 0.2f;
    }
    ExpectKeeperDrawn(kRise, "rising");
    Release(kJump);
    ASSERT_GT(harness_.StepFrames(60), 0);
    // move_and_collide stops at the last free quarter of a step.
    EXPECT_NEAR(Get(player_var_y), 192, 0.5);

    // Sit with down held: seated after the sit-down's frames.
    Press(kDown);
    ASSERT_EQ(harness_.StepFrames(6), 6);
    EXPECT_EQ(Get(player_var_state), 5);
    ExpectKeeperDrawn(kSeated, "seated");
    Release(kDown);
    ASSERT_EQ(harness_.StepFrames(10), 10);

    // Flight bought: jump and keep the key held; the flap comes on the
    // tenth falling step and lifts the keeper again.
    {
        vnl::Frame f("game_player_gl_test", nullptr, nullptr);
        vnl::Call(f, vnl_fn_variable_global_set, "can_fly", true);
    }
    Press(kJump);
    int32_t flapStep = -1;
    double lowest = 0;
    for (int32_t step = 1; step <= 60 && flapStep < 0; ++step) {
        Step();
        if (Get(player_var_vsp) == -6.8) flapStep = step;
        lowest = std::max(lowest, Get(player_var_y));
    }
    // The rise from -6 by 0.2 a step, then ten steps that start falling
    // (above the runtime's tolerance of 0.00001).
    int32_t expectedFlap = -1;
    double v = -6;
    for (int32_t step = 2, falling = 0; step <= 60 && expectedFlap < 0; ++step) {
        falling = v > 1e-5 ? falling + 1 : 0;
        if (falling >= 10) expectedFlap = step;
        v = std::min(v + 0.2, 8.0);
    }
    EXPECT_EQ(flapStep, expectedFlap);
    EXPECT_EQ(Get(player_var_fly_energy), 55);
    Step();
    ExpectKeeperDrawn(kRise, "flapping");
    Release(kJump);
    harness_.Stop();
}

}  // namespace game_player_gl_test
