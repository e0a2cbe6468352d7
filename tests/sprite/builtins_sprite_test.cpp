// The sprite built-ins: the queries that read without the table check
// answer -1 and friends for missing sprites while the checked ones raise,
// game-data sprites are never deleted, and the drawing built-ins refuse the
// sprite kinds their operations do not draw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/core/log.h"
#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/gfx/builtins_draw.h"
#include "runner/gfx/draw_shapes.h"
#include "runner/gfx/texture_value.h"
#include "runner/gfx/gfx_device.h"
#include "runner/sprite/builtins_sprite.h"
#include "runner/sprite/sprite.h"
#include "runner/vm/function_registry.h"
#include "tests/sprite/sprite_test_data.h"
#include "tests/support/call_registered.h"
#include "tools/databuild/databuild.h"

namespace {

class SpriteBuiltinsTest : public ::testing::Test {
protected:
    static inline std::vector<std::string> raised;

    // Sprite 0 from game data: one 4 x 2 white frame.
    static bool LoadDataSprite() {
        databuild::Sprite written;
        written.name = "spr_data";
        written.frames = {databuild::Image{4, 2, std::vector<uint8_t>(4 * 2 * 4, 255)}};
        databuild::Description d;
        d.sprites = std::vector<databuild::Sprite>{written};
        const std::vector<uint8_t> file = databuild::Build(d);
        std::string error;
        const bool loaded = LoadSpriteData(file, &error);
        EXPECT_TRUE(loaded) << error;
        return loaded;
    }

    void SetUp() override {
        raised.clear();
        Core_SetRaiseErrorHook([](const char* message) { raised.emplace_back(message); });
        Function_FreeAll();
        // The resource family's rows exist before the sprite area points them
        // at its functions.
        for (const char* name : {"sprite_exists", "sprite_get_width", "sprite_get_height", "sprite_get_number",
                                 "sprite_delete", "sprite_set_offset", "sprite_get_name"}) {
            Function_Add(name, [](RValue&, CInstance*, CInstance*, int, RValue*) {}, 1);
        }
        Builtins_SpriteResource_Install();
        Builtins_Draw_Register();
        Builtins_Sprite_Install();
        Builtins_SpriteGame_Register();
    }

    void TearDown() override {
        Sprite_FreeAll();
        GR_Texture_FreeAll();
        TexturePage_FreeAll();
        Function_FreeAll();
        Core_SetRaiseErrorHook(nullptr);
    }

