// Drawing through the OpenGL device: coordinate conventions, culling, blend
// modes, scissor and viewport, render targets with depth and stencil, and
// vertex buffers filled through maps. Each test runs with clip control and
// with the vertex epilogue.
#include <functional>

#include "tests/platform/gl/gl_fixture.h"

namespace {

constexpr uint32_t kRed = Rgba(255, 0, 0);
constexpr uint32_t kGreen = Rgba(0, 255, 0);
constexpr uint32_t kBlack = Rgba(0, 0, 0);

// Channel-wise comparison with a tolerance for blending arithmetic.
::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance = 2) {
    for (int shift = 0; shift < 32; shift += 8) {
        int a = (actual >> shift) & 0xFF, e = (expected >> shift) & 0xFF;
        if (a - e > tolerance || e - a > tolerance) {
            return ::testing::AssertionFailure()
                   << std::hex << "0x" << actual << " is not near 0x" << expected;
        }
    }
    return ::testing::AssertionSuccess();
}

TEST_P(GlDeviceTest, WorldOriginLandsOnTopLeftPixel) {
    Target t = MakeTarget(4, 4);
    BindTarget(t);
    UsePlainShaders(View2D(4, 4));
    Draw16(Quad(0, 0, 1, 1, kRed));
    std::vector<uint8_t> px = ReadBack(t.texture.get());
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            EXPECT_EQ(Pixel(px, 4, x, y), x == 0 && y == 0 ? kRed : kBlack) << x << "," << y;
        }
    }
    // Clip y = +1 (world y = 0) is row 0: a quad on the bottom row stays there.
    Draw16(Quad(3, 3, 4, 4, kGreen));
    px = ReadBack(t.texture.get());
    EXPECT_EQ(Pixel(px, 4, 3, 3), kGreen);
    EXPECT_EQ(Pixel(px, 4, 3, 0), kBlack);
}

TEST_P(GlDeviceTest, CullingFollowsClockwiseFrontFaces) {
    struct Case {
        GfxCullMode cull;
        bool frontCounterClockwise;
        bool clockwise;  // on screen, y down
        bool drawn;
    };
    const Case cases[] = {
        {GfxCullMode::None, false, true, true},  {GfxCullMode::None, false, false, true},
        {GfxCullMode::Back, false, true, true},  {GfxCullMode::Back, false, false, false},
        {GfxCullMode::Front, false, true, false}, {GfxCullMode::Front, false, false, true},
        {GfxCullMode::Back, true, true, false},  {GfxCullMode::Back, true, false, true},
    };
    UsePlainShaders(View2D(4, 4));
    for (const Case& c : cases) {
        Target t = MakeTarget(4, 4);
        BindTarget(t);
        GfxRasterizerDesc raster;
        raster.cullMode = c.cull;
        raster.frontCounterClockwise = c.frontCounterClockwise;
        SetRaster(raster);
        // Top-left half of the target: (0,0) -> (4,0) -> (0,4) turns clockwise.
        std::vector<Vertex16> tri = {{0, 0, 0.5f, kRed}, {4, 0, 0.5f, kRed}, {0, 4, 0.5f, kRed}};
        if (!c.clockwise) std::swap(tri[1], tri[2]);
        Draw16(tri);
        std::vector<uint8_t> px = ReadBack(t.texture.get());
        EXPECT_EQ(Pixel(px, 4, 0, 0), c.drawn ? kRed : kBlack)
            << "cull " << static_cast<int>(c.cull) << " ccw-front " << c.frontCounterClockwise
            << " clockwise " << c.clockwise;
    }
}

