// Resources, shaders and presentation on the OpenGL device: texture formats
// round-trip through upload and read-back, depth texels keep the Direct3D
// layout, shaders get their uniforms and samplers, failures come back as
// results, and presenting counts frames and writes them out.
#include <png.h>
#include <unistd.h>

#include <cmath>

#include "tests/platform/gl/gl_fixture.h"

namespace {

// Splits each word into bytesPerWord bytes, lowest byte first, so a packed texel can be written as
// one number: 0x1234 with 2 bytes gives 34 12. Bits above that width are dropped.
std::vector<uint8_t> Bytes(std::initializer_list<uint32_t> words, uint32_t bytesPerWord) {
    std::vector<uint8_t> out;
    for (uint32_t w : words) {
        for (uint32_t i = 0; i < bytesPerWord; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
    }
    return out;
}

// Takes the bit patterns of the floats as they lie in memory, so the comparison after read-back is
// bit for bit and not by value.
std::vector<uint8_t> Floats(std::initializer_list<float> values) {
    std::vector<uint8_t> out(values.size() * 4);
    std::memcpy(out.data(), values.begin(), out.size());
    return out;
}

// Runs each format through three writes (initial data, a one-texel box and a clear through a
// render target view) and compares the raw bytes after each. Both devices' texel layout and row
// order have to agree with the tables for all three to pass.
TEST_P(GlDeviceTest, TextureFormatsRoundTripAndRender) {
    struct Case {
        const char* name;
        GfxFormat format;
        uint32_t bpp;
        std::vector<uint8_t> texels;  // 2 x 2, rows from the top
        std::vector<uint8_t> red;     // one texel of (1, 0, 0, 1)
    };
    const uint16_t one = 0x3C00;  // 1.0 as a half float
    // Texel words are chosen to differ within a row and between rows, so swapped rows or channels
    // show up. In rgba4 the red texel is 0xFF00: alpha in the top four bits, red below it, then
    // green and blue at zero. The rgba16f row has 0x0001 and 0x7BFF, the smallest and largest
    // positive finite halves, which survive only if no step rounds them.
    const Case cases[] = {
        {"rgba8", GfxFormat::R8G8B8A8_UNORM, 4,
         Bytes({0x01020304, 0xA0B0C0D0, 0x00FF00FF, 0x7F7F7F7F}, 4), Bytes({0xFF0000FF}, 4)},
        {"r16f", GfxFormat::R16_FLOAT, 2, Bytes({0x3C00, 0x3800, 0xC000, 0x0000}, 2), Bytes({one}, 2)},
        {"r32f", GfxFormat::R32_FLOAT, 4, Floats({1.5f, -3.25f, 0.0f, 1e6f}), Floats({1.0f})},
        {"rgba4", GfxFormat::B4G4R4A4_UNORM, 2, Bytes({0x1234, 0xF0F0, 0x0F0F, 0xABCD}, 2),
         Bytes({0xFF00}, 2)},
        {"r8", GfxFormat::R8_UNORM, 1, Bytes({0x00, 0x7F, 0x80, 0xFF}, 1), Bytes({0xFF}, 1)},
        {"rg8", GfxFormat::R8G8_UNORM, 2, Bytes({0x0102, 0xFEFF, 0x8000, 0x0080}, 2),
         Bytes({0x00FF}, 2)},
        {"rgba16f", GfxFormat::R16G16B16A16_FLOAT, 8,
         Bytes({0x3C00, 0x3800, 0xC000, 0x0000, 0x4000, 0x3400, 0xBC00, 0x3C00, 0x0001, 0x7BFF,
                0x3555, 0x3C00, 0x0000, 0x0000, 0x0000, 0x0000},
               2),
         Bytes({one, 0, 0, one}, 2)},
        {"rgba32f", GfxFormat::R32G32B32A32_FLOAT, 16,
         Floats({1, 2, 3, 4, -1, -2, -3, -4, 0.5f, 0.25f, 0.125f, 1, 1e-3f, 1e3f, 0, 0}),
         Floats({1, 0, 0, 1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t support = 0;
        ASSERT_EQ(device_->CheckFormatSupport(c.format, &support), GFX_OK);
        // The mask comes first so that a device may report further bits; all the bits of the mask
        // have to be set.
        EXPECT_EQ(support & 0xC220u, 0xC220u);
        // Rows given with padding: the pitch, not the width, steps between them.
        uint32_t pitch = 2 * c.bpp + 4;
        // The filler 0xEE makes a wrong row step visible. For r8 the pitch is 2 * 1 + 4 = 6, so
        // the buffer is 00 7F EE EE EE EE 80 FF EE EE EE EE; stepping by the width would read EE
        // as the second row.
        std::vector<uint8_t> padded(pitch * 2, 0xEE);
        std::memcpy(padded.data(), c.texels.data(), 2 * c.bpp);
        std::memcpy(padded.data() + pitch, c.texels.data() + 2 * c.bpp, 2 * c.bpp);
        GfxTexture2DDesc desc;
        desc.width = desc.height = 2;
        desc.format = c.format;
        // Both uses are needed: the clear at the end of the loop goes through a render target view
        // of this same texture.
        desc.bindFlags = GFX_BIND_SHADER_RESOURCE | GFX_BIND_RENDER_TARGET;
        GfxSubresourceData init{padded.data(), pitch, 0};
        std::unique_ptr<GfxTexture2D> texture;
        ASSERT_EQ(device_->CreateTexture2D(desc, &init, &texture), GFX_OK);
        EXPECT_EQ(ReadBack(texture.get()), c.texels);

        // One texel replaced through a box, bottom right.
        GfxBox box{1, 1, 0, 2, 2, 1};
        // The box's upper ends are exclusive, so 1 to 2 on both axes is a single texel. The source
        // is just that texel without padding, hence bpp as its pitch.
        ASSERT_EQ(Ctx().UpdateSubresource(texture.get(), 0, &box, c.red.data(), c.bpp, 0), GFX_OK);
        std::vector<uint8_t> expected = c.texels;
        // Texel (1, 1) is number 1 * 2 + 1 = 3 in row order, so for rgba16f it starts at byte 24.
        // The other three must keep their uploaded values.
        std::memcpy(expected.data() + 3 * c.bpp, c.red.data(), c.bpp);
        EXPECT_EQ(ReadBack(texture.get()), expected);

        // As a render target.
        std::unique_ptr<GfxRenderTargetView> view;
        ASSERT_EQ(device_->CreateRenderTargetView(texture.get(), nullptr, &view), GFX_OK);
        const float red[4] = {1, 0, 0, 1};
        Ctx().ClearRenderTargetView(view.get(), red);
        std::vector<uint8_t> cleared = ReadBack(texture.get());
        // The size is asserted first because the next line reads from the start of the second row
        // and would run past a shorter vector.
        ASSERT_EQ(cleared.size(), 4 * c.bpp);
        EXPECT_TRUE(std::equal(c.red.begin(), c.red.end(), cleared.begin() + 2 * c.bpp));
    }
}

// Gives each level its own range of values (0 to 15, 100 to 103, 200), so a level read from the
// wrong place can't pass by chance.
TEST_P(GlDeviceTest, MipLevelsAndRegionsReadBackTopFirst) {
    GfxTexture2DDesc desc;
    desc.width = desc.height = 4;
    // Zero asks for the full chain. A 4 x 4 texture goes 4, 2, 1, which is why three initial
    // levels are supplied below and three are expected in the description.
    desc.mipLevels = 0;
    desc.format = GfxFormat::R8_UNORM;
    desc.bindFlags = GFX_BIND_SHADER_RESOURCE;
    std::vector<uint8_t> l0(16), l1(4), l2(1);
    // The value at (x, y) is 4 * y + x, which lets the copied region below be worked out by hand.
    for (uint8_t i = 0; i < 16; ++i) l0[i] = i;
    l1 = {100, 101, 102, 103};
    l2 = {200};
    // One entry per level, largest first, each with the pitch of its own width: 4, 2 and 1 bytes.
    GfxSubresourceData init[3] = {{l0.data(), 4, 0}, {l1.data(), 2, 0}, {l2.data(), 1, 0}};
    std::unique_ptr<GfxTexture2D> texture;
    ASSERT_EQ(device_->CreateTexture2D(desc, init, &texture), GFX_OK);
    EXPECT_EQ(texture->Desc().mipLevels, 3u);
    EXPECT_EQ(ReadBack(texture.get(), 1), l1);
    EXPECT_EQ(ReadBack(texture.get(), 2), l2);

    // A 2 x 2 region from (1, 2) lands at (1, 0) of a 3 x 2 staging texture.
    GfxTexture2DDesc sd = desc;
    sd.width = 3;
    sd.height = 2;
    // Set explicitly, since the copied description holds 0, the request for a full chain.
    sd.mipLevels = 1;
    sd.usage = GfxUsage::Staging;
    sd.bindFlags = 0;
    sd.cpuAccessFlags = GFX_CPU_ACCESS_READ;
    std::unique_ptr<GfxTexture2D> staging;
    ASSERT_EQ(device_->CreateTexture2D(sd, nullptr, &staging), GFX_OK);
    GfxBox box{1, 2, 0, 3, 4, 1};
    ASSERT_EQ(Ctx().CopySubresourceRegion(staging.get(), 0, 1, 0, 0, texture.get(), 0, &box), GFX_OK);
    GfxMappedSubresource mapped;
    ASSERT_EQ(Ctx().Map(staging.get(), 0, GfxMap::Read, 0, &mapped), GFX_OK);
    const uint8_t* p = static_cast<const uint8_t*>(mapped.data);
    // Rows 2 and 3 of the source give 4 * 2 + 1 = 9, 10 and 4 * 3 + 1 = 13, 14. They land in
    // columns 1 and 2, and column 0 keeps its zeros. Reading six bytes in one run also requires
    // the mapped rows to be 3 bytes apart, with no alignment padding.
    EXPECT_EQ(std::vector<uint8_t>(p, p + 6), (std::vector<uint8_t>{0, 9, 10, 0, 13, 14}));
    Ctx().Unmap(staging.get(), 0);

    // A box outside the source and a region past the destination are refused.
    GfxBox outside{3, 3, 0, 5, 5, 1};
    // The box ends at 5 in a source 4 texels wide and high. It is refused as a whole, not clipped
    // to the part that exists.
    EXPECT_EQ(Ctx().CopySubresourceRegion(staging.get(), 0, 0, 0, 0, texture.get(), 0, &outside),
              GFX_E_INVALIDARG);
    // The same box that fitted at x = 1 is 2 wide, so from x = 2 it would end at 4 in a
    // destination of width 3.
    EXPECT_EQ(Ctx().CopySubresourceRegion(staging.get(), 0, 2, 0, 0, texture.get(), 0, &box),
              GFX_E_INVALIDARG);
}

// Depth data gets in by way of a staging texture: map it, write packed texels, unmap, then copy
// the whole resource. Reading the depth texture back must give the same 32-bit words.
TEST_P(GlDeviceTest, DepthTexelsWrittenThroughStagingKeepTheirLayout) {
    GfxTexture2DDesc desc;
    desc.width = 2;
    desc.height = 1;
    desc.format = GfxFormat::R24G8_TYPELESS;
    desc.bindFlags = GFX_BIND_DEPTH_STENCIL | GFX_BIND_SHADER_RESOURCE;
    std::unique_ptr<GfxTexture2D> depth;
    ASSERT_EQ(device_->CreateTexture2D(desc, nullptr, &depth), GFX_OK);
    GfxTexture2DDesc sd = desc;
    sd.usage = GfxUsage::Staging;
    sd.bindFlags = 0;
    sd.cpuAccessFlags = GFX_CPU_ACCESS_READ | GFX_CPU_ACCESS_WRITE;
    std::unique_ptr<GfxTexture2D> staging;
    ASSERT_EQ(device_->CreateTexture2D(sd, nullptr, &staging), GFX_OK);
    GfxMappedSubresource mapped;
    ASSERT_EQ(Ctx().Map(staging.get(), 0, GfxMap::ReadWrite, 0, &mapped), GFX_OK);
    // The first word is stencil 0x05 with depth 0x123456. The second pairs the full stencil 0xFF
    // with depth 1, the smallest step above zero, so a conversion that rounds depth or mixes the
    // two parts changes a word.
    const uint32_t texels[2] = {0x05123456u, 0xFF000001u};  // stencil on top, depth below
    std::memcpy(mapped.data, texels, 8);
    Ctx().Unmap(staging.get(), 0);
    ASSERT_EQ(Ctx().CopyResource(depth.get(), staging.get()), GFX_OK);
    std::vector<uint8_t> back = ReadBack(depth.get());
    EXPECT_EQ(Pixel(back, 2, 0, 0), texels[0]);
    EXPECT_EQ(Pixel(back, 2, 1, 0), texels[1]);
    // Depth textures take no uploads and copy whole only.
    EXPECT_EQ(Ctx().UpdateSubresource(depth.get(), 0, nullptr, texels, 8, 0), GFX_E_INVALIDARG);
    GfxBox half{0, 0, 0, 1, 1, 1};
    // The box covers one of the two texels, so it is a partial copy and is refused although it
    // lies inside the source.
    EXPECT_EQ(Ctx().CopySubresourceRegion(staging.get(), 0, 0, 0, 0, depth.get(), 0, &half),
              GFX_E_INVALIDARG);
}

// Follows values from the constant buffer, texture and vertex buffer to pixels, with uniforms the
// test describes itself. It draws once with neutral values and once with changed ones.
TEST_P(GlDeviceTest, ShaderUniformsAndSamplerDrawExpectedPixels) {
    const char* vs = R"(#version 330 core
layout(location = 0) in vec3 in_Position;
layout(location = 1) in vec4 in_Colour;
layout(location = 3) in vec2 in_TexCoord;
uniform mat4 u_Matrix;
out vec4 v_Colour;
out vec2 v_TexCoord;
void main() {
    gl_Position = u_Matrix * vec4(in_Position, 1.0);
    v_Colour = in_Colour;
    v_TexCoord = in_TexCoord;
}
)";
    // Each uniform leaves its own trace in the pixel: u_Offsets[1] moves the lookup, u_Tint scales
    // the channels and u_Mode inverts the colour. Using element 1 of the array also checks the
    // step between elements.
    const char* ps = R"(#version 330 core
in vec4 v_Colour;
in vec2 v_TexCoord;
uniform vec4 u_Tint;
uniform vec2 u_Offsets[3];
uniform int u_Mode;
uniform sampler2D u_Texture;
out vec4 o_Colour;
void main() {
    vec4 c = texture(u_Texture, v_TexCoord + u_Offsets[1]) * u_Tint * v_Colour;
    if (u_Mode == 2) c.rgb = vec3(1.0) - c.rgb;
    o_Colour = c;
}
)";
    // The plain reflection lacks the texture coordinate this shader reads. With it added, layout
    // creation can tell that the input needs an element.
    GfxShaderReflection vsr = PlainVertexReflection();
    vsr.inputs.push_back({"TEXCOORD", 0});
    GfxShaderReflection psr;
    // The 80 bytes are 16 for the tint, 48 for three offsets at 16 bytes each and 16 for the mode
    // with its padding. The size and the offsets below must match struct Material further down.
    psr.constantBuffers.push_back({"Material", 0, 80});
    const uint32_t kFloat = static_cast<uint32_t>(GfxShaderVarType::Float);
    psr.variables.push_back({"u_Tint", 0, 0, 16, kFloat, 4, 1, 0});
    // The size is 40, not 48: two full 16-byte steps plus the 8 bytes of the last float2. The next
    // variable still starts at 16 + 48 = 64.
    psr.variables.push_back({"u_Offsets", 0, 16, 40, kFloat, 2, 1, 3});
    psr.variables.push_back({"u_Mode", 0, 64, 4, static_cast<uint32_t>(GfxShaderVarType::Int), 1, 1, 0});
    // Slot 2 has to match the slot given to PSSetShaderResources and PSSetSamplers below.
    psr.samplers.push_back({"u_Texture", 2});
    std::unique_ptr<GfxVertexShader> vso;
    std::unique_ptr<GfxPixelShader> pso;
    MakeShaders(vs, vsr, ps, psr, &vso, &pso);

    // The runner's 24-byte format: texture coordinate, colour, position.
    GfxInputElementDesc elements[3] = {
        {"TEXCOORD", 0, GfxFormat::R32G32_FLOAT, 0, 0},
        {"COLOR", 0, GfxFormat::R8G8B8A8_UNORM, 0, 8},
        {"POSITION", 0, GfxFormat::R32G32B32_FLOAT, 0, 12},
    };
    std::unique_ptr<GfxInputLayout> layout;
    ASSERT_EQ(device_->CreateInputLayout(elements, 3, vso.get(), &layout), GFX_OK);
    // A layout that leaves a shader input unfed is refused.
    std::unique_ptr<GfxInputLayout> partial;
    // Starting at elements + 1 leaves out TEXCOORD, while the vertex shader's reflection still
    // lists it.
    EXPECT_EQ(device_->CreateInputLayout(elements + 1, 2, vso.get(), &partial), GFX_E_INVALIDARG);
    EXPECT_EQ(partial, nullptr);

    UsePlainShaders(View2D(2, 2));  // for the matrix buffer
    // These calls replace the plain shaders just set, so they have to come after UsePlainShaders;
    // the matrix buffer it bound stays in use.
    Ctx().VSSetShader(vso.get());
    Ctx().PSSetShader(pso.get());
    Ctx().IASetInputLayout(layout.get());

    const uint32_t texels[4] = {Rgba(255, 0, 0), Rgba(0, 255, 0), Rgba(0, 0, 255), Rgba(255, 255, 255)};
    GfxTexture2DDesc td;
    td.width = td.height = 2;
    td.format = GfxFormat::R8G8B8A8_UNORM;
    td.bindFlags = GFX_BIND_SHADER_RESOURCE;
    GfxSubresourceData init{texels, 8, 0};
    std::unique_ptr<GfxTexture2D> texture;
    ASSERT_EQ(device_->CreateTexture2D(td, &init, &texture), GFX_OK);
    std::unique_ptr<GfxShaderResourceView> srv;
    ASSERT_EQ(device_->CreateShaderResourceView(texture.get(), nullptr, &srv), GFX_OK);
    // Point sampling with a linear mip filter on a one-level texture: it must
    // still sample (a texture without its level limit would read black).
    GfxSamplerDesc sd;
    sd.filter = GFX_FILTER_MIP_LINEAR;
    std::unique_ptr<GfxSamplerState> sampler;
    ASSERT_EQ(device_->CreateSamplerState(sd, &sampler), GFX_OK);
    GfxShaderResourceView* views[1] = {srv.get()};
    GfxSamplerState* samplers[1] = {sampler.get()};
    // The first argument is the slot and the second the count, so one view goes to slot 2, where
    // the reflection puts u_Texture.
    Ctx().PSSetShaderResources(2, 1, views);
    Ctx().PSSetSamplers(2, 1, samplers);

    // Mirrors the reflected buffer byte for byte: tint at 0, offsets at 16, mode at 64, 80 bytes
    // in total. The neutral start values (white tint, zero offsets, mode 0) let the texture
    // through unchanged.
    struct Material {
        float tint[4];
        float offsets[3][4];  // float2 elements, 16 bytes apart
        int32_t mode;
        int32_t pad[3];
    } material{{1, 1, 1, 1}, {}, 0, {}};
    GfxBufferDesc cbd;
    cbd.byteWidth = sizeof(Material);
    cbd.bindFlags = GFX_BIND_CONSTANT_BUFFER;
    std::unique_ptr<GfxBuffer> cb;
    ASSERT_EQ(device_->CreateBuffer(cbd, nullptr, &cb), GFX_OK);
    ASSERT_EQ(Ctx().UpdateSubresource(cb.get(), 0, nullptr, &material, 0, 0), GFX_OK);
    GfxBuffer* buffers[1] = {cb.get()};
    Ctx().PSSetConstantBuffers(0, 1, buffers);

    Target t = MakeTarget(2, 2);
    BindTarget(t);
    struct Vertex24 {
        float u, v;
        uint32_t colour;
        float x, y, z;
    };
    const uint32_t white = Rgba(255, 255, 255);
    // Two triangles cover the 2 x 2 target while the coordinates run from 0 to 1. The pixel
    // centres 0.5 and 1.5 therefore look up 0.25 and 0.75, the centres of the texels, and each
    // pixel shows exactly one texel.
    const Vertex24 quad[6] = {{0, 0, white, 0, 0, 0}, {1, 0, white, 2, 0, 0}, {0, 1, white, 0, 2, 0},
                              {1, 0, white, 2, 0, 0}, {1, 1, white, 2, 2, 0}, {0, 1, white, 0, 2, 0}};
    GfxBufferDesc vbd;
    vbd.byteWidth = sizeof(quad);
    vbd.bindFlags = GFX_BIND_VERTEX_BUFFER;
    GfxSubresourceData vdata{quad, 0, 0};
    std::unique_ptr<GfxBuffer> vb;
    ASSERT_EQ(device_->CreateBuffer(vbd, &vdata, &vb), GFX_OK);
    Ctx().IASetVertexBuffer(vb.get(), sizeof(Vertex24), 0);
    Ctx().IASetPrimitiveTopology(GfxPrimitiveTopology::TriangleList);
    Ctx().Draw(6, 0);
    std::vector<uint8_t> px = ReadBack(t.texture.get());
    // v = 0 is the first image row.
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(Pixel(px, 2, i % 2, i / 2), texels[i]) << i;

    // New values reach the shader at the next draw: the second offset moves
    // the lookup half a texture right (clamped), the mode inverts.
    material.offsets[1][0] = 0.5f;
    material.mode = 2;
    // Zero red in the tint drops that channel before the inversion, so it comes out full
    // afterwards.
    material.tint[0] = 0.0f;
    ASSERT_EQ(Ctx().UpdateSubresource(cb.get(), 0, nullptr, &material, 0, 0), GFX_OK);
    // No clear is needed in between, as the quad covers the whole target again.
    Ctx().Draw(6, 0);
    px = ReadBack(t.texture.get());
    // Pixel (0, 0) looks up 0.25 + 0.5 = 0.75 and finds green (0, 1, 0). The tint leaves it alone
    // and the inversion gives (1, 0, 1). In the row below the lookup finds white, tinted to (0, 1,
    // 1) and inverted to (1, 0, 0).
    EXPECT_EQ(Pixel(px, 2, 0, 0), Rgba(255, 0, 255));  // green, tinted, inverted
    EXPECT_EQ(Pixel(px, 2, 0, 1), Rgba(255, 0, 0));    // white, tinted, inverted
}

// Covers three places where a shader can fail: compiling the text, being handed something that is
// not shader text, and linking two stages that each compile alone.
TEST_P(GlDeviceTest, ShaderFailuresComeBackAsResults) {
    std::unique_ptr<GfxVertexShader> vs;
    const char* broken = "#version 330 core\nvoid main() { gl_Position = nonsense; }\n";
    EXPECT_EQ(device_->CreateVertexShader(broken, std::strlen(broken), {}, &vs), GFX_E_FAIL);
    EXPECT_EQ(vs, nullptr);
    // Begins with the marker of compiled Direct3D shaders, which a GLSL compiler can't take. The
    // answer has to be the same result as for broken text.
    const uint8_t bytecode[8] = {'D', 'X', 'B', 'C', 1, 2, 3, 4};
    EXPECT_EQ(device_->CreateVertexShader(bytecode, sizeof(bytecode), {}, &vs), GFX_E_FAIL);

    // The vertex stage writes v_A as vec4 and the pixel stage reads it as vec3. Each is valid by
    // itself, so both creations succeed and the mismatch appears only when the two are linked.
    const char* vsText = "#version 330 core\nout vec4 v_A;\nvoid main() { v_A = vec4(1.0); gl_Position = vec4(0.0); }\n";
    const char* psText = "#version 330 core\nin vec3 v_A;\nout vec4 o;\nvoid main() { o = vec4(v_A, 1.0); }\n";
    std::unique_ptr<GfxPixelShader> ps;
    ASSERT_EQ(device_->CreateVertexShader(vsText, std::strlen(vsText), {}, &vs), GFX_OK);
    ASSERT_EQ(device_->CreatePixelShader(psText, std::strlen(psText), {}, &ps), GFX_OK);
    EXPECT_EQ(device_->PrepareShaderPair(vs.get(), ps.get()), GFX_E_FAIL);
    // Drawing with the pair is skipped without harm.
    Target t = MakeTarget(2, 2);
    BindTarget(t);
    UsePlainShaders(View2D(2, 2));
    // Set after UsePlainShaders so that the pair that can't link is the one bound for the draw.
    Ctx().VSSetShader(vs.get());
    Ctx().PSSetShader(ps.get());
    // Had the draw fallen back on the plain shaders, this quad would have turned the pixel red.
    Draw16(Quad(0, 0, 2, 2, Rgba(255, 0, 0)));
    EXPECT_EQ(Pixel(ReadBack(t.texture.get()), 2, 0, 0), Rgba(0, 0, 0));
}

TEST_P(GlDeviceTest, PresentCountsFramesAndWritesThemOut) {
    GfxAdapter& adapter = device_->Adapter();
    // The out values here start at the opposite of what is expected (true, and 9 for the levels),
    // so a call that returns GFX_OK without writing them fails the test.
    bool tearing = true;
    EXPECT_EQ(adapter.CheckTearingSupport(&tearing), GFX_OK);
    EXPECT_FALSE(tearing);
    uint32_t levels = 9;
    // A sample count that is not available is reported as zero levels together with GFX_OK, not as
    // an error.
    EXPECT_EQ(device_->CheckMultisampleQualityLevels(GfxFormat::R8G8B8A8_UNORM, 4, &levels), GFX_OK);
    EXPECT_EQ(levels, 0u);

    GfxSwapChainDesc desc;
    std::unique_ptr<GfxSwapChain> chain;
    ASSERT_EQ(adapter.CreateSwapChain(desc, nullptr, &chain), GFX_OK);
    GfxTexture2D* back = nullptr;
    ASSERT_EQ(chain->GetBuffer(0, &back), GFX_OK);
    EXPECT_EQ(back->Desc().width, 32u);  // the window's client size
    EXPECT_EQ(back->Desc().height, 24u);
    // Declared after the chain, so the view is destroyed before the chain whose buffer it refers
    // to.
    std::unique_ptr<GfxRenderTargetView> rtv;
    ASSERT_EQ(device_->CreateRenderTargetView(back, nullptr, &rtv), GFX_OK);
    const float red[4] = {1, 0, 0, 1};
    Ctx().ClearRenderTargetView(rtv.get(), red);
    GfxRenderTargetView* views[1] = {rtv.get()};
    Ctx().OMSetRenderTargets(1, views, nullptr);
    GfxViewport vp{0, 0, 32, 24, 0, 1};
    Ctx().RSSetViewports(1, &vp);
    UsePlainShaders(View2D(32, 24));
    // One green pixel in the top left corner of a red image marks the orientation and the channel
    // order for the PNG check below.
    Draw16(Quad(0, 0, 1, 1, Rgba(0, 255, 0)));

    for (int i = 0; i < 3; ++i) EXPECT_EQ(chain->Present(0, GFX_PRESENT_DO_NOT_WAIT), GFX_OK);
    // The process id keeps test processes running side by side from writing the same file; %d
    // takes the number of the frame.
    std::string pattern = testing::TempDir() + "vandrel_frame_" + std::to_string(getpid()) + "_%d.png";
    chain->SetFrameDump(pattern.c_str());
    // The fourth Present is the only one made with this pattern set, so the file name ends in 4.
    EXPECT_EQ(chain->Present(1, 0), GFX_OK);
    chain->SetFrameDump("");
    GfxFrameStatistics stats;
    ASSERT_EQ(chain->GetFrameStatistics(&stats), GFX_OK);
    EXPECT_EQ(stats.presentCount, 4u);

    std::string path = testing::TempDir() + "vandrel_frame_" + std::to_string(getpid()) + "_4.png";
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // The version has to be set before this call. It fills in width, height and the file's own
    // format from the header.
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << path;
    // Asks for three bytes per pixel whatever the file holds. It must come before PNG_IMAGE_SIZE,
    // which works from the format: 32 * 24 * 3 = 2304 bytes.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    EXPECT_EQ(image.width, 32u);
    EXPECT_EQ(image.height, 24u);
    // Pixel (0, 0) is green and (1, 0) is red. An image written upside down would begin with red,
    // and one with red and blue swapped would show blue as its second pixel.
    EXPECT_EQ(std::vector<uint8_t>(rgb.begin(), rgb.begin() + 6), (std::vector<uint8_t>{0, 255, 0, 255, 0, 0}));
    unlink(path.c_str());

    GfxOutput* output = nullptr;
    ASSERT_EQ(chain->GetContainingOutput(&output), GFX_OK);
    GfxOutputDesc od;
    ASSERT_EQ(output->GetDesc(&od), GFX_OK);
    EXPECT_NE(od.monitor, 0u);
    EXPECT_EQ(od.refreshRate, 60u);
    EXPECT_EQ(output->WaitForVBlank(), GFX_OK);
    // Fullscreen is refused with a result the caller can handle, and the state asked for next must
    // still be windowed.
    EXPECT_EQ(chain->SetFullscreenState(true, nullptr), GFX_ERROR_NOT_CURRENTLY_AVAILABLE);
    bool fullscreen = true;
    EXPECT_EQ(chain->GetFullscreenState(&fullscreen), GFX_OK);
    EXPECT_FALSE(fullscreen);

    // Resizing keeps the back buffer object; its view sees the new size.
    ASSERT_EQ(chain->ResizeBuffers(0, 16, 8, GfxFormat::UNKNOWN, 0), GFX_OK);
    GfxTexture2D* resized = nullptr;
    ASSERT_EQ(chain->GetBuffer(0, &resized), GFX_OK);
    EXPECT_EQ(resized, back);
    EXPECT_EQ(resized->Desc().width, 16u);
    // Clears through the view made before the resize. The pixel read next is (15, 7), the last one
    // of the 16 x 8 image, so the clear has to reach the whole new extent.
    Ctx().ClearRenderTargetView(rtv.get(), red);
    // The back buffer holds blue, green, red, alpha bytes.
    EXPECT_EQ(Pixel(ReadBack(resized), 16, 15, 7), Rgba(0, 0, 255));
    EXPECT_EQ(chain->Present(0, 0), GFX_OK);
}

}  // namespace
