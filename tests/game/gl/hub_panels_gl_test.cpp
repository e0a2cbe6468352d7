// The well's slot panel, the biome cards and the skill tree's tooltip panel
// on the OpenGL device (SDL's offscreen driver), by the real start-up with
// the game's own code and data, nothing faked, started in the boot room so
// that the pause menu bakes the outline font: in the hub the well holding
// souls changes the pixels of its boxes at the rectangle its Draw computes
// (against the same frame without its slots), the fully open overlay shows
// three cards over the dimmed hub, and in rm_skill_tree the root hovered
// with the mouse shows its panel, which goes when the pointer leaves. The pictures are written as PNGs
// for review ("hub_well_panel.png", "hub_biome_cards.png",
// "skill_tree_tooltip.png" in the working folder).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "game/game_assets.h"
#include "game/game_code.h"
#include "runner/gfx/readback.h"
#include "runner/input/input_messages.h"
#include "runner/sprite/write_png.h"
#include "tests/game/game_assets_data.h"
#include "tests/game/hub_layout.h"
#include "tests/game/gl/game_gl_fixture.h"
#include "tests/room/gl/room_gl_fixture.h"

namespace hub_panels_gl_test {

VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(bbox_top);
VNL_VAR(shop_slots);
VNL_VAR(count);
VNL_VAR(icon);
VNL_VAR(is_open);
VNL_VAR(menu_anim);
VNL_VAR(nodes);
VNL_VAR(hovered);
VNL_VAR(intro_done);
VNL_VAR(visible_nodes);
VNL_GLOBAL(mouse_x_precise);
VNL_GLOBAL(mouse_y_precise);
VNL_VAR(intro_scale);
VNL_VAR(intro_active);
VNL_VAR(cam_x);
VNL_VAR(cam_y);
VNL_VAR(current_zoom);
VNL_VAR(room);
VNL_FUNC(instance_find);
VNL_FUNC(instance_destroy);
VNL_FUNC(room_goto);
VNL_FUNC(variable_global_set);
VNL_FUNC(window_set_size);
VNL_FUNC(window_get_width);
VNL_FUNC(window_get_height);
VNL_VAR(view_camera);
VNL_FUNC(camera_get_view_x);
VNL_FUNC(camera_get_view_y);
VNL_FUNC(camera_get_view_width);
VNL_FUNC(camera_get_view_height);

// View 0's camera (the built-in array view_camera).
inline vnl::Value ViewCamera() {
    vnl::Frame f("view_camera", nullptr, nullptr);
    return vnl::GetElement(f, vnl_var_view_camera, 0);
}


// A small window: the software renderer shades every pixel several times a
// frame. The GUI stays 1920 by 1080, a quarter of it to a window pixel.
constexpr int32_t kWidth = 480, kHeight = 270;
constexpr double kGuiToWindow = double(kWidth) / 1920;

databuild::Description Game() {
    databuild::Description d = GameAssetsData().description;
    d.header->roomOrder = {uint32_t(game::rm_boot), uint32_t(game::rm_lighthouse), uint32_t(game::rm_skill_tree),
                           7, 0, 1, 2, 4, 6, 8};
    d.header->windowWidth = kWidth;
    d.header->windowHeight = kHeight;
    GameGl_PortsToWindow(d);  // room starts keep the small window
    return d;
}

using Frame = std::vector<uint32_t>;

// A rectangle of window pixels, [x1, x2) by [y1, y2).
struct Rect {
    int32_t x1, y1, x2, y2;
};

class HubPanelsGl : public RoomGlFixture {
protected:
    HubPanelsGl() : RoomGlFixture(Game_DescriptorInit) {}