TEST_P(GlDeviceTest, BlendModesCombineSourceAndDestination) {
    struct Case {
        const char* name;
        bool enable;
        GfxBlend src, dst;
        GfxBlendOp op;
        uint8_t writeMask;
        uint32_t expected;
    };
    // Destination (0.5, 0.5, 0.5, 1); source (1, 0.25, 0, 0.5).
    const Case cases[] = {
        {"off", false, GfxBlend::One, GfxBlend::Zero, GfxBlendOp::Add, 15, Rgba(255, 64, 0, 128)},
        {"normal", true, GfxBlend::SrcAlpha, GfxBlend::InvSrcAlpha, GfxBlendOp::Add, 15,
         Rgba(191, 96, 64, 191)},
        {"additive", true, GfxBlend::SrcAlpha, GfxBlend::One, GfxBlendOp::Add, 15,
         Rgba(255, 160, 128, 255)},
        {"reverse subtract", true, GfxBlend::One, GfxBlend::One, GfxBlendOp::RevSubtract, 15,
         Rgba(0, 64, 128, 127)},
        {"subtract", true, GfxBlend::One, GfxBlend::One, GfxBlendOp::Subtract, 15,
         Rgba(127, 0, 0, 0)},
        {"min", true, GfxBlend::One, GfxBlend::One, GfxBlendOp::Min, 15, Rgba(128, 64, 0, 128)},
        {"max", true, GfxBlend::One, GfxBlend::One, GfxBlendOp::Max, 15, Rgba(255, 128, 128, 255)},
        {"factor zero", true, GfxBlend::BlendFactor, GfxBlend::One, GfxBlendOp::Add, 15,
         Rgba(128, 128, 128, 255)},
        {"red only", false, GfxBlend::One, GfxBlend::Zero, GfxBlendOp::Add, GFX_COLOR_WRITE_RED,
         Rgba(255, 128, 128, 255)},
    };
    UsePlainShaders(View2D(2, 2));
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    const float zero[4] = {0, 0, 0, 0};
    for (const Case& c : cases) {
        Target t = MakeTarget(2, 2, GfxFormat::R8G8B8A8_UNORM, grey);
        BindTarget(t);
        GfxBlendDesc blend;
        blend.renderTarget[0] = {c.enable, c.src, c.dst, c.op, c.src, c.dst, c.op, c.writeMask};
        SetBlend(blend, zero);
        Draw16(Quad(0, 0, 2, 2, Rgba(255, 64, 0, 128)));
        EXPECT_TRUE(Near(Pixel(ReadBack(t.texture.get()), 2, 1, 1), c.expected)) << c.name;
    }
}

TEST_P(GlDeviceTest, ScissorAndViewportUseTopLeftOrigin) {
    UsePlainShaders(View2D(4, 4));
    Target t = MakeTarget(4, 4);
    BindTarget(t);
    GfxRasterizerDesc raster;
    raster.cullMode = GfxCullMode::None;
    raster.scissorEnable = true;
    SetRaster(raster);
    GfxRect scissor{1, 0, 3, 2};
    Ctx().RSSetScissorRects(1, &scissor);
    Draw16(Quad(0, 0, 4, 4, kRed));
    std::vector<uint8_t> px = ReadBack(t.texture.get());
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            bool inside = x >= 1 && x < 3 && y < 2;
            EXPECT_EQ(Pixel(px, 4, x, y), inside ? kRed : kBlack) << x << "," << y;
        }
    }
    // A clear ignores the scissor.
    const float green[4] = {0, 1, 0, 1};
    Ctx().ClearRenderTargetView(t.view.get(), green);
    EXPECT_EQ(Pixel(ReadBack(t.texture.get()), 4, 3, 3), kGreen);

    // The view maps onto the viewport: the right half, top row of pixels.
    raster.scissorEnable = false;
    SetRaster(raster);
    GfxViewport vp{2, 0, 2, 1, 0, 1};
    Ctx().RSSetViewports(1, &vp);
    Draw16(Quad(0, 0, 4, 4, kRed));
    px = ReadBack(t.texture.get());
    EXPECT_EQ(Pixel(px, 4, 1, 0), kGreen);
    EXPECT_EQ(Pixel(px, 4, 2, 0), kRed);
    EXPECT_EQ(Pixel(px, 4, 3, 0), kRed);
    EXPECT_EQ(Pixel(px, 4, 3, 1), kGreen);
}

