// A nine-slice sprite from the game data drawn at three times its size by
// instances on the OpenGL device through the harness, read back pixel by
// pixel: the corners keep their size, the repeated edges tile their two
// stripes, the stretched centre fills the rest.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runner/core/instance.h"
#include "runner/gfx/gfx_device.h"
#include "runner/room/builtins_room_draw.h"
#include "runner/sprite/builtins_sprite.h"
#include "runner/sprite/sprite.h"
#include "runner/vm/code_interface.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tests/support/gl_window.h"
#include "tools/databuild/databuild.h"

namespace room_gl_nine_slice_tests {

namespace {

// Colours as the runner packs them: 0xAABBGGRR.
constexpr uint32_t kBlue = 0xFFFF0000u;
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kYellow = 0xFF00FFFFu;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// draw_sprite_ext (spr_panel, 0, 2, 2, 3, 3, 0, c_white, 1)
void DrawExtEvent(CInstance* self, CInstance*) { Draw_SpriteExt(self, 0, 0, 2, 2, 3, 3, 0, 0xFFFFFF, 1); }
void DrawSelfEvent(CInstance* self, CInstance*) { Draw_InstanceSelf(self); }

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_draw_ext", reinterpret_cast<CompiledFunction>(DrawExtEvent), nullptr},
    {"vnl_Event_draw_self", reinterpret_cast<CompiledFunction>(DrawSelfEvent), nullptr},
};

void FillDescriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

// The colour of pixel (x, y) of the 6 x 6 panel with 2-pixel borders, or of
// the panel drawn at size 18 x 18 with repeated edges and a stretched
// centre: red corners, edges striped green then yellow along their length,
// a white centre.
uint32_t PanelColour(int x, int y, int size) {
    const bool borderX = x < 2 || x >= size - 2, borderY = y < 2 || y >= size - 2;
    if (borderX && borderY) return kRed;
    if (!borderX && !borderY) return kWhite;
    const int along = borderY ? x - 2 : y - 2;
    return along % 2 == 0 ? kGreen : kYellow;
}

databuild::Image PanelImage() {
    databuild::Image image{6, 6, std::vector<uint8_t>(6 * 6 * 4)};
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) {
            const uint32_t c = PanelColour(x, y, 6);
            uint8_t* p = &image.rgba[size_t(y * 6 + x) * 4];
            p[0] = uint8_t(c);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c >> 16);
            p[3] = 255;
        }
    }
    return image;
}

// A 64 x 48 room on blue: one instance draws the panel with draw_sprite_ext
// at (2, 2), another scaled 3 x 3 at (30, 20) draws itself.
databuild::Description Game() {
    databuild::Description game = RoomGl_Game();
    databuild::Sprite panel;
    panel.name = "spr_panel";
    panel.version = 3;
    panel.frames = {PanelImage()};
    panel.nineSlice = databuild::NineSlice{2, 2, 2, 2, true, {1, 1, 1, 1, 0}};
    game.sprites = std::vector<databuild::Sprite>{panel};
    databuild::ObjectDescription ext;
    ext.name = "obj_ext";
    ext.events = {{8, 0, 0}};
    databuild::ObjectDescription self;
    self.name = "obj_self";
    self.spriteWord = 0;
    self.events = {{8, 0, 1}};
    game.objects = std::vector<databuild::ObjectDescription>{ext, self};
    databuild::RoomDescription room;
    room.name = "rm_panels";
    room.width = 64;
    room.height = 48;
    const databuild::RoomInstance a = RoomGl_Instance(100001, 0, 0, 0);
    databuild::RoomInstance b = RoomGl_Instance(100002, 1, 30, 20);
    b.xscale = 3.0f;
    b.yscale = 3.0f;
    room.instances = {a, b};
    RoomGl_InstancesOverBackground(room, kBlue);
    game.rooms = std::vector<databuild::RoomDescription>{room};
    return game;
}

class RoomGlNineSlice : public RoomGlFixture {
protected:
    RoomGlNineSlice() : RoomGlFixture(FillDescriptor) {}
};

TEST_F(RoomGlNineSlice, PanelsDrawnAtThreeTimesTheirSize) {
    ROOM_GL_START(Game());
    ASSERT_NE(Sprite_Get(0), nullptr);
    ASSERT_NE(Sprite_Get(0)->nineSlice, nullptr);
    EXPECT_EQ(harness_.StepFrames(2), 2);

    struct Panel {
        const char* how;
        int left, top;
    };
    for (const Panel& panel : {Panel{"draw_sprite_ext", 2, 2}, Panel{"draw_self", 30, 20}}) {
        SCOPED_TRACE(panel.how);
        int wrong = 0;
        for (int y = -1; y <= 18; ++y) {
            for (int x = -1; x <= 18; ++x) {
                const bool inside = x >= 0 && x < 18 && y >= 0 && y < 18;
                const uint32_t expected = inside ? PanelColour(x, y, 18) : kBlue;
                const uint32_t actual = GlTest_EnginePixel(panel.left + x, panel.top + y);
                if (actual != expected && wrong++ < 8) {
                    ADD_FAILURE() << "at (" << x << ", " << y << ") " << std::hex << actual << " expected "
                                  << expected;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace

}  // namespace room_gl_nine_slice_tests
