// The null graphics device: its record of draws, states, maps and uploads,
// the argument checks it shares with the OpenGL backend, failure injection,
// and device creation with the null fallback.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/gfx_platform.h"
#include "platform/gfx/null/null_gfx.h"
#include "runner/core/log.h"

namespace gfx_null_tests {

namespace {

// Feeds an in-memory device the calls a renderer would make, then compares its record with what
// went in. Objects come from the device, are bound and filled through its immediate context, and
// are recognised in the record by the id that IdOf returns. The fixture tests each get a fresh
// device, so their counts start at zero, while the options test builds its own. The last two tests
// go through the platform layer instead, and the creation test there swaps the factory and the log
// sink, which it must put back. Vertex16 is laid out as 12 bytes of position and then the colour,
// which the strides and element offsets below depend on.
struct Vertex16 {
    float x, y, z;
    uint32_t colour;
};

// GoogleTest constructs this fixture anew for each test, and objects a test holds in locals are
// destroyed before the device they came from.
class NullGfxTest : public ::testing::Test {
protected:
    std::unique_ptr<NullGfxDevice> device_ = NullGfx_CreateDevice();
    // Must stay declared after device_: members are initialised in declaration order, and this
    // reference is obtained through the device.
    GfxContext& ctx_ = device_->ImmediateContext();
};

TEST_F(NullGfxTest, DrawRecordsTheBoundStateAndVertices) {
    GfxShaderReflection vsr;
    // These semantics match the two elements below; the layout is created against the shader that
    // carries this reflection.
    vsr.inputs = {{"POSITION", 0}, {"COLOR", 0}};
    std::unique_ptr<GfxVertexShader> vs;
    std::unique_ptr<GfxPixelShader> ps;
    ASSERT_EQ(device_->CreateVertexShader("v", 1, vsr, &vs), GFX_OK);
    ASSERT_EQ(device_->CreatePixelShader("p", 1, {}, &ps), GFX_OK);
    // The colour starts at byte 12 because three 4-byte floats come first, and its own 4 bytes
    // bring the vertex to the 16-byte stride.
    GfxInputElementDesc elements[2] = {{"POSITION", 0, GfxFormat::R32G32B32_FLOAT, 0, 0},
                                       {"COLOR", 0, GfxFormat::R8G8B8A8_UNORM, 0, 12}};
    std::unique_ptr<GfxInputLayout> layout;
    ASSERT_EQ(device_->CreateInputLayout(elements, 2, vs.get(), &layout), GFX_OK);

    // No initial data is given, so the contents come from the Map below. Dynamic usage has to be
    // paired with CPU write access, or creation is refused.
    GfxBufferDesc vbd{4 * sizeof(Vertex16), GfxUsage::Dynamic, GFX_BIND_VERTEX_BUFFER,
                      GFX_CPU_ACCESS_WRITE};
    std::unique_ptr<GfxBuffer> vb;
    ASSERT_EQ(device_->CreateBuffer(vbd, nullptr, &vb), GFX_OK);
    GfxMappedSubresource mapped;
    ASSERT_EQ(ctx_.Map(vb.get(), 0, GfxMap::WriteDiscard, 0, &mapped), GFX_OK);
    Vertex16 vertices[4];
    // The low byte of the colour carries the vertex number, so vertex 2 has 0xFF000002 and the
    // vertices can be told apart in the recorded bytes.
    for (uint32_t i = 0; i < 4; ++i) vertices[i] = {float(i), 0, 0, 0xFF000000u | i};
    // The copy has to happen between Map and Unmap, while the mapped pointer is valid.
    std::memcpy(mapped.data, vertices, sizeof(vertices));
    ctx_.Unmap(vb.get(), 0);

    GfxBufferDesc cbd{16, GfxUsage::Default, GFX_BIND_CONSTANT_BUFFER};
    std::unique_ptr<GfxBuffer> cb;
    ASSERT_EQ(device_->CreateBuffer(cbd, nullptr, &cb), GFX_OK);
    const float tint[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    // This is the one call here that counts as an upload; the vertex data goes in through Map and
    // is listed separately.
    ASSERT_EQ(ctx_.UpdateSubresource(cb.get(), 0, nullptr, tint, 0, 0), GFX_OK);

    GfxTexture2DDesc td;
    td.width = td.height = 4;
    td.format = GfxFormat::R8G8B8A8_UNORM;
    // Both flags are set so that one description can back the sampled texture and the render
    // target, since a view needs its flag on the texture.
    td.bindFlags = GFX_BIND_SHADER_RESOURCE | GFX_BIND_RENDER_TARGET;
    std::unique_ptr<GfxTexture2D> texture, target;
    ASSERT_EQ(device_->CreateTexture2D(td, nullptr, &texture), GFX_OK);
    ASSERT_EQ(device_->CreateTexture2D(td, nullptr, &target), GFX_OK);
    std::unique_ptr<GfxShaderResourceView> srv;
    std::unique_ptr<GfxRenderTargetView> rtv;
    ASSERT_EQ(device_->CreateShaderResourceView(texture.get(), nullptr, &srv), GFX_OK);
    ASSERT_EQ(device_->CreateRenderTargetView(target.get(), nullptr, &rtv), GFX_OK);

    GfxBlendDesc blend;
    blend.renderTarget[0].blendEnable = true;
    blend.renderTarget[0].destBlend = GfxBlend::InvSrcAlpha;
    std::unique_ptr<GfxBlendState> blendState;
    ASSERT_EQ(device_->CreateBlendState(blend, &blendState), GFX_OK);
    GfxSamplerDesc sd;
    sd.addressU = GfxTextureAddress::Wrap;
    std::unique_ptr<GfxSamplerState> sampler;
    ASSERT_EQ(device_->CreateSamplerState(sd, &sampler), GFX_OK);

    GfxShaderResourceView* views[1] = {srv.get()};
    GfxSamplerState* samplers[1] = {sampler.get()};
    GfxRenderTargetView* targets[1] = {rtv.get()};
    GfxBuffer* buffers[1] = {cb.get()};
    ctx_.IASetInputLayout(layout.get());
    // The last argument is a byte offset, so 16 makes the buffer's second vertex the start of the
    // bound range.
    ctx_.IASetVertexBuffer(vb.get(), sizeof(Vertex16), sizeof(Vertex16));
    ctx_.IASetPrimitiveTopology(GfxPrimitiveTopology::TriangleStrip);
    ctx_.VSSetShader(vs.get());
    ctx_.PSSetShader(ps.get());
    ctx_.PSSetConstantBuffers(0, 1, buffers);
    // Slot 2 is used rather than slot 0, so a record that ignored the start slot would fail the
    // checks on both slots.
    ctx_.PSSetShaderResources(2, 1, views);
    ctx_.PSSetSamplers(2, 1, samplers);
    ctx_.OMSetRenderTargets(1, targets, nullptr);
    ctx_.OMSetBlendState(blendState.get(), nullptr, 0xFFFFFFFF);
    // Draws two vertices starting at vertex 1 of the bound range. Two vertices complete no
    // triangle in a strip, yet the call is still recorded.
    ctx_.Draw(2, 1);

    ASSERT_EQ(device_->Draws().size(), 1u);
    // Read only before the second draw; the checks after it index Draws() again, so they do not
    // depend on whether a growing record moves its elements.
    const NullGfxDraw& draw = device_->Draws()[0];
    EXPECT_EQ(draw.topology, GfxPrimitiveTopology::TriangleStrip);
    EXPECT_EQ(draw.vertexCount, 2u);
    EXPECT_EQ(draw.vertexBuffer, NullGfxDevice::IdOf(vb.get()));
    EXPECT_EQ(draw.inputLayout, NullGfxDevice::IdOf(layout.get()));
    EXPECT_EQ(draw.vertexShader, NullGfxDevice::IdOf(vs.get()));
    // Offset one vertex, start one vertex: vertices 2 and 3.
    ASSERT_EQ(draw.vertices.size(), 2 * sizeof(Vertex16));
    // The bytes start at 16 (buffer offset) + 1 * 16 (start vertex) = 32, which is vertices[2].
    EXPECT_EQ(std::memcmp(draw.vertices.data(), &vertices[2], 2 * sizeof(Vertex16)), 0);
    EXPECT_TRUE(draw.blend.renderTarget[0].blendEnable);
    EXPECT_EQ(draw.blend.renderTarget[0].destBlend, GfxBlend::InvSrcAlpha);
    // The record names the texture behind the view, not the view itself, and the same holds for
    // the render target below.
    EXPECT_EQ(draw.textures[2], NullGfxDevice::IdOf(texture.get()));
    // An id of 0 stands for an empty slot.
    EXPECT_EQ(draw.textures[0], 0u);
    EXPECT_TRUE(draw.samplerBound[2]);
    EXPECT_EQ(draw.samplers[2].addressU, GfxTextureAddress::Wrap);
    EXPECT_EQ(draw.renderTargets[0], NullGfxDevice::IdOf(target.get()));
    // The size is checked with ASSERT because the comparison after it reads 16 bytes from this
    // data.
    ASSERT_EQ(draw.psConstants[0].size(), 16u);
    EXPECT_EQ(std::memcmp(draw.psConstants[0].data(), tint, 16), 0);
    // Unbound state reads as the defaults.
    EXPECT_EQ(draw.rasterizer.cullMode, GfxCullMode::Back);
    EXPECT_TRUE(draw.depthStencil.depthEnable);

    ASSERT_EQ(device_->Maps().size(), 1u);
    EXPECT_EQ(device_->Maps()[0].mode, GfxMap::WriteDiscard);
    ASSERT_EQ(device_->Uploads().size(), 1u);
    EXPECT_EQ(device_->Uploads()[0].resource, NullGfxDevice::IdOf(cb.get()));

    // Destroying a bound object unbinds it; the old record keeps its copy.
    blendState.reset();
    sampler.reset();
    ctx_.Draw(1, 0);
    ASSERT_EQ(device_->Draws().size(), 2u);
    // With the blend state gone, the second draw records the default description, in which
    // blending is off.
    EXPECT_FALSE(device_->Draws()[1].blend.renderTarget[0].blendEnable);
    EXPECT_FALSE(device_->Draws()[1].samplerBound[2]);
    EXPECT_TRUE(device_->Draws()[0].blend.renderTarget[0].blendEnable);
    EXPECT_EQ(device_->CountOf(NullGfxCall::Draw), 2u);
    device_->ClearRecord();
    EXPECT_TRUE(device_->Draws().empty());
    EXPECT_TRUE(device_->Events().empty());
}

// The index buffer offset, start index and base vertex are all non-zero, so leaving out any one of
// them changes the vertices that are recorded.
TEST_F(NullGfxTest, IndexedDrawRecordsTheVerticesItsIndicesName) {
    GfxBufferDesc vbd{4 * sizeof(Vertex16), GfxUsage::Default, GFX_BIND_VERTEX_BUFFER};
    Vertex16 vertices[4];
    for (uint32_t i = 0; i < 4; ++i) vertices[i] = {float(i), 0, 0, 0xFF000000u | i};
    GfxSubresourceData vdata{vertices};
    std::unique_ptr<GfxBuffer> vb;
    ASSERT_EQ(device_->CreateBuffer(vbd, &vdata, &vb), GFX_OK);
    // The last two indices name vertices past the buffer's end.
    const uint16_t indices[8] = {9, 0, 1, 2, 2, 1, 3, 60};
    GfxBufferDesc ibd{sizeof indices, GfxUsage::Immutable, GFX_BIND_INDEX_BUFFER};
    GfxSubresourceData idata{indices};
    std::unique_ptr<GfxBuffer> ib;
    ASSERT_EQ(device_->CreateBuffer(ibd, &idata, &ib), GFX_OK);
    ctx_.IASetVertexBuffer(vb.get(), sizeof(Vertex16), 0);
    // The offset counts bytes, so 2 steps over one uint16_t, the leading 9.
    ctx_.IASetIndexBuffer(ib.get(), 2);  // skips the first index
    ctx_.IASetPrimitiveTopology(GfxPrimitiveTopology::TriangleList);
    // From index 1 of the bound range (indices 1, 2, 2, 1, 3, 60) with base vertex -1.
    ctx_.DrawIndexed(6, 1, -1);
    ASSERT_EQ(device_->Draws().size(), 1u);
    const NullGfxDraw& draw = device_->Draws()[0];
    EXPECT_TRUE(draw.indexed);
    EXPECT_EQ(draw.indexBuffer, NullGfxDevice::IdOf(ib.get()));
    // The count stays at the six requested indices even though only five vertices can be stored.
    EXPECT_EQ(draw.vertexCount, 6u);
    EXPECT_EQ(draw.startIndex, 1u);
    EXPECT_EQ(draw.baseVertex, -1);
    // Adding -1 to 1, 2, 2, 1, 3, 60 gives 0, 1, 1, 0, 2, 59. The buffer holds vertices 0 to 3, so
    // 59 contributes no bytes and five vertices remain.
    const uint32_t expected[5] = {0, 1, 1, 0, 2};  // 60 - 1 is past the end
    ASSERT_EQ(draw.vertices.size(), 5 * sizeof(Vertex16));
    for (int i = 0; i < 5; ++i) {
        Vertex16 v;
        // The recorded vertices are raw bytes, so each one is copied into a real Vertex16 before
        // its colour is read.
        std::memcpy(&v, draw.vertices.data() + i * sizeof(Vertex16), sizeof v);
        EXPECT_EQ(v.colour & 0xFF, expected[i]) << "vertex " << i;
    }
    // An indexed draw is counted under the same call kind as a plain one.
    EXPECT_EQ(device_->CountOf(NullGfxCall::Draw), 1u);
}

// Without vertex recording the draws are still recorded, with their counts
// and bindings, but no vertex bytes.
TEST(NullGfxOptionsTest, DrawsKeepNoVerticesWhenRecordingThemIsOff) {
    NullGfxOptions options;
    options.recordVertices = false;
    std::unique_ptr<NullGfxDevice> device = NullGfx_CreateDevice(options);
    GfxContext& ctx = device->ImmediateContext();
    Vertex16 vertices[4];
    for (uint32_t i = 0; i < 4; ++i) vertices[i] = {float(i), 0, 0, 0xFF000000u | i};
    GfxBufferDesc vbd{sizeof vertices, GfxUsage::Default, GFX_BIND_VERTEX_BUFFER};
    GfxSubresourceData vdata{vertices};
    std::unique_ptr<GfxBuffer> vb;
    ASSERT_EQ(device->CreateBuffer(vbd, &vdata, &vb), GFX_OK);
    const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
    GfxBufferDesc ibd{sizeof indices, GfxUsage::Immutable, GFX_BIND_INDEX_BUFFER};
    GfxSubresourceData idata{indices};
    std::unique_ptr<GfxBuffer> ib;
    ASSERT_EQ(device->CreateBuffer(ibd, &idata, &ib), GFX_OK);
    ctx.IASetVertexBuffer(vb.get(), sizeof(Vertex16), 0);
    ctx.IASetIndexBuffer(ib.get(), 0);
    ctx.IASetPrimitiveTopology(GfxPrimitiveTopology::TriangleList);
    // One plain and one indexed draw, so that the option is checked for both ways of gathering
    // vertices.
    ctx.Draw(4, 0);
    ctx.DrawIndexed(6, 0, 0);
    ASSERT_EQ(device->Draws().size(), 2u);
    for (const NullGfxDraw& draw : device->Draws()) {
        EXPECT_EQ(draw.vertexBuffer, NullGfxDevice::IdOf(vb.get()));
        EXPECT_TRUE(draw.vertices.empty());
    }
    EXPECT_EQ(device->Draws()[0].vertexCount, 4u);
    EXPECT_EQ(device->Draws()[1].vertexCount, 6u);
    EXPECT_TRUE(device->Draws()[1].indexed);
}

// Each table row is a description that must be refused, and its name is printed on failure. EXPECT
// is used in the loops so that one bad row does not hide the others.
TEST_F(NullGfxTest, DescriptionsOutsideTheSubsetAreRefused) {
    struct BufferCase {
        const char* name;
        GfxBufferDesc desc;
    };
    // A constant buffer's size must be a multiple of 16: 20 is refused here, while the first test
    // creates one of 16 bytes.
    const BufferCase buffers[] = {
        {"empty", {0, GfxUsage::Default, GFX_BIND_VERTEX_BUFFER}},
        {"constant not 16-byte", {20, GfxUsage::Default, GFX_BIND_CONSTANT_BUFFER}},
        {"dynamic without write", {64, GfxUsage::Dynamic, GFX_BIND_VERTEX_BUFFER}},
        {"default with access", {64, GfxUsage::Default, GFX_BIND_VERTEX_BUFFER, GFX_CPU_ACCESS_WRITE}},
        {"staging buffer", {64, GfxUsage::Staging, 0, GFX_CPU_ACCESS_READ}},
    };
    for (const BufferCase& c : buffers) {
        std::unique_ptr<GfxBuffer> b;
        EXPECT_EQ(device_->CreateBuffer(c.desc, nullptr, &b), GFX_E_INVALIDARG) << c.name;
        // A refused creation must leave the caller's pointer empty.
        EXPECT_EQ(b, nullptr);
    }
    struct TextureCase {
        const char* name;
        GfxTexture2DDesc desc;
    };
    // The defaults stand for one sample, one level and default usage without CPU access, so a row
    // spells out only as much as it needs to break a rule.
    auto tex = [](uint32_t w, uint32_t h, GfxFormat f, uint32_t bind, uint32_t samples = 1,
                  uint32_t levels = 1, GfxUsage usage = GfxUsage::Default, uint32_t cpu = 0) {
        GfxTexture2DDesc d;
        d.width = w;
        d.height = h;
        d.format = f;
        d.bindFlags = bind;
        d.sampleCount = samples;
        d.mipLevels = levels;
        d.usage = usage;
        d.cpuAccessFlags = cpu;
        return d;
    };
    // A 4 x 4 texture has three mip levels (4, 2 and 1), which is why asking for four is too many.
    const TextureCase textures[] = {
        {"zero size", tex(0, 4, GfxFormat::R8G8B8A8_UNORM, GFX_BIND_SHADER_RESOURCE)},
        {"too large", tex(16385, 4, GfxFormat::R8G8B8A8_UNORM, GFX_BIND_SHADER_RESOURCE)},
        {"no mapping", tex(4, 4, GfxFormat::UNKNOWN, GFX_BIND_SHADER_RESOURCE)},
        {"vertex format", tex(4, 4, GfxFormat::R32G32B32_FLOAT, GFX_BIND_SHADER_RESOURCE)},
        {"multisampled", tex(4, 4, GfxFormat::R8G8B8A8_UNORM, GFX_BIND_RENDER_TARGET, 4)},
        {"too many levels", tex(4, 4, GfxFormat::R8G8B8A8_UNORM, GFX_BIND_SHADER_RESOURCE, 1, 4)},
        {"compressed target", tex(4, 4, GfxFormat::BC3_UNORM, GFX_BIND_RENDER_TARGET)},
        {"colour as depth", tex(4, 4, GfxFormat::R8G8B8A8_UNORM, GFX_BIND_DEPTH_STENCIL)},
        {"staging bound", tex(4, 4, GfxFormat::R8G8B8A8_UNORM, GFX_BIND_SHADER_RESOURCE, 1, 1,
                              GfxUsage::Staging, GFX_CPU_ACCESS_READ)},
        {"staging without access", tex(4, 4, GfxFormat::R8G8B8A8_UNORM, 0, 1, 1, GfxUsage::Staging)},
    };
    for (const TextureCase& c : textures) {
        std::unique_ptr<GfxTexture2D> t;
        EXPECT_EQ(device_->CreateTexture2D(c.desc, nullptr, &t), GFX_E_INVALIDARG) << c.name;
        EXPECT_EQ(t, nullptr);
    }
    // A view needs the matching bind flag.
    std::unique_ptr<GfxTexture2D> t;
    // The plain 4 x 4 description is accepted, which shows that the refusals above come from what
    // their rows changed.
    ASSERT_EQ(device_->CreateTexture2D(tex(4, 4, GfxFormat::R8G8B8A8_UNORM, GFX_BIND_SHADER_RESOURCE),
                                       nullptr, &t),
              GFX_OK);
    std::unique_ptr<GfxRenderTargetView> rtv;
    EXPECT_EQ(device_->CreateRenderTargetView(t.get(), nullptr, &rtv), GFX_E_INVALIDARG);
    // Default textures cannot be mapped.
    GfxMappedSubresource mapped;
    EXPECT_EQ(ctx_.Map(t.get(), 0, GfxMap::Read, 0, &mapped), GFX_E_INVALIDARG);
    EXPECT_EQ(mapped.data, nullptr);
}

TEST_F(NullGfxTest, BytesRoundTripThroughUploadsCopiesAndMaps) {
    GfxTexture2DDesc d;
    d.width = 4;
    d.height = 2;
    d.format = GfxFormat::R8_UNORM;
    d.bindFlags = GFX_BIND_SHADER_RESOURCE;
    std::unique_ptr<GfxTexture2D> t;
    ASSERT_EQ(device_->CreateTexture2D(d, nullptr, &t), GFX_OK);
    const uint8_t patch[4] = {1, 2, 3, 4};
    // The fields run left, top, front, right, bottom, back, with the far edges exclusive: columns
    // 1 and 2 of rows 0 and 1.
    GfxBox box{1, 0, 0, 3, 2, 1};
    ASSERT_EQ(ctx_.UpdateSubresource(t.get(), 0, &box, patch, 2, 0), GFX_OK);
    // The patch has a pitch of 2, so 1, 2 go to row 0 and 3, 4 to row 1, each from column 1.
    // Texels outside the box keep the zeros of a texture created without data.
    EXPECT_EQ(device_->Contents(t.get(), 0), (std::vector<uint8_t>{0, 1, 2, 0, 0, 3, 4, 0}));

    GfxTexture2DDesc sd = d;
    // Only the width changes, so the staging texture is 2 x 2. Staging textures must have no bind
    // flags and must have CPU access.
    sd.width = 2;
    sd.usage = GfxUsage::Staging;
    sd.bindFlags = 0;
    sd.cpuAccessFlags = GFX_CPU_ACCESS_READ;
    std::unique_ptr<GfxTexture2D> staging;
    ASSERT_EQ(device_->CreateTexture2D(sd, nullptr, &staging), GFX_OK);
    // Selects column 2 alone, which holds 2 and 4. Copied to x = 1, it gives the rows 0, 2 and 0,
    // 4 expected below.
    GfxBox region{2, 0, 0, 3, 2, 1};
    ASSERT_EQ(ctx_.CopySubresourceRegion(staging.get(), 0, 1, 0, 0, t.get(), 0, &region), GFX_OK);
    GfxMappedSubresource mapped;
    ASSERT_EQ(ctx_.Map(staging.get(), 0, GfxMap::Read, 0, &mapped), GFX_OK);
    // Rows are tightly packed at one byte per texel; reading four consecutive bytes below relies
    // on that.
    EXPECT_EQ(mapped.rowPitch, 2u);
    const uint8_t* p = static_cast<const uint8_t*>(mapped.data);
    EXPECT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{0, 2, 0, 4}));
    // A second map of the same level before the unmap is refused.
    GfxMappedSubresource again;
    EXPECT_EQ(ctx_.Map(staging.get(), 0, GfxMap::Read, 0, &again), GFX_E_INVALIDARG);
    // The unmap must come before the write attempt, so that the refusal is due to the missing
    // write access and not to a map still open.
    ctx_.Unmap(staging.get(), 0);
    // Writing into a read-only staging texture is refused.
    EXPECT_EQ(ctx_.Map(staging.get(), 0, GfxMap::Write, 0, &again), GFX_E_INVALIDARG);
}

TEST_F(NullGfxTest, InjectedFailuresReachTheCaller) {
    // The failure applies to one call only: the same description succeeds on the second attempt.
    device_->FailNext(NullGfxCall::CreateBuffer, GFX_E_OUTOFMEMORY);
    GfxBufferDesc bd{16, GfxUsage::Default, GFX_BIND_VERTEX_BUFFER};
    std::unique_ptr<GfxBuffer> b;
    EXPECT_EQ(device_->CreateBuffer(bd, nullptr, &b), GFX_E_OUTOFMEMORY);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(device_->CreateBuffer(bd, nullptr, &b), GFX_OK);

    std::unique_ptr<GfxSwapChain> chain;
    ASSERT_EQ(device_->Adapter().CreateSwapChain(GfxSwapChainDesc{}, nullptr, &chain), GFX_OK);
    device_->FailNext(NullGfxCall::Present, GFX_ERROR_WAS_STILL_DRAWING);
    EXPECT_EQ(chain->Present(0, GFX_PRESENT_DO_NOT_WAIT), GFX_ERROR_WAS_STILL_DRAWING);
    // A present that fails is not counted.
    EXPECT_EQ(device_->PresentCount(), 0u);
    EXPECT_EQ(chain->Present(1, 0), GFX_OK);
    EXPECT_EQ(device_->PresentCount(), 1u);
    device_->FailNext(NullGfxCall::GetContainingOutput, GFX_ERROR_NOT_CURRENTLY_AVAILABLE);
    GfxOutput* output = nullptr;
    EXPECT_EQ(chain->GetContainingOutput(&output), GFX_ERROR_NOT_CURRENTLY_AVAILABLE);
    EXPECT_EQ(output, nullptr);
    device_->SetRemovedReason(GFX_ERROR_DEVICE_REMOVED);
    EXPECT_EQ(device_->GetDeviceRemovedReason(), GFX_ERROR_DEVICE_REMOVED);
    // The swap chain and the buffer have to be released before the live count is read. Zero then
    // also shows that the failed creation left no object behind.
    chain.reset();
    b.reset();
    EXPECT_EQ(device_->LiveObjectCount(), 0u);
}

// CaptureLog ignores its user pointer and appends here, so the list outlives a test and has to be
// cleared before the sink is installed.
std::vector<std::string> g_logLines;
void CaptureLog(LogLevel, const char* area, const char* text, void*) {
    g_logLines.push_back(std::string(area) + ": " + text);
}

TEST(PlatformGfxTest, CreationFallsBackToTheNullDeviceAndPicksALevel) {
    const GfxFeatureLevel levels[] = {GfxFeatureLevel::Level_11_1, GfxFeatureLevel::Level_11_0,
                                      GfxFeatureLevel::Level_10_0};
    std::unique_ptr<GfxDevice> device;
    GfxFeatureLevel obtained{};
    // A level count of zero is refused even though the array itself has entries.
    EXPECT_EQ(PlatformGfx_CreateDevice(GfxDriverType::Hardware, levels, 0, &device, &obtained),
              GFX_E_INVALIDARG);

    g_logLines.clear();
    LogSink old = Log_SetSink(CaptureLog, nullptr);
    // A factory that returns no device leads to the null device, and the name given here must
    // appear in a log line.
    PlatformGfx_SetFactory([]() -> std::unique_ptr<GfxDevice> { return nullptr; }, "broken");
    GfxResult result = PlatformGfx_CreateDevice(GfxDriverType::Hardware, levels, 3, &device, &obtained);
    PlatformGfx_SetFactory([]() -> std::unique_ptr<GfxDevice> {
        NullGfxOptions options;
        // Level 9_3 lies below the requested levels, so this device exists but cannot satisfy the
        // request.
        options.featureLevel = GfxFeatureLevel::Level_9_3;
        return NullGfx_CreateDevice(options);
    }, "old");
    std::unique_ptr<GfxDevice> old93;
    GfxResult tooOld = PlatformGfx_CreateDevice(GfxDriverType::Hardware, levels, 3, &old93, nullptr);
    // The factory and sink are restored before the first ASSERT below, because a failing ASSERT
    // returns at once and would leave them in place for later tests.
    PlatformGfx_SetFactory(nullptr, nullptr);
    Log_SetSink(old, nullptr);

    ASSERT_EQ(result, GFX_OK);
    ASSERT_NE(device, nullptr);
    EXPECT_STREQ(device->Name(), "null");
    EXPECT_EQ(obtained, GfxFeatureLevel::Level_11_0);  // 11_1 skipped, as on older systems
    bool logged = false;
    for (const std::string& line : g_logLines) logged = logged || line.find("broken") != std::string::npos;
    EXPECT_TRUE(logged);
    // A device whose level is too low is reported as an error, unlike a missing device, which is
    // replaced by the null one.
    EXPECT_EQ(tooOld, GFX_ERROR_UNSUPPORTED);
    EXPECT_EQ(old93, nullptr);
}

TEST(PlatformGfxTest, SemanticsMapToFixedAttributeLocations) {
    struct Case {
        const char* semantic;
        uint32_t index;
        int location;
    };
    // TEXCOORD n maps to 3 + n for n up to 7, so 7 gives 10. TEXCOORD 8 would give 11, which
    // belongs to COLOR 1, and is refused with -1. The lower-case row shows that case does not
    // matter, and a null name also gives -1.
    const Case cases[] = {
        {"POSITION", 0, 0}, {"color", 0, 1},     {"NORMAL", 0, 2},   {"TEXCOORD", 0, 3},
        {"TEXCOORD", 7, 10}, {"TEXCOORD", 8, -1}, {"COLOR", 1, 11},  {"BLENDINDICES", 0, 15},
        {"POSITION", 1, -1}, {"FOG", 0, -1},      {nullptr, 0, -1},
    };
    for (const Case& c : cases) {
        // The null name is replaced in the message because streaming a null character pointer is
        // undefined.
        EXPECT_EQ(Gfx_SemanticLocation(c.semantic, c.index), c.location)
            << (c.semantic ? c.semantic : "null") << c.index;
    }
    EXPECT_NE(Gfx_ResultText(GFX_ERROR_DEVICE_REMOVED), nullptr);
    // A code without a text gives null, so callers must check before printing it.
    EXPECT_EQ(Gfx_ResultText(0x12345), nullptr);
    // An occluded window counts as success, so code that tests only for failure will not notice
    // it, whereas a present that would have to wait counts as failure.
    EXPECT_TRUE(GfxSucceeded(GFX_STATUS_OCCLUDED));
    EXPECT_TRUE(GfxFailed(GFX_ERROR_WAS_STILL_DRAWING));
}

}  // namespace

}  // namespace gfx_null_tests
