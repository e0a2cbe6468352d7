// The keeper's own art end to end in the real runner on the OpenGL device
// (SDL's offscreen driver) with the game's code and nothing faked, on the
// data the pipeline makes from assets/ with one test room (a tiled floor and
// the keeper): a key script walks, jumps, sits, stands and, with flight
// bought, flaps; the frames read back show the keeper's pixels inside the
// box its posture sprite covers at every posture, and the wing glow above
// its shoulders, behind it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "runner/gfx/readback.h"
#include "tests/game/code/player_fixture.h"
#include "tests/game/gl/game_gl_fixture.h"
#include "tests/room/gl/room_gl_fixture.h"

namespace keeper_art_gl_test {

using namespace player_fixture;

VNL_FUNC(instance_destroy);
VNL_FUNC(part_system_automatic_draw);
VNL_VAR(image_yscale);
VNL_VAR(visible);

// 20 x 15 cells of 16 pixels: a floor of hub tiles three cells deep whose
// top is y = 192, the keeper standing on it.
inline std::string FloorRoom() {
    std::string rows;
    for (int i = 0; i < 15; ++i) rows += std::string(i ? ", " : "") + "\"" + std::string(20, i >= 12 ? '#' : '.') + "\"";
    return "{\"size\": [320, 240], \"layers\": [\n"
           "{\"name\": \"Instances\", \"kind\": \"instances\", \"depth\": 0, \"instances\": "
           "[{\"object\": \"obj_player\", \"x\": 100, \"y\": 192}]},\n"
           "{\"name\": \"Tiles_World\", \"kind\": \"tile map\", \"depth\": 4000, \"tileSet\": \"ts_world\", "
           "\"legend\": {\".\": 0, \"#\": 1}, \"rows\": [" +
           rows +
           "]},\n"
           "{\"name\": \"Background\", \"kind\": \"background\", \"depth\": 9000, \"colour\": \"night\"}]}\n";
}

// The game's data from assets/ as they are, but for the test room in room
// 0's place, drawn without views on a window of its size.
std::vector<uint8_t> ArtBytes() { return GameGl_AssetsWithTestRoom(FloorRoom(), 320, 240); }

// The room's background colour, packed as the runner reads pixels back.
constexpr uint32_t kNight = 0xFF2D1A17u;

bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8) {
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
    }
    return true;
}

bool Bright(uint32_t pixel) {
    return (pixel & 0xFF) > 200 && ((pixel >> 8) & 0xFF) > 200 && ((pixel >> 16) & 0xFF) > 200;
}

class KeeperArtGl : public RoomGlFixture {
protected:
    KeeperArtGl() : RoomGlFixture(Game_DescriptorInit) {}

    vnl::Value Player() {
        vnl::Frame f("keeper_art_gl_test", nullptr, nullptr);
        return vnl::Call(f, vnl_fn_instance_find, game::AssetRef(game::AssetType::Object, game::obj_player), 0);
    }
    double Get(const LinkRecord& variable) {
        vnl::Frame f("keeper_art_gl_test", nullptr, nullptr);
        return vnl::GetOn(f, Player(), variable).Real();
    }
    static void Press(int32_t key) { IO_OnKeyDown(key, 0, false); }
    static void Release(int32_t key) { IO_OnKeyUp(key, 0); }

    // The pixels of a room rectangle that are not the background, with
    // their box; `keep` picks which count.
    struct Found {
        int32_t pixels = 0;
        int32_t left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    };
    template <typename Keep>
    Found Read(int left, int top, int width, int height, Keep keep) {
        left = std::clamp(left, 0, 320 - width);
        top = std::clamp(top, 0, 240 - height);
        int format = 0;
        void* pixels = GR_ReadEngineTarget(left, top, width, height, &format);
        Found found;
        if (!pixels) return found;
        const uint32_t* rgba = static_cast<const uint32_t*>(pixels);
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column) {
                if (!keep(rgba[row * width + column])) continue;
                ++found.pixels;
                found.left = std::min(found.left, left + column);
                found.right = std::max(found.right, left + column + 1);
                found.top = std::min(found.top, top + row);
                found.bottom = std::max(found.bottom, top + row + 1);
            }
        }
        MemoryManager_Free(pixels);
        return found;
    }

    // Every pixel drawn around the keeper lies in the box its posture
    // sprite covers: 24 x 32 about the feet, scaled as the keeper draws it.
    void ExpectKeeperInItsBox(int32_t step) {
        const double x = Get(player_var_x), y = Get(player_var_y) + Get(player_var_visual_y_offset);
        const double xscale = std::abs(Get(player_var_draw_xscale));
        const double yscale = std::abs(Get(vnl_var_image_yscale)) + (1 - xscale) * 0.2;
        const Found f = Read(int(x) - 32, int(y) - 56, 64, 56, [](uint32_t p) { return !Near(p, kNight, 4); });
        SCOPED_TRACE("step " + std::to_string(step) + " sprite " + std::to_string(int(Get(player_var_sprite_index))));
        // Turning, the keeper narrows through nothing at all.
        ASSERT_GT(f.pixels, xscale > 0.5 ? 150 : 0) << "the keeper is drawn";
        EXPECT_GE(f.left, x - 12 * xscale - 1);
        EXPECT_LE(f.right, x + 12 * xscale + 1);
        EXPECT_GE(f.top, y - 32 * yscale - 1);
        EXPECT_LE(f.bottom, y + 1);
    }
};