    static double Call(const char* name, std::vector<double> values) { return CallRegisteredReal(name, values); }
};

TEST_F(SpriteBuiltinsTest, QueriesDeleteAndRefusals) {
    ASSERT_TRUE(LoadDataSprite());
    auto* own = new CSprite;
    own->frameCount = 1;
    const int32_t made = Sprite_Add(own, nullptr);
    ASSERT_EQ(made, 1);

    EXPECT_EQ(Call("sprite_exists", {0}), 1);
    EXPECT_EQ(Call("sprite_get_width", {0}), 4);
    EXPECT_EQ(Call("sprite_get_height", {0}), 2);
    EXPECT_TRUE(raised.empty());
    // Unchecked reads answer for a missing sprite without an error.
    EXPECT_EQ(Call("sprite_exists", {-1}), 0);
    EXPECT_EQ(Call("sprite_get_width", {7}), -1);
    EXPECT_EQ(Call("sprite_get_number", {7}), -1);
    EXPECT_TRUE(raised.empty());
    // A checked read raises.
    EXPECT_EQ(Call("sprite_get_height", {7}), -1);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_NE(raised[0].find("invalid reference"), std::string::npos) << raised[0];

    // Sprites of the game data stay; run-time ones go.
    EXPECT_EQ(Call("sprite_delete", {0}), -1);
    EXPECT_TRUE(Sprite_IsValid(0));
    EXPECT_EQ(Call("sprite_delete", {double(made)}), 1);
    EXPECT_FALSE(Sprite_IsValid(made));
    EXPECT_EQ(Sprite_Find("__newsprite1"), -1);
    EXPECT_EQ(Sprite_Find("spr_data"), 0);

    Call("sprite_set_offset", {0, 4, 2});
    EXPECT_EQ(Sprite_Get(0)->cullRadius, 5);  // ceil(sqrt(16 + 4))

    raised.clear();
    Sprite_Get(0)->type = SPRITE_TYPE_SKELETON;
    Call("draw_sprite_part", {0, 0, 0, 0, 1, 1, 0, 0});
    Call("draw_sprite_stretched_ext", {0, 0, 0, 0, 4, 4, 0xFFFFFF, 1});
    Sprite_Get(0)->type = SPRITE_TYPE_VECTOR;
    Call("draw_sprite_pos", {0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 1});
    ASSERT_EQ(raised.size(), 3u);
    EXPECT_EQ(raised[0], "draw_sprite_part: not supported for skeleton based sprites");
    EXPECT_EQ(raised[1], "draw_sprite_stretched_ext: not supported for skeleton based sprites");
    EXPECT_EQ(raised[2], "draw_sprite_pos: not supported for vector sprites");
}

TEST_F(SpriteBuiltinsTest, DrawingAMissingSpriteRaisesTheReferenceError) {
    auto* own = new CSprite;
    own->frameCount = 1;
    ASSERT_EQ(Sprite_Add(own, nullptr), 0);
    Call("draw_sprite", {3, 0, 0, 0});
    Call("draw_sprite_ext", {-1, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1});
    Call("draw_sprite_pos", {5, 0, 0, 0, 1, 0, 1, 1, 0, 1, 1});
    ASSERT_EQ(raised.size(), 3u);
    for (const std::string& text : raised) {
        EXPECT_NE(text.find("argument 1 invalid reference to (sprite)"), std::string::npos) << text;
    }
    // A sprite that exists raises nothing.
    raised.clear();
    Call("draw_sprite", {0, 0, 0, 0});
    EXPECT_TRUE(raised.empty());
}

TEST_F(SpriteBuiltinsTest, TiledDrawsCoverTheRoomAndNeedOne) {
    // Without a current room nothing happens, not even the sprite check.
    Call("draw_sprite_tiled", {7, 0, 0, 0});
    Call("draw_sprite_tiled_ext", {7, 0, 0, 0, 1, 1, 0xFFFFFF, 1});
    EXPECT_TRUE(raised.empty());
    GraphicsHost host;
    host.roomSize = [](int32_t* width, int32_t* height) {
        *width = 64;
        *height = 32;
        return true;
    };
    GR_SetHost(host);
    Call("draw_sprite_tiled", {7, 0, 0, 0});
    Call("draw_sprite_tiled_ext", {7, 0, 0, 0, 1, 1, 0xFFFFFF, 1});
    EXPECT_EQ(raised.size(), 2u);
    GR_SetHost(GraphicsHost{});
}

}  // namespace

namespace {

// The direct calls: the negative sub-image rule, missing sprites, and the
// texture value handed out as a handle that names the frame's entry.
TEST_F(SpriteBuiltinsTest, DirectCallsAndTextureValues) {
    ASSERT_TRUE(LoadDataSprite());

    Draw_SpriteAt(nullptr, 0, -1, 0, 0);
    Draw_SpriteExt(nullptr, 0, -1, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    Draw_SpriteAt(nullptr, 7, 0, 0, 0);
    ASSERT_EQ(raised.size(), 3u);
    EXPECT_EQ(raised[0], "draw_sprite() can only be called with a negative index from an instance\n");
    EXPECT_EQ(raised[1], "draw_sprite_ext() can only be called with a negative index from an instance\n");
    EXPECT_EQ(raised[2], "Unable to render sprite 7\n");

    raised.clear();
    RValue texture;
    RValue_InitReal(&texture, -1);
    Sprite_GetTextureValue(&texture, 7, 0);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0], "Trying to get texture from non-existing sprite.");
    raised.clear();
    Sprite_GetTextureValue(&texture, 0, 0);
    EXPECT_TRUE(raised.empty());
    EXPECT_EQ(texture.kind, VALUE_PTR);
    EXPECT_GT(texture.v64, TEXTURE_VALUE_BOUND);
    EXPECT_EQ(TextureValue_PageEntry(texture.v64), Sprite_Get(0)->GetTPE(0));
    // The same frame gives the same handle; a primitive takes it.
    RValue again;
    Sprite_GetTextureValue(&again, 0, 0);
    EXPECT_EQ(again.v64, texture.v64);
    EXPECT_TRUE(Draw_PrimitiveBegin(4, texture.v64));
    EXPECT_TRUE(raised.empty());
}

}  // namespace
