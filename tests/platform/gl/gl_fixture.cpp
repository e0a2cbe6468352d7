// Shared set-up of the OpenGL device tests.
#include "tests/platform/gl/gl_fixture.h"

#include <cstdlib>

#include "platform/window/sdl/sdl_window.h"

namespace {

// Locations 0 and 1 follow the order of the inputs in PlainVertexReflection, and u_Matrix is the
// variable named there, so the three must change together.
const char* kPlainVs = R"(#version 330 core
layout(location = 0) in vec3 in_Position;
layout(location = 1) in vec4 in_Colour;
uniform mat4 u_Matrix;
out vec4 v_Colour;
void main() {
    gl_Position = u_Matrix * vec4(in_Position, 1.0);
    v_Colour = in_Colour;
}
)";

const char* kPlainPs = R"(#version 330 core
in vec4 v_Colour;
out vec4 o_Colour;
void main() { o_Colour = v_Colour; }
)";

}  // namespace

Mat4 View2D(float w, float h) {
    // Look-at from (w/2, h/2, -16000) times an orthographic projection of
    // width w and height -h, near 1, far 32000, as the runner builds them.
    float zn = 1.0f, zf = 32000.0f;
    // The translation sits in elements 12 and 13, as row vectors need. GLSL's column-major reading
    // of the same 16 floats makes u_Matrix * vector give the same result.
    Mat4 m{};
    // For w = h = 4, x becomes 0.5x - 1 and y becomes -0.5y + 1: world (0, 0) lands at (-1, 1),
    // the top left, and (4, 4) at (1, -1). One world unit is then one pixel of a 4 x 4 target.
    m[0] = 2.0f / w;
    m[5] = -2.0f / h;
    m[10] = 1.0f / (zf - zn);
    m[12] = -(w / 2) * (2.0f / w);
    m[13] = -(h / 2) * (-2.0f / h);
    // World z = 0 gives 16000/31999 - 1/31999, just under 0.5, and a step of 1 in z adds only
    // 1/31999.
    m[14] = 16000.0f / (zf - zn) + zn / (zn - zf);
    m[15] = 1.0f;
    return m;
}

GfxShaderReflection PlainVertexReflection() {
    GfxShaderReflection r;
    // The 64 bytes are the 16 floats of a Mat4, the same size as the buffer UsePlainShaders makes.
    r.constantBuffers.push_back({"Transform", 0, 64});
    r.variables.push_back({"u_Matrix", 0, 0, 64, static_cast<uint32_t>(GfxShaderVarType::Matrix), 4, 4, 0});
    r.inputs.push_back({"POSITION", 0});
    r.inputs.push_back({"COLOR", 0});
    return r;
}

// A skip or a failed ASSERT in here keeps the test body from running, so tests can use device_
// without checking it. TearDown still runs then, with some or all members empty.
void GlDeviceTest::SetUp() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    window_ = SdlWindow_CreateBackend();
    if (!window_) GTEST_SKIP() << "SDL video cannot start";
    WindowCreateParams params;
    params.title = "gfx test";
    params.width = 32;
    params.height = 24;
    ASSERT_TRUE(window_->CreateWindow(params));
    GlGfxOptions options;
    // The test parameter picks the path: true turns clip control off and so takes the vertex
    // epilogue.
    options.forceNoClipControl = Epilogue();
    device_ = GlGfx_CreateDevice(*window_, options);
    if (!device_) GTEST_SKIP() << "no OpenGL 3.3 core context on this machine";
    // With culling off, a triangle lands whichever way round its corners run, so a test that cares
    // about winding has to set its own state.
    GfxRasterizerDesc raster;
    raster.cullMode = GfxCullMode::None;
    SetRaster(raster);
}

// The order matters: what the device made goes first, then the device, then the window whose
// context the device was created on.
void GlDeviceTest::TearDown() {
    raster_.reset();
    blend_.reset();
    depth_.reset();
    vertices_.reset();
    matrixBuffer_.reset();
    layout16_.reset();
    plainVs_.reset();
    plainPs_.reset();
    device_.reset();
    window_.reset();
}

// A null clear gives opaque black, 0xFF000000, and not zero. The checks are EXPECT because ASSERT
// needs a function returning void, so after a failure the caller may get a target with empty
// members.
GlDeviceTest::Target GlDeviceTest::MakeTarget(uint32_t w, uint32_t h, GfxFormat format,
                                              const float clear[4]) {
    Target t;
    GfxTexture2DDesc desc;
    desc.width = w;
    desc.height = h;
    desc.format = format;
    desc.bindFlags = GFX_BIND_RENDER_TARGET | GFX_BIND_SHADER_RESOURCE;
    EXPECT_EQ(device_->CreateTexture2D(desc, nullptr, &t.texture), GFX_OK);
    EXPECT_EQ(device_->CreateRenderTargetView(t.texture.get(), nullptr, &t.view), GFX_OK);
    const float black[4] = {0, 0, 0, 1};
    if (t.view) Ctx().ClearRenderTargetView(t.view.get(), clear ? clear : black);
    return t;
}

