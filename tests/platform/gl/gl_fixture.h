// Shared set-up of the OpenGL device tests: an offscreen SDL window with a
// device on it (run once with clip control and once with the vertex
// epilogue), a simple shader pair, vertex helpers and read-back.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/gfx_device.h"
#include "platform/gfx/gl/gl_device.h"
#include "platform/window/window_backend.h"

// A vertex of the runner's 16-byte format: position and colour.
struct Vertex16 {
    float x, y, z;
    uint32_t colour;  // red in the low byte
};

// A 4 x 4 row-major matrix for row vectors.
using Mat4 = std::array<float, 16>;

// The view-projection the runner builds for a 2D view of w x h world units
// at the origin: world (0, 0) is the top-left corner, y points down.
Mat4 View2D(float w, float h);

// Colour as the runner packs it: 0xAABBGGRR.
constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) {
    return r | (g << 8) | (b << 16) | (a << 24);
}

class GlDeviceTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override;
    void TearDown() override;

    bool Epilogue() const { return GetParam(); }
    GfxContext& Ctx() { return device_->ImmediateContext(); }

    // A render target with its view, cleared to the colour.
    struct Target {
        std::unique_ptr<GfxTexture2D> texture;
        std::unique_ptr<GfxRenderTargetView> view;
    };
    Target MakeTarget(uint32_t w, uint32_t h, GfxFormat format = GfxFormat::R8G8B8A8_UNORM,
                      const float clear[4] = nullptr);
    // A depth-stencil buffer made without data, with its view.
    struct DepthBuffer {
        std::unique_ptr<GfxTexture2D> texture;
        std::unique_ptr<GfxDepthStencilView> view;
    };
    DepthBuffer MakeDepth(uint32_t w, uint32_t h, uint32_t bindFlags = GFX_BIND_DEPTH_STENCIL);
    // Binds the target alone with a full viewport and the scissor around it.
    void BindTarget(Target& target, GfxDepthStencilView* depth = nullptr);
    // Compiles a pair from GLSL; fails the test when it does not compile.
    void MakeShaders(const char* vs, const GfxShaderReflection& vsr, const char* ps,
                     const GfxShaderReflection& psr, std::unique_ptr<GfxVertexShader>* vso,
                     std::unique_ptr<GfxPixelShader>* pso);
    // The plain pair: world positions through a matrix, vertex colours.
    void UsePlainShaders(const Mat4& matrix);
    // Draws vertices of format 16 with the bound shaders and states.
    void Draw16(const std::vector<Vertex16>& vertices,
                GfxPrimitiveTopology topology = GfxPrimitiveTopology::TriangleList);
    // A quad as two triangles, clockwise on screen.
    static std::vector<Vertex16> Quad(float x0, float y0, float x1, float y1, uint32_t colour,
                                      float z = 0.5f);
    // Every byte of one level, rows from the top, through a staging texture.
    std::vector<uint8_t> ReadBack(GfxTexture2D* texture, uint32_t level = 0);
    // One RGBA8 pixel of a read-back.
    static uint32_t Pixel(const std::vector<uint8_t>& bytes, uint32_t width, uint32_t x, uint32_t y);
    // A state object of each kind, for tests that need a non-default one.
    void SetRaster(const GfxRasterizerDesc& desc);
    void SetBlend(const GfxBlendDesc& desc, const float factor[4] = nullptr);
    void SetDepth(const GfxDepthStencilDesc& desc, uint32_t stencilRef = 0);

    std::unique_ptr<WindowBackend> window_;
    std::unique_ptr<GfxDevice> device_;
    std::unique_ptr<GfxVertexShader> plainVs_;
    std::unique_ptr<GfxPixelShader> plainPs_;
    std::unique_ptr<GfxInputLayout> layout16_;
    std::unique_ptr<GfxBuffer> matrixBuffer_;
    std::unique_ptr<GfxBuffer> vertices_;
    std::unique_ptr<GfxRasterizerState> raster_;
    std::unique_ptr<GfxBlendState> blend_;
    std::unique_ptr<GfxDepthStencilState> depth_;
    uint32_t targetWidth_ = 0;
};

// The reflection of the plain vertex shader (one 4 x 4 matrix in buffer 0).
GfxShaderReflection PlainVertexReflection();
