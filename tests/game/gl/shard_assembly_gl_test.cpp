// The flight relic's ten glass shards in the real runner on the OpenGL
// device, on the game's data made from assets/ with a test object added: the
// shard sprites drawn at their assembled poses (the relic's position plus
// each shard's offset, angle 0, in the relic's drawing order) read back as
// the drawn glass beetle pixel for pixel, the wing cover stacked over the
// wing where the two shards share their point.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_assets.h"
#include "game/game_manifest.h"
#include "game/game_pixmap.h"
#include "runner/core/rvalue.h"
#include "runner/vm/code_interface.h"
#include "tests/game/game_assets_data.h"
#include "tests/game/gl/game_gl_fixture.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tests/support/call_registered.h"

namespace shard_assembly_gl_test {

namespace {

constexpr uint32_t kBlack = 0xFF000000u;
constexpr int32_t kRoomSide = 128;

// The relic's drawing order: shard i's sprite and its assembled offset.
struct Shard {
    int32_t sprite, dx, dy;
};
constexpr Shard kShards[] = {
    {game::spr_shard_0, -10, -100}, {game::spr_shard_1, 30, -110}, {game::spr_shard_2, -20, -60},
    {game::spr_shard_3, -20, -30},  {game::spr_shard_4, -20, -30}, {game::spr_shard_5, 10, -30},
    {game::spr_shard_6, 40, -30},   {game::spr_shard_7, 60, -60},  {game::spr_shard_8, 60, -30},
    {game::spr_shard_9, 30, -60},
};

// The beetle's pictures: the shards but the wing cover, and the cover; both
// have the relic's position as their origin.
constexpr const char* kBeetle = GAME_ASSETS_DIR "/sprites/spr_shards_beetle.px";
constexpr const char* kCover = GAME_ASSETS_DIR "/sprites/spr_shards_cover.px";

// Where the relic stands: the beetle's top-left corner falls at (12, 12).
int32_t g_relicX = 0, g_relicY = 0;

void DrawEvent(CInstance*, CInstance*) {
    for (const Shard& s : kShards) {
        std::vector<RValue> args =
            RealArguments({double(s.sprite), 0, double(g_relicX + s.dx), double(g_relicY + s.dy), 1,
                           1, 0, double(0xFFFFFF), 1});
        RValue result = CallRegistered("draw_sprite_ext", args);
        RValue_Free(&result);
        for (RValue& a : args) RValue_Free(&a);
    }
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_shard_assembly_test", reinterpret_cast<CompiledFunction>(DrawEvent), nullptr},
};

class ShardAssemblyGl : public RoomGlFixture {
protected:
    ShardAssemblyGl() : RoomGlFixture(RoomGl_Scripts<g_scripts>) {}
};

uint32_t Packed(const databuild::Image& image, int32_t x, int32_t y) {
    const uint8_t* p = &image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

TEST_F(ShardAssemblyGl, TheTenShardsAtTheirAssembledPosesReadBackAsTheDrawnBeetle) {
    game::AssetFolder assets;
    game::GameData data;
    std::vector<std::string> errors;
    ASSERT_TRUE(game::ReadAssetFolder(GAME_ASSETS_DIR, &assets, &errors))
        << (errors.empty() ? "" : errors[0]);
    ASSERT_TRUE(game::MakeGameData(assets, game::kManifest, GAME_FONT_DIR, &data, &errors, GameTestSwitches()))
        << (errors.empty() ? "" : errors[0]);

    // The drawn beetle: the cover laid over the rest, as the relic draws
    // shard 4 after shard 3.
    game::PixelMap beetle, cover;
    std::string text;
    ASSERT_TRUE(game::ReadTextFile(kBeetle, &text));
    ASSERT_TRUE(game::ReadPixelMap(text, kBeetle, assets.palette, &beetle, &errors)) << errors[0];
    ASSERT_TRUE(game::ReadTextFile(kCover, &text));
    ASSERT_TRUE(game::ReadPixelMap(text, kCover, assets.palette, &cover, &errors)) << errors[0];
    ASSERT_EQ(beetle.width, cover.width);
    ASSERT_EQ(beetle.height, cover.height);
    ASSERT_EQ(beetle.originX, cover.originX);
    ASSERT_EQ(beetle.originY, cover.originY);
    ASSERT_LE(beetle.width + 24, kRoomSide);
    ASSERT_LE(beetle.height + 24, kRoomSide);
    g_relicX = 12 + beetle.originX;
    g_relicY = 12 + beetle.originY;
    const databuild::Image& under = beetle.frames.at(0);
    const databuild::Image& over = cover.frames.at(0);
    // Where the two shards stack, the cover hides part of the wing and the
    // wing shows beside it.
    int32_t hidden = 0, covered = 0;
    for (int32_t y = 0; y < under.height; ++y) {
        for (int32_t x = 0; x < under.width; ++x) {
            if (Packed(over, x, y) >> 24) ++covered, hidden += Packed(under, x, y) >> 24 ? 1 : 0;
        }
    }
    EXPECT_GT(covered, 50);
    EXPECT_GT(hidden, 20) << "the cover lies over the wing";

    databuild::Description game =
        GameGl_WithTestObject(data.description, "obj_shard_assembly_test");
    game.header->windowWidth = kRoomSide;
    game.header->windowHeight = kRoomSide;
    (*game.rooms)[0].width = kRoomSide;
    (*game.rooms)[0].height = kRoomSide;
    ROOM_GL_START(game);
    EXPECT_EQ(harness_.StepFrames(2), 2);

    int32_t mismatches = 0, opaque = 0;
    for (int32_t y = -4; y < under.height + 4; ++y) {
        for (int32_t x = -4; x < under.width + 4; ++x) {
            const bool inside = x >= 0 && y >= 0 && x < under.width && y < under.height;
            uint32_t expected = kBlack;
            if (inside && Packed(over, x, y) >> 24)
                expected = Packed(over, x, y);
            else if (inside && Packed(under, x, y) >> 24)
                expected = Packed(under, x, y);
            opaque += expected != kBlack ? 1 : 0;
            const uint32_t seen = GlTest_EnginePixel(12 + x, 12 + y);
            if (seen != expected && ++mismatches <= 8) {
                ADD_FAILURE() << "at (" << x << ", " << y << ") of the beetle: " << std::hex << seen
                              << " for " << expected;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(opaque, 4000) << "a beetle about 100 pixels square";
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace

}  // namespace shard_assembly_gl_test
