// Surfaces on the OpenGL device through the harness: a draw event draws
// into a surface and then draws it scaled and turned into the application
// surface; the read-back frame shows the expected picture, surface_getpixel
// and surface_getpixel_ext read the surface's own pixels, surface_save
// writes a PNG that decodes to them (to a file or into a buffer), and a draw event that leaves a target
// set is reported once per frame.
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runner/core/memory_manager.h"
#include "runner/core/reference.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/data/path_list.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/readback.h"
#include "runner/gamedata/game_file.h"
#include "runner/gfx/texture_table.h"
#include "runner/input/input_messages.h"
#include "runner/room/room.h"
#include "runner/room/builtins_sprite_surface.h"
#include "runner/room/surface.h"
#include "runner/sprite/sprite.h"
#include "runner/sprite/image_decode.h"
#include "runner/vm/builtin_variables.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/script.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tests/support/call_registered.h"

namespace surface_gl_tests {

namespace {

constexpr uint32_t kBlue = 0xFFFF0000u;  // 0xAABBGGRR
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;

int32_t g_surface = -1;
bool g_leaveSet = false;
std::vector<std::string> g_console;

double Call(const char* name, const std::vector<double>& numbers) { return CallRegisteredReal(name, numbers); }

// A 16 x 16 surface, green on its left half and red on its right, drawn
// at (40, 40) twice as wide and turned 90 degrees: it covers x 40 to 56
// and y 8 to 40, green below y 24 and red above.
void DrawEvent(CInstance*, CInstance*) {
    if (g_surface < 0 || Call("surface_exists", {double(g_surface)}) == 0.0) {
        std::vector<RValue> args = RealArguments({16, 16});
        RValue made = CallRegistered("surface_create", args);
        g_surface = RValue_RefIndex(&made);
    }
    Call("surface_set_target", {double(g_surface)});
    Call("draw_clear", {0x0000FF});
    Call("draw_rectangle_colour", {0, 0, 7, 15, 0x00FF00, 0x00FF00, 0x00FF00, 0x00FF00, 0});
    if (g_leaveSet) return;
    Call("surface_reset_target", {});
    Call("draw_surface_ext", {double(g_surface), 40, 40, 2, 1, 90, 0xFFFFFF, 1});
}

// The view test's draw event: a yellow square over the room's top-left
// 16 x 16, drawn by the view that draws into the surface.
int32_t g_viewSurface = -1;
void ViewDrawEvent(CInstance*, CInstance*) {
    Call("draw_rectangle_colour", {0, 0, 15, 15, 0x00FFFF, 0x00FFFF, 0x00FFFF, 0x00FFFF, 0});
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_draw_surface", reinterpret_cast<CompiledFunction>(DrawEvent), nullptr},
    {"vnl_Event_draw_view", reinterpret_cast<CompiledFunction>(ViewDrawEvent), nullptr},
};

void FillDescriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

// The surface game with a 4 x 4 magenta sprite for the cursor.
databuild::Description Game() {
    databuild::ObjectDescription drawer;
    drawer.name = "obj_drawer";
    drawer.events = {{8, 0, 0}};
    databuild::Description game = RoomGl_OneInstanceGame(drawer, "rm_surface", kBlue);
    databuild::Sprite cursor;
    cursor.name = "spr_cursor";
    cursor.frames = {RoomGl_SolidImage(4, 255, 0, 255)};
    game.sprites = std::vector<databuild::Sprite>{cursor};
    return game;
}

// The room with views on: view 0 shows the whole 64 x 48 room.
databuild::Description ViewGame() {
    databuild::ObjectDescription drawer;
    drawer.name = "obj_view_drawer";
    drawer.events = {{8, 0, 1}};
    databuild::Description game = RoomGl_OneInstanceGame(drawer, "rm_view_surface", kBlue);
    databuild::RoomDescription& room = (*game.rooms)[0];
    room.flags |= 1;
    databuild::RoomViewRecord view;
    view.visible = true;
    view.wview = view.wport = 64;
    view.hview = view.hport = 48;
    room.views = {view};
    return game;
}

class SurfaceGl : public RoomGlFixture {
protected:
    SurfaceGl() : RoomGlFixture(FillDescriptor) {}