    static vnl::Value Call(const LinkRecord& function, std::initializer_list<vnl::Value> args) {
        vnl::Frame f("hub_panels_gl_test", nullptr, nullptr);
        return vnl::CallArgs(f, function, args);
    }
    static vnl::Value First(int32_t object) {
        return Call(vnl_fn_instance_find, {game::AssetRef(game::AssetType::Object, object), 0});
    }
    static vnl::Value Get(const vnl::Value& instance, const LinkRecord& variable) {
        vnl::Frame f("hub_panels_gl_test", nullptr, nullptr);
        return vnl::GetOn(f, instance, variable);
    }
    static void Put(const vnl::Value& instance, const LinkRecord& variable, const vnl::Value& value) {
        vnl::Frame f("hub_panels_gl_test", nullptr, nullptr);
        vnl::SetOn(f, instance, variable, value);
    }
    static int32_t Room() {
        vnl::Frame f("hub_panels_gl_test", nullptr, nullptr);
        return vnl::Get(f, vnl_var_room).Int();
    }
    void Step(int32_t frames = 1) { ASSERT_EQ(harness_.StepFrames(frames), frames); }
    void GoTo(int32_t room) {
        Call(vnl_fn_room_goto, {game::AssetRef(game::AssetType::Room, room)});
        Step(2);
        ASSERT_EQ(Room(), room);
    }
    // View 0's camera: the window pixel of a room point.
    static double WindowX(double x) {
        const vnl::Value camera = ViewCamera();
        return (x - Call(vnl_fn_camera_get_view_x, {camera}).Real()) * kWidth /
               Call(vnl_fn_camera_get_view_width, {camera}).Real();
    }
    static double WindowY(double y) {
        const vnl::Value camera = ViewCamera();
        return (y - Call(vnl_fn_camera_get_view_y, {camera}).Real()) * kHeight /
               Call(vnl_fn_camera_get_view_height, {camera}).Real();
    }
    static Frame Picture(const char* name = nullptr) {
        Frame frame = GlTest_EngineRect(0, 0, kWidth, kHeight);
        EXPECT_EQ(frame.size(), size_t(kWidth) * kHeight);
        if (name == nullptr) return frame;
        const std::filesystem::path png = std::filesystem::current_path() / name;
        const PNGPathMapper mapper = PNGWrite_PathMapper();
        PNGWrite_SetPathMapper(nullptr);  // a path of the build tree, not of the save area
        EXPECT_TRUE(write_png_file(png.c_str(), frame.data(), kWidth, kHeight, nullptr));
        PNGWrite_SetPathMapper(mapper);
        std::cout << "frame: " << png.string() << "\n";
        return frame;
    }
    static int32_t Brightness(uint32_t p) { return int32_t((p & 0xFF) + (p >> 8 & 0xFF) + (p >> 16 & 0xFF)); }
    // The mean brightness of a rectangle (clipped to the window).
    static double Mean(const Frame& frame, Rect r) {
        double sum = 0;
        int32_t n = 0;
        for (int32_t y = std::max(r.y1, 0); y < std::min(r.y2, kHeight); ++y) {
            for (int32_t x = std::max(r.x1, 0); x < std::min(r.x2, kWidth); ++x) {
                sum += Brightness(frame[size_t(y) * kWidth + size_t(x)]);
                ++n;
            }
        }
        return n == 0 ? 0 : sum / n;
    }
    // Pixels of a rectangle that differ between two frames.
    static int32_t Changed(const Frame& a, const Frame& b, Rect r) {
        int32_t n = 0;
        for (int32_t y = std::max(r.y1, 0); y < std::min(r.y2, kHeight); ++y) {
            for (int32_t x = std::max(r.x1, 0); x < std::min(r.x2, kWidth); ++x) {
                const size_t i = size_t(y) * kWidth + size_t(x);
                n += std::abs(Brightness(a[i]) - Brightness(b[i])) > 24;
            }
        }
        return n;
    }
    static void MoveMouse(int32_t x, int32_t y) { IO_OnMouseMove(x, y); }
};

TEST_F(HubPanelsGl, TheWellsBoxesTheBiomeCardsAndTheTooltipPanelFromTheBootRoom) {
    using namespace hub_layout;
    ROOM_GL_START(Game());
    ASSERT_EQ(Room(), game::rm_boot);
    Step(2);
    GoTo(game::rm_lighthouse);
    // The boot room's set-up grows the window; the pictures keep it small.
    Call(vnl_fn_window_set_size, {kWidth, kHeight});
    Step();
    ASSERT_EQ(Call(vnl_fn_window_get_width, {}).Int(), kWidth);
    ASSERT_EQ(Call(vnl_fn_window_get_height, {}).Int(), kHeight);

    // The well: two slots, the first holding souls; the keeper beside it.
    const vnl::Value keeper = First(game::obj_player);
    Put(keeper, vnl_var_x, kWell.x + 40);
    Put(keeper, vnl_var_y, kWell.y - 10);
    const vnl::Value shop = First(game::obj_shop);
    const vnl::Value cam = First(game::obj_camera);
    Put(cam, vnl_var_cam_x, kWell.x - 360);
    Put(cam, vnl_var_cam_y, kWell.y - 250);
    Step(2);
    {
        const vnl::Value slot = vnl::Index(Get(shop, vnl_var_shop_slots), 0);
        vnl::SetMember(slot, vnl_var_count, 50);
        vnl::SetMember(slot, vnl_var_icon, game::AssetRef(game::AssetType::Sprite, game::spr_icon_soul_fish));
    }
    Step();
    const Frame well = Picture("hub_well_panel.png");
    // The same frame without the panel: only the boxes' pixels change
    // beyond the hub's own slow motion. The second box is empty (box only);
    // a patch as large beside the panel is the control.
    const double left = Get(shop, vnl_var_x).Real() - 39;
    const double top = Get(shop, vnl_var_bbox_top).Real() - 56;
    const Rect inside{int32_t(std::ceil(WindowX(left + 42 + 6))), int32_t(std::ceil(WindowY(top + 6))),
                      int32_t(WindowX(left + 42 + 30)), int32_t(WindowY(top + 30))};
    const int32_t side = int32_t(WindowX(left - 40)) - inside.x1;
    const Rect beside{inside.x1 + side, inside.y1, inside.x2 + side, inside.y2};
    ASSERT_GT(inside.x2, inside.x1);
    ASSERT_GT(inside.y2, inside.y1);
    {
        vnl::Frame f("hub_panels_gl_test", nullptr, nullptr);
        Put(shop, vnl_var_shop_slots, vnl::Array(f, {}));
    }
    Step();
    const Frame bare = Picture();
    const int32_t area = (inside.x2 - inside.x1) * (inside.y2 - inside.y1);
    const int32_t boxes = Changed(well, bare, inside);
    EXPECT_GT(boxes, area / 4);
    EXPECT_LT(Changed(well, bare, beside) * 4, boxes);

    // The biome overlay fully open: three cards over the dimmed hub.
    Call(vnl_fn_variable_global_set, {"has_board", true});
    Put(keeper, vnl_var_x, kSpawnFromCave.x);
    Put(keeper, vnl_var_y, kSpawnFromCave.y);
    const vnl::Value menu = First(game::obj_biome_select_menu);
    Put(menu, vnl_var_is_open, true);
    Put(menu, vnl_var_menu_anim, 1);
    Step(2);
    ASSERT_GT(Get(menu, vnl_var_menu_anim).Real(), 0.99);
    const Frame cards = Picture("hub_biome_cards.png");
    // Cards at GUI x 450, 800 and 1150, 320 wide, y 140 to 760; the window
    // shows a quarter of the GUI. The strips between them show the backdrop.
    const double gap = Mean(cards, {194, 50, 199, 180});
    for (int32_t i = 0; i < 3; ++i) {
        const int32_t x = int32_t((450 + 350 * i) * kGuiToWindow);
        const Rect card{x + 8, 50, x + 72, 180};
        EXPECT_GT(std::abs(Mean(cards, card) - gap), 20) << "card " << i;
    }
    const double leftBand = Mean(cards, {0, 50, 100, 180});
    EXPECT_LT(std::abs(leftBand - gap), 40) << "both the dimmed hub";

    // The skill tree: the root shown at once, the backdrop's clock gone; the
    // mouse away, then on the root.
    GoTo(game::rm_skill_tree);
    const vnl::Value tree = First(game::obj_skill_tree);
    const vnl::Value root = vnl::Index(Get(tree, vnl_var_nodes), 99);
    Put(tree, vnl_var_intro_done, true);
    {
        vnl::Frame f("hub_panels_gl_test", nullptr, nullptr);
        Put(tree, vnl_var_visible_nodes, vnl::Array(f, {99}));
    }
    vnl::SetMember(root, vnl_var_intro_scale, 1);
    vnl::SetMember(root, vnl_var_intro_active, true);
    Call(vnl_fn_instance_destroy, {First(game::obj_bg_tree)});
    const vnl::Value treeCam = First(game::obj_camera);
    Put(treeCam, vnl_var_cam_x, vnl::Member(root, vnl_var_x).Real() - 200);
    Put(treeCam, vnl_var_cam_y, vnl::Member(root, vnl_var_y).Real() - 150);
    Step(2);
    // The pointer's room position is the game's own (scr_mouse): two probes
    // give its scale and offset, and the pointer goes where it reads the root.
    const auto probe = [&](int32_t x, int32_t y) {
        MoveMouse(x, y);
        Step();
        vnl::Frame f("hub_panels_gl_test", nullptr, nullptr);
        return std::pair<double, double>{vnl::CallMethod(f, vnl::GetGlobal(vnl_global_mouse_x_precise)).Real(),
                                         vnl::CallMethod(f, vnl::GetGlobal(vnl_global_mouse_y_precise)).Real()};
    };
    const auto [ax, ay] = probe(0, 0);
    const auto [bx, by] = probe(200, 200);
    const double mx = (vnl::Member(root, vnl_var_x).Real() - ax) / ((bx - ax) / 200);
    const double my = (vnl::Member(root, vnl_var_y).Real() - ay) / ((by - ay) / 200);
    MoveMouse(int32_t(std::lround(mx)), int32_t(std::lround(my)));
    Step(12);
    ASSERT_EQ(Get(tree, vnl_var_hovered).Real(), 99);
    const Frame after = Picture("skill_tree_tooltip.png");
    // The pointer taken off the root: the panel goes with the hover. The
    // panel (500 GUI pixels wide, a quarter of that or more on the window)
    // accounts for most of the pixels that change; the root's icon shrinking
    // back for a few hundred.
    MoveMouse(0, 0);
    Step(2);
    ASSERT_EQ(Get(tree, vnl_var_hovered).Real(), -1);
    const Frame gone = Picture();
    EXPECT_GT(Changed(after, gone, {0, 0, kWidth, kHeight}), 4000);
    // Beside the root: the root is 200 by 150 room pixels into the view, so
    // at (133, 100) on the window, and the panel opens to its right; left
    // of the root only the pointer and the icon's edge change.
    const int32_t rootX = 200 * kWidth / 720;
    const int32_t right = Changed(after, gone, {rootX + 12, 0, kWidth, kHeight});
    EXPECT_GT(right, 3000);
    EXPECT_GT(right, 3 * Changed(after, gone, {0, 0, rootX - 12, kHeight}));
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace hub_panels_gl_test
