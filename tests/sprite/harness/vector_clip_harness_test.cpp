// A SWF vector sprite with a clip mask drawn by the real runner on the
// OpenGL device, nothing installed by the test: the sprite comes from a data
// file of the data builder, has no page entries (its colour-only shapes
// draw untextured, or on the white texture under a game shader) and is
// drawn by its instance's default drawing onto the application surface,
// which carries a stencil buffer. The clip at depth 2 (clip depth 4) limits
// the items of depths 3 and 4 to its square, the item of depth 5 is drawn
// whole, and the clip itself never shows. A later instance's full-screen
// quad drawn where the stencil is 0 covers everything: the frame left the
// stencil as it found it. The shapes come from the vector sprite cache's
// buffers, or with the cache's limit at 0 straight from the batch: the same
// pixels either way. Drawn for 2,000 frames the sprite keeps entries in the
// cache, which the pruning takes out once the prune age has passed after
// the drawing stopped; the cache's built-ins read back what they set.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "runner/gfx/batch.h"
#include "runner/gfx/draw_shapes.h"
#include "runner/gfx/render_state.h"
#include "runner/room/surface.h"
#include "runner/sprite/bitmap32.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/value_convert.h"
#include "runner/gfx/vector_cache.h"
#include "runner/vm/code_interface.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tests/support/call_registered.h"
#include "tools/databuild/databuild.h"

namespace vector_clip_harness_tests {
namespace {

constexpr uint32_t kGrey = 0xFF404040u;
constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u, kYellow = 0xFF00FFFFu;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

bool g_quad = false;

// Draws a white quad over the room where the stencil holds 0.
void QuadDraw(CInstance*, CInstance*) {
    if (!g_quad) return;
    const uint32_t saved[4] = {RenderStateManager::GetRenderState(RS_STENCILENABLE),
                               RenderStateManager::GetRenderState(RS_STENCILFUNC),
                               RenderStateManager::GetRenderState(RS_STENCILREF),
                               RenderStateManager::GetRenderState(RS_STENCILPASS)};
    RenderStateManager::SetRenderState(RS_STENCILENABLE, 1);
    RenderStateManager::SetRenderState(RS_STENCILFUNC, 3);  // equal
    RenderStateManager::SetRenderState(RS_STENCILREF, 0);
    RenderStateManager::SetRenderState(RS_STENCILPASS, 1);  // keep
    Draw_Rectangle(0, 0, 64, 48, kWhite, kWhite, kWhite, kWhite, false);
    GR_FlushVerts();
    RenderStateManager::SetRenderState(RS_STENCILENABLE, saved[0]);
    RenderStateManager::SetRenderState(RS_STENCILFUNC, saved[1]);
    RenderStateManager::SetRenderState(RS_STENCILREF, saved[2]);
    RenderStateManager::SetRenderState(RS_STENCILPASS, saved[3]);
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Object_obj_quad_Draw_0", reinterpret_cast<CompiledFunction>(QuadDraw), nullptr},
};

// A rectangle in pixels as one solid fill of two triangles (in twips).
databuild::SwfItemDescription Rect(uint32_t id, float x0, float y0, float x1, float y1, uint32_t colour) {
    databuild::SwfItemDescription item;
    item.kind = 1;
    item.id = id;
    item.shape.bounds[0] = x0 * 20;
    item.shape.bounds[1] = x1 * 20;
    item.shape.bounds[2] = y0 * 20;
    item.shape.bounds[3] = y1 * 20;
    databuild::VectorSubShapeDescription sub;
    databuild::VectorFillDescription fill;
    fill.kind = 1;
    fill.colour = colour;
    sub.fills = {fill};
    databuild::VectorMeshDescription mesh;
    mesh.fill = 0;
    mesh.vertices = {x0 * 20, y0 * 20, x1 * 20, y0 * 20, x1 * 20, y1 * 20, x0 * 20, y1 * 20};
    mesh.triangles = {0, 1, 2, 0, 2, 3};
    sub.meshes = {mesh};
    item.shape.subshapes = {sub};
    return item;
}

databuild::SwfDisplayItemDescription Show(int32_t dictionaryIndex, int32_t depth, int32_t clipDepth = 0) {
    databuild::SwfDisplayItemDescription d;
    d.dictionaryIndex = dictionaryIndex;
    d.depth = depth;
    d.clipDepth = clipDepth;
    return d;
}

// The mask is the square 10 .. 30; red and green leave a stripe of it
// (y 18 .. 22) uncovered; blue stands partly outside it.
databuild::Description Game() {
    databuild::Sprite sprite;
    sprite.name = "spr_clipped";
    sprite.vector = databuild::VectorSpriteDescription{};
    sprite.vector->swf = true;
    databuild::SwfDescription& swf = sprite.vector->swfData;
    swf.version = 8;
    swf.items = {Rect(1, 10, 10, 30, 30, kYellow), Rect(2, 0, 0, 40, 18, kRed), Rect(3, 0, 22, 40, 40, kGreen),
                 Rect(4, 34, 0, 44, 44, kBlue)};
    swf.bounds[1] = swf.bounds[3] = 44 * 20;
    databuild::SwfFrameDescription frame;
    frame.bounds[1] = frame.bounds[3] = 44 * 20;
    frame.items = {Show(0, 2, 4), Show(1, 3), Show(2, 4), Show(3, 5)};
    swf.frames = {frame};

    databuild::ObjectDescription vector, quad;
    vector.name = "obj_vector";
    vector.spriteWord = 0;
    quad.name = "obj_quad";
    quad.events = {{8, 0, 0}};
    databuild::Description game = RoomGl_Game();
    game.sprites = std::vector<databuild::Sprite>{sprite};
    game.objects = std::vector<databuild::ObjectDescription>{vector, quad};
    databuild::RoomDescription room;
    room.name = "rm_vector";
    room.width = 64;
    room.height = 48;
    room.instances = {RoomGl_Instance(100001, 0, 0, 0), RoomGl_Instance(100002, 1, 0, 0)};
    databuild::LayerRecord instances, front;
    instances.name = "Instances";
    instances.id = 2;
    instances.instances = {100001};
    front.name = "Front";
    front.id = 3;
    front.depth = -100;
    front.instances = {100002};
    room.layers = {front, instances, RoomGl_BackgroundLayer(kGrey)};
    game.rooms = std::vector<databuild::RoomDescription>{room};
    return game;
}

class VectorClipHarness : public RoomGlFixture {
protected:
    VectorClipHarness() : RoomGlFixture(RoomGl_Scripts<g_scripts>) {}
    void TearDown() override {
        g_quad = false;
        RoomGlFixture::TearDown();
    }

