// The first-room sample on the OpenGL device, the same frames run twice:
// once with the window shown the engine target itself and once with every
// frame copied onto the back buffer first. Whatever the frame asks of the
// display chain (a scaled or letterboxed application surface, a window of
// another size, drawing in the post-draw and GUI events, no application
// surface, a surface target left set, the application surface sampled in
// the frame that drew it), the two runs must give the same
// picture to the window and the same pixels to every read-back a game has:
// the engine target (screen_save, draw_getpixel) and the application surface
// (surface_getpixel, buffer_get_surface).
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

#include "first_room_gl_support.h"
#include "platform/window/window_platform.h"
#include "runner/core/memory_manager.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/present.h"
#include "runner/gfx/readback.h"
#include "runner/room/room_draw.h"
#include "runner/room/surface.h"
#include "runner/sprite/bitmap32.h"

namespace first_room_test {
namespace display_chain_picture_tests {
namespace {

constexpr uint32_t kKeepAspect = 0x10;  // the header's option bit
constexpr int32_t kDrawEvent = 8;
constexpr uint32_t kPostDraw = 77;
constexpr uint32_t kDrawGui = 64;
constexpr int32_t kPlayerDrawCode = 2;  // the player's draw event's code

// What one run leaves: the presented picture as the swap chain wrote it, the
// engine target and the application surface read back, and how the frame
// was shown.
struct Outcome {
    std::string presented;  // PNG bytes
    std::vector<uint8_t> engineTarget;
    std::vector<uint8_t> appSurface;
    bool leftTargetDrawn = false;  // the surface left set holds a picture
    uint64_t copies = 0;
    uint64_t inPlace = 0;
};

struct Case {
    const char* name;
    std::function<void(databuild::Description&)> data;  // changes to the game
    std::function<void()> afterStart;                    // between start-up and the frames
    std::function<void()> beforeShownFrame;              // before the frame compared
    // The frame shown differs from the plain one: the case's set-up took.
    bool changesPicture = false;
};

std::vector<uint8_t> Take(void* pixels, size_t bytes) {
    std::vector<uint8_t> out;
    if (pixels != nullptr) out.assign(static_cast<uint8_t*>(pixels), static_cast<uint8_t*>(pixels) + bytes);
    MemoryManager_Free(pixels);
    return out;
}

class DisplayChainPicture : public FirstRoomGlRun {
protected:
    // Runs the game for a few frames with the present shown in place or
    // copied; false when there is no OpenGL device here.
    bool Run(const Case& c, bool inPlace, Outcome* out) {
        leftTarget_ = -1;
        databuild::Description description = Description();
        if (c.data) c.data(description);
        GR_SetPresentInPlace(inPlace);
        EXPECT_TRUE(harness_.Start(Game(description))) << Text();
        if (!OnGlDevice()) {
            GR_SetPresentInPlace(true);
            return false;
        }
        if (c.afterStart) c.afterStart();
        EXPECT_EQ(harness_.StepFrames(4), 4);
        if (c.beforeShownFrame) c.beforeShownFrame();
        const GRDisplayChainTimes before = GR_GetDisplayChainTimes();
        const std::string pattern = testing::TempDir() + "vandrel_chain_" + std::to_string(getpid()) + "_%d.png";
        GfxFrameStatistics stats;
        GR_GetSwapChain()->GetFrameStatistics(&stats);
        GR_GetSwapChain()->SetFrameDump(pattern.c_str());
        EXPECT_EQ(harness_.StepFrames(1), 1);
        GR_GetSwapChain()->SetFrameDump("");
        const GRDisplayChainTimes after = GR_GetDisplayChainTimes();
        out->copies = after.copies - before.copies;
        out->inPlace = after.presentsInPlace - before.presentsInPlace;
        const std::string path = testing::TempDir() + "vandrel_chain_" + std::to_string(getpid()) + "_" +
                                 std::to_string(stats.presentCount + 1) + ".png";
        std::ifstream file(path, std::ios::binary);
        out->presented.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        unlink(path.c_str());

        const GPUTexture* target = GR_EngineTarget();
        if (target != nullptr) {
            out->engineTarget = Take(GR_ReadEngineTarget(0, 0, target->width, target->height, nullptr),
                                     size_t(target->width) * size_t(target->height) * 4);
        }
        if (GPUTexture* surface = AppSurface_Texture()) {
            out->appSurface = Take(Graphics::ReadTexturePixels(surface, 0, 0, surface->width, surface->height),
                                   size_t(surface->width) * size_t(surface->height) * 4);
        }
        if (leftTarget_ >= 0) {
            const std::unique_ptr<CBitmap32> left =
                GR_Surface_Screenshot_Part(leftTarget_, 0, 0, kRoomWidth, kRoomHeight);
            EXPECT_NE(left, nullptr);
            if (left != nullptr) {
                const uint32_t* p = left->pixels.pixels;
                out->leftTargetDrawn = std::any_of(p, p + kRoomWidth * kRoomHeight, [](uint32_t v) { return v != 0; });
            }
        }
        EXPECT_EQ(harness_.Stop(), 0);
        GR_SetPresentInPlace(true);
        return true;
    }