TEST_P(GlDeviceTest, DepthAndStencilTargetsTestAndWrite) {
    UsePlainShaders(View2D(2, 2));
    Target t = MakeTarget(2, 2);
    GfxTexture2DDesc dd;
    dd.width = dd.height = 2;
    dd.format = GfxFormat::R24G8_TYPELESS;
    dd.bindFlags = GFX_BIND_DEPTH_STENCIL | GFX_BIND_SHADER_RESOURCE;
    std::unique_ptr<GfxTexture2D> depthTex;
    ASSERT_EQ(device_->CreateTexture2D(dd, nullptr, &depthTex), GFX_OK);
    GfxDepthStencilViewDesc dsvDesc{GfxFormat::D24_UNORM_S8_UINT};
    std::unique_ptr<GfxDepthStencilView> dsv;
    ASSERT_EQ(device_->CreateDepthStencilView(depthTex.get(), &dsvDesc, &dsv), GFX_OK);
    Ctx().ClearDepthStencilView(dsv.get(), GFX_CLEAR_DEPTH | GFX_CLEAR_STENCIL, 1.0f, 0);
    BindTarget(t, dsv.get());

    // The near quad (smaller z) wins whatever the order, and marks stencil 1
    // on the left column only.
    GfxDepthStencilDesc ds;
    ds.depthFunc = GfxComparison::Less;
    ds.stencilEnable = true;
    ds.frontFace.stencilPassOp = GfxStencilOp::Replace;
    ds.backFace = ds.frontFace;
    SetDepth(ds, 1);
    Draw16(Quad(0, 0, 1, 2, kGreen, 0.0f));
    ds.stencilEnable = false;
    SetDepth(ds);
    Draw16(Quad(0, 0, 2, 2, kRed, 100.0f));
    std::vector<uint8_t> px = ReadBack(t.texture.get());
    EXPECT_EQ(Pixel(px, 2, 0, 0), kGreen);
    EXPECT_EQ(Pixel(px, 2, 1, 0), kRed);

    // Draw only where the stencil holds 1, without depth.
    ds.depthEnable = false;
    ds.stencilEnable = true;
    ds.frontFace = {GfxStencilOp::Keep, GfxStencilOp::Keep, GfxStencilOp::Keep, GfxComparison::Equal};
    ds.backFace = ds.frontFace;
    SetDepth(ds, 1);
    const uint32_t blue = Rgba(0, 0, 255);
    Draw16(Quad(0, 0, 2, 2, blue));
    px = ReadBack(t.texture.get());
    EXPECT_EQ(Pixel(px, 2, 0, 1), blue);
    EXPECT_EQ(Pixel(px, 2, 1, 1), kRed);

    // Read back in the Direct3D layout: depth in the low 24 bits, stencil on top.
    std::vector<uint8_t> depth = ReadBack(depthTex.get());
    uint32_t left = Pixel(depth, 2, 0, 0), right = Pixel(depth, 2, 1, 0);
    EXPECT_EQ(left >> 24, 1u);
    EXPECT_EQ(right >> 24, 0u);
    // World z = 0 lies half way between the 2D view's near and far planes.
    EXPECT_NEAR(static_cast<double>(left & 0xFFFFFF), 0.5 * 0xFFFFFF, 0x1000);
    EXPECT_GT(right & 0xFFFFFF, left & 0xFFFFFF);
    EXPECT_LT(right & 0xFFFFFF, 0xFFFFFFu);
}

