// The interface's art end to end in the real runner on the OpenGL device
// (SDL's offscreen driver) with the game's code and nothing faked, on the
// data the pipeline makes from assets/ with one test room holding obj_ui, its
// GUI 1920 x 1080 as the camera sets it in the play rooms, on a 960 x 540
// window (the offscreen display is smaller than the GUI, so the GUI is drawn
// at half size): with every resource above 0, both tools and a full row of
// slots, the frame after the fade is written as a PNG for review and shows
// the art inside the first resource icon's box, the energy frame, the first
// slot and under the pointer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "game/game_assets.h"
#include "game/game_code.h"
#include "game/view/camera.h"
#include "runner/core/memory_manager.h"
#include "runner/gfx/readback.h"
#include "runner/input/input_messages.h"
#include "runner/sprite/write_png.h"
#include "runner/vm/builtin_variables.h"
#include "tests/game/gl/game_gl_fixture.h"
#include "tests/room/gl/room_gl_fixture.h"

namespace interface_art_gl_test {

VNL_VAR(ui_alpha);
VNL_VAR(ui_delay_timer);
VNL_VAR(ui_fade_speed);
VNL_VAR(name);
VNL_VAR(icon);
VNL_VAR(color);
VNL_VAR(count);
VNL_VAR(bounce_timer);
VNL_FUNC(instance_find);
VNL_FUNC(array_push);
VNL_FUNC(variable_global_set);
VNL_FUNC(variable_global_get);
VNL_FUNC(display_set_gui_size);
VNL_FUNC(window_get_width);
VNL_FUNC(window_get_height);

// The window; the GUI is twice its size.
constexpr int32_t kWidth = 960, kHeight = 540;

// The game's data from assets/ as they are, but for a test room in room 0's
// place: obj_ui alone over a moss background (a colour none of the
// interface's art uses), without views, on a window of
// the GUI's size.
std::vector<uint8_t> InterfaceBytes() {
    return GameGl_AssetsWithTestRoom(
        "{\"size\": [960, 540], \"layers\": [\n"
        "{\"name\": \"Instances\", \"kind\": \"instances\", \"depth\": 0, \"instances\": "
        "[{\"object\": \"obj_ui\", \"x\": 0, \"y\": 0}]},\n"
        "{\"name\": \"Background\", \"kind\": \"background\", \"depth\": 9000, \"colour\": \"moss\"}]}\n",
        kWidth, kHeight);
}

// The room's background and the slot frame's fill, packed as the runner
// reads pixels back.
constexpr uint32_t kMoss = 0xFF30522Fu, kNight = 0xFF2D1A17u;

class InterfaceArtGl : public RoomGlFixture {
protected:
    InterfaceArtGl() : RoomGlFixture(Game_DescriptorInit) {}

