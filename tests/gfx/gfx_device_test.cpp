// The runner's display on the null device: start-up, frames, device loss and
// swap-chain trouble, resets and the swap-chain rebuild decision.
#include <cstring>

#include "runner/gfx/state_objects.h"
#include "runner/gfx/vertex_format.h"
#include "tests/gfx/device_test_support.h"
#include "tests/gfx/shader_blob_builder.h"

namespace {

using DisplayTest = RunnerDeviceTest;

TEST_F(DisplayTest, StartupMakesSwapChainTargetsAndStates) {
    Start();
    EXPECT_TRUE(GR_IsGraphicsReady());
    ASSERT_NE(GR_GetSwapChain(), nullptr);
    EXPECT_EQ(GR_GetBackBufferWidth(), 64);
    EXPECT_EQ(GR_GetBackBufferHeight(), 48);
    EXPECT_EQ(GR_GetMaxTextureSize(), 16384);
    GPUTexture* target = GR_EngineTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->width, 64);
    EXPECT_EQ(target->height, 48);
    EXPECT_NE(ResourceId(target), 0u);
    ASSERT_NE(GR_WhiteTexture(), nullptr);
    EXPECT_NE(ResourceId(GR_WhiteTexture()), 0u);
    int w = 0, h = 0;
    GR_GetPortSize(&w, &h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    EXPECT_TRUE(Logged("DirectX11: Using hardware device"));
    // Multisampling is not offered by the device layer, so no level is kept.
    GR_SetMultisampleLevel(4);
    EXPECT_EQ(GR_GetMultisampleLevel(), 0);
}

// The frame reaches the window through the engine target, copied onto the
// back buffer (one four-vertex strip reading the engine target) or, by
// default, shown in place: the sizes are equal, so the copy is left out and
// the swap chain presents the engine target itself. Either way the next
// frame starts from the same states (the copy leaves blending on and the
// viewport over the back buffer, whatever the frame had set).
TEST_F(DisplayTest, FrameReachesTheWindowCopiedOrShownInPlace) {
    struct Seen {
        size_t blits = 0;
        uint64_t presented = 0;
        NullGfxDraw next;  // the first draw of the following frame
    };
    auto run = [&](bool inPlace) {
        Seen seen;
        Start();
        GR_SetPresentInPlace(inPlace);
        for (int frame = 0; frame < 3; ++frame) {
            EXPECT_TRUE(GR_BeginFrame());
            EXPECT_EQ(GR_GetRenderTargetSlot(0), GR_EngineTarget());
            GR_D3D_SetRenderState(RS_BLENDENABLE, 0);
            GR_D3D_SetViewport(0, 0, 8, 8);
            EXPECT_TRUE(GR_EndFrame(true));
        }
        EXPECT_EQ(Device().PresentCount(), 3u);
        GfxTexture2D* buffer = nullptr;
        EXPECT_EQ(GR_GetSwapChain()->GetBuffer(0, &buffer), GFX_OK);
        const uint64_t backBuffer = NullGfxDevice::IdOf(buffer);
        for (const NullGfxDraw& draw : Device().Draws()) {
            if (draw.renderTargets[0] != backBuffer) continue;
            ++seen.blits;
            EXPECT_EQ(draw.topology, GfxPrimitiveTopology::TriangleStrip);
            EXPECT_EQ(draw.vertexCount, 4u);
            EXPECT_EQ(draw.textures[0], ResourceId(GR_EngineTarget()));
            EXPECT_FALSE(draw.blend.renderTarget[0].blendEnable);
            EXPECT_EQ(draw.viewport.width, 64.0f);
        }
        seen.presented = Device().LastPresentedTexture();
        EXPECT_EQ(seen.presented, inPlace ? ResourceId(GR_EngineTarget()) : backBuffer);
        // The engine target is the target again at the next frame.
        EXPECT_TRUE(GR_BeginFrame());
        EXPECT_EQ(GR_RenderTargetLevel(), 0);
        const size_t before = Device().Draws().size();
        auto* v = static_cast<VertexTexColourPos*>(
            GR_AllocVerts(PRIM_TRIANGLELIST, nullptr, VERTEX_FORMAT_TEX_COLOUR_POS, 3));
        for (int i = 0; i < 3; ++i) v[i] = {0, 0, 0xFFFFFFFFu, float(i), float(i & 1), 0};
        GR_FlushVerts();
        EXPECT_EQ(Device().Draws().size(), before + 1);
        if (Device().Draws().size() > before) seen.next = Device().Draws()[before];
        GR_EndFrame(false);
        GR_SetPresentInPlace(true);
        GR_Shutdown();
        GR_Texture_FreeAllGPU();
        return seen;
    };
    const Seen copied = run(false), shown = run(true);
    EXPECT_EQ(copied.blits, 3u);
    EXPECT_EQ(shown.blits, 0u);
    EXPECT_EQ(copied.next.blend.renderTarget[0].blendEnable, shown.next.blend.renderTarget[0].blendEnable);
    EXPECT_TRUE(shown.next.blend.renderTarget[0].blendEnable);
    EXPECT_EQ(copied.next.viewport.width, shown.next.viewport.width);
    EXPECT_EQ(copied.next.viewport.height, shown.next.viewport.height);
    EXPECT_EQ(shown.next.viewport.width, 64.0f);
    EXPECT_EQ(copied.next.scissor.left, shown.next.scissor.left);
    EXPECT_EQ(copied.next.scissor.right, shown.next.scissor.right);
    EXPECT_EQ(copied.next.scissor.bottom, shown.next.scissor.bottom);
}

// A display shut down inside a frame (a game stopped before its first frame
// was shown) leaves nothing begun: the next display's first frame draws into
// its own engine target.
TEST_F(DisplayTest, AFrameLeftOpenAtShutdownDoesNotCarryOver) {
    Start();
    ASSERT_TRUE(GR_BeginFrame());
    GR_Shutdown();
    GR_Texture_FreeAllGPU();
    GR_ResetRenderTargetStack();
    Start();
    ASSERT_TRUE(GR_BeginFrame());
    ASSERT_NE(GR_EngineTarget(), nullptr);
    EXPECT_EQ(GR_GetRenderTargetSlot(0), GR_EngineTarget());
    GR_EndFrame(false);
}

TEST_F(DisplayTest, PresentFailuresRecoverAsTheirCodeAsks) {
    struct Case {
        GfxResult result;
        int devices;        // devices made by the end
        size_t swapChains;  // swap chains made on the last device after the failure
        size_t resizes;     // and resizes of the one there was
    };
    const Case cases[] = {
        {GFX_ERROR_DEVICE_REMOVED, 2, 1, 0},
        {GFX_ERROR_DEVICE_RESET, 2, 1, 0},
        // The chain is made again at the current size, which is a resize
        // when nothing else asks for a new one.
        {GFX_ERROR_INVALID_CALL, 1, 0, 1},
        {GFX_ERROR_WAS_STILL_DRAWING, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.result);
        Start();
        devicesMade = 1;
        Device().FailNext(NullGfxCall::Present, c.result);
        GR_BeginFrame();
        GR_EndFrame(true);
        EXPECT_EQ(devicesMade, c.devices);
        EXPECT_EQ(Device().CountOf(NullGfxCall::CreateSwapChain), c.swapChains);
        EXPECT_EQ(Device().CountOf(NullGfxCall::ResizeBuffers), c.resizes);
        ASSERT_NE(GR_GetSwapChain(), nullptr);
        ASSERT_NE(GR_EngineTarget(), nullptr);
        EXPECT_NE(ResourceId(GR_EngineTarget()), 0u);
        EXPECT_TRUE(GR_IsGraphicsReady());
        // The next frame presents normally on whatever device there is now.
        uint32_t before = Device().PresentCount();
        GR_BeginFrame();
        GR_EndFrame(true);
        EXPECT_EQ(Device().PresentCount(), before + 1);
        GR_Shutdown();
        GR_Texture_FreeAllGPU();
    }
}

TEST_F(DisplayTest, DeviceRemovalRebuildsShadersAndKeepsUniformValues) {
    Start();
    GfxShaderReflection vr;
    vr.constantBuffers.push_back({"Globals", 0, 16});
    vr.variables.push_back({"u_Value", 0, 0, 16, uint32_t(GfxShaderVarType::Float), 4, 1, 0});
    vr.inputs.push_back({"POSITION", 0});
    ShaderObject* object = nullptr;
    {
        // A minimal pair: one float4 uniform in the vertex stage.
        std::string code = "#version 330 core\nvoid main() {}\n";
        std::vector<uint8_t> v = ShaderBlobBuilder::Build(vr, code);
        std::vector<uint8_t> p = ShaderBlobBuilder::Build({}, code);
        int index = ShaderObject_Create(v.data(), v.size(), p.data(), p.size(), 0);
        ASSERT_GE(index, 0);
        object = Shader_GetObject(index);
        ShaderEntry entry;
        entry.objectIndex = index;
        Shader_SetPending(&entry);
        Shader_Apply();
        ASSERT_TRUE(Shader_SetUniformFloats(0, 4, 1, 2, 3, 4));
        Shader_SetPending(nullptr);
        Shader_Apply();
    }
    Device().FailNext(NullGfxCall::Present, GFX_ERROR_DEVICE_REMOVED);
    GR_BeginFrame();
    GR_EndFrame(true);
    ASSERT_NE(object->vertexShader, nullptr);
    ASSERT_NE(object->constantBuffers[0].buffer, nullptr);
    EXPECT_TRUE(object->constantBuffers[0].dirty);
    float values[4];
    std::memcpy(values, object->constantBuffers[0].cpu.data(), 16);
    EXPECT_EQ(values[3], 4.0f);
}

TEST_F(DisplayTest, ResetResizesOrRebuildsTheSwapChain) {
    struct Case {
        const char* name;
        bool vsync;
        uint32_t flags;
        bool rebuilt;
        const char* line;
    };
    const Case cases[] = {
        {"nothing changed", false, 0, false, "Resizing swap chain"},
        {"vsync", true, 0, true, "VSync setting changed (was: 0, want: 1) - need to recreate swap chain"},
        {"flags", false, SCREEN_FLAG_LEGACY_PRESENT, true, "Screen flags changed (was: 0x00000000, want: 0x00040000)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        GR_SetVerbose(true);
        lines.clear();
        GR_SetVSync(c.vsync);
        CreateSwapChain(GR_GetBackBufferWidth(), GR_GetBackBufferHeight(), c.flags);
        EXPECT_EQ(Device().CountOf(NullGfxCall::CreateSwapChain), c.rebuilt ? 1u : 0u);
        EXPECT_EQ(Device().CountOf(NullGfxCall::ResizeBuffers), c.rebuilt ? 0u : 1u);
        EXPECT_TRUE(Logged(c.line));
        GR_SetVerbose(false);
        GR_SetVSync(false);
        GR_Shutdown();
        GR_Texture_FreeAllGPU();
    }
}

TEST_F(DisplayTest, ResetAppliesTheRequestedSize) {
    Start();
    requestWidth = 100;
    requestHeight = 80;
    ASSERT_TRUE(GR_Graphics_Reset());
    EXPECT_EQ(GR_GetBackBufferWidth(), 100);
    EXPECT_EQ(GR_GetBackBufferHeight(), 80);
    EXPECT_EQ(clientWidth, 100);
    EXPECT_EQ(clientHeight, 80);
    EXPECT_EQ(GR_EngineTarget()->width, 100);
    int w = 0, h = 0;
    GR_GetPortSize(&w, &h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 80);
    EXPECT_EQ(requestWidth, -1);
    GfxTexture2D* buffer = nullptr;
    GR_GetSwapChain()->GetBuffer(0, &buffer);
    EXPECT_EQ(buffer->Desc().width, 100u);
}

TEST_F(DisplayTest, MinimisedWindowKeepsTheOldSwapChain) {
    Start();
    GfxSwapChain* before = GR_GetSwapChain();
    minimised = true;
    GR_SetVSync(true);
    requestWidth = 100;
    requestHeight = 80;
    GR_Graphics_Reset();
    EXPECT_EQ(GR_GetSwapChain(), before);
    EXPECT_EQ(Device().CountOf(NullGfxCall::CreateSwapChain), 0u);
    EXPECT_EQ(Device().CountOf(NullGfxCall::ResizeBuffers), 0u);
}

TEST_F(DisplayTest, ContainingOutputDecidesOnARebuild) {
    Start();
    EXPECT_FALSE(GR_NeedsSwapChainRecreate(screenFlags));
    Device().FailNext(NullGfxCall::GetContainingOutput, GFX_ERROR_NOT_CURRENTLY_AVAILABLE);
    EXPECT_TRUE(GR_NeedsSwapChainRecreate(screenFlags));
    EXPECT_TRUE(Logged("Swap chain output not currently available (window spanning monitors?) - will recreate"));
    Device().FailNext(NullGfxCall::GetContainingOutput, GFX_E_FAIL);
    EXPECT_FALSE(GR_NeedsSwapChainRecreate(screenFlags));
    EXPECT_TRUE(Logged("Warning: GetContainingOutput failed with HRESULT 0x80004005"));
}

TEST_F(DisplayTest, FullscreenThatCannotBeEnteredStaysWindowed) {
    screenFlags = SCREEN_FLAG_FULLSCREEN;
    Start();
    ASSERT_NE(GR_GetSwapChain(), nullptr);
    EXPECT_EQ(exclusive, 0);
    EXPECT_TRUE(Logged("Couldn't set app to fullscreen"));
}

}  // namespace