// Clears of the targets a draw has just used, with no copy between them:
// they still ignore the scissor and the write mask, leave both in force for
// the next draw, and clear the whole target when the depth buffer bound
// beside it is smaller.
TEST_P(GlDeviceTest, ClearsRightAfterDrawsCoverTheTargetAndKeepTheDrawState) {
    UsePlainShaders(View2D(4, 4));
    auto depthOf = [&](uint32_t size, std::unique_ptr<GfxTexture2D>* texture,
                       std::unique_ptr<GfxDepthStencilView>* view) {
        GfxTexture2DDesc dd;
        dd.width = dd.height = size;
        dd.format = GfxFormat::R24G8_TYPELESS;
        dd.bindFlags = GFX_BIND_DEPTH_STENCIL;
        ASSERT_EQ(device_->CreateTexture2D(dd, nullptr, texture), GFX_OK);
        GfxDepthStencilViewDesc dsvDesc{GfxFormat::D24_UNORM_S8_UINT};
        ASSERT_EQ(device_->CreateDepthStencilView(texture->get(), &dsvDesc, view), GFX_OK);
    };
    std::unique_ptr<GfxTexture2D> depthTex;
    std::unique_ptr<GfxDepthStencilView> dsv;
    depthOf(4, &depthTex, &dsv);
    Target t = MakeTarget(4, 4);
    BindTarget(t, dsv.get());
    GfxRasterizerDesc raster;
    raster.cullMode = GfxCullMode::None;
    raster.scissorEnable = true;
    SetRaster(raster);
    GfxRect scissor{1, 0, 3, 2};
    Ctx().RSSetScissorRects(1, &scissor);
    GfxBlendDesc blueOnly;
    blueOnly.renderTarget[0].renderTargetWriteMask = GFX_COLOR_WRITE_BLUE;
    SetBlend(blueOnly);
    GfxDepthStencilDesc ds;
    ds.depthFunc = GfxComparison::Less;
    SetDepth(ds);
    Ctx().ClearDepthStencilView(dsv.get(), GFX_CLEAR_DEPTH, 1.0f, 0);
    // Both quads in one buffer, so that nothing but the clears comes
    // between the draws. The near quad writes depth; the clear after it
    // must wipe that depth.
    std::vector<Vertex16> quads = Quad(0, 0, 4, 4, kRed, 0.0f);
    const std::vector<Vertex16> far = Quad(0, 0, 4, 4, Rgba(255, 255, 255), 100.0f);
    quads.insert(quads.end(), far.begin(), far.end());
    Draw16(quads);
    const float green[4] = {0, 1, 0, 1};
    Ctx().ClearRenderTargetView(t.view.get(), green);
    Ctx().ClearDepthStencilView(dsv.get(), GFX_CLEAR_DEPTH, 1.0f, 0);
    Ctx().Draw(6, 6);
    std::vector<uint8_t> px = ReadBack(t.texture.get());
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            const bool inside = x >= 1 && x < 3 && y < 2;
            EXPECT_EQ(Pixel(px, 4, x, y), inside ? Rgba(0, 255, 255) : kGreen) << x << "," << y;
        }
    }

    std::unique_ptr<GfxTexture2D> smallDepthTex;
    std::unique_ptr<GfxDepthStencilView> smallDsv;
    depthOf(2, &smallDepthTex, &smallDsv);
    BindTarget(t, smallDsv.get());
    SetBlend(GfxBlendDesc{});
    const float black[4] = {0, 0, 0, 1};
    Ctx().ClearRenderTargetView(t.view.get(), black);
    Draw16(Quad(0, 0, 2, 2, kRed, 0.0f));
    Ctx().ClearRenderTargetView(t.view.get(), green);
    px = ReadBack(t.texture.get());
    EXPECT_EQ(Pixel(px, 4, 0, 0), kGreen);
    EXPECT_EQ(Pixel(px, 4, 3, 3), kGreen);
}

