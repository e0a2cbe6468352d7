// The main menu's background on the OpenGL device (SDL's offscreen driver,
// Mesa's software renderer) with the game's own code on its data, nothing
// faked, from the boot room: the menu room shows the shaded background with
// the baked title (its area changes when the title is emptied) and the menu
// drawn over it (its buttons' area changes when the menu is put away), and
// Q shows the debug overlay there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/game_code.h"
#include "runner/core/memory_manager.h"
#include "runner/gfx/readback.h"
#include "tests/game/gl/game_gl_fixture.h"

namespace menu_background_gl_test {

VNL_VAR(room);
VNL_FUNC(instance_find);
VNL_FUNC(instance_exists);
VNL_FUNC(instance_deactivate_object);
VNL_FUNC(instance_activate_object);
VNL_FUNC(variable_instance_get);
VNL_FUNC(variable_global_get);
VNL_FUNC(surface_set_target);
VNL_FUNC(surface_reset_target);
VNL_FUNC(draw_clear_alpha);
VNL_FUNC(room_goto);
VNL_FUNC(keyboard_key_press);
VNL_FUNC(keyboard_key_release);

constexpr int32_t kW = 320;
constexpr int32_t kH = 180;

struct Pixels {
    std::vector<uint8_t> rgba;
    const uint8_t* At(int32_t x, int32_t y) const { return rgba.data() + (size_t(y) * kW + size_t(x)) * 4; }
};

Pixels ReadFrame() {
    Pixels out;
    void* read = GR_ReadEngineTarget(0, 0, kW, kH, nullptr);
    if (!read) return out;
    const uint8_t* bytes = static_cast<const uint8_t*>(read);
    out.rgba.assign(bytes, bytes + size_t(kW) * kH * 4);
    MemoryManager_Free(read);
    return out;
}

// Pixels of the window rectangle [x0, x1) x [y0, y1) (fractions of the
// window) whose colour differs between the frames by more than 24 on some
// channel.
int32_t Changed(const Pixels& a, const Pixels& b, double x0, double y0, double x1, double y1) {
    int32_t changed = 0;
    for (int32_t y = int32_t(y0 * kH); y < int32_t(y1 * kH); ++y) {
        for (int32_t x = int32_t(x0 * kW); x < int32_t(x1 * kW); ++x) {
            bool differs = false;
            for (int32_t c = 0; c < 3; ++c) differs = differs || std::abs(int(a.At(x, y)[c]) - int(b.At(x, y)[c])) > 24;
            changed += differs;
        }
    }
    return changed;
}

class MenuBackgroundGl : public RoomGlFixture {
protected:
    MenuBackgroundGl() : RoomGlFixture(Game_DescriptorInit) {}
    vnl::Value Call(const LinkRecord& function, std::initializer_list<vnl::Value> args) {
        vnl::Frame f("menu_background_gl_test", nullptr, nullptr);
        return vnl::CallArgs(f, function, args);
    }
    vnl::Value Object(int32_t object) { return game::AssetRef(game::AssetType::Object, object); }
    vnl::Value First(int32_t object) { return Call(vnl_fn_instance_find, {Object(object), 0}); }
    int32_t Room() {
        vnl::Frame f("menu_background_gl_test", nullptr, nullptr);
        return vnl::Get(f, vnl_var_room).Int();
    }
};

TEST_F(MenuBackgroundGl, TheMenuRoomShowsItsBackgroundTitleMenuAndOnQTheOverlay) {
    HarnessOptions options;
    options.gameData = databuild::Build(GameGl_StartingIn({3, 7, 0, 1, 2, 4, 5, 6, 8, 9}, kW, kH));
    ASSERT_TRUE(harness_.Start(options));
    if (!g_pDevice || std::strcmp(g_pDevice->Name(), "gl") != 0) {
        harness_.Stop();
        GTEST_SKIP() << "no OpenGL 3.3 core context here";
    }
    ASSERT_EQ(Room(), game::rm_boot);
    ASSERT_EQ(harness_.StepFrames(1), 1);
    Call(vnl_fn_room_goto, {game::AssetRef(game::AssetType::Room, game::rm_main_menu)});
    ASSERT_EQ(harness_.StepFrames(3), 3);
    ASSERT_EQ(Room(), game::rm_main_menu);
    ASSERT_TRUE(Call(vnl_fn_instance_exists, {Object(game::obj_menu_bg)}).Bool());
    const Pixels shown = ReadFrame();
    ASSERT_FALSE(shown.rgba.empty());

    // The title emptied (its surface kept, so no bake follows): the title's
    // band at the top centre changes, the sky beside it hardly.
    const vnl::Value surface = Call(vnl_fn_variable_instance_get, {First(game::obj_menu_bg), "title_surface"});
    Call(vnl_fn_surface_set_target, {surface});
    Call(vnl_fn_draw_clear_alpha, {0, 0});
    Call(vnl_fn_surface_reset_target, {});
    ASSERT_EQ(harness_.StepFrames(1), 1);
    const Pixels untitled = ReadFrame();
    EXPECT_GT(Changed(shown, untitled, 0.3, 0.1, 0.7, 0.27), 100) << "the title shows";

    // The menu put away: its buttons' column changes.
    Call(vnl_fn_instance_deactivate_object, {Object(game::obj_main_menu)});
    ASSERT_EQ(harness_.StepFrames(1), 1);
    const Pixels bare = ReadFrame();
    EXPECT_GT(Changed(untitled, bare, 0.0, 0.35, 0.25, 0.75), 50) << "the menu is drawn over the background";
    Call(vnl_fn_instance_activate_object, {Object(game::obj_main_menu)});

    // Q: the overlay's panels cover the upper middle of the window.
    EXPECT_FALSE(Call(vnl_fn_variable_global_get, {"info"}).Bool());
    Call(vnl_fn_keyboard_key_press, {81});
    ASSERT_EQ(harness_.StepFrames(1), 1);
    Call(vnl_fn_keyboard_key_release, {81});
    ASSERT_EQ(harness_.StepFrames(1), 1);
    EXPECT_TRUE(Call(vnl_fn_variable_global_get, {"info"}).Bool());
    const Pixels overlay = ReadFrame();
    EXPECT_GT(Changed(untitled, overlay, 0.27, 0.02, 0.75, 0.35), 2000) << "the overlay shows";
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace menu_background_gl_test
