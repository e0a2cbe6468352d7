// Filters on layers drawn on the OpenGL device through the harness, nothing
// installed by the test: a single-layer tint (premultiplied, with a sampler
// parameter naming a sprite) on the sprite's layer and a whole-picture
// colour inversion after it, put on the layers by the room data or by game
// code with fx_create and layer_set_fx, also with two views whose ports are
// half the window. The read-back frames show each; the states a draw event
// sees after the filters equal those it sees before them.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "runner/core/instance.h"
#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/gfx/matrix.h"
#include "runner/gfx/render_state.h"
#include "runner/gfx/shader_table.h"
#include "runner/gfx/viewport.h"
#include "runner/room/layer_draw.h"
#include "runner/vm/code_interface.h"
#include "tests/room/filter_game.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tests/support/call_registered.h"

namespace filter_pass_gl_tests {

namespace {

// 0xAABBGGRR
constexpr uint32_t kBlue = 0xFFFF0000u, kYellow = 0xFF00FFFFu, kCyan = 0xFFFFFF00u,
                   kWhite = 0xFFFFFFFFu;

// What a draw event sees.
struct Seen {
    bool taken = false;
    uint32_t render[RENDER_STATE_COUNT] = {};
    int32_t shader = -2;
    Matrix4 matrices[3] = {};
    float depth = 0.0f;
};
Seen g_seen[2];  // on "Before", on "After"

RValue Text(const char* text) { return TextArgument(text); }

RValue Call(const char* name, std::vector<RValue> args) {
    return CallRegisteredTaking(name, std::move(args));
}

void Discard(RValue value) {
    RValue_Free(&value);
}

RValue Copy(const RValue& value) {
    RValue copy{};
    RValue_InitUndefined(&copy);
    RValue_Assign(&copy, &value);
    return copy;
}

// Create: the tint on "Shapes" as a single-layer filter at full strength,
// the inversion on "Top".
void PutFilters(CInstance*, CInstance*) {
    RValue tint = Call("fx_create", {Text("tint")});
    Discard(Call("fx_set_single_layer", {Copy(tint), RValue_MakeReal(1)}));
    Discard(Call("fx_set_parameter", {Copy(tint), Text("g_Strength"), RValue_MakeReal(1)}));
    Discard(Call("layer_set_fx", {Text("Shapes"), Copy(tint)}));
    RValue invert = Call("fx_create", {Text("invert")});
    Discard(Call("layer_set_fx", {Text("Top"), Copy(invert)}));
    RValue_Free(&tint);
    RValue_Free(&invert);
}

// Draw: the states as this instance's layer sees them.
void Look(CInstance* self, CInstance*) {
    Seen& seen = g_seen[self->layer == filter_game::kBeforeLayer ? 0 : 1];
    seen.taken = true;
    for (int i = 0; i < RENDER_STATE_COUNT; ++i)
        seen.render[i] = RenderStateManager::GetRenderState(i);
    seen.shader = Shader_CurrentIndex();
    for (int i = 0; i < 3; ++i) GR_GetMatrix(i, &seen.matrices[i]);
    seen.depth = GR_GetDepth();
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_put_filters", reinterpret_cast<CompiledFunction>(PutFilters), nullptr},
    {"vnl_Event_look", reinterpret_cast<CompiledFunction>(Look), nullptr},
};

// A looking object on "Before" and one on "After"; the first also puts the
// filters on when asked.
std::vector<databuild::ObjectDescription> Lookers(bool putFilters) {
    databuild::ObjectDescription first, second;
    first.name = "obj_look_before";
    first.events = {{8, 0, 1}};
    if (putFilters) first.events.push_back({0, 0, 0});
    second.name = "obj_look_after";
    second.events = {{8, 0, 1}};
    return {first, second};
}

struct Probe {
    int x, y;
    uint32_t colour;
    const char* what;
};

class FilterPassGl : public RoomGlFixture {
protected:
    FilterPassGl() : RoomGlFixture(RoomGl_Scripts<g_scripts>) {}

    void ExpectPixels(const std::vector<Probe>& probes) {
        for (const Probe& p : probes) {
            EXPECT_TRUE(GlTest_Near(GlTest_EnginePixel(p.x, p.y), p.colour))
                << p.what << " at (" << p.x << ", " << p.y << ")";
        }
    }

