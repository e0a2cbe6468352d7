// The debugger's texture pixels on the OpenGL device, on the runner's own
// start-up with no service faked: a 4 x 2 surface the game's code clears to
// red in its step reads back through the link's command as eight red RGBA pixels, by
// surface and by its colour texture.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "runner/gfx/gfx_device.h"
#include "runner/net/debug_service.h"
#include "runner/room/surface.h"
#include "runner/vm/authoring.h"
#include "tests/support/debug_client.h"
#include "tests/support/gl_window.h"
#include "tests/support/manifest_game_run.h"

namespace debug_texture_gl_tests {

using debug_client::DebugDecoder;
using debug_client::Words;

// The one list of the game's code entries. The declarations, the names and the function table are
// all made from it, so an entry added here reaches all three.
#define PIXELS_MANIFEST(X) X(Event, vnl_Object_obj_pixels_Step_0)

VNL_MANIFEST_DECLARE(PIXELS_MANIFEST)
VNL_MANIFEST_NAMES(kPixelsManifest, PIXELS_MANIFEST);

VNL_FUNC(surface_create);
VNL_FUNC(surface_set_target);
VNL_FUNC(surface_reset_target);
VNL_FUNC(draw_clear_alpha);
VNL_FUNC(surface_exists);

// Shared by the step event, which fills it in, and the test, which reads it after the frames; -1
// means not created yet.
int32_t g_surface = -1;

// if (!surface_exists(g_surface)) g_surface = surface_create(4, 2);
// surface_set_target(g_surface); draw_clear_alpha(c_red, 1); surface_reset_target();
void vnl_Object_obj_pixels_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_pixels_Step_0", self, other);
    // The sign is tested first, so surface_exists is not asked about -1.
    if (g_surface < 0 || vnl::Call(f, vnl_fn_surface_exists, g_surface).Real() < 0.5) {
        g_surface = RValue_RefIndex(vnl::Call(f, vnl_fn_surface_create, 4, 2).Raw());
    }
    vnl::Call(f, vnl_fn_surface_set_target, g_surface);
    // Red is the low byte of the colour, so with alpha 1 a pixel reads back as the bytes FF 00 00
    // FF.
    vnl::Call(f, vnl_fn_draw_clear_alpha, 0x0000FF, 1);
    vnl::Call(f, vnl_fn_surface_reset_target);
}

VNL_MANIFEST_TABLE(g_pixelsTable, PIXELS_MANIFEST);

void DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_pixelsTable, int32_t(std::size(g_pixelsTable)));
}

using Collected = debug_client::CollectingSocket;

TEST(DebugTexturePixelsGl, ASurfaceTheGameClearedReadsBackThroughTheCommand) {
    if (!GlTest_InstallOffscreenWindow()) GTEST_SKIP() << "SDL video cannot start";
    // Held in an optional so that reset() can end the run before the window is uninstalled, on the
    // skip path as well as at the end.
    std::optional<ManifestGameRun> run(std::in_place, DescriptorInit);
    databuild::ObjectDescription object;
    object.name = "obj_pixels";
    object.events = {{3, 0, 0}};
    ASSERT_TRUE(run->Start(ManifestGameRun::Game(object, kPixelsManifest, std::size(kPixelsManifest))));
    if (g_pDevice == nullptr || std::strcmp(g_pDevice->Name(), "gl") != 0) {
        run.reset();
        PlatformWindow_Install(nullptr);
        GTEST_SKIP() << "no OpenGL 3.3 core context here";
    }
    // The first step creates the surface; the second finds it and clears it again.
    run->harness.StepFrames(2);
    ASSERT_GE(g_surface, 0);
    const SurfaceEntry* surface = GR_Surface_Get(g_surface);
    ASSERT_NE(surface, nullptr);
    const int32_t texture = surface->colourTexture;

    // A batch of one texture-pixels request: the surface, then its texture.
    const std::string data = Words({1, 18, 2, uint32_t(g_surface), 0, uint32_t(texture), 1});
    // The header is four words, 16 bytes, and the data seven words, 28 bytes, so the third word is
    // 44.
    const std::string packet = Words({kDebugReplyMagic, 44, uint32_t(16 + data.size()), 19}) + data;
    Collected socket;
    ProcessDebugPacket(&socket, reinterpret_cast<const uint8_t*>(packet.data()), int32_t(packet.size()));
    DebugDecoder in(socket.sent);
    EXPECT_EQ(in.U32(), kDebugReplyMagic);
    EXPECT_EQ(in.U32(), uint32_t(socket.sent.size()));
    EXPECT_EQ(in.U32(), 19u);
    EXPECT_EQ(in.U32(), 1u);
    EXPECT_EQ(in.U32(), 18u);
    // Must hold before the loop below, which reads exactly two entries.
    ASSERT_EQ(in.U32(), 2u);
    std::string red;
    // The length 4 is needed because the literal contains zero bytes, at which the string would
    // otherwise end.
    for (int i = 0; i < 8; ++i) red += std::string("\xFF\x00\x00\xFF", 4);
    // Both entries name the same texture, but the one asked for by texture carries -1 as its
    // surface.
    for (int32_t expectedSurface : {g_surface, -1}) {
        EXPECT_EQ(in.S32(), texture);
        EXPECT_EQ(in.S32(), expectedSurface);
        EXPECT_EQ(in.U32(), 4u);
        EXPECT_EQ(in.U32(), 2u);
        ASSERT_EQ(in.U32(), 32u);
        // Looking at the bytes does not move the decoder, hence the Skip after it.
        EXPECT_EQ(in.bytes().substr(in.at(), 32), red) << "cleared to red by the game";
        in.Skip(32);
    }
    // Fails if the reply was too short for the reads above or has bytes left over.
    EXPECT_TRUE(in.ok() && in.AtEnd());
    run.reset();
    PlatformWindow_Install(nullptr);
}

}  // namespace debug_texture_gl_tests