// A clear of a target that is neither drawn into nor sampled is held until
// the target is bound for drawing; any other use of the target finds it
// cleared first, in order with whatever else was done to it.
TEST_P(GlDeviceTest, HeldClearsLandBeforeAnyUseOfTheTarget) {
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    DepthBuffer small = MakeDepth(2, 2);
    ASSERT_NE(small.view, nullptr);
    GfxDepthStencilView* smallDsv = small.view.get();
    Ctx().ClearDepthStencilView(smallDsv, GFX_CLEAR_DEPTH, 1.0f, 0);

    // Each case clears the 4 x 4 target red while it is not bound, uses it,
    // and reads what the use left: green where the use put green.
    struct Case {
        const char* name;
        std::function<std::vector<uint8_t>(Target&)> use;
        bool greenTopLeft;  // pixel (0, 0) green, the rest red
    };
    const Case cases[] = {
        {"drawn into once bound", [&](Target& t) {
             BindTarget(t);
             Draw16(Quad(0, 0, 1, 1, kGreen));
             return ReadBack(t.texture.get());
         }, true},
        {"read back", [&](Target& t) { return ReadBack(t.texture.get()); }, false},
        {"cleared again, the later clear wins", [&](Target& t) {
             Ctx().ClearRenderTargetView(t.view.get(), green);
             Ctx().ClearRenderTargetView(t.view.get(), red);
             BindTarget(t);
             Draw16(Quad(0, 0, 1, 1, kGreen));
             return ReadBack(t.texture.get());
         }, true},
        {"copied from", [&](Target& t) {
             Target copy = MakeTarget(4, 4, GfxFormat::R8G8B8A8_UNORM, green);
             EXPECT_EQ(Ctx().CopyResource(copy.texture.get(), t.texture.get()), GFX_OK);
             return ReadBack(copy.texture.get());
         }, false},
        {"copied into", [&](Target& t) {
             Target source = MakeTarget(1, 1, GfxFormat::R8G8B8A8_UNORM, green);
             EXPECT_EQ(Ctx().CopySubresourceRegion(t.texture.get(), 0, 0, 0, 0, source.texture.get(), 0, nullptr),
                       GFX_OK);
             return ReadBack(t.texture.get());
         }, true},
        {"updated in part", [&](Target& t) {
             const uint8_t texel[4] = {0, 255, 0, 255};
             GfxBox box{0, 0, 0, 1, 1, 1};
             EXPECT_EQ(Ctx().UpdateSubresource(t.texture.get(), 0, &box, texel, 4, 0), GFX_OK);
             return ReadBack(t.texture.get());
         }, true},
        {"bound beside a smaller depth buffer", [&](Target& t) {
             BindTarget(t, smallDsv);
             GfxDepthStencilDesc ds;
             ds.depthFunc = GfxComparison::Less;
             SetDepth(ds);
             Draw16(Quad(0, 0, 1, 1, kGreen, 0.0f));
             SetDepth(GfxDepthStencilDesc{});
             return ReadBack(t.texture.get());
         }, true},
    };
    UsePlainShaders(View2D(4, 4));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Target other = MakeTarget(4, 4);
        BindTarget(other);
        Target t = MakeTarget(4, 4, GfxFormat::R8G8B8A8_UNORM, red);
        std::vector<uint8_t> px = c.use(t);
        for (uint32_t y = 0; y < 4; ++y) {
            for (uint32_t x = 0; x < 4; ++x) {
                const bool isGreen = c.greenTopLeft && x == 0 && y == 0;
                EXPECT_EQ(Pixel(px, 4, x, y), isGreen ? kGreen : kRed) << x << "," << y;
            }
        }
    }

    // A target that goes while its clear is held leaves nothing behind.
    {
        Target gone = MakeTarget(4, 4, GfxFormat::R8G8B8A8_UNORM, red);
    }
    Target next = MakeTarget(4, 4, GfxFormat::R8G8B8A8_UNORM, green);
    BindTarget(next);
    Draw16(Quad(0, 0, 1, 1, kRed));
    std::vector<uint8_t> px = ReadBack(next.texture.get());
    EXPECT_EQ(Pixel(px, 4, 0, 0), kRed);
    EXPECT_EQ(Pixel(px, 4, 3, 3), kGreen);
}