    // The states after the filters equal those before, but the layer's depth.
    void ExpectStatesPutBack() {
        ASSERT_TRUE(g_seen[0].taken && g_seen[1].taken);
        for (int i = 0; i < RENDER_STATE_COUNT; ++i)
            EXPECT_EQ(g_seen[0].render[i], g_seen[1].render[i]) << "render state " << i;
        EXPECT_EQ(g_seen[0].shader, -1);
        EXPECT_EQ(g_seen[1].shader, -1);
        for (int m = 0; m < 3; ++m) {
            for (int i = 0; i < 16; ++i) {
                EXPECT_EQ(g_seen[0].matrices[m].m[i / 4][i % 4],
                          g_seen[1].matrices[m].m[i / 4][i % 4])
                    << "matrix " << m << " at " << i;
            }
        }
        // Each layer's own depth (unless a forced draw depth is left on).
        const bool forced = Layers_DepthForced();
        EXPECT_EQ(g_seen[0].depth, forced ? Layers_ForcedDepth() : 150.0f);
        EXPECT_EQ(g_seen[1].depth, forced ? Layers_ForcedDepth() : -50.0f);
    }
};

// The blue background inverted is yellow; the sprite's white half, tinted
// by the yellow pattern, is yellow, inverted blue; its red half stays red
// under the tint, inverted cyan.
std::vector<Probe> Expected(int left) {
    const int x = left + filter_game::kShapeX, y = filter_game::kShapeY;
    return {
        {x + 2, y + 2, kBlue, "the sprite's top, tinted and inverted"},
        {x + 13, y + 6, kBlue, "the sprite's top right"},
        {x + 2, y + 10, kCyan, "the sprite's bottom, tinted and inverted"},
        {x + 13, y + 14, kCyan, "the sprite's bottom right"},
        {x - 3, y + 4, kYellow, "left of the sprite, the background inverted"},
        {x + 4, y + 20, kYellow, "below the sprite"},
        {x + 4, y - 4, kYellow, "above the sprite"},
    };
}

TEST_F(FilterPassGl, RoomDataFiltersTintTheLayerThenInvertThePicture) {
    g_seen[0] = g_seen[1] = Seen{};
    ROOM_GL_START(filter_game::Game(true, Lookers(false)));
    EXPECT_EQ(harness_.StepFrames(2), 2);
    std::vector<Probe> probes = Expected(0);
    // Nothing mirrored.
    probes.push_back(
        {filter_game::kWidth - 16, filter_game::kShapeY + 4, kYellow, "the mirror of the sprite"});
    probes.push_back(
        {filter_game::kShapeX + 4, filter_game::kHeight - 12, kYellow, "the flip of the sprite"});
    ExpectPixels(probes);
    ExpectStatesPutBack();
    EXPECT_EQ(harness_.Stop(), 0);
}

TEST_F(FilterPassGl, FiltersPutOnByGameCodeDrawTheSame) {
    g_seen[0] = g_seen[1] = Seen{};
    ROOM_GL_START(filter_game::Game(false, Lookers(true)));
    EXPECT_EQ(harness_.StepFrames(2), 2);
    ExpectPixels(Expected(0));
    ExpectStatesPutBack();
    EXPECT_EQ(harness_.Stop(), 0);
}

TEST_F(FilterPassGl, EachViewIsFilteredInsideItsPortOnly) {
    g_seen[0] = g_seen[1] = Seen{};
    databuild::Description game = filter_game::Game(true, Lookers(false));
    filter_game::TwoViewsWithAGap(&game);
    ROOM_GL_START(game);
    EXPECT_EQ(harness_.StepFrames(2), 2);
    // Inverted once in each port: the second view's pass leaves the first
    // port alone, and neither touches the gap.
    std::vector<Probe> probes = Expected(0);
    const std::vector<Probe> right = Expected(filter_game::kSecondPort);
    probes.insert(probes.end(), right.begin(), right.end());
    for (int y : {2, 24, 45})
        probes.push_back({32, y, kWhite, "between the ports, the window colour"});
    ExpectPixels(probes);
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace

}  // namespace filter_pass_gl_tests