    // Makes the next frame's drawing start by setting a surface as the
    // target, through the room drawing's first hook; the hook is put back
    // once it has run.
    static void SetTargetWhenDrawingStarts(int32_t surface) {
        Pending() = surface;
        Saved() = Room_DrawHooks();
        RoomDrawHooks hooks = Saved();
        hooks.windowColour = [] {
            EXPECT_TRUE(GR_Surface_SetTarget(Pending(), -1));
            Room_SetDrawHooks(&Saved());
            return Saved().windowColour != nullptr ? Saved().windowColour() : 0u;
        };
        Room_SetDrawHooks(&hooks);
    }
    static int32_t& Pending() {
        static int32_t surface = -1;
        return surface;
    }
    static RoomDrawHooks& Saved() {
        static RoomDrawHooks hooks;
        return hooks;
    }

    // Makes the next GUI pass start by drawing the application surface, as
    // the frame drew it, shrunk into the window's top-left quarter: the
    // surface is sampled in the frame that drew it. The hook is put back
    // once it has run.
    static void DrawApplicationSurfaceInNextGui() {
        Saved() = Room_DrawHooks();
        RoomDrawHooks hooks = Saved();
        hooks.guiInverse = [](const float matrix[16]) {
            Room_SetDrawHooks(&Saved());
            if (Saved().guiInverse != nullptr) Saved().guiInverse(matrix);
            EXPECT_TRUE(GR_Surface_DrawStretched(Surface_AppId(), 0, 0, kRoomWidth / 2, kRoomHeight / 2,
                                                 0xFFFFFF, 1.0f));
        };
        Room_SetDrawHooks(&hooks);
    }

    int32_t leftTarget_ = -1;  // a surface the case leaves set as the target
};

void AddPlayerEvent(databuild::Description& d, uint32_t subEvent) {
    (*d.objects)[0].events.push_back(databuild::ObjectEvent{kDrawEvent, subEvent, kPlayerDrawCode, false});
}

TEST_F(DisplayChainPicture, ShownInPlaceOrCopiedTheWindowAndEveryReadBackGetTheSamePixels) {
    const Case cases[] = {
        {"plain frame", nullptr, nullptr, nullptr, false},
        {"application surface scaled up, window twice the size",
         nullptr,
         [] {
             AppSurface_RequestResize(kRoomWidth / 2, kRoomHeight / 2);
             PlatformWindow_Backend().SetClientSize(kRoomWidth * 2, kRoomHeight * 2);
         },
         nullptr, true},
        {"letterbox: a square application surface kept in aspect",
         [](databuild::Description& d) { d.header->optionWord |= kKeepAspect; },
         [] { AppSurface_RequestResize(kRoomHeight, kRoomHeight); }, nullptr, true},
        {"post-draw event drawing under the automatic application surface",
         [](databuild::Description& d) { AddPlayerEvent(d, kPostDraw); }, nullptr, nullptr},
        {"post-draw event drawing with the application surface not drawn automatically",
         [](databuild::Description& d) { AddPlayerEvent(d, kPostDraw); },
         [] { AppSurface_SetDrawAutomatically(false); }, nullptr, true},
        {"GUI event drawing over the application surface",
         [](databuild::Description& d) { AddPlayerEvent(d, kDrawGui); }, nullptr, nullptr},
        {"application surface disabled", nullptr, [] { AppSurface_SetEnabled(false); }, nullptr},
        // Set at the start of the frame's drawing, as a pre-draw script
        // would, and never reset: the frame draws into it, and its end puts
        // the engine target back.
        {"a surface target left set at the frame's end",
         nullptr,
         nullptr,
         [this] {
             leftTarget_ = GR_Surface_Create(kRoomWidth, kRoomHeight, -1, 6);
             EXPECT_GE(leftTarget_, 0);
             SetTargetWhenDrawingStarts(leftTarget_);
         },
         true},
        {"the game samples the application surface in the frame's GUI pass", nullptr, nullptr,
         [] { DrawApplicationSurfaceInNextGui(); }, true},
    };
    int shownInPlace = 0;
    std::vector<uint8_t> plain;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome copied, shown;
        if (!Run(c, false, &copied)) GTEST_SKIP() << "no OpenGL 3.3 core context here";
        ASSERT_TRUE(Run(c, true, &shown));
        EXPECT_EQ(copied.copies, 1u);
        EXPECT_EQ(copied.inPlace, 0u);
        EXPECT_EQ(shown.copies + shown.inPlace, 1u);
        shownInPlace += int(shown.inPlace);
        ASSERT_FALSE(copied.presented.empty());
        EXPECT_TRUE(copied.presented == shown.presented) << "the window's picture differs";
        ASSERT_FALSE(copied.engineTarget.empty());
        EXPECT_TRUE(copied.engineTarget == shown.engineTarget) << "the engine target differs";
        EXPECT_TRUE(copied.appSurface == shown.appSurface) << "the application surface differs";
        EXPECT_EQ(copied.leftTargetDrawn, leftTarget_ >= 0);
        EXPECT_EQ(shown.leftTargetDrawn, leftTarget_ >= 0);
        if (plain.empty()) {
            plain = shown.engineTarget;
        } else if (c.changesPicture) {
            EXPECT_FALSE(shown.engineTarget == plain) << "the case shows the plain frame";
        }
    }
    // The plain frame at least is shown in place: the comparison compares two ways.
    EXPECT_GT(shownInPlace, 0);
}

}  // namespace
}  // namespace display_chain_picture_tests
}  // namespace first_room_test