// A depth buffer bound beside the target is left out of the draws while
// depth and stencil are off and comes back when depth is on: a clear made
// while it was left out still holds when depth testing starts again.
TEST_P(GlDeviceTest, DepthLeftOutWhileOffHoldsItsClearsWhenDepthComesBack) {
    UsePlainShaders(View2D(4, 4));
    GfxTexture2DDesc dd;
    dd.width = dd.height = 4;
    dd.format = GfxFormat::R24G8_TYPELESS;
    dd.bindFlags = GFX_BIND_DEPTH_STENCIL;
    std::unique_ptr<GfxTexture2D> depthTex;
    ASSERT_EQ(device_->CreateTexture2D(dd, nullptr, &depthTex), GFX_OK);
    GfxDepthStencilViewDesc dsvDesc{GfxFormat::D24_UNORM_S8_UINT};
    std::unique_ptr<GfxDepthStencilView> dsv;
    ASSERT_EQ(device_->CreateDepthStencilView(depthTex.get(), &dsvDesc, &dsv), GFX_OK);
    Target t = MakeTarget(4, 4);
    BindTarget(t, dsv.get());
    GfxRasterizerDesc raster;
    raster.cullMode = GfxCullMode::None;
    SetRaster(raster);
    GfxDepthStencilDesc off;
    off.depthEnable = false;
    SetDepth(off);
    const float black[4] = {0, 0, 0, 1};
    Ctx().ClearRenderTargetView(t.view.get(), black);
    // Depth 0 everywhere, cleared while the state leaves depth out; the
    // draw with depth off lands regardless.
    Ctx().ClearDepthStencilView(dsv.get(), GFX_CLEAR_DEPTH, 0.0f, 0);
    Draw16(Quad(0, 0, 2, 4, kRed, 100.0f));
    GfxDepthStencilDesc less;
    less.depthFunc = GfxComparison::Less;
    SetDepth(less);
    // Nothing is nearer than depth 0: the left half stays red, the right
    // half black.
    Draw16(Quad(0, 0, 4, 4, kGreen, 0.0f));
    std::vector<uint8_t> px = ReadBack(t.texture.get());
    EXPECT_EQ(Pixel(px, 4, 0, 1), kRed);
    EXPECT_EQ(Pixel(px, 4, 3, 1), Rgba(0, 0, 0));
    // Cleared to 1 with depth on, the same draw lands.
    Ctx().ClearDepthStencilView(dsv.get(), GFX_CLEAR_DEPTH, 1.0f, 0);
    Draw16(Quad(0, 0, 4, 4, kGreen, 0.0f));
    px = ReadBack(t.texture.get());
    EXPECT_EQ(Pixel(px, 4, 0, 1), kGreen);
    EXPECT_EQ(Pixel(px, 4, 3, 1), kGreen);

    // With the target bound again without it, the depth buffer still takes
    // its clear; bound once more, that clear holds back a red quad.
    BindTarget(t);
    Ctx().ClearDepthStencilView(dsv.get(), GFX_CLEAR_DEPTH, 0.0f, 0);
    BindTarget(t, dsv.get());
    Draw16(Quad(0, 0, 4, 4, kRed, 0.0f));
    px = ReadBack(t.texture.get());
    EXPECT_EQ(Pixel(px, 4, 1, 1), kGreen);
}

TEST_P(GlDeviceTest, MultipleTargetsAndSamplingWhatWasDrawn) {
    const char* vs = R"(#version 330 core
layout(location = 0) in vec3 in_Position;
layout(location = 1) in vec4 in_Colour;
uniform mat4 u_Matrix;
out vec4 v_Colour;
void main() { gl_Position = u_Matrix * vec4(in_Position, 1.0); v_Colour = in_Colour; }
)";
    const char* ps = R"(#version 330 core