    void SetUp() override {
        g_surface = -1;
        g_leaveSet = false;
        g_console.clear();
        RoomGlFixture::SetUp();
        if (IsSkipped()) return;
        Console_SetStdoutSink([](const char* text) { g_console.emplace_back(text); });
        folder_ = std::filesystem::temp_directory_path() /
                  ("vandrel_surface_gl_" + std::to_string(getpid()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        // A folder outside the save area, as a save dialog would allow it.
        AllowList_AddWriteFolder(folder_.string().c_str());
    }
    void TearDown() override {
        Console_SetStdoutSink(nullptr);
        std::filesystem::remove_all(folder_);
        RoomGlFixture::TearDown();
    }
    bool Start(const databuild::Description& game = Game()) {
        HarnessOptions options;
        options.gameData = databuild::Build(game);
        return harness_.Start(options);
    }
    bool OnGl() const { return g_pDevice != nullptr && std::strcmp(g_pDevice->Name(), "gl") == 0; }

    // The PNG bytes decode to the 16 x 16 pixels of the drawn surface.
    static void ExpectSurfaceImage(const uint8_t* png, size_t size) {
        int32_t width = 0, height = 0;
        void* decoded = Image_Decode(png, size, &width, &height, false, false);
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(width, 16);
        EXPECT_EQ(height, 16);
        void* read =
            Graphics::ReadTexturePixels(GR_Texture_GetD3D(GR_Surface_GetTextureId(g_surface)), 0, 0, 16, 16);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(std::memcmp(decoded, read, size_t(16) * 16 * 4), 0);
        MemoryManager_Free(read);
        MemoryManager_Free(decoded);
    }

    std::filesystem::path folder_;
};

TEST_F(SurfaceGl, DrawnIntoTheApplicationSurfaceReadAndSaved) {
    ASSERT_TRUE(Start());
    if (!OnGl()) {
        harness_.Stop();
        GTEST_SKIP() << "no OpenGL 3.3 core context here";
    }
    EXPECT_EQ(harness_.StepFrames(2), 2);
    ASSERT_GE(g_surface, 0);
    // The application surface is an entry of the table.
    EXPECT_TRUE(GR_Surface_Exists(Surface_AppId()));
    EXPECT_EQ(GR_Surface_GetWidth(Surface_AppId()), 64);

    struct Probe {
        int x, y;
        uint32_t colour;
    };
    const Probe probes[] = {
        {48, 30, kGreen}, {48, 15, kRed}, {41, 39, kGreen}, {55, 9, kRed},
        {30, 30, kBlue},  {60, 30, kBlue}, {48, 4, kBlue},  {48, 44, kBlue},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(GlTest_EnginePixel(p.x, p.y), p.colour) << "at (" << p.x << ", " << p.y << ")";

    EXPECT_EQ(Call("surface_getpixel", {double(g_surface), 12, 2}), 255.0);
    EXPECT_EQ(Call("surface_getpixel_ext", {double(g_surface), 12, 2}), 4278190335.0);
    EXPECT_EQ(Call("surface_getpixel", {double(g_surface), 2, 2}), 0x00FF00);

    const std::string path = (folder_ / "surface.png").string();
    std::vector<RValue> args = RealArguments({double(g_surface), 0});
    Value_SetString(&args[1], path.c_str());
    RValue result = CallRegistered("surface_save", args);
    RValue_Free(&result);
    RValue_Free(&args[1]);
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(bytes.empty());
    ExpectSurfaceImage(bytes.data(), bytes.size());
    harness_.Stop();
}

// Sprites made from the drawn surface: one frame of its pixels, a frame added
// to a sprite that keeps bitmaps, the refusal of an empty rectangle, and the
// placeholder circle drawn on a surface of its own.
TEST_F(SurfaceGl, SpritesAreMadeFromSurfaceRectangles) {
    ASSERT_TRUE(Start());
    if (!OnGl()) {
        harness_.Stop();
        GTEST_SKIP() << "no OpenGL 3.3 core context here";
    }
    EXPECT_EQ(harness_.StepFrames(2), 2);
    ASSERT_GE(g_surface, 0);
    // The sprite reference's index.
    auto create = [](const std::vector<double>& numbers) {
        std::vector<RValue> args = RealArguments(numbers);
        RValue made = CallRegistered("sprite_create_from_surface", args);
        EXPECT_EQ(made.kind, VALUE_REF);
        return RValue_RefIndex(&made);
    };
    const int32_t before = Sprite_Count();
    EXPECT_EQ(create({double(g_surface), 0, 0, 0, 16, 0, 0, 0, 0}), -1);
    EXPECT_EQ(Sprite_Count(), before) << "an empty rectangle makes no sprite";

    const int32_t made = create({double(g_surface), 0, 0, 16, 16, 0, 0, 3, 4});
    ASSERT_EQ(made, before);
    const CSprite* s = Sprite_Get(made);
    ASSERT_EQ(s->bitmaps.size(), 1u);
    EXPECT_EQ(s->width, 16);
    EXPECT_EQ(s->originX, 3);
    EXPECT_EQ(s->collisionKind, 1);
    EXPECT_STREQ(Sprite_GetName(made), ("__newsprite" + std::to_string(made)).c_str());
    const uint32_t* pixels = s->bitmaps[0]->pixels.pixels;
    EXPECT_EQ(pixels[2 * 16 + 2], kGreen);
    EXPECT_EQ(pixels[2 * 16 + 12], kRed);

    // The right half added as a second frame, stretched to the sprite's size.
    Call("sprite_add_from_surface", {double(made), double(g_surface), 8, 0, 8, 16, 0, 0});
    ASSERT_EQ(s->frameCount, 2);
    EXPECT_EQ(s->bitmaps[1]->width, 16);
    EXPECT_EQ(s->bitmaps[1]->pixels.pixels[2 * 16 + 2], kRed);
    EXPECT_EQ(s->frames.size(), 2u);

    Call("draw_set_colour", {0x00FF00});
    EXPECT_EQ(Sprite_FillPlaceholder(made), made);
    EXPECT_EQ(s->frameCount, 1);
    EXPECT_EQ(s->width, 64);
    EXPECT_EQ(s->bitmaps[0]->pixels.pixels[32 * 64 + 32], kGreen);
    EXPECT_EQ(s->bitmaps[0]->pixels.pixels[0] >> 24, 0u) << "outside the circle is clear";
    EXPECT_EQ(Sprite_FillPlaceholder(Sprite_Count()), -1);
    harness_.Stop();
}

TEST_F(SurfaceGl, SavedIntoABufferAtItsPosition) {
    ASSERT_TRUE(Start());
    if (!OnGl()) {
        harness_.Stop();
        GTEST_SKIP() << "no OpenGL 3.3 core context here";
    }
    EXPECT_EQ(harness_.StepFrames(2), 2);
    ASSERT_GE(g_surface, 0);
    const int32_t index = Buffer_Create(4, buffer_grow, 1);
    IBuffer* buffer = Buffer_FromIndex(index);
    ASSERT_NE(buffer, nullptr);
    buffer->position = 4;  // the image follows what the buffer holds already

    std::vector<RValue> args = RealArguments({double(g_surface), 0});
    args[1].v64 = RValue_MakeRef(REF_BUFFER, uint32_t(index));
    args[1].kind = VALUE_REF;
    RValue result = CallRegistered("surface_save", args);
    RValue_Free(&result);
    ASSERT_GT(buffer->position, 4u);
    ExpectSurfaceImage(buffer->data + 4, buffer->position - 4);
    Buffer_Free(index);
    harness_.Stop();
}

TEST_F(SurfaceGl, ATargetLeftSetIsReportedOncePerFrame) {
    g_leaveSet = true;
    ASSERT_TRUE(Start());
    if (!OnGl()) {
        harness_.Stop();
        GTEST_SKIP() << "no OpenGL 3.3 core context here";
    }
    g_console.clear();
    harness_.StepFrames(1);
    int reports = 0;
    for (const std::string& line : g_console)
        reports += line.find("Unbalanced surface stack. You MUST use surface_reset_target() for each set. {1}") !=
                   std::string::npos;
    EXPECT_EQ(reports, 1);
    // The stack was unwound: the game ends without freeing a current target.
    EXPECT_EQ(GR_Surface_StackCount(), 0);
    harness_.Stop();
}

// A view whose surface id names a surface draws into the whole surface, with
// the view's rectangle scaled to the surface's size, and not into its port.
TEST_F(SurfaceGl, AViewWithASurfaceDrawsIntoThatSurface) {
    ASSERT_TRUE(Start(ViewGame()));
    if (!OnGl()) {
        harness_.Stop();
        GTEST_SKIP() << "no OpenGL 3.3 core context here";
    }
    std::vector<RValue> args = RealArguments({32, 24});
    RValue made = CallRegistered("surface_create", args);
    g_viewSurface = RValue_RefIndex(&made);
    ASSERT_GE(g_viewSurface, 0);
    ASSERT_NE(Room_Current, nullptr);
    Room_Current->views[0].surfaceId = g_viewSurface;
    EXPECT_EQ(harness_.StepFrames(1), 1);
    EXPECT_EQ(GR_Surface_StackCount(), 0);
    struct Probe {
        int x, y;
        uint32_t colour;
    };
    const Probe probes[] = {{2, 2, 0xFF00FFFFu}, {6, 6, 0xFF00FFFFu}, {12, 3, kBlue}, {20, 20, kBlue}, {31, 23, kBlue}};
    void* read =
        Graphics::ReadTexturePixels(GR_Texture_GetD3D(GR_Surface_GetTextureId(g_viewSurface)), 0, 0, 32, 24);
    ASSERT_NE(read, nullptr);
    const auto* pixels = static_cast<const uint32_t*>(read);
    for (const Probe& p : probes) {
        EXPECT_EQ(pixels[p.y * 32 + p.x], p.colour) << "at (" << p.x << ", " << p.y << ")";
    }
    MemoryManager_Free(read);
    harness_.Stop();
}

// With cursor_sprite set, the frame shows the sprite at the mouse in window
// pixels, drawn after the GUI pass; a frame that left a surface target set
// draws no cursor.
TEST_F(SurfaceGl, TheCursorSpriteFollowsTheMouseUnlessTheStackWasLeftUnbalanced) {
    ASSERT_TRUE(Start());
    if (!OnGl()) {
        harness_.Stop();
        GTEST_SKIP() << "no OpenGL 3.3 core context here";
    }
    const BuiltinVariable* cursor = Variable_BuiltIn_Entry(Variable_BuiltIn_Find("cursor_sprite"));
    ASSERT_NE(cursor, nullptr);
    RValue sprite = RValue_MakeReal(0);
    cursor->setter(nullptr, ARRAY_NO_INDEX, &sprite);
    RValue read{};
    cursor->getter(nullptr, ARRAY_NO_INDEX, &read);
    EXPECT_EQ(read.real, 0.0);
    IO_OnMouseMove(4, 30);
    harness_.StepFrames(1);
    constexpr uint32_t kMagenta = 0xFFFF00FFu;
    EXPECT_EQ(GlTest_EnginePixel(4, 30), kMagenta);
    EXPECT_EQ(GlTest_EnginePixel(7, 33), kMagenta);
    EXPECT_EQ(GlTest_EnginePixel(8, 34), kBlue);
    EXPECT_EQ(GlTest_EnginePixel(3, 29), kBlue);

    g_leaveSet = true;
    IO_OnMouseMove(56, 4);
    harness_.StepFrames(1);
    EXPECT_EQ(GlTest_EnginePixel(57, 5), kBlue) << "no cursor after an unbalanced frame";
    g_leaveSet = false;
    harness_.StepFrames(1);
    EXPECT_EQ(GlTest_EnginePixel(57, 5), kMagenta) << "drawn again once the frame is balanced";
    harness_.Stop();
}

// Float formats answer surface_getpixel_ext with four reals (one-channel
// formats fill red only), and surface_copy_part copies a rectangle to a
// place in another surface.
TEST_F(SurfaceGl, FloatPixelsAndPartialCopies) {
    ASSERT_TRUE(Start());
    if (!OnGl()) {
        harness_.Stop();
        GTEST_SKIP() << "no OpenGL 3.3 core context here";
    }
    struct FloatCase {
        int32_t format;
        std::vector<double> expected;
    };
    // The clear's alpha of 0.5 travels as the byte 127.
    const double half = 127.0 / 255.0;
    const FloatCase floats[] = {
        {9, {1, 0, 0, 0}}, {10, {1, 0, 0, 0}}, {14, {1, 0, 0, half}}, {15, {1, 0, 0, half}}};
    for (const FloatCase& c : floats) {
        SCOPED_TRACE(c.format);
        if (Call("surface_format_is_supported", {double(c.format)}) == 0.0) continue;
        std::vector<RValue> args = RealArguments({4, 4, double(c.format)});
        RValue made = CallRegistered("surface_create", args);
        const int32_t id = RValue_RefIndex(&made);
        ASSERT_GE(id, 0);
        Call("surface_set_target", {double(id)});
        Call("draw_clear_alpha", {0x0000FF, 0.5});
        Call("surface_reset_target", {});
        std::vector<RValue> at = RealArguments({double(id), 1, 2});
        RValue pixel = CallRegistered("surface_getpixel_ext", at);
        ASSERT_EQ(RValue_Kind(&pixel), VALUE_ARRAY);
        ASSERT_EQ(Array_Length(&pixel), 4);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(Array_GetElement(&pixel, i)->real, c.expected[size_t(i)], 2e-3) << i;
        RValue_Free(&pixel);
        Call("surface_free", {double(id)});
    }

    // A 4 x 4 red square in the middle of an 8 x 8 green surface, copied
    // into the corner of a blue one.
    std::vector<RValue> a = RealArguments({8, 8});
    RValue first = CallRegistered("surface_create", a);
    std::vector<RValue> b = RealArguments({8, 8});
    RValue second = CallRegistered("surface_create", b);
    const double source = RValue_RefIndex(&first), target = RValue_RefIndex(&second);
    Call("surface_set_target", {source});
    Call("draw_clear", {0x00FF00});
    Call("draw_rectangle_colour", {2, 2, 5, 5, 0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF, 0});
    Call("surface_reset_target", {});
    Call("surface_set_target", {target});
    Call("draw_clear", {0xFF0000});
    Call("surface_reset_target", {});
    Call("surface_copy_part", {target, 0, 0, source, 2, 2, 4, 4});
    struct Probe {
        int x, y;
        double colour;
    };
    const Probe probes[] = {{0, 0, 0x0000FF}, {3, 3, 0x0000FF}, {4, 4, 0xFF0000}, {0, 5, 0xFF0000}, {7, 7, 0xFF0000}};
    for (const Probe& p : probes) {
        EXPECT_EQ(Call("surface_getpixel", {target, double(p.x), double(p.y)}), p.colour)
            << "at (" << p.x << ", " << p.y << ")";
    }
    harness_.Stop();
}

}  // namespace

namespace {

double SurfaceMade(double width, double height) {
    std::vector<RValue> args = RealArguments({width, height});
    RValue made = CallRegistered("surface_create", args);
    return RValue_RefIndex(&made);
}

void Clear(double surface, double colour, double alpha) {
    Call("surface_set_target", {surface});
    Call("draw_clear_alpha", {colour, alpha});
    Call("surface_reset_target", {});
}

double PixelExt(double surface, double x, double y) { return Call("surface_getpixel_ext", {surface, x, y}); }

// surface_copy replaces the destination's pixels (a translucent source is
// not blended over them); draw_surface_tiled covers the current room's area
// whatever the camera shows; compiled code's stage-0 target takes the
// surface's own depth for -1.
TEST_F(SurfaceGl, CopiesReplacePixelsAndTilesCoverTheRoom) {
    ASSERT_TRUE(Start());
    if (!OnGl()) {
        harness_.Stop();
        GTEST_SKIP() << "no OpenGL 3.3 core context here";
    }
    const double source = SurfaceMade(4, 4), target = SurfaceMade(4, 4);
    const double translucentRed = double((127u << 24) | 0x0000FFu), opaqueGreen = double(0xFF00FF00u);
    struct CopyCase {
        const char* name;
        std::vector<double> args;
    };
    const CopyCase copies[] = {
        {"surface_copy", {target, 0, 0, source}},
        {"surface_copy_part", {target, 0, 0, source, 0, 0, 2, 2}},
    };
    for (const CopyCase& c : copies) {
        SCOPED_TRACE(c.name);
        Clear(source, 0x0000FF, 0.5);
        Clear(target, 0x00FF00, 1.0);
        Call(c.name, c.args);
        EXPECT_EQ(PixelExt(target, 1, 1), translucentRed);
        EXPECT_EQ(PixelExt(target, 3, 3), c.args.size() == 4 ? translucentRed : opaqueGreen);
        EXPECT_EQ(GR_Surface_StackCount(), 0);
    }

    // A 4 x 4 yellow surface tiled into a room-sized one from (0, 0): every
    // pixel of the 64 x 48 room is covered.
    const double tile = SurfaceMade(4, 4), room = SurfaceMade(64, 48);
    Clear(tile, 0x00FFFF, 1.0);
    Clear(room, 0xFF0000, 1.0);
    ASSERT_TRUE(GR_Surface_SetTarget(int32_t(room), -1));
    EXPECT_EQ(GR_Surface_GetTargetDepth(), int32_t(room));
    Call("draw_surface_tiled", {tile, 0, 0});
    Call("surface_reset_target", {});
    for (const auto& [x, y] : {std::pair{1, 1}, std::pair{40, 30}, std::pair{63, 47}}) {
        EXPECT_EQ(Call("surface_getpixel", {room, double(x), double(y)}), double(0x00FFFF)) << x << ", " << y;
    }
    harness_.Stop();
}

}  // namespace

}  // namespace surface_gl_tests
