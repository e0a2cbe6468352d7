// Background and sprite elements made by a running game's own code through
// the layer built-ins of the runner's start-up, drawn on the OpenGL device
// through the harness and read back from the engine render target.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <vector>

#include "runner/app/test_harness.h"
#include "runner/vm/code_interface.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tests/support/call_registered.h"
#include "tests/support/gl_window.h"
#include "tools/databuild/databuild.h"

namespace layer_elements_gl_tests {

namespace {

// Colours as the runner packs them: 0xAABBGGRR.
constexpr uint32_t kGrey = 0xFF808080u;
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kBlue = 0xFFFF0000u;

double CallWith(const char* name, std::vector<RValue> args, CInstance* self = nullptr) {
    return RealResult(CallReleasing(name, std::move(args), self));
}

double g_background = -1, g_sprite = -1;
// The instance's create event: a red background stretched over the "Back"
// layer, and a blue sprite element at (20, 30) twice as wide on "Front".
void MakeElements(CInstance*, CInstance*) {
    g_background = CallWith("layer_background_create", {TextArgument("back"), RValue_MakeReal(0)});
    CallWith("layer_background_stretch", {RValue_MakeReal(g_background), RValue_MakeReal(1)});
    g_sprite = CallWith("layer_sprite_create",
                        {TextArgument("Front"), RValue_MakeReal(20), RValue_MakeReal(30), RValue_MakeReal(1)});
    CallWith("layer_sprite_xscale", {RValue_MakeReal(g_sprite), RValue_MakeReal(2)});
}
// The step event hides the background from the fifth step on.
int32_t g_steps = 0;
void HideLater(CInstance*, CInstance*) {
    if (++g_steps == 5) CallWith("layer_background_visible", {RValue_MakeReal(g_background), RValue_MakeReal(0)});
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_make_elements", reinterpret_cast<CompiledFunction>(MakeElements), nullptr},
    {"vnl_Event_hide_later", reinterpret_cast<CompiledFunction>(HideLater), nullptr},
};

class LayerElementsGl : public RoomGlFixture {
protected:
    LayerElementsGl() : RoomGlFixture(RoomGl_Scripts<g_scripts>) {}
};

TEST_F(LayerElementsGl, ElementsMadeByGameCodeAreDrawn) {
    databuild::ObjectDescription maker;
    maker.name = "obj_maker";
    maker.visible = false;
    maker.events = {{0, 0, 0}, {3, 0, 1}};
    databuild::Description game = RoomGl_OneInstanceGame(maker, "rm_elements", kGrey);
    databuild::Sprite red, blue;
    red.name = "spr_red";
    red.frames = {RoomGl_SolidImage(4, 255, 0, 0)};
    blue.name = "spr_blue";
    blue.frames = {RoomGl_SolidImage(4, 0, 0, 255)};
    game.sprites = std::vector<databuild::Sprite>{red, blue};
    databuild::RoomDescription& room = (*game.rooms)[0];
    databuild::LayerRecord back, front;
    back.name = "Back";
    back.id = 3;
    back.depth = 50;
    front.name = "Front";
    front.id = 4;
    front.depth = -50;
    room.layers.push_back(back);
    room.layers.push_back(front);
    g_background = g_sprite = -1;
    g_steps = 0;
    ROOM_GL_START(game);
    EXPECT_EQ(harness_.StepFrames(1), 1);
    EXPECT_GE(g_background, 0);
    EXPECT_GT(g_sprite, g_background);

    struct Probe {
        int x, y;
        uint32_t colour;
    };
    // The sprite covers (20, 30) to (28, 34); the background all else.
    const Probe probes[] = {{5, 5, kRed}, {63, 47, kRed}, {20, 30, kBlue}, {27, 33, kBlue},
                            {28, 31, kRed}, {21, 34, kRed}, {19, 30, kRed}};
    for (const Probe& p : probes) {
        EXPECT_EQ(GlTest_EnginePixel(p.x, p.y), p.colour) << "at (" << p.x << ", " << p.y << ")";
    }
    // Hidden from the fifth step: the room's grey shows again.
    EXPECT_EQ(harness_.StepFrames(5), 5);
    EXPECT_EQ(GlTest_EnginePixel(5, 5), kGrey);
    EXPECT_EQ(GlTest_EnginePixel(24, 32), kBlue);
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace

}  // namespace layer_elements_gl_tests