    // The application surface's pixel at (x, y) (0xAABBGGRR).
    static uint32_t AppPixel(const CBitmap32& grab, int x, int y) {
        return grab.pixels.pixels[size_t(y) * size_t(grab.width) + size_t(x)];
    }

    void ExpectClippedFrame(bool cached);
};

TEST_F(VectorClipHarness, ClipLimitsTheItemsItCoversAndLeavesTheStencilAsItFoundIt) { ExpectClippedFrame(true); }

TEST_F(VectorClipHarness, WithoutTheCacheTheSamePixels) { ExpectClippedFrame(false); }

void VectorClipHarness::ExpectClippedFrame(bool cached) {
    ROOM_GL_START(Game());
    if (!cached) CallRegisteredReal("vector_sprite_cache_limit", {0});
    ASSERT_EQ(harness_.StepFrames(2), 2);
    EXPECT_EQ(VectorCache_EntryCount() > 0, cached);
    const int32_t app = Surface_AppId();
    ASSERT_GE(app, 0) << "the application surface is drawn into";
    const SurfaceEntry* entry = GR_Surface_Get(app);
    ASSERT_NE(entry, nullptr);
    EXPECT_GE(entry->depthTexture, 0) << "with a depth-stencil buffer";
    std::unique_ptr<CBitmap32> grab = GR_Surface_Screenshot_Part(app, 0, 0, 64, 48);
    ASSERT_NE(grab, nullptr);

    const struct {
        int x, y;
        uint32_t colour;
        const char* what;
    } cases[] = {
        {20, 14, kRed, "depth 3 inside the clip"},
        {5, 5, kGrey, "depth 3 outside the clip"},
        {20, 26, kGreen, "depth 4 inside the clip"},
        {5, 30, kGrey, "depth 4 outside the clip"},
        {20, 20, kGrey, "the clip's own square shows nothing"},
        {38, 20, kBlue, "depth 5 whole, inside the clip's rows"},
        {38, 40, kBlue, "depth 5 whole, below the clip"},
        {31, 14, kGrey, "red stops at the clip's edge"},
        {50, 20, kGrey, "beside everything"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(GlTest_Near(AppPixel(*grab, c.x, c.y) | 0xFF000000u, c.colour, 3))
            << c.what << " at " << c.x << ", " << c.y;
    }

    g_quad = true;
    ASSERT_EQ(harness_.StepFrames(1), 1);
    grab = GR_Surface_Screenshot_Part(app, 0, 0, 64, 48);
    ASSERT_NE(grab, nullptr);
    for (const auto& c : cases) {
        EXPECT_TRUE(GlTest_Near(AppPixel(*grab, c.x, c.y) | 0xFF000000u, kWhite, 3))
            << "the stencil is 0 again at " << c.x << ", " << c.y;
    }
}

// A built-in's number answer (int32, int64 or real).
double Number(const char* builtin, std::vector<double> args = {}) {
    std::vector<RValue> values = RealArguments(args);
    RValue result = CallRegistered(builtin, values);
    const double number = RValue_IsNumber(&result) ? RValue_ToReal(&result) : -12345;
    RValue_Free(&result);
    return number;
}

TEST_F(VectorClipHarness, CacheFillsWhileTheSpriteIsDrawnAndEmptiesOnceThePruneAgeHasPassed) {
    ROOM_GL_START(Game());
    EXPECT_EQ(Number("vector_sprite_cache_get_limit"), 33554432);
    EXPECT_EQ(Number("vector_sprite_cache_get_prune_age"), 1800);
    EXPECT_FLOAT_EQ(float(Number("vector_sprite_cache_get_prune_fraction")), 0.01f);
    EXPECT_EQ(Number("vector_sprite_cache_get_oldest_entry_age"), -1);
    Number("vector_sprite_cache_prune_fraction", {1.5});
    EXPECT_EQ(Number("vector_sprite_cache_get_prune_fraction"), 1) << "held to 0 .. 1";
    Number("vector_sprite_cache_prune_fraction", {0.5});
    EXPECT_EQ(Number("vector_sprite_cache_get_prune_fraction"), 0.5);
    Number("vector_sprite_cache_prune_age", {300});
    EXPECT_EQ(Number("vector_sprite_cache_get_prune_age"), 300);
    Number("vector_sprite_cache_limit", {4194304});
    EXPECT_EQ(Number("vector_sprite_cache_get_limit"), 4194304);

    ASSERT_EQ(harness_.StepFrames(2000), 2000);
    const double used = Number("vector_sprite_cache_get_used");
    EXPECT_GT(used, 0);
    EXPECT_EQ(Number("vector_sprite_cache_get_max_used"), used) << "the same entries drawn every frame";
    EXPECT_LE(Number("vector_sprite_cache_get_oldest_entry_age"), 1);

    CInstance* instance = Instance_FindById(100001);
    ASSERT_NE(instance, nullptr);
    instance->SetSpriteIndex(-1);
    ASSERT_EQ(harness_.StepFrames(290), 290);
    EXPECT_EQ(Number("vector_sprite_cache_get_used"), used) << "not pruned before the prune age";
    EXPECT_GE(Number("vector_sprite_cache_get_oldest_entry_age"), 289);
    ASSERT_EQ(harness_.StepFrames(20), 20);
    EXPECT_EQ(Number("vector_sprite_cache_get_used"), 0);
    EXPECT_EQ(Number("vector_sprite_cache_get_oldest_entry_age"), -1);
    EXPECT_EQ(Number("vector_sprite_cache_get_max_used"), used);
}

}  // namespace
}  // namespace vector_clip_harness_tests