// The texture is typeless, so the view has to name the depth-stencil format. Nothing is cleared
// here: the buffer reaches the caller in the state its creation left it. The view stays null on
// failure, which callers can test.
GlDeviceTest::DepthBuffer GlDeviceTest::MakeDepth(uint32_t w, uint32_t h, uint32_t bindFlags) {
    DepthBuffer d;
    GfxTexture2DDesc desc;
    desc.width = w;
    desc.height = h;
    desc.format = GfxFormat::R24G8_TYPELESS;
    desc.bindFlags = bindFlags;
    EXPECT_EQ(device_->CreateTexture2D(desc, nullptr, &d.texture), GFX_OK);
    GfxDepthStencilViewDesc view{GfxFormat::D24_UNORM_S8_UINT};
    if (d.texture) {
        EXPECT_EQ(device_->CreateDepthStencilView(d.texture.get(), &view, &d.view), GFX_OK);
    }
    return d;
}

// The target must have been made successfully, since its texture is dereferenced for the size.
// Viewport and scissor are set again on each call because targets differ in size.
void GlDeviceTest::BindTarget(Target& target, GfxDepthStencilView* depth) {
    GfxRenderTargetView* views[1] = {target.view.get()};
    Ctx().OMSetRenderTargets(1, views, depth);
    const GfxTexture2DDesc& d = target.texture->Desc();
    GfxViewport vp{0, 0, static_cast<float>(d.width), static_cast<float>(d.height), 0, 1};
    Ctx().RSSetViewports(1, &vp);
    GfxRect all{0, 0, static_cast<int32_t>(d.width), static_cast<int32_t>(d.height)};
    Ctx().RSSetScissorRects(1, &all);
    targetWidth_ = d.width;
}

// A failed ASSERT leaves only this helper; the caller goes on with whatever pointers were filled.
// The pair is prepared here as well, so a failure to join the two shaders is reported before any
// draw.
void GlDeviceTest::MakeShaders(const char* vs, const GfxShaderReflection& vsr, const char* ps,
                               const GfxShaderReflection& psr,
                               std::unique_ptr<GfxVertexShader>* vso,
                               std::unique_ptr<GfxPixelShader>* pso) {
    ASSERT_EQ(device_->CreateVertexShader(vs, std::strlen(vs), vsr, vso), GFX_OK);
    ASSERT_EQ(device_->CreatePixelShader(ps, std::strlen(ps), psr, pso), GFX_OK);
    ASSERT_EQ(device_->PrepareShaderPair(vso->get(), pso->get()), GFX_OK);
}

// Shaders, layout and matrix buffer are made on the first call and kept until TearDown. Later
// calls only upload the matrix and bind again, which makes this the way back to the plain pair
// after a test has used its own.
void GlDeviceTest::UsePlainShaders(const Mat4& matrix) {
    if (!plainVs_) {
        MakeShaders(kPlainVs, PlainVertexReflection(), kPlainPs, {}, &plainVs_, &plainPs_);
        // The offsets mirror Vertex16: three floats fill bytes 0 to 11 and the packed colour bytes
        // 12 to 15.
        GfxInputElementDesc elements[2] = {
            {"POSITION", 0, GfxFormat::R32G32B32_FLOAT, 0, 0},
            {"COLOR", 0, GfxFormat::R8G8B8A8_UNORM, 0, 12},
        };
        ASSERT_EQ(device_->CreateInputLayout(elements, 2, plainVs_.get(), &layout16_), GFX_OK);
        GfxBufferDesc cb;
        cb.byteWidth = 64;
        cb.bindFlags = GFX_BIND_CONSTANT_BUFFER;
        ASSERT_EQ(device_->CreateBuffer(cb, nullptr, &matrixBuffer_), GFX_OK);
    }
    ASSERT_EQ(Ctx().UpdateSubresource(matrixBuffer_.get(), 0, nullptr, matrix.data(), 64, 0), GFX_OK);
    GfxBuffer* buffers[1] = {matrixBuffer_.get()};
    Ctx().VSSetConstantBuffers(0, 1, buffers);
    Ctx().VSSetShader(plainVs_.get());
    Ctx().PSSetShader(plainPs_.get());
    Ctx().IASetInputLayout(layout16_.get());
}

