// The way into the skill tree and the tree's drawing on the OpenGL device
// (SDL's offscreen driver), by the real start-up with the game's own code
// and data, nothing faked: in the hub, E at the entry runs the "shards"
// transition into rm_skill_tree; after the intro the frame read back shows
// the node icons at their places, and once the root node is bought with the
// mouse its links light up. The pictures are written as PNGs for review
// ("skill_tree_nodes.png", "skill_tree_lit.png" in the working folder).
#include <gtest/gtest.h>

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
#include "tests/room/gl/room_gl_fixture.h"

namespace skill_tree_gl_test {

VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(type);
VNL_VAR(nodes);
VNL_VAR(connections);
VNL_VAR(from);
VNL_VAR(to);
VNL_VAR(level);
VNL_VAR(intro_scale);
VNL_VAR(intro_active);
VNL_VAR(intro_done);
VNL_VAR(hovered);
VNL_VAR(view_camera);
VNL_VAR(room);
VNL_FUNC(instance_find);
VNL_FUNC(instance_exists);
VNL_FUNC(instance_destroy);
VNL_FUNC(array_length);
VNL_FUNC(camera_get_view_x);
VNL_FUNC(camera_get_view_y);
VNL_FUNC(camera_get_view_width);
VNL_FUNC(camera_get_view_height);
VNL_FUNC(shader_is_compiled);
VNL_FUNC(sprite_get_uvs);
VNL_VAR(lines_dirty);
VNL_VAR(visible_nodes);
VNL_VAR(sprite);

// A small window (the view's 720 x 405 room pixels at 2 / 3): the software
// renderer shades every pixel several times a frame.
constexpr int32_t kWidth = 480, kHeight = 270;
constexpr int32_t kKeyE = 69;

databuild::Description Game() {
    databuild::Description d = GameAssetsData().description;
    d.header->roomOrder = {uint32_t(game::rm_lighthouse), uint32_t(game::rm_skill_tree)};
    d.header->windowWidth = kWidth;
    d.header->windowHeight = kHeight;
    return d;
}

using Frame = std::vector<uint32_t>;

class SkillTreeGl : public RoomGlFixture {
protected:
    SkillTreeGl() : RoomGlFixture(Game_DescriptorInit) {}