in vec4 v_Colour;
layout(location = 0) out vec4 o_First;
layout(location = 1) out vec4 o_Second;
void main() { o_First = v_Colour; o_Second = vec4(v_Colour.b, v_Colour.g, v_Colour.r, 1.0); }
)";
    std::unique_ptr<GfxVertexShader> vso;
    std::unique_ptr<GfxPixelShader> pso;
    MakeShaders(vs, PlainVertexReflection(), ps, {}, &vso, &pso);
    UsePlainShaders(View2D(2, 2));
    Ctx().VSSetShader(vso.get());
    Ctx().PSSetShader(pso.get());
    Target a = MakeTarget(2, 2), b = MakeTarget(2, 2);
    GfxRenderTargetView* views[2] = {a.view.get(), b.view.get()};
    BindTarget(a);
    Ctx().OMSetRenderTargets(2, views, nullptr);
    Draw16(Quad(0, 0, 2, 2, kRed));
    EXPECT_EQ(Pixel(ReadBack(a.texture.get()), 2, 0, 0), kRed);
    EXPECT_EQ(Pixel(ReadBack(b.texture.get()), 2, 0, 0), Rgba(0, 0, 255));

    // Nothing bound as a target: the draw is dropped, not an error.
    Ctx().OMSetRenderTargets(0, nullptr, nullptr);
    Draw16(Quad(0, 0, 2, 2, kGreen));
    EXPECT_EQ(Pixel(ReadBack(a.texture.get()), 2, 0, 0), kRed);
}

TEST_P(GlDeviceTest, DynamicBufferAppendsWithoutOverwriting) {
    UsePlainShaders(View2D(2, 1));
    Target t = MakeTarget(2, 1);
    BindTarget(t);
    GfxBufferDesc desc;
    desc.byteWidth = 12 * sizeof(Vertex16);
    desc.usage = GfxUsage::Dynamic;
    desc.bindFlags = GFX_BIND_VERTEX_BUFFER;
    desc.cpuAccessFlags = GFX_CPU_ACCESS_WRITE;
    std::unique_ptr<GfxBuffer> ring;
    ASSERT_EQ(device_->CreateBuffer(desc, nullptr, &ring), GFX_OK);
    Ctx().IASetPrimitiveTopology(GfxPrimitiveTopology::TriangleList);
    const std::vector<Vertex16> quads[2] = {Quad(0, 0, 1, 1, kRed), Quad(1, 0, 2, 1, kGreen)};
    for (int i = 0; i < 2; ++i) {
        GfxMappedSubresource mapped;
        ASSERT_EQ(Ctx().Map(ring.get(), 0, i == 0 ? GfxMap::WriteDiscard : GfxMap::WriteNoOverwrite,
                            0, &mapped),
                  GFX_OK);
        uint32_t offset = i * 6 * sizeof(Vertex16);
        std::memcpy(static_cast<uint8_t*>(mapped.data) + offset, quads[i].data(), 6 * sizeof(Vertex16));
        Ctx().Unmap(ring.get(), 0);
        Ctx().IASetVertexBuffer(ring.get(), sizeof(Vertex16), offset);
        Ctx().Draw(6, 0);
    }
    std::vector<uint8_t> px = ReadBack(t.texture.get());
    EXPECT_EQ(Pixel(px, 2, 0, 0), kRed);
    EXPECT_EQ(Pixel(px, 2, 1, 0), kGreen);
    // Reading a dynamic buffer is refused.
    GfxMappedSubresource mapped;
    EXPECT_EQ(Ctx().Map(ring.get(), 0, GfxMap::Read, 0, &mapped), GFX_E_INVALIDARG);
    EXPECT_EQ(mapped.data, nullptr);
}

}  // namespace