TEST_F(KeeperArtGl, AKeyScriptShowsEveryPostureInItsBoxAndTheWingsAboveTheShoulders) {
    HarnessOptions options;
    options.gameData = ArtBytes();
    ASSERT_FALSE(options.gameData.empty());
    ASSERT_TRUE(harness_.Start(options));
    if (!g_pDevice || std::strcmp(g_pDevice->Name(), "gl") != 0) {
        harness_.Stop();
        GTEST_SKIP() << "no OpenGL 3.3 core context here";
    }
    ASSERT_EQ(harness_.StepFrames(1), 1);
    {
        // The interface the keeper makes would cover the frame, and the
        // feathers it sheds and the net he carries beside him are not the
        // keeper's picture.
        vnl::Frame f("keeper_art_gl_test", nullptr, nullptr);
        vnl::Call(f, vnl_fn_instance_destroy, game::AssetRef(game::AssetType::Object, game::obj_ui));
        vnl::Call(f, vnl_fn_part_system_automatic_draw, vnl::GetOn(f, Player(), player_var_featherpart), false);
        vnl::SetOn(f, game::AssetRef(game::AssetType::Object, game::obj_hand_net), vnl_var_visible, false);
    }

    // The key script: stand, walk right, stand, jump (rise and fall), sit
    // down and stay seated, stand up; frame by frame, the keeper's picture
    // stays in its box.
    const struct {
        int32_t key, frames;
    } script[] = {{0, 20}, {kRight, 40}, {0, 15}, {kJump, 12}, {0, 60}, {kDown, 50}, {0, 60}, {kLeft, 20}, {0, 20}};
    std::map<int32_t, int32_t> seen;  // posture sprite -> frames checked
    int32_t step = 0;
    for (const auto& part : script) {
        if (part.key) Press(part.key);
        for (int32_t i = 0; i < part.frames; ++i, ++step) {
            ASSERT_EQ(harness_.StepFrames(1), 1);
            ++seen[int32_t(Get(player_var_sprite_index))];
            ExpectKeeperInItsBox(step);
        }
        if (part.key) Release(part.key);
    }
    for (int32_t posture : {game::spr_player_stand, game::spr_player_walk, game::spr_player_rise,
                            game::spr_player_fall, game::spr_player_sitdown, game::spr_player_seated,
                            game::spr_player_standup}) {
        EXPECT_GT(seen[posture], 0) << "posture sprite " << posture << " was shown";
    }

    // Flight bought: jump and hold; the flap lifts the keeper and the wings
    // glow above its shoulders, behind it.
    {
        vnl::Frame f("keeper_art_gl_test", nullptr, nullptr);
        vnl::Call(f, vnl_fn_variable_global_set, "can_fly", true);
    }
    Press(kJump);
    int32_t flapped = -1;
    for (int32_t i = 0; i < 80 && flapped < 0; ++i) {
        ASSERT_EQ(harness_.StepFrames(1), 1);
        if (Get(player_var_vsp) == -6.8) flapped = i;
    }
    ASSERT_GE(flapped, 0) << "the keeper flapped";
    // Into the beat, the wings spread.
    ASSERT_EQ(harness_.StepFrames(8), 8);
    const double x = Get(player_var_x), y = Get(player_var_y) + Get(player_var_visual_y_offset);
    const double facing = Get(player_var_facing);
    // Over the head: the glow of both wings.
    const Found wings = Read(int(x) - 40, int(y) - 64, 80, 31, Bright);
    ASSERT_GT(wings.pixels, 60) << "the wings glow";
    EXPECT_LE(wings.top, y - 40) << "the wings rise well over the head";
    // Behind the keeper: the glow's middle lies on the side it faces away from.
    const double middle = (wings.left + wings.right) / 2.0;
    EXPECT_LT((middle - x) * facing, 0);
    // Beside the body, below the shoulders (17 pixels over the feet), no
    // glow hangs down.
    for (int left : {int(x) - 40, int(x) + 13}) {
        EXPECT_EQ(Read(left, int(y) - 17, 27, 17, Bright).pixels, 0) << left - x;
    }
    Release(kJump);
    ASSERT_GT(harness_.StepFrames(60), 0);
    harness_.Stop();
}

}  // namespace keeper_art_gl_test
