// The way into the skill tree and the tree's drawing on the OpenGL device
// (SDL's offscreen driver), by the real start-up with the game's own code
// and data, nothing faked: in the hub, E at the entry runs the "shards"
// transition into rm_skill_tree; after the intro the frame read back shows
// the open root's icon (hidden, only its pixels change), and once the root's
// level is raised its three children show and the links to them light up.
// The pictures are written as PNGs for review
// ("skill_tree_nodes.png", "skill_tree_lit.png" in the working folder).
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "game/game_assets.h"
#include "game/game_code.h"
#include "runner/core/instance_ids.h"
#include "runner/gfx/readback.h"
#include "runner/input/input_messages.h"
#include "runner/sprite/write_png.h"
#include "tests/game/hub_layout.h"
#include "tests/game/gl/game_gl_fixture.h"
#include "tests/room/gl/room_gl_fixture.h"

namespace skill_tree_gl_test {

VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(type);
VNL_VAR(nodes);
VNL_VAR(level);
VNL_VAR(intro_scale);
VNL_VAR(intro_active);
VNL_VAR(intro_done);
VNL_VAR(cam_x);
VNL_VAR(cam_y);
VNL_VAR(room);
VNL_FUNC(instance_find);
VNL_FUNC(instance_exists);
VNL_FUNC(instance_destroy);
VNL_FUNC(array_length);
VNL_FUNC(window_get_width);
VNL_FUNC(window_get_height);
VNL_GLOBAL(recalculate_all_unlocks);
VNL_VAR(lines_dirty);
VNL_FUNC(shader_is_compiled);
VNL_FUNC(sprite_get_uvs);
VNL_VAR(visible_nodes);
VNL_VAR(sprite);

// A small window (the view's 720 x 405 room pixels at 2 / 3): the software
// renderer shades every pixel several times a frame.
constexpr int32_t kWidth = 480, kHeight = 270;
constexpr int32_t kKeyE = 69;

// Room starts keep the small window (the ports shrunk to it), so a room
// point maps to the window as the view's 720 x 405 to kWidth x kHeight.
databuild::Description Game() {
    return GameGl_StartingIn({uint32_t(game::rm_lighthouse), uint32_t(game::rm_skill_tree)}, kWidth, kHeight);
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
    // The pixels of b brighter than in a by more than by (any change for 0).
    static int32_t Changed(const Frame& a, const Frame& b, uint32_t by) {
        int32_t n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
            const uint32_t pa = (a[i] & 0xFF) + (a[i] >> 8 & 0xFF) + (a[i] >> 16 & 0xFF);
            const uint32_t pb = (b[i] & 0xFF) + (b[i] >> 8 & 0xFF) + (b[i] >> 16 & 0xFF);
            n += by == 0 ? a[i] != b[i] : pb > pa + by;
        }
        return n;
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
    Step(30);  // the last wave grows in

    // The backdrop's clock would change every pixel between two frames.
    Call(vnl_fn_instance_destroy, {First(game::obj_bg_tree)});
    Step(2);
    {
        const vnl::Value cam = First(game::obj_camera);
        // The root and the links below it well inside the picture.
        Put(cam, vnl_var_cam_x, vnl::Member(Node(99), vnl_var_x).Real() - 100);
        Put(cam, vnl_var_cam_y, vnl::Member(Node(99), vnl_var_y).Real() - 60);
    }
    Step(2);
    const Frame shown = Picture("skill_tree_nodes.png");
    // Only the root (nodes[99], free) is open before anything is bought:
    // hidden, it leaves only its icon's pixels different.
    ASSERT_EQ(Call(vnl_fn_array_length, {Get(tree, vnl_var_visible_nodes)}).Int(), 1);
    const vnl::Value root = Node(99);
    vnl::SetMember(root, vnl_var_intro_scale, 0);
    vnl::SetMember(root, vnl_var_intro_active, false);  // held hidden
    Step();
    const Frame hidden = Picture();
    EXPECT_GT(Changed(shown, hidden, 0), 50);
    {
        // The icon is drawn where the view puts the root: 100 and 60 room
        // pixels from the view's corner. Only the picture's upper left is
        // compared: the dust counter left of it and the GUI's button and
        // well elsewhere change on their own.
        double sx = 0, sy = 0;
        int32_t n = 0;
        for (int32_t i = 0; i < kWidth * kHeight; ++i) {
            const int32_t px = i % kWidth, py = i / kWidth;
            if (px < 45 || px >= 200 || py >= 150 || shown[size_t(i)] == hidden[size_t(i)]) continue;
            sx += px;
            sy += py;
            ++n;
        }
        ASSERT_GT(n, 50);
        EXPECT_NEAR(sx / n, 100.0 * kWidth / 720, 4.0);
        EXPECT_NEAR(sy / n, 60.0 * kHeight / 405, 4.0);
        EXPECT_EQ(Call(vnl_fn_window_get_width, {}).Int(), kWidth);
        EXPECT_EQ(Call(vnl_fn_window_get_height, {}).Int(), kHeight);
    }
    vnl::SetMember(root, vnl_var_intro_scale, 1);
    vnl::SetMember(root, vnl_var_intro_active, true);
    Step();

    // The root bought: its three children open and show their icons, and
    // the links to them light up as they fill.
    const Frame before = Picture();
    {
        vnl::Frame f("skill_tree_gl_test", Instance_FindById(tree.Int()), nullptr);
        vnl::SetMember(root, vnl_var_level, 1);
        vnl::CallMethod(f, vnl::GetGlobal(vnl_global_recalculate_all_unlocks));
        vnl::Set(f, vnl_var_lines_dirty, true);
    }
    Step(40);
    EXPECT_EQ(Call(vnl_fn_array_length, {Get(tree, vnl_var_visible_nodes)}).Int(), 4);
    const Frame lit = Picture("skill_tree_lit.png");
    EXPECT_GT(Changed(before, lit, 30), 600);
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace skill_tree_gl_test
