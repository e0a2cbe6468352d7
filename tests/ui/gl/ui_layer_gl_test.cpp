// A UI layer of the game data drawn in the GUI pass on the OpenGL device,
// through the harness with no service faked: a GUI layer centres a 40 x 30
// panel holding a sprite and a text anchored at the panel's centre; the
// read-back frame shows both where the layout put them, and after the
// window grows (the GUI following the screen) at the new centre.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runner/room/room_draw.h"
#include "runner/ui/ui_layer.h"
#include "runner/vm/code_interface.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tests/support/call_registered.h"
#include "tests/support/gl_window.h"
#include "tests/text/text_test_support.h"
#include "tools/databuild/databuild.h"

namespace ui_layer_gl_tests {

namespace {

constexpr uint32_t kBlue = 0xFFFF0000u;
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr int kPanelW = 40, kPanelH = 30, kSprite = 8;
// The text sits this far up and left of the panel's centre.
constexpr int kTextDX = -20, kTextDY = -14;

// The game runs no code of its own.
void Nothing(CInstance*, CInstance*) {}
ScriptTableRecord g_scripts[] = {
    {"vnl_Event_nothing", reinterpret_cast<CompiledFunction>(Nothing), nullptr},
};

databuild::Description Game() {
    databuild::ObjectDescription holder;
    holder.name = "obj_holder";
    holder.visible = false;
    databuild::Description game = RoomGl_OneInstanceGame(holder, "rm_ui", kBlue);
    game.texturePageSize = 256;
    game.header->version = 17;
    databuild::Sprite red;
    red.name = "spr_red";
    red.frames = {RoomGl_SolidImage(kSprite, 255, 0, 0)};
    game.sprites = std::vector<databuild::Sprite>{red};
    databuild::FontDescription font;
    font.name = "fnt_ui";
    font.file = TestFontFile("DejaVuSans.ttf");
    font.size = 12;
    game.fonts = std::vector<databuild::FontDescription>{font};

    using databuild::UINodeDescription;
    UINodeDescription sprite;
    sprite.type = databuild::UI_NODE_SPRITE;
    sprite.asset = 0;
    sprite.flexAnchor = 4;
    UINodeDescription text;
    text.type = databuild::UI_NODE_TEXT;
    text.text = std::string("Hi");
    text.font = 0;
    text.flexAnchor = 4;
    text.x = kTextDX;
    text.y = kTextDY;
    UINodeDescription panel;
    panel.type = databuild::UI_NODE_PANEL;
    panel.name = std::string("box");
    panel.width = databuild::UIFlexValue{float(kPanelW), 1};
    panel.height = databuild::UIFlexValue{float(kPanelH), 1};
    panel.children = {sprite, text};
    UINodeDescription layer;
    layer.type = databuild::UI_NODE_LAYER;
    layer.name = std::string("hud");
    layer.kind = 1;
    layer.justifyContent = 1;  // centre
    layer.alignItems = 2;      // centre
    layer.children = {panel};
    game.uiLayers = std::vector<UINodeDescription>{layer};
    return game;
}

class UILayerGl : public RoomGlFixture {
protected:
    UILayerGl() : RoomGlFixture(RoomGl_Scripts<g_scripts>) {}

    // The sprite's pixels and the text's at the centre of a screen of that
    // size: the 8 x 8 sprite from the panel's centre on, some white of the
    // text within its box left of and above it, and the background around.
    void ExpectAtCentre(int width, int height) {
        SCOPED_TRACE(testing::Message() << "screen " << width << " x " << height);
        const int left = (width - kPanelW) / 2, top = (height - kPanelH) / 2;
        const int cx = left + kPanelW / 2, cy = top + kPanelH / 2;
        EXPECT_TRUE(GlTest_Near(GlTest_EnginePixel(cx, cy), kRed));
        EXPECT_TRUE(GlTest_Near(GlTest_EnginePixel(cx + kSprite - 1, cy + kSprite - 1), kRed));
        EXPECT_TRUE(GlTest_Near(GlTest_EnginePixel(cx + kSprite, cy + kSprite), kBlue));
        EXPECT_TRUE(GlTest_Near(GlTest_EnginePixel(cx - 1, cy + 2), kBlue));
        const int tx = cx + kTextDX, ty = cy + kTextDY;
        const std::vector<uint32_t> box = GlTest_EngineRect(tx, ty, -kTextDX, -kTextDY);
        int white = 0;
        for (uint32_t p : box) white += GlTest_Near(p, kWhite, 8) ? 1 : 0;
        EXPECT_GT(white, 4) << "the text's glyphs";
        // Nothing of the text left of or above its position.
        const std::vector<uint32_t> before = GlTest_EngineRect(tx - 4, ty - 4, 4, -kTextDY);
        for (uint32_t p : before) EXPECT_TRUE(GlTest_Near(p, kBlue));
    }
};

TEST_F(UILayerGl, TheGuiPassDrawsTheLaidOutElementsAndFollowsAResize) {
    ROOM_GL_START(Game());
    // Without the application surface the GUI follows the screen's size.
    CallRegisteredReal("application_surface_enable", {0});
    EXPECT_EQ(harness_.StepFrames(2), 2);
    ASSERT_NE(UILayer_FindByName("hud"), nullptr);
    ExpectAtCentre(64, 48);
    CallRegisteredReal("window_set_size", {128, 96});
    EXPECT_EQ(harness_.StepFrames(2), 2);
    int32_t gui[4] = {};
    Gui_GetRect(gui, nullptr, nullptr);
    EXPECT_EQ(gui[2] - gui[0], 128);
    ExpectAtCentre(128, 96);
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace

}  // namespace ui_layer_gl_tests
