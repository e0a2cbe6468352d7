// New render targets and depth buffers, made without initial data: their
// storage reads as zero whatever the first use is, and drawing, clearing or
// copying into them before that use is never undone by the zeroing. Each
// test runs with clip control and with the vertex epilogue.
#include <functional>

#include "tests/platform/gl/gl_fixture.h"

namespace gl_new_target_tests {

namespace {

// As packed values these are 0xFF0000FF and 0xFF00FF00. Zero also has alpha 0, which tells zeroed
// storage apart from the opaque black that MakeTarget clears to.
constexpr uint32_t kRed = Rgba(255, 0, 0);
constexpr uint32_t kGreen = Rgba(0, 255, 0);
constexpr uint32_t kZero = 0;

}  // namespace

// What a colour target made without data shows after each first use: the
// pixels at (0, 0) and (3, 3) and the rest of the 4 x 4 target.
TEST_P(GlDeviceTest, NewTargetsReadAsZeroWhateverTheirFirstUse) {
    // texelFetch reads the texel under the fragment without filtering, so each output pixel is an
    // exact copy.
    const char* ps = R"(#version 330 core
uniform sampler2D u_Texture;
out vec4 o_Colour;
void main() { o_Colour = texelFetch(u_Texture, ivec2(gl_FragCoord.xy), 0); }
)";
    // The inputs and matrix are those of the plain vertex shader, so the copy pair can reuse its
    // reflection, input layout and matrix buffer.
    const char* vs = R"(#version 330 core
layout(location = 0) in vec3 in_Position;
layout(location = 1) in vec4 in_Colour;
uniform mat4 u_Matrix;
void main() { gl_Position = u_Matrix * vec4(in_Position, 1.0); }
)";
    GfxShaderReflection psr;
    psr.samplers.push_back({"u_Texture", 0});
    std::unique_ptr<GfxVertexShader> copyVs;
    std::unique_ptr<GfxPixelShader> copyPs;
    MakeShaders(vs, PlainVertexReflection(), ps, psr, &copyVs, &copyPs);
    // This has to come before the first sampleInto, which swaps only the shaders and relies on the
    // layout and matrix bound here.
    UsePlainShaders(View2D(4, 4));

    // MakeTarget would clear the texture at once and so use it up; here the storage stays
    // untouched until the case's own first use.
    auto makeNew = [&](uint32_t levels) {
        Target t;
        GfxTexture2DDesc desc;
        desc.width = desc.height = 4;
        desc.mipLevels = levels;
        desc.format = GfxFormat::R8G8B8A8_UNORM;
        desc.bindFlags = GFX_BIND_RENDER_TARGET | GFX_BIND_SHADER_RESOURCE;
        EXPECT_EQ(device_->CreateTexture2D(desc, nullptr, &t.texture), GFX_OK);
        EXPECT_EQ(device_->CreateRenderTargetView(t.texture.get(), nullptr, &t.view), GFX_OK);
        return t;
    };
    // Draws the whole of a texture, texel for texel, into a green target.
    auto sampleInto = [&](Target& from) {
        // The green start makes a missing draw visible: an untouched pixel would read green and
        // not the expected zero.
        Target to = MakeTarget(4, 4, GfxFormat::R8G8B8A8_UNORM, std::array<float, 4>{0, 1, 0, 1}.data());
        BindTarget(to);
        Ctx().VSSetShader(copyVs.get());
        Ctx().PSSetShader(copyPs.get());
        std::unique_ptr<GfxShaderResourceView> srv;
        EXPECT_EQ(device_->CreateShaderResourceView(from.texture.get(), nullptr, &srv), GFX_OK);
        GfxShaderResourceView* views[1] = {srv.get()};
        Ctx().PSSetShaderResources(0, 1, views);
        // The copy shader ignores the vertex colour, so red in the result can come only from the
        // sampled texture.
        Draw16(Quad(0, 0, 4, 4, kRed));
        // The view is unbound before srv is destroyed on return, and before the texture can be
        // bound as a target again.
        views[0] = nullptr;
        Ctx().PSSetShaderResources(0, 1, views);
        UsePlainShaders(View2D(4, 4));
        return ReadBack(to.texture.get());
    };
    // Source plus destination: over zero, red stays exactly red, while any leftover content would
    // show through, such as yellow over green.
    GfxBlendDesc add;
    add.renderTarget[0] = {true, GfxBlend::One, GfxBlend::One, GfxBlendOp::Add,
                           GfxBlend::One, GfxBlend::One, GfxBlendOp::Add, GFX_COLOR_WRITE_ALL};
    DepthBuffer small = MakeDepth(2, 2);
    ASSERT_NE(small.view, nullptr);

    // use performs the first use and returns the pixels to check. corner is pixel (0, 0) and rest
    // is what remains besides (3, 3).
    struct Case {
        const char* name;
        std::function<std::vector<uint8_t>(Target&)> use;
        uint32_t corner, rest;
        uint32_t farCorner = kZero;  // pixel (3, 3)
    };
    // The lambdas capture by reference and share one context, so a case that changes blend or
    // depth state sets the default again before it returns.
    const Case cases[] = {
        {"read back", [&](Target& t) { return ReadBack(t.texture.get()); }, kZero, kZero},
        {"its second level read back", [&](Target& t) { return ReadBack(t.texture.get(), 1); }, kZero, kZero},
        {"sampled", [&](Target& t) { return sampleInto(t); }, kZero, kZero},
        {"drawn into with blending", [&](Target& t) {
             BindTarget(t);
             SetBlend(add);
             // In the 4 x 4 view this quad covers just pixel (0, 0); the other pixels show what
             // the target held before the draw.
             Draw16(Quad(0, 0, 1, 1, kRed));
             SetBlend(GfxBlendDesc{});
             return ReadBack(t.texture.get());
         }, kRed, kZero},
        {"drawn into twice, bound again between", [&](Target& t) {
             BindTarget(t);
             Draw16(Quad(0, 0, 1, 1, kRed));
             Target other = MakeTarget(4, 4);
             BindTarget(other);
             Draw16(Quad(0, 0, 4, 4, kGreen));
             // Binding t a second time must not zero it again, or the red corner from the first
             // draw would be lost.
             BindTarget(t);
             Draw16(Quad(3, 3, 4, 4, kGreen));
             return ReadBack(t.texture.get());
         }, kRed, kZero, kGreen},
        {"drawn into, then sampled", [&](Target& t) {
             BindTarget(t);
             Draw16(Quad(0, 0, 4, 4, kRed));
             return sampleInto(t);
         }, kRed, kRed, kRed},
        {"bound beside a smaller depth buffer", [&](Target& t) {
             // The depth buffer covers only 2 x 2 of the 4 x 4 target. Zeroing limited to that
             // shared area would leave the other 12 pixels unzeroed, which the check on rest would
             // catch.
             BindTarget(t, small.view.get());
             GfxDepthStencilDesc always;
             // The small buffer's content must not decide whether the quad lands.
             always.depthFunc = GfxComparison::Always;
             SetDepth(always);
             Draw16(Quad(0, 0, 1, 1, kRed));
             SetDepth(GfxDepthStencilDesc{});
             return ReadBack(t.texture.get());
         }, kRed, kZero},
        {"cleared, then drawn into", [&](Target& t) {
             // The clear counts as the first use: zeroing that came later, at the bind or the
             // draw, would turn the green pixels to 0.
             const float green[4] = {0, 1, 0, 1};
             Ctx().ClearRenderTargetView(t.view.get(), green);
             BindTarget(t);
             Draw16(Quad(0, 0, 1, 1, kRed));
             return ReadBack(t.texture.get());
         }, kRed, kGreen, kGreen},
        {"copied from", [&](Target& t) {
             Target copy = MakeTarget(4, 4, GfxFormat::R8G8B8A8_UNORM, std::array<float, 4>{0, 1, 0, 1}.data());
             EXPECT_EQ(Ctx().CopySubresourceRegion(copy.texture.get(), 0, 0, 0, 0, t.texture.get(), 0, nullptr),
                       GFX_OK);
             return ReadBack(copy.texture.get());
         }, kZero, kZero},
        {"copied into in part", [&](Target& t) {
             // Only texel (0, 0) is written by the copy, so the other 15 must come from the
             // zeroing, and the zeroing must come before the copy.
             Target source = MakeTarget(1, 1, GfxFormat::R8G8B8A8_UNORM, std::array<float, 4>{1, 0, 0, 1}.data());
             EXPECT_EQ(Ctx().CopySubresourceRegion(t.texture.get(), 0, 0, 0, 0, source.texture.get(), 0, nullptr),
                       GFX_OK);
             return ReadBack(t.texture.get());
         }, kRed, kZero},
        {"updated in part", [&](Target& t) {
             const uint8_t texel[4] = {255, 0, 0, 255};
             // The box ends are exclusive, so this is the single texel (0, 0).
             GfxBox box{0, 0, 0, 1, 1, 1};
             EXPECT_EQ(Ctx().UpdateSubresource(t.texture.get(), 0, &box, texel, 4, 0), GFX_OK);
             return ReadBack(t.texture.get());
         }, kRed, kZero},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Binding another target first means that each case starts with t unbound, and that no
        // target of the previous case is still in use.
        Target other = MakeTarget(4, 4);
        BindTarget(other);
        Target t = makeNew(2);
        std::vector<uint8_t> px = c.use(t);
        // An empty read-back stops here; otherwise Pixel would return 0 for it and pass as zeroed
        // storage.
        ASSERT_GE(px.size(), 4u);
        // 64 bytes are the whole 4 x 4 level; the second level gives 16 bytes and a width of 2,
        // where (3, 3) is not visited.
        const uint32_t width = px.size() == 4 * 4 * 4 ? 4 : 2;
        for (uint32_t y = 0; y < width; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t want = x == 0 && y == 0 ? c.corner : x == 3 && y == 3 ? c.farCorner : c.rest;
                EXPECT_EQ(Pixel(px, width, x, y), want) << x << "," << y;
            }
        }
    }
}

