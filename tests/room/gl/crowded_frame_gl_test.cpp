// A frame crowded with sprites on the OpenGL device through the harness:
// far more quads than one batch holds, so the device hands them to the
// driver in several pieces during the frame. Every cell of the room must
// show the sprite drawn last on it, whichever piece that sprite was in.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runner/gfx/gfx_device.h"
#include "runner/sprite/sprite.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/script.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tests/support/gl_window.h"
#include "tools/databuild/databuild.h"

namespace crowded_frame_gl_tests {

namespace {

constexpr uint32_t kBlue = 0xFFFF0000u;
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;

// The 64 x 48 room in 4 x 4 cells, 16 across and 12 down.
constexpr int kCell = 4, kAcross = 16, kCells = 16 * 12;
// Sprites a frame: 67 whole rounds of the cells and 137 more, over 78,000
// indices, several of the device's pieces.
constexpr int kSprites = 67 * kCells + 137;

// Round r over the cells is red when r is even, green when odd; the last
// round is partial, so cells before 137 end green and the rest red.
void DrawCrowd(CInstance*, CInstance*) {
    CSprite* white = Sprite_Get(0);
    for (int i = 0; i < kSprites; ++i) {
        const int cell = i % kCells;
        const uint32_t colour = (i / kCells) % 2 ? 0x00FF00u : 0x0000FFu;
        white->Draw(0.0f, float(cell % kAcross * kCell), float(cell / kAcross * kCell), 1.0f, 1.0f, 0.0f,
                    colour, 1.0f);
    }
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_draw_crowd", reinterpret_cast<CompiledFunction>(DrawCrowd), nullptr},
};

databuild::Description Game() {
    databuild::Sprite white;
    white.name = "spr_white";
    white.frames = {RoomGl_SolidImage(kCell, 255, 255, 255)};
    databuild::ObjectDescription crowd;
    crowd.name = "obj_crowd";
    crowd.events = {{8, 0, 0}};
    databuild::Description game = RoomGl_OneInstanceGame(crowd, "rm_crowded", kBlue);
    game.sprites = std::vector<databuild::Sprite>{white};
    return game;
}

}  // namespace

class CrowdedFrameGl : public RoomGlFixture {
protected:
    CrowdedFrameGl() : RoomGlFixture(RoomGl_Scripts<g_scripts>) {}
};

TEST_F(CrowdedFrameGl, EveryCellShowsTheSpriteDrawnLastOnIt) {
    ROOM_GL_START(Game());
    EXPECT_EQ(harness_.StepFrames(2), 2);
    for (int cell = 0; cell < kCells; ++cell) {
        const int x = cell % kAcross * kCell, y = cell / kAcross * kCell;
        const uint32_t want = cell < 137 ? kGreen : kRed;
        // A corner and the far corner of the cell: no neighbour spills in.
        EXPECT_EQ(GlTest_EnginePixel(x, y), want) << "cell " << cell;
        EXPECT_EQ(GlTest_EnginePixel(x + kCell - 1, y + kCell - 1), want) << "cell " << cell;
    }
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace crowded_frame_gl_tests