    static vnl::Value Call(const LinkRecord& function, std::initializer_list<vnl::Value> args) {
        vnl::Frame f("skill_tree_gl_test", nullptr, nullptr);
        return vnl::CallArgs(f, function, args);
    }
    static vnl::Value First(int32_t object) {
        return Call(vnl_fn_instance_find, {game::AssetRef(game::AssetType::Object, object), 0});
    }
    static vnl::Value Get(const vnl::Value& instance, const LinkRecord& variable) {
        vnl::Frame f("skill_tree_gl_test", nullptr, nullptr);
        return vnl::GetOn(f, instance, variable);
    }
    static void Put(const vnl::Value& instance, const LinkRecord& variable, const vnl::Value& value) {
        vnl::Frame f("skill_tree_gl_test", nullptr, nullptr);
        vnl::SetOn(f, instance, variable, value);
    }
    static int32_t Room() {
        vnl::Frame f("skill_tree_gl_test", nullptr, nullptr);
        return vnl::Get(f, vnl_var_room).Int();
    }
    void Step(int32_t frames = 1) { ASSERT_EQ(harness_.StepFrames(frames), frames); }
    template <typename Done>
    int32_t StepUntil(int32_t limit, Done done) {
        for (int32_t frame = 1; frame <= limit; ++frame) {
            if (harness_.StepFrames(1) != 1) return -1;
            if (done()) return frame;
        }
        return -1;
    }
    static vnl::Value Node(int32_t i) { return vnl::Index(Get(First(game::obj_skill_tree), vnl_var_nodes), i); }
    // Where a room point shows in the window, through view 0's camera.
    static std::pair<int32_t, int32_t> OnWindow(double x, double y) {
        vnl::Frame f("skill_tree_gl_test", nullptr, nullptr);
        const vnl::Value cam = vnl::GetElement(f, vnl_var_view_camera, 0);
        const double left = Call(vnl_fn_camera_get_view_x, {cam}).Real();
        const double top = Call(vnl_fn_camera_get_view_y, {cam}).Real();
        const double width = Call(vnl_fn_camera_get_view_width, {cam}).Real();
        const double height = Call(vnl_fn_camera_get_view_height, {cam}).Real();
        return {int32_t((x - left) * kWidth / width), int32_t((y - top) * kHeight / height)};
    }
    static bool Inside(const std::pair<int32_t, int32_t>& at) {
        return at.first >= 2 && at.second >= 2 && at.first < kWidth - 2 && at.second < kHeight - 2;
    }
    static uint32_t Brightness(const Frame& frame, const std::pair<int32_t, int32_t>& at) {
        const uint32_t p = frame[size_t(at.second) * kWidth + size_t(at.first)];
        return (p & 0xFF) + (p >> 8 & 0xFF) + (p >> 16 & 0xFF);
    }
    // Whether a 5 x 5 patch around the point differs between two frames.
    static bool Differs(const Frame& a, const Frame& b, const std::pair<int32_t, int32_t>& at) {
        for (int32_t dy = -2; dy <= 2; ++dy) {
            for (int32_t dx = -2; dx <= 2; ++dx) {
                const size_t i = size_t(at.second + dy) * kWidth + size_t(at.first + dx);
                if (a[i] != b[i]) return true;
            }
        }
        return false;
    }
    // The frame read back from the device, written as a PNG when named.
    static Frame Picture(const char* name = nullptr) {
        Frame frame = GlTest_EngineRect(0, 0, kWidth, kHeight);
        EXPECT_EQ(frame.size(), size_t(kWidth) * kHeight);
        if (name == nullptr) return frame;
        const std::filesystem::path png = std::filesystem::current_path() / name;
        const PNGPathMapper mapper = PNGWrite_PathMapper();
        PNGWrite_SetPathMapper(nullptr);  // a path of the build tree, not of the save area
        EXPECT_TRUE(write_png_file(png.c_str(), frame.data(), kWidth, kHeight, nullptr));
        PNGWrite_SetPathMapper(mapper);
        std::cout << "the skill tree's frame: " << png.string() << "\n";
        return frame;
    }
};

TEST_F(SkillTreeGl, EAtTheEntryLeadsThroughShardsToTheTreeWhichDrawsItsNodesAndLitLinks) {
    using namespace hub_layout;
    ROOM_GL_START(Game());
    Step();
    const vnl::Value keeper = First(game::obj_player);
    ASSERT_NE(keeper.Real(), -4);
    Put(keeper, vnl_var_x, kSkillTree.x);
    Put(keeper, vnl_var_y, kSkillTree.y);
    Step(2);
    IO_OnKeyDown(kKeyE, 0, false);
    Step();
    IO_OnKeyUp(kKeyE, 0);
    const vnl::Value transition = First(game::obj_transition);
    ASSERT_NE(transition.Real(), -4);
    EXPECT_EQ(Get(transition, vnl_var_type).Text(), "shards");
    ASSERT_GT(StepUntil(120, [] { return Room() == game::rm_skill_tree; }), 0);
    const vnl::Value kind = game::AssetRef(game::AssetType::Object, game::obj_transition);
    ASSERT_GT(StepUntil(200, [&] { return !Call(vnl_fn_instance_exists, {kind}).Bool(); }), 0);
    const vnl::Value tree = First(game::obj_skill_tree);
    ASSERT_GT(StepUntil(300, [&] { return Get(tree, vnl_var_intro_done).Bool(); }), 0);
    Step(60);  // the last wave grows in

    // The backdrop's clock would change every pixel between two frames.
    Call(vnl_fn_instance_destroy, {First(game::obj_bg_tree)});
    Step(2);
    const Frame shown = Picture("skill_tree_nodes.png");
    const int32_t count = Call(vnl_fn_array_length, {Get(tree, vnl_var_nodes)}).Int();
    ASSERT_EQ(count, 100);
    // Only the root (nodes[99], free) is open before anything is bought.
    ASSERT_EQ(Call(vnl_fn_array_length, {Get(tree, vnl_var_visible_nodes)}).Int(), 1);
    const vnl::Value root = Node(99);
    const auto at = OnWindow(vnl::Member(root, vnl_var_x).Real(), vnl::Member(root, vnl_var_y).Real());
    ASSERT_TRUE(Inside(at));
    vnl::SetMember(root, vnl_var_intro_scale, 0);
    vnl::SetMember(root, vnl_var_intro_active, false);  // held hidden
    Step();
    const Frame hidden = Picture();
    EXPECT_TRUE(Differs(shown, hidden, at));
    vnl::SetMember(root, vnl_var_intro_scale, 1);
    vnl::SetMember(root, vnl_var_intro_active, true);
    Step();

    // The root bought with the mouse: its children open and show their
    // icons, and the links to them light up as they fill.
    const Frame before = Picture();
    IO_OnMouseMove(at.first, at.second);
    Step(2);
    ASSERT_EQ(Get(tree, vnl_var_hovered).Real(), 99);
    IO_OnMouseButtonDown(1, at.first, at.second);
    Step(2);
    IO_OnMouseButtonUp(1, at.first, at.second);
    ASSERT_EQ(vnl::Member(root, vnl_var_level).Real(), 1);
    IO_OnMouseMove(0, 0);
    Step(60);
    const Frame lit = Picture("skill_tree_lit.png");
    const vnl::Value links = Get(tree, vnl_var_connections);
    int32_t brighter = 0, icons = 0, checked = 0;
    for (int32_t k = 0; k < Call(vnl_fn_array_length, {links}).Int(); ++k) {
        const vnl::Value link = vnl::Index(links, k);
        if (vnl::Member(link, vnl_var_from).Real() != 99) continue;
        const vnl::Value child = Node(vnl::Member(link, vnl_var_to).Int());
        const double cx = vnl::Member(child, vnl_var_x).Real(), cy = vnl::Member(child, vnl_var_y).Real();
        const auto middle = OnWindow((vnl::Member(root, vnl_var_x).Real() + cx) / 2,
                                     (vnl::Member(root, vnl_var_y).Real() + cy) / 2);
        const auto icon = OnWindow(cx, cy);
        if (!Inside(middle) || !Inside(icon)) continue;
        ++checked;
        brighter += Brightness(lit, middle) > Brightness(before, middle) + 30;
        icons += Differs(lit, before, icon);
    }
    EXPECT_EQ(checked, 3);
    EXPECT_EQ(brighter, checked);
    EXPECT_EQ(icons, checked);
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace skill_tree_gl_test