    static vnl::Value Call(const LinkRecord& function, std::initializer_list<vnl::Value> args) {
        vnl::Frame f("interface_art_gl_test", nullptr, nullptr);
        return vnl::CallArgs(f, function, args);
    }
    static void SetGlobal(const char* name, const vnl::Value& value) { Call(vnl_fn_variable_global_set, {name, value}); }
    static vnl::Value Sprite(int32_t index) { return game::AssetRef(game::AssetType::Sprite, index); }
    // A hand-built inventory slot, as the inventory code makes them.
    static vnl::Value Slot(const char* itemName, int32_t icon, double count) {
        vnl::Value slot = vnl::Struct();
        vnl::SetMember(slot, vnl_var_name, itemName);
        vnl::SetMember(slot, vnl_var_icon, Sprite(icon));
        vnl::SetMember(slot, vnl_var_color, 0xFFFFFF);
        vnl::SetMember(slot, vnl_var_count, count);
        vnl::SetMember(slot, vnl_var_bounce_timer, 1);
        return slot;
    }
    static vnl::Value Ui() {
        return Call(vnl_fn_instance_find, {game::AssetRef(game::AssetType::Object, game::obj_ui), 0});
    }
    static double UiAlpha() {
        vnl::Frame f("interface_art_gl_test", nullptr, nullptr);
        return vnl::GetOn(f, Ui(), vnl_var_ui_alpha).Real();
    }
    // The whole frame, packed 0xAABBGGRR, rows from the top.
    static std::vector<uint32_t> ReadFrame() {
        return GlTest_EngineRect(0, 0, kWidth, kHeight);
    }
    // The window pixels of a GUI box that are neither the background nor
    // `under`.
    static int32_t Drawn(const std::vector<uint32_t>& frame, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                         uint32_t under) {
        int32_t drawn = 0;
        for (int32_t y = y0 / 2; y < y1 / 2; ++y) {
            for (int32_t x = x0 / 2; x < x1 / 2; ++x) {
                const uint32_t p = frame[size_t(y) * kWidth + size_t(x)];
                drawn += p != kMoss && p != under;
            }
        }
        return drawn;
    }
};

TEST_F(InterfaceArtGl, TheInterfaceShowsItsIconsFrameSlotsAndPointer) {
    HarnessOptions options;
    options.gameData = InterfaceBytes();
    ASSERT_FALSE(options.gameData.empty());
    ASSERT_TRUE(harness_.Start(options));
    if (!g_pDevice || std::strcmp(g_pDevice->Name(), "gl") != 0) {
        harness_.Stop();
        GTEST_SKIP() << "no OpenGL 3.3 core context here";
    }
    ASSERT_EQ(Call(vnl_fn_window_get_width, {}).Real(), kWidth);
    ASSERT_EQ(Call(vnl_fn_window_get_height, {}).Real(), kHeight);
    Call(vnl_fn_display_set_gui_size, {game::kGuiWidth, game::kGuiHeight});
    ASSERT_EQ(harness_.StepFrames(1), 1);
    const char* resources[] = {"dust", "res_stone", "res_silver", "res_shards", "res_gold", "res_crystal"};
    for (size_t i = 0; i < std::size(resources); ++i) SetGlobal(resources[i], double(12 + 7 * i));
    SetGlobal("has_light", true);
    SetGlobal("has_net", true);
    SetGlobal("net_energy_current", 60);
    // A full row of hand-built slots: as many as the row's columns.
    const double columns = Call(vnl_fn_variable_global_get, {"inv_columns"}).Real();
    ASSERT_GE(columns, 1);
    SetGlobal("inv_max_slots", columns);
    const vnl::Value inventory = Call(vnl_fn_variable_global_get, {"inventory"});
    const int32_t icons[] = {game::spr_icon_soul_butterfly, game::spr_icon_soul_fish};
    for (int32_t i = 0; i < int32_t(columns); ++i) {
        Call(vnl_fn_array_push, {inventory, Slot(i % 2 ? "Рыбка" : "Бабочка", icons[i % 2], 1 + i % 4)});
    }
    // The pointer, as the pause menu sets it, over an empty part of the GUI
    // (window pixels).
    const BuiltinVariable* cursor = Variable_BuiltIn_Entry(Variable_BuiltIn_Find("cursor_sprite"));
    ASSERT_NE(cursor, nullptr);
    RValue sprite = RValue_MakeReal(game::spr_cursor);
    cursor->setter(nullptr, ARRAY_NO_INDEX, &sprite);
    IO_OnMouseMove(450, 250);

    // The fade, shortened: the software renderer draws this window slowly,
    // so the hidden phase ends at once and the easing is ten times faster.
    {
        vnl::Frame f("interface_art_gl_test", nullptr, nullptr);
        vnl::SetOn(f, Ui(), vnl_var_ui_delay_timer, 0);
        vnl::SetOn(f, Ui(), vnl_var_ui_fade_speed, 0.2);
    }
    int32_t steps = 0;
    for (; steps < 100 && UiAlpha() < 0.99; ++steps) ASSERT_EQ(harness_.StepFrames(1), 1);
    ASSERT_GE(UiAlpha(), 0.99) << "faded in after " << steps << " steps";
    ASSERT_EQ(harness_.StepFrames(1), 1);

    const std::vector<uint32_t> frame = ReadFrame();
    ASSERT_EQ(frame.size(), size_t(kWidth) * kHeight);
    const std::filesystem::path png = std::filesystem::current_path() / "interface_art_gl.png";
    const PNGPathMapper mapper = PNGWrite_PathMapper();
    PNGWrite_SetPathMapper(nullptr);  // a path of the build tree, not of the save area
    EXPECT_TRUE(write_png_file(png.c_str(), frame.data(), kWidth, kHeight, nullptr));
    PNGWrite_SetPathMapper(mapper);
    std::cout << "the interface's frame: " << png.string() << "\n";

    // In GUI pixels: the first resource icon's box (50, 50)-(138, 138) is
    // mostly the dust icon, the energy frame's top half (above the bar) at
    // (50, 966) shows the frame, and the first slot (1774, 934) holds its
    // frame and icon; counted in window pixels, a quarter as many.
    // The soul icon sits in the middle of the slot, over the frame's fill.
    const struct {
        const char* what;
        int32_t x0, y0, x1, y1, least;
        uint32_t under;
    } boxes[] = {
        {"the dust icon", 50, 50, 138, 138, 44 * 44 / 3, kMoss},
        {"the energy frame above the bar", 50, 966, 114, 990, 32 * 12 / 2, kMoss},
        {"the first slot", 1774, 934, 1870, 1030, 48 * 48 * 3 / 4, kMoss},
        {"the slot's soul icon", 1798, 958, 1846, 1006, 24 * 24 / 4, kNight},
    };
    for (const auto& b : boxes) {
        EXPECT_GE(Drawn(frame, b.x0, b.y0, b.x1, b.y1, b.under), b.least) << b.what;
    }
    // Beside them the background shows: the boxes are the art's, not a cover.
    EXPECT_EQ(Drawn(frame, 600, 300, 800, 400, kMoss), 0);
    // The pointer: its tip, the ink outline, at the mouse; amber below it.
    const uint32_t tip = frame[size_t(250) * kWidth + 450];
    EXPECT_LT((tip & 0xFF) + ((tip >> 8) & 0xFF) + ((tip >> 16) & 0xFF), 3 * 40) << std::hex << tip;
    int32_t amber = 0;
    for (int32_t y = 250; y < 262; ++y) {
        for (int32_t x = 450; x < 462; ++x) {
            const uint32_t p = frame[size_t(y) * kWidth + size_t(x)];
            amber += (p & 0xFF) > 200 && ((p >> 16) & 0xFF) < 120;
        }
    }
    EXPECT_GE(amber, 6);
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace interface_art_gl_test