// Each call uploads a fresh buffer. It is held in vertices_ and not in a local, so it outlives the
// call and stays valid while bound, until the next Draw16 replaces it.
void GlDeviceTest::Draw16(const std::vector<Vertex16>& vertices, GfxPrimitiveTopology topology) {
    GfxBufferDesc desc;
    desc.byteWidth = static_cast<uint32_t>(vertices.size() * sizeof(Vertex16));
    desc.bindFlags = GFX_BIND_VERTEX_BUFFER;
    GfxSubresourceData data{vertices.data(), 0, 0};
    vertices_.reset();
    ASSERT_EQ(device_->CreateBuffer(desc, &data, &vertices_), GFX_OK);
    Ctx().IASetVertexBuffer(vertices_.get(), sizeof(Vertex16), 0);
    Ctx().IASetPrimitiveTopology(topology);
    Ctx().Draw(static_cast<uint32_t>(vertices.size()), 0);
}

// The two triangles share the diagonal from (x1, y0) to (x0, y1). The fill rule gives a pixel
// centre on that edge to just one of them, so a blended quad adds its colour once per pixel.
std::vector<Vertex16> GlDeviceTest::Quad(float x0, float y0, float x1, float y1, uint32_t colour,
                                         float z) {
    return {{x0, y0, z, colour}, {x1, y0, z, colour}, {x0, y1, z, colour},
            {x1, y0, z, colour}, {x1, y1, z, colour}, {x0, y1, z, colour}};
}

// A staging texture of the level's own size takes the copy and is mapped for reading. Level 1 of a
// 4 x 4 texture gives 2 x 2, and no side goes below 1. The result holds rowPitch bytes for each
// row, while Pixel counts on rows of exactly width * 4. A failure is reported and gives an empty
// vector.
std::vector<uint8_t> GlDeviceTest::ReadBack(GfxTexture2D* texture, uint32_t level) {
    GfxTexture2DDesc desc = texture->Desc();
    desc.width = std::max(1u, desc.width >> level);
    desc.height = std::max(1u, desc.height >> level);
    desc.mipLevels = 1;
    desc.usage = GfxUsage::Staging;
    desc.bindFlags = 0;
    desc.cpuAccessFlags = GFX_CPU_ACCESS_READ;
    std::unique_ptr<GfxTexture2D> staging;
    EXPECT_EQ(device_->CreateTexture2D(desc, nullptr, &staging), GFX_OK);
    if (!staging) return {};
    EXPECT_EQ(Ctx().CopySubresourceRegion(staging.get(), 0, 0, 0, 0, texture, level, nullptr), GFX_OK);
    GfxMappedSubresource mapped;
    EXPECT_EQ(Ctx().Map(staging.get(), 0, GfxMap::Read, 0, &mapped), GFX_OK);
    if (!mapped.data) return {};
    const uint8_t* bytes = static_cast<const uint8_t*>(mapped.data);
    std::vector<uint8_t> out(bytes, bytes + static_cast<size_t>(mapped.rowPitch) * desc.height);
    Ctx().Unmap(staging.get(), 0);
    return out;
}

// A pixel beyond the data reads as 0, the same as a zeroed texel, so a test expecting zeros should
// check the size first. In a 4 x 4 read-back, (3, 3) starts at byte (3 * 4 + 3) * 4 = 60, the last
// four of 64.
uint32_t GlDeviceTest::Pixel(const std::vector<uint8_t>& bytes, uint32_t width, uint32_t x,
                             uint32_t y) {
    uint32_t value = 0;
    size_t at = (static_cast<size_t>(y) * width + x) * 4;
    if (at + 4 <= bytes.size()) std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// The member keeps the state object alive for the draws that follow, until the next call or
// TearDown; SetBlend and SetDepth work the same way.
void GlDeviceTest::SetRaster(const GfxRasterizerDesc& desc) {
    raster_.reset();
    ASSERT_EQ(device_->CreateRasterizerState(desc, &raster_), GFX_OK);
    Ctx().RSSetState(raster_.get());
}

void GlDeviceTest::SetBlend(const GfxBlendDesc& desc, const float factor[4]) {
    blend_.reset();
    ASSERT_EQ(device_->CreateBlendState(desc, &blend_), GFX_OK);
    Ctx().OMSetBlendState(blend_.get(), factor, 0xFFFFFFFF);
}

// The stencil reference is bound beside the state and is no part of desc, so it has to be given
// again with each change of state.
void GlDeviceTest::SetDepth(const GfxDepthStencilDesc& desc, uint32_t stencilRef) {
    depth_.reset();
    ASSERT_EQ(device_->CreateDepthStencilState(desc, &depth_), GFX_OK);
    Ctx().OMSetDepthStencilState(depth_.get(), stencilRef);
}

// One instantiation serves the tests of this fixture in other source files of the same program
// too. The names must stay unique and alphanumeric, as googletest requires.
INSTANTIATE_TEST_SUITE_P(Paths, GlDeviceTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? "VertexEpilogue" : "ClipControl";
                         });
