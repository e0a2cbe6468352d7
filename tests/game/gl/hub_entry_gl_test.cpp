// The hub as the keeper enters it, drawn on the OpenGL device (SDL's
// offscreen driver) by the real start-up with the game's own code and data,
// nothing faked: a new game puts the keeper on the tower's gallery, where he
// lands and stays; entering from a cave puts him on the pier. Each picture
// is read back from the device and written as a PNG for review
// ("hub_new_game.png", "hub_from_cave.png" in the working folder).
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "game/game_assets.h"
#include "game/game_code.h"
#include "runner/gfx/readback.h"
#include "runner/sprite/write_png.h"
#include "tests/game/hub_layout.h"
#include "tests/game/gl/game_gl_fixture.h"
#include "tests/room/gl/room_gl_fixture.h"

namespace hub_entry_gl_test {

VNL_VAR(x);
VNL_VAR(y);
VNL_FUNC(instance_find);
VNL_FUNC(instance_destroy);
VNL_FUNC(room_restart);
VNL_FUNC(variable_global_set);

// A small window (the view's 720 x 405 room pixels at 2 / 3): the software
// renderer shades every pixel several times a frame.
constexpr int32_t kWidth = 480, kHeight = 270;

databuild::Description HubGame() { return GameGl_StartingIn({uint32_t(game::rm_lighthouse)}, kWidth, kHeight); }

class HubEntryGl : public RoomGlFixture {
protected:
    HubEntryGl() : RoomGlFixture(Game_DescriptorInit) {}

    static vnl::Value Call(const LinkRecord& function, std::initializer_list<vnl::Value> args) {
        vnl::Frame f("hub_entry_gl_test", nullptr, nullptr);
        return vnl::CallArgs(f, function, args);
    }
    static vnl::Value Keeper() {
        return Call(vnl_fn_instance_find, {game::AssetRef(game::AssetType::Object, game::obj_player), 0});
    }
    static double Get(const LinkRecord& variable) {
        vnl::Frame f("hub_entry_gl_test", nullptr, nullptr);
        return vnl::GetOn(f, Keeper(), variable).Real();
    }
    void Step(int32_t frames = 1) { ASSERT_EQ(harness_.StepFrames(frames), frames); }

    // The frame read back from the device, written as a PNG; the number of
    // distinct colours in it.
    static size_t Save(const char* name) {
        const std::vector<uint32_t> frame = GlTest_EngineRect(0, 0, kWidth, kHeight);
        EXPECT_EQ(frame.size(), size_t(kWidth) * kHeight);
        const std::filesystem::path png = std::filesystem::current_path() / name;
        const PNGPathMapper mapper = PNGWrite_PathMapper();
        PNGWrite_SetPathMapper(nullptr);  // a path of the build tree, not of the save area
        EXPECT_TRUE(write_png_file(png.c_str(), frame.data(), kWidth, kHeight, nullptr));
        PNGWrite_SetPathMapper(mapper);
        std::cout << "the hub's frame: " << png.string() << "\n";
        return std::set<uint32_t>(frame.begin(), frame.end()).size();
    }
};

TEST_F(HubEntryGl, ANewGameStandsOnTheGalleryAndACaveReturnOnThePier) {
    using namespace hub_layout;
    ROOM_GL_START(HubGame());
    // A new game: placed at the gallery spawn, the keeper falls onto the
    // gallery floor and stays there; the camera is put on him in its first
    // frame with a keeper.
    Step();
    ASSERT_NE(Keeper().Real(), -4);
    EXPECT_EQ(Get(vnl_var_x), kSpawnNewGame.x);
    Step(20);
    EXPECT_NEAR(Get(vnl_var_x), kSpawnNewGame.x, 1);
    EXPECT_EQ(int32_t(Get(vnl_var_y)) / kCell, kGalleryRow);  // the feet on the gallery's top
    EXPECT_GT(Save("hub_new_game.png"), 16u);

    // Entering from a cave: the room starts again with the cave as the room
    // left (the keeper goes first, so that his Room End does not note the
    // hub), and he stands on the pier.
    Call(vnl_fn_instance_destroy, {Keeper()});
    Call(vnl_fn_variable_global_set, {"last_room", game::rm_biome_1});
    Call(vnl_fn_room_restart, {});
    Step();
    EXPECT_EQ(Get(vnl_var_x), kSpawnFromCave.x);
    Step(30);
    EXPECT_NEAR(Get(vnl_var_x), kSpawnFromCave.x, 1);
    EXPECT_EQ(int32_t(Get(vnl_var_y)) / kCell, kPierRow);  // the feet on the pier's planks
    EXPECT_GT(Save("hub_from_cave.png"), 16u);
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace hub_entry_gl_test