// A depth buffer made without data holds depth 0 and stencil 0 until it is
// written; a clear of depth alone or of stencil alone keeps the other's 0.
TEST_P(GlDeviceTest, NewDepthBuffersHoldZeroDepthAndStencil) {
    UsePlainShaders(View2D(2, 2));
    auto makeDepth = [&] { return MakeDepth(2, 2, GFX_BIND_DEPTH_STENCIL | GFX_BIND_SHADER_RESOURCE); };
    // Draws a red quad at world z under a depth test and a stencil test of
    // ref; true when it landed.
    auto lands = [&](GfxDepthStencilView* dsv, GfxComparison depthFunc, float z, GfxComparison stencilFunc,
                     uint32_t ref) {
        Target t = MakeTarget(2, 2);
        BindTarget(t, dsv);
        GfxDepthStencilDesc ds;
        ds.depthFunc = depthFunc;
        // The probe leaves the depth as it is, so a later look at the same buffer finds the same
        // values.
        ds.depthWriteMask = GfxDepthWriteMask::Zero;
        ds.stencilEnable = true;
        ds.frontFace.stencilFunc = stencilFunc;
        // Both faces get the same test, so the answer does not depend on the quad's winding.
        ds.backFace = ds.frontFace;
        SetDepth(ds, ref);
        Draw16(Quad(0, 0, 2, 2, kRed, z));
        SetDepth(GfxDepthStencilDesc{});
        // The target starts opaque black, so red at (1, 1) means that both tests passed.
        return Pixel(ReadBack(t.texture.get()), 2, 1, 1) == kRed;
    };
    // Each row probes a new buffer at depth of about 0.5. After a clear of depth alone to 1, Less
    // passes, and Equal 0 passes only if the 7 was not written to stencil. After a clear of
    // stencil alone, Equal 7 passes, so a quad that fails under Less was stopped by the depth
    // still at 0.
    struct Case {
        const char* name;
        uint32_t clearFlags;
        float depth;
        uint8_t stencil;
        GfxComparison depthFunc;
        GfxComparison stencilFunc;
        uint32_t ref;
        bool landed;
    };
    // World z = 0 is depth 0.5 in the 2D view.
    const Case cases[] = {
        {"nothing is nearer than 0", 0, 0, 0, GfxComparison::Less, GfxComparison::Always, 0, false},
        {"depth 0 is not farther", 0, 0, 0, GfxComparison::Greater, GfxComparison::Always, 0, true},
        {"stencil 0", 0, 0, 0, GfxComparison::Always, GfxComparison::Equal, 0, true},
        {"stencil not 1", 0, 0, 0, GfxComparison::Always, GfxComparison::Equal, 1, false},
        {"depth cleared, stencil kept", GFX_CLEAR_DEPTH, 1.0f, 7, GfxComparison::Less, GfxComparison::Equal, 0,
         true},
        {"stencil cleared, depth kept", GFX_CLEAR_STENCIL, 1.0f, 7, GfxComparison::Less, GfxComparison::Equal, 7,
         false},
        {"stencil cleared", GFX_CLEAR_STENCIL, 1.0f, 7, GfxComparison::Always, GfxComparison::Equal, 7, true},
        {"both cleared", GFX_CLEAR_DEPTH | GFX_CLEAR_STENCIL, 1.0f, 7, GfxComparison::Less,
         GfxComparison::Equal, 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DepthBuffer d = makeDepth();
        ASSERT_NE(d.view, nullptr);
        // With no flags the buffer goes into the draw untouched, and the draw itself is its first
        // use.
        if (c.clearFlags) Ctx().ClearDepthStencilView(d.view.get(), c.clearFlags, c.depth, c.stencil);
        EXPECT_EQ(lands(d.view.get(), c.depthFunc, 0.0f, c.stencilFunc, c.ref), c.landed);
    }

    // Read back and copied before any use: every texel 0.
    DepthBuffer fresh = makeDepth(), copy = makeDepth();
    ASSERT_NE(copy.view, nullptr);
    // The copy's target is filled with non-zero values first, so zeros found in it later can only
    // have come from the copy.
    Ctx().ClearDepthStencilView(copy.view.get(), GFX_CLEAR_DEPTH | GFX_CLEAR_STENCIL, 1.0f, 9);
    for (uint8_t b : ReadBack(fresh.texture.get())) EXPECT_EQ(b, 0);
    ASSERT_EQ(Ctx().CopyResource(copy.texture.get(), fresh.texture.get()), GFX_OK);
    for (uint8_t b : ReadBack(copy.texture.get())) EXPECT_EQ(b, 0);
    // Written by a draw first: the zeroing does not come after it.
    DepthBuffer drawn = makeDepth();
    Target t = MakeTarget(2, 2);
    BindTarget(t, drawn.view.get());
    // Always lets the quad through, and Replace writes the reference, 3, into the stencil during
    // the buffer's first use.
    GfxDepthStencilDesc mark;
    mark.depthFunc = GfxComparison::Always;
    mark.stencilEnable = true;
    mark.frontFace.stencilPassOp = GfxStencilOp::Replace;
    mark.backFace = mark.frontFace;
    SetDepth(mark, 3);
    Draw16(Quad(0, 0, 2, 2, kGreen, 0.0f));
    SetDepth(GfxDepthStencilDesc{});
    // Stencil is the top byte of the packed texel, so the shift by 24 drops the depth and leaves
    // 3.
    EXPECT_EQ(Pixel(ReadBack(drawn.texture.get()), 2, 1, 1) >> 24, 3u);
    // The same stencil is checked once more by binding the buffer to a new draw, which must not
    // zero it either.
    EXPECT_TRUE(lands(drawn.view.get(), GfxComparison::Always, 0.0f, GfxComparison::Equal, 3));
}

}  // namespace gl_new_target_tests
