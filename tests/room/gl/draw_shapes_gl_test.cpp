// Shapes drawn from a draw event on the OpenGL device through the harness:
// rectangles with corner colours, circles and a health bar read back as the
// expected picture; screen_save writes a PNG that decodes to the read-back
// pixels; draw_getpixel and draw_getpixel_ext read the colour without and
// with alpha.
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/window/window_platform.h"
#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/memory_manager.h"
#include "runner/core/shared_string.h"
#include "runner/data/path_list.h"
#include "runner/gamedata/game_file.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/readback.h"
#include "runner/sprite/image_decode.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/script.h"
#include "tests/support/call_registered.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tests/support/gl_window.h"
#include "tools/databuild/databuild.h"

namespace draw_shapes_gl_tests {

namespace {

// Colours as the runner packs them: 0xAABBGGRR.
constexpr uint32_t kBlue = 0xFFFF0000u;
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

void Call(const char* name, const std::vector<double>& numbers) {
    std::vector<RValue> args = RealArguments(numbers);
    RValue result = CallRegistered(name, args);
    RValue_Free(&result);
}

// A rectangle red on top and green below (corner colours), a white circle,
// and a health bar at 50 between red and green (mid colour: their merge).
void DrawEvent(CInstance*, CInstance*) {
    Call("draw_rectangle_colour", {2, 2, 20, 20, 0x0000FF, 0x0000FF, 0x00FF00, 0x00FF00, 0});
    Call("draw_set_colour", {0xFFFFFF});
    Call("draw_circle", {40, 12, 8, 0});
    Call("draw_healthbar", {2, 30, 62, 40, 50, 0xFF0000, 0x0000FF, 0x00FF00, 0, 1, 0});
    // Beyond the 64 x 48 room; seen only through the view of the game with one.
    Call("draw_rectangle_colour", {130, 70, 140, 80, 0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF, 0});
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_draw_shapes", reinterpret_cast<CompiledFunction>(DrawEvent), nullptr},
};

void FillDescriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

// The game, or with withView a 256 x 256 room seen through view 0, which
// shows (100, 50)-(164, 98) in a 64 x 48 port.
databuild::Description Game(bool withView = false) {
    databuild::ObjectDescription drawer;
    drawer.name = "obj_drawer";
    drawer.events = {{8, 0, 0}};
    databuild::Description game = RoomGl_OneInstanceGame(drawer, "rm_shapes", kBlue);
    databuild::RoomDescription& room = game.rooms->front();
    if (withView) {
        room.width = room.height = 256;
        room.flags = 1;
        room.views.resize(1);
        room.views[0].visible = true;
        room.views[0].xview = 100;
        room.views[0].yview = 50;
        room.views[0].wview = 64;
        room.views[0].hview = 48;
        room.views[0].wport = 64;
        room.views[0].hport = 48;
    }
    return game;
}

class DrawShapesGl : public RoomGlFixture {
protected:
    DrawShapesGl() : RoomGlFixture(FillDescriptor) {}

    void SetUp() override {
        RoomGlFixture::SetUp();
        if (IsSkipped()) return;
        folder_ = std::filesystem::temp_directory_path() /
                  ("vandrel_draw_gl_" + std::to_string(getpid()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        // A folder outside the save area, as a save dialog would allow it.
        AllowList_AddWriteFolder(folder_.string().c_str());
    }
    void TearDown() override {
        std::filesystem::remove_all(folder_);
        RoomGlFixture::TearDown();
    }

    bool Start(bool withView = false) {
        HarnessOptions options;
        options.gameData = databuild::Build(Game(withView));
        if (!harness_.Start(options)) return false;
        return true;
    }
    bool OnGl() const { return g_pDevice != nullptr && std::strcmp(g_pDevice->Name(), "gl") == 0; }

    std::filesystem::path folder_;
};

TEST_F(DrawShapesGl, ShapesScreenSaveAndPixelReads) {
    ASSERT_TRUE(Start());
    if (!OnGl()) {
        harness_.Stop();
        GTEST_SKIP() << "no OpenGL 3.3 core context here";
    }
    EXPECT_EQ(harness_.StepFrames(2), 2);

    struct Probe {
        int x, y;
        uint32_t colour;
    };
    const Probe probes[] = {
        {1, 1, kBlue},    {24, 10, kBlue},                                     // around the rectangle
        {40, 12, kWhite}, {40, 6, kWhite}, {47, 12, kWhite}, {49, 12, kBlue},  // the circle
        {4, 35, 0xFF008080u},  // bar at 50: the mid colour, red and green merged
        {60, 35, kBlue},       // the back colour beyond the bar
    };
    for (const Probe& p : probes)
        EXPECT_EQ(GlTest_EnginePixel(p.x, p.y), p.colour) << "at (" << p.x << ", " << p.y << ")";
    // The corner colours blend from red at the top to green at the bottom.
    const Probe gradient[] = {{4, 2, kRed}, {4, 11, 0xFF007F80u}, {4, 19, kGreen}};
    for (const Probe& p : gradient)
        EXPECT_TRUE(GlTest_Near(GlTest_EnginePixel(p.x, p.y), p.colour, 24)) << "at (" << p.x << ", " << p.y << ")";

    // draw_getpixel drops the alpha; draw_getpixel_ext keeps it.
    EXPECT_EQ(CallRegisteredReal("draw_getpixel", {40, 12}), double(kWhite & 0xFFFFFF));
    EXPECT_EQ(CallRegisteredReal("draw_getpixel_ext", {40, 12}), double(kWhite));
    EXPECT_EQ(CallRegisteredReal("draw_getpixel_ext", {4, 11}), double(GlTest_EnginePixel(4, 11)));

    // screen_save writes what a read-back of the window gives.
    const std::string path = (folder_ / "shot.png").string();
    std::vector<RValue> args(1);
    RValue_InitUndefined(&args[0]);
    Value_SetString(&args[0], path.c_str());
    RValue result = CallRegistered("screen_save", args);
    RValue_Free(&result);
    RValue_Free(&args[0]);
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(bytes.empty());
    int32_t width = 0, height = 0;
    void* decoded = Image_Decode(bytes.data(), bytes.size(), &width, &height, false, false);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 48);
    int format = 0;
    void* read = GR_ReadEngineTarget(0, 0, 64, 48, &format);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::memcmp(decoded, read, size_t(64) * 48 * 4), 0);
    MemoryManager_Free(read);
    MemoryManager_Free(decoded);

    // screen_save_part from x = -10, 40 wide: the 30 columns from x = 0.
    const std::string part = (folder_ / "part.png").string();
    std::vector<RValue> partArgs = RealArguments({0, -10, 4, 40, 8});
    Value_SetString(&partArgs[0], part.c_str());
    result = CallRegistered("screen_save_part", partArgs);
    RValue_Free(&result);
    RValue_Free(&partArgs[0]);
    std::ifstream partIn(part, std::ios::binary);
    const std::vector<uint8_t> partBytes((std::istreambuf_iterator<char>(partIn)), {});
    decoded = Image_Decode(partBytes.data(), partBytes.size(), &width, &height, false, false);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(width, 30);
    EXPECT_EQ(height, 8);
    read = GR_ReadEngineTarget(0, 4, 30, 8, &format);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::memcmp(decoded, read, size_t(30) * 8 * 4), 0);
    MemoryManager_Free(read);
    MemoryManager_Free(decoded);

    EXPECT_EQ(harness_.Stop(), 0);
}

// Pixel reads take room positions through the current view's camera and port.
TEST_F(DrawShapesGl, PixelReadsGoThroughTheView) {
    ASSERT_TRUE(Start(true));
    if (!OnGl()) {
        harness_.Stop();
        GTEST_SKIP() << "no OpenGL 3.3 core context here";
    }
    EXPECT_EQ(harness_.StepFrames(2), 2);
    EXPECT_EQ(GlTest_EnginePixel(35, 25), kRed);
    EXPECT_EQ(CallRegisteredReal("draw_getpixel", {135, 75}), double(kRed & 0xFFFFFF));
    EXPECT_EQ(CallRegisteredReal("draw_getpixel_ext", {101, 51}), double(GlTest_EnginePixel(1, 1)));
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace

}  // namespace draw_shapes_gl_tests
