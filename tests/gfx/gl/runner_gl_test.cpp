// The runner's drawing on the OpenGL device, headless: the coordinate
// conventions through the runner's own path, texture formats through upload
// and read-back, where points land, the render-target stack, a game shader with uniforms and
// samplers set by name, presentation, and block-compressed texture pages.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "runner/gfx/state_objects.h"
#include "runner/gfx/texture_draw.h"
#include "runner/gfx/texture_table.h"
#include "tests/gfx/fallback_image.h"
#include "tests/gfx/gl/runner_gl_fixture.h"
#include "tests/gfx/shader_blob_builder.h"
#include "tests/support/png_rgb.h"

namespace {

// Draws points and quads a few pixels wide through the runner's batch, reads the result back and
// compares it with colours worked out by hand. The usual path is begin frame, clear, queue
// vertices, flush, read, end frame; queued vertices reach the target at a flush, so a flush stands
// before a change of state that must not touch them. Textures handed to Keep are released by the
// fixture's TearDown. Blocks returned by ReadTexturePixels belong to the caller, which frees them
// through MemoryManager_Free.
constexpr uint32_t kBlack = Rgba(0, 0, 0);
// Red sits in the low byte, so kRed is 0xFF0000FF and kBlue is 0xFFFF0000. The alpha defaults to
// 255, which makes kBlack 0xFF000000 and not zero.
constexpr uint32_t kRed = Rgba(255, 0, 0);
constexpr uint32_t kGreen = Rgba(0, 255, 0);
constexpr uint32_t kBlue = Rgba(0, 0, 255);

// A quad of format 36 (position, normal, colour, texture coordinate) facing
// the viewer (normal towards negative z).
void LitQuad(float x0, float y0, float x1, float y1, uint32_t colour) {
    // Copied into the batch byte for byte, so the members must keep the order and size of the
    // vertex format: 12 + 12 + 4 + 8 = 36 bytes, with no padding between them.
    struct V36 {
        float x, y, z;
        float nx, ny, nz;
        uint32_t colour;
        float u, v;
    };
    const float z = GR_GetDepth();
    // Two triangles that share the diagonal from (x0, y0) to (x1, y1), each listed in the same
    // turning direction.
    const V36 v[6] = {{x0, y0, z, 0, 0, -1, colour, 0, 0}, {x1, y0, z, 0, 0, -1, colour, 1, 0},
                      {x1, y1, z, 0, 0, -1, colour, 1, 1}, {x0, y0, z, 0, 0, -1, colour, 0, 0},
                      {x1, y1, z, 0, 0, -1, colour, 1, 1}, {x0, y1, z, 0, 0, -1, colour, 0, 1}};
    // Writes 6 x 36 = 216 bytes into the space the batch hands out. Nothing is drawn yet: the
    // caller sets up the lights first and flushes before changing them.
    std::memcpy(GR_AllocVerts(PRIM_TRIANGLELIST, nullptr, VERTEX_FORMAT_POS_NORMAL_COLOUR_TEX, 6), v, sizeof v);
}

// The lit pair: ambient light is added after the vertex colour is lit, and a
// point light lights fully inside its range and not at all beyond it.
TEST_F(RunnerGlTest, LitPairAddsAmbientAndPointLightsReachTheirRange) {
    ASSERT_TRUE(GR_BeginFrame());
    GR_Clear(kBlack, 1.0f, 0, 1);
    RenderStateManager::SetRenderState(RS_LIGHTING, 1);
    // With a black vertex colour the lit part is zero, so the grey of 128 expected at (4, 4) can
    // come from the ambient light alone. Multiplying the ambient by the vertex colour would leave
    // the quad black.
    Lighting_SetAmbient(0x808080);
    LitQuad(0, 0, 8, 8, kBlack);
    // The ambient light is about to change, so this quad has to be drawn first.
    GR_FlushVerts();
    Lighting_SetAmbient(0);
    // The light stands over the middle of the second quad, on the side its normals face. For a
    // quad at depth 0 it is 1000 units away there, well inside the range of 2000.
    Lighting_SetPoint(0, 12, 4, -1000, 2000, 0xFFFFFF);
    Lighting_SetEnabled(0, true);
    LitQuad(8, 0, 16, 8, Rgba(255, 255, 255));
    GR_FlushVerts();
    // The same light moved over the third quad, with the range cut to 900. The nearest point of a
    // quad at depth 0 is 1000 away, so the light falls short of it.
    Lighting_SetPoint(0, 20, 4, -1000, 900, 0xFFFFFF);
    LitQuad(16, 0, 24, 8, Rgba(255, 255, 255));
    GR_FlushVerts();
    Lighting_SetEnabled(0, false);
    RenderStateManager::SetRenderState(RS_LIGHTING, 0);
    uint32_t pixel = 0;
    ASSERT_TRUE(GR_GetPixel(4, 4, &pixel));
    EXPECT_TRUE(Near(pixel, Rgba(128, 128, 128)));
    ASSERT_TRUE(GR_GetPixel(12, 4, &pixel));
    EXPECT_TRUE(Near(pixel, Rgba(255, 255, 255)));
    ASSERT_TRUE(GR_GetPixel(20, 4, &pixel));
    EXPECT_TRUE(Near(pixel, kBlack));
    GR_EndFrame(false);
}

// Storage of a large float surface starts as zeros, made without a host
// block of the level's size (16384 wide; Mesa's software drivers refuse
// textures of 1 GiB and more, so it is 2048 rows high rather than 16384).
TEST_F(RunnerGlTest, LargeFloatSurfaceStartsZeroed) {
    if (GR_GetMaxTextureSize() < 16384) GTEST_SKIP() << "the device takes no 16384-wide texture";
    constexpr int kWidthLarge = 16384, kHeightLarge = 2048;
    // At 16 bytes a pixel this takes 16384 x 2048 x 16 bytes, which is 512 MiB; 16384 rows would
    // take 4 GiB.
    GPUTexture* t = GPUTexture_Create(kWidthLarge, kHeightLarge, 0, TEXCREATE_RENDER_TARGET, TEXFMT_RGBA32F);
    GPUTexture_MakeReady(t, false, 0);
    ASSERT_NE(t->d3d, nullptr);
    EXPECT_TRUE(t->pixels.empty());
    // The four extreme pixels show that the zeros reach the far end of the storage. The last valid
    // coordinates are 16383 and 2047.
    const int corners[4][2] = {{0, 0}, {kWidthLarge - 1, 0}, {0, kHeightLarge - 1}, {kWidthLarge - 1, kHeightLarge - 1}};
    for (const auto& c : corners) {
        void* block = Graphics::ReadTexturePixels(t, c[0], c[1], 1, 1);
        ASSERT_NE(block, nullptr);
        // Four floats are one whole RGBA32F pixel. The comparison is of bytes, so a negative zero
        // would count as a difference.
        const float zeros[4] = {};
        EXPECT_EQ(std::memcmp(block, zeros, sizeof zeros), 0) << c[0] << "," << c[1];
        MemoryManager_Free(block);
    }
    // This texture was not handed to Keep, so the test releases it here; doing both would release
    // it twice.
    GR_Texture_Release(t);
}

// One-pixel quads in opposite corners pin down the coordinate system: a picture upside down, or
// shifted by a pixel, would move red or green off the pixel read.
TEST_F(RunnerGlTest, WorldOriginLandsOnTheTopLeftPixel) {
    ASSERT_TRUE(GR_BeginFrame());
    GR_Clear(kBlack, 1.0f, 0, 1);
    ColourQuad(0, 0, 1, 1, kRed);
    // Spans x from 31 to 32 and y from 23 to 24, which is the last pixel of the 32 x 24 target.
    ColourQuad(kWidth - 1, kHeight - 1, kWidth, kHeight, kGreen);
    GR_FlushVerts();
    uint32_t pixel = 0;
    ASSERT_TRUE(GR_GetPixel(0, 0, &pixel));
    EXPECT_EQ(pixel, kRed);
    // The neighbours to the right and below must stay black, so the red quad may not spill over
    // its far edges.
    ASSERT_TRUE(GR_GetPixel(1, 0, &pixel));
    EXPECT_EQ(pixel, kBlack);
    ASSERT_TRUE(GR_GetPixel(0, 1, &pixel));
    EXPECT_EQ(pixel, kBlack);
    ASSERT_TRUE(GR_GetPixel(kWidth - 1, kHeight - 1, &pixel));
    EXPECT_EQ(pixel, kGreen);
    GR_EndFrame(false);
}

TEST_F(RunnerGlTest, IndexedQuadsLandWhereTheirCornersSay) {
    // A list batch first, so the quad batch starts past the start of its
    // ring buffer; then two quads of one batch, the second read through
    // indices 4 to 7.
    GPUTexture* white = Keep(GPUTexture_Create(2, 2, 0, 0, TEXFMT_RGBA8));
    // White texels leave the vertex colour unchanged when the two are multiplied, so the probes
    // can expect the plain colours. The host pixels are filled before the first draw uses the
    // texture.
    std::fill(white->pixels.begin(), white->pixels.end(), uint8_t(255));
    ASSERT_TRUE(GR_BeginFrame());
    GR_Clear(kBlack, 1.0f, 0, 1);
    ColourQuad(0, 0, 1, 1, kBlue);
    GR_FlushVerts();
    const uint32_t colours[2][4] = {{kRed, kRed, kRed, kRed}, {kGreen, kGreen, kGreen, kGreen}};
    // Corners go round the quad from the top left: top right, bottom right, bottom left. The
    // colours above follow the same numbering, one for each corner.
    const float left[4][2] = {{2, 2}, {6, 2}, {6, 6}, {2, 6}};
    const float right[4][2] = {{20, 10}, {30, 10}, {30, 20}, {20, 20}};
    GR_Texture_EmitQuad(white, left, 0, 0, 1, 1, colours[0]);
    GR_Texture_EmitQuad(white, right, 0, 0, 1, 1, colours[1]);
    GR_FlushVerts();
    // Right and bottom edges are exclusive. The red quad from 2 to 6 covers pixels 2 to 5, so (5,
    // 5) is red and (6, 6) black; likewise (29, 19) is the last green pixel.
    const struct {
        int x, y;
        uint32_t expected;
    } probes[] = {{0, 0, kBlue}, {2, 2, kRed}, {5, 5, kRed}, {6, 6, kBlack}, {1, 3, kBlack},
                  {20, 10, kGreen}, {29, 19, kGreen}, {25, 15, kGreen}, {19, 15, kBlack}, {25, 21, kBlack}};
    for (const auto& p : probes) {
        uint32_t pixel = 0;
        ASSERT_TRUE(GR_GetPixel(p.x, p.y, &pixel));
        EXPECT_EQ(pixel, p.expected) << p.x << ", " << p.y;
    }
    GR_EndFrame(false);
}

// The built-in pixel stage applies the alpha test and fog while either is
// on; with both off it draws the colours as they stand.
TEST_F(RunnerGlTest, AlphaTestAndFogApplyOnlyWhileOn) {
    GPUTexture* white = Keep(GPUTexture_Create(2, 2, 0, 0, TEXFMT_RGBA8));
    std::fill(white->pixels.begin(), white->pixels.end(), uint8_t(255));
    // Render states carry 32-bit integers, so a float state is passed as its bit pattern: 1.0f
    // becomes 0x3F800000. Converting the number instead would give the integer 1.
    auto floatBits = [](float value) {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return bits;
    };
    // Green with an alpha of 64, below the test reference of 128, while kGreen has 255 and passes.
    const uint32_t faintGreen = (kGreen & 0x00FFFFFFu) | (64u << 24);
    ASSERT_TRUE(GR_BeginFrame());
    GR_Clear(kBlack, 1.0f, 0, 1);
    // With blending on, the last quad's alpha of 64 would mix its green with the black behind it.
    // Off, the colour is written as it stands and the probe at x = 26 can expect full green.
    RenderStateManager::SetRenderState(RS_BLENDENABLE, 0);
    TexturedQuad(white, 0, 0, 4, 4, kRed);
    GR_FlushVerts();
    RenderStateManager::SetRenderState(RS_ALPHATESTENABLE, 1);
    RenderStateManager::SetRenderState(RS_ALPHATESTREF, 128);
    TexturedQuad(white, 6, 0, 10, 4, faintGreen);
    TexturedQuad(white, 12, 0, 16, 4, kGreen);
    // Both quads must be drawn while the alpha test is still on.
    GR_FlushVerts();
    RenderStateManager::SetRenderState(RS_ALPHATESTENABLE, 0);
    // Fog that starts well before the quads covers them whole.
    RenderStateManager::SetRenderState(RS_FOGENABLE, 1);
    // Packed like the vertex colours, with blue in the third byte, so this is blue and not red.
    RenderStateManager::SetRenderState(RS_FOGCOLOR, 0xFF0000);
    // A quad at an ordinary depth, such as 0, lies far past the fog's end at -19999, so red
    // vertices come out in the plain fog colour.
    RenderStateManager::SetRenderState(RS_FOGSTART, floatBits(-20000.0f));
    RenderStateManager::SetRenderState(RS_FOGEND, floatBits(-19999.0f));
    TexturedQuad(white, 18, 0, 22, 4, kRed);
    GR_FlushVerts();
    RenderStateManager::SetRenderState(RS_FOGENABLE, 0);
    // The same faint colour that the alpha test threw away earlier; with the test and the fog off
    // it has to show.
    TexturedQuad(white, 24, 0, 28, 4, faintGreen);
    GR_FlushVerts();
    const struct {
        int x;
        uint32_t expected;
    } probes[] = {{2, kRed}, {8, kBlack}, {14, kGreen}, {20, kBlue}, {26, kGreen}};
    for (const auto& p : probes) {
        uint32_t pixel = 0;
        ASSERT_TRUE(GR_GetPixel(p.x, 2, &pixel));
        // Alpha is masked off because the unblended faint quad leaves 64 in the target, where
        // kGreen has 255.
        EXPECT_EQ(pixel & 0xFFFFFFu, p.expected & 0xFFFFFFu) << p.x;
    }
    GR_EndFrame(false);
}

TEST_F(RunnerGlTest, SurfaceFormatsRoundTripThroughUploadAndReadBack) {
    const int formats[] = {TEXFMT_RGBA8, TEXFMT_R16F,    TEXFMT_R32F,    TEXFMT_RGBA4,
                           TEXFMT_R8,    TEXFMT_RG8,     TEXFMT_RGBA16F, TEXFMT_RGBA32F};
    for (int format : formats) {
        SCOPED_TRACE(format);
        // Eight pixels, which take from 8 bytes in R8 to 128 bytes in RGBA32F; the loops below run
        // over bytes and fit either size.
        GPUTexture* t = Keep(GPUTexture_Create(4, 2, 0, 0, format));
        // Bytes that are ordinary finite values in every format: the float
        // formats get small positive numbers, the others a byte pattern.
        std::vector<uint8_t>& px = t->pixels;
        if (format == TEXFMT_R16F || format == TEXFMT_RGBA16F) {
            for (size_t i = 0; i < px.size(); i += 2) {
                // The index steps by two, so successive halves differ by 32 units. The largest, at
                // byte 62 of RGBA16F, is 0x3FE0 or about 1.97, still an ordinary number.
                uint16_t half = uint16_t(0x3C00 + i * 16);  // 1.0 and up
                std::memcpy(&px[i], &half, 2);
            }
        } else if (format == TEXFMT_R32F || format == TEXFMT_RGBA32F) {
            for (size_t i = 0; i < px.size(); i += 4) {
                // Runs from 0.25 to 124.25 at most, all values a float holds exactly.
                float value = 0.25f + float(i);
                std::memcpy(&px[i], &value, 4);
            }
        } else {
            // The sum wraps at 256: byte 14 is 241 and byte 15 is 258 - 256 = 2. As 17 is odd, no
            // value repeats within the 32 bytes or fewer of these formats, so swapped channels or
            // rows would show.
            for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(17 * i + 3);
        }
        GPUTexture_MakeReady(t, false, 0);
        ASSERT_NE(t->d3d, nullptr);
        void* block = Graphics::ReadTexturePixels(t, 0, 0, 4, 2);
        ASSERT_NE(block, nullptr);
        // A straight byte comparison, so the block read back must have its rows packed without
        // padding, as the host pixels have.
        EXPECT_EQ(std::memcmp(block, px.data(), px.size()), 0);
        MemoryManager_Free(block);
    }
}

TEST_F(RunnerGlTest, RenderTargetStackRestoresEachLevel) {
    GPUTexture* a = Keep(GPUTexture_Create(8, 8, 0, TEXCREATE_RENDER_TARGET, TEXFMT_RGBA8));
    GPUTexture* b = Keep(GPUTexture_Create(8, 8, 0, TEXCREATE_RENDER_TARGET, TEXFMT_RGBA8));
    ASSERT_TRUE(GR_BeginFrame());
    GR_Clear(kBlack, 1.0f, 0, 1);
    ASSERT_TRUE(GR_PushRenderTargets());
    // Target also sets the viewport and the 2D view, so coordinates from here on are pixels of the
    // 8 x 8 surface.
    Target(a);
    GR_Clear(kRed, 1.0f, 0, 1);
    ASSERT_TRUE(GR_PushRenderTargets());
    Target(b);
    GR_Clear(kGreen, 1.0f, 0, 1);
    // Still queued when the pop comes. The blue expected at (7, 7) of b therefore depends on the
    // pop drawing the batch before it switches targets.
    ColourQuad(7, 7, 8, 8, kBlue);
    GR_PopRenderTargets();
    // Back on a: drawing lands there, not on b.
    EXPECT_EQ(GR_GetRenderTargetSlot(0), a);
    // Viewport and view are set by hand after the pop, so the test asks the stack to restore the
    // targets and nothing more.
    GR_SetViewport(0, 0, 8, 8);
    GR_SetView2D(0, 0, 8, 8, 0);
    ColourQuad(0, 0, 1, 1, kBlue);
    GR_PopRenderTargets();
    EXPECT_EQ(GR_GetRenderTargetSlot(0), GR_EngineTarget());
    GR_SetViewport(0, 0, kWidth, kHeight);
    GR_SetView2D(0, 0, kWidth, kHeight, 0);
    ColourQuad(2, 2, 3, 3, kGreen);
    GR_FlushVerts();

    // The pairs tell the levels apart: a keeps its red at (7, 7) because that blue quad went to b,
    // and b keeps its green at (0, 0) because the later blue quad went to a.
    EXPECT_EQ(PixelOf(a, 0, 0), kBlue);
    EXPECT_EQ(PixelOf(a, 7, 7), kRed);
    EXPECT_EQ(PixelOf(b, 0, 0), kGreen);
    EXPECT_EQ(PixelOf(b, 7, 7), kBlue);
    EXPECT_EQ(PixelOf(GR_EngineTarget(), 2, 2), kGreen);
    EXPECT_EQ(PixelOf(GR_EngineTarget(), 0, 0), kBlack);
    GR_EndFrame(false);
}

TEST_F(RunnerGlTest, GameShaderDrawsWithUniformsAndSamplersSetByName) {
    const char* vertexCode = R"(#version 330 core
layout(location = 0) in vec3 in_Position;
layout(location = 1) in vec4 in_Colour;
layout(location = 3) in vec2 in_TexCoord;
uniform mat4 vn_Matrices[5];
out vec2 v_uv;
void main() {
    gl_Position = vn_Matrices[4] * vec4(in_Position, 1.0);
    v_uv = in_TexCoord;
}
)";
    const char* pixelCode = R"(#version 330 core
uniform sampler2D vn_BaseTexture;
uniform sampler2D sampler__u_Mask;
uniform vec4 _u_Colour;
uniform vec2 u_Pair[2];
in vec2 v_uv;
out vec4 o_colour;
void main() {
    float base = texture(vn_BaseTexture, v_uv).g;
    float mask = texture(sampler__u_Mask, v_uv).r;
    o_colour = vec4(base * _u_Colour.r, mask, _u_Colour.b + u_Pair[1].y, 1.0);
}
)";
    const uint32_t kMatrix = uint32_t(GfxShaderVarType::Matrix), kFloat = uint32_t(GfxShaderVarType::Float);
    GfxShaderReflection vr;
    // Five 4 x 4 float matrices of 64 bytes make the 320 bytes.
    vr.constantBuffers = {{"Matrices", 0, 320}};
    vr.variables = {{"vn_Matrices", 0, 0, 320, kMatrix, 4, 4, 5}};
    vr.inputs = {{"POSITION", 0}, {"COLOR", 0}, {"TEXCOORD", 0}};
    GfxShaderReflection pr;
    pr.constantBuffers = {{"Globals", 0, 48}};
    // Array elements start 16 bytes apart, so u_Pair runs from 16 over one full step and a last
    // element of 8 bytes: 16 + 8 = 24. That ends at byte 40, and the buffer is rounded up to 48.
    pr.variables = {{"_u_Colour", 0, 0, 16, kFloat, 4, 1, 0}, {"u_Pair", 0, 16, 24, kFloat, 2, 1, 2}};
    pr.samplers = {{"vn_BaseTexture", 0}, {"sampler__u_Mask", 1}};
    std::vector<uint8_t> v = ShaderBlobBuilder::Build(vr, vertexCode);
    std::vector<uint8_t> p = ShaderBlobBuilder::Build(pr, pixelCode);
    ShaderEntry entry;
    // The entry takes plain pointers into v and p, which must therefore stay alive and unresized
    // while it is in use.
    entry.vertexRecord = v.data();
    entry.vertexRecordSize = v.size();
    entry.pixelRecord = p.data();
    entry.pixelRecordSize = p.size();
    ASSERT_TRUE(Shader_Prepare(&entry)) << entry.errorText;

    GPUTexture* base = Keep(GPUTexture_Create(2, 2, 0, 0, TEXFMT_RGBA8));
    GPUTexture* mask = Keep(GPUTexture_Create(2, 2, 0, 0, TEXFMT_RGBA8));
    // Uniform texels make filtering irrelevant. The two textures use different channels, so
    // swapping them would give zero for both the red and the green output.
    for (size_t i = 0; i < 4; ++i) {
        uint32_t b = Rgba(0, 200, 0), m = Rgba(100, 0, 0);
        std::memcpy(&base->pixels[i * 4], &b, 4);
        std::memcpy(&mask->pixels[i * 4], &m, 4);
    }

    ASSERT_TRUE(GR_BeginFrame());
    GR_Clear(kBlack, 1.0f, 0, 1);
    Shader_SetPending(&entry);
    Shader_Apply();
    // The uniform is declared as _u_Colour but asked for as u_Colour; u_Pair has no prefix, and
    // the lookup must find both. The shader is applied before the values are set.
    ASSERT_TRUE(Shader_SetUniformFloats(Shader_FindUniform(&entry, "u_Colour"), 4, 0.5f, 0.0f, 0.25f, 1.0f));
    // The array is passed flat, and the count of 4 is of floats, not of elements. The last float
    // is u_Pair[1].y.
    const float pair[4] = {0.0f, 0.0f, 0.0f, 0.125f};
    ASSERT_TRUE(shader_set_uniform_f_array(Shader_FindUniform(&entry, "u_Pair"), 4, pair));
    // The sampler is found without its sampler__ prefix, and the result is the slot 1 given in the
    // reflection.
    int maskStage = Shader_FindSampler(&entry, "u_Mask");
    ASSERT_EQ(maskStage, 1);
    GR_SetTexture(maskStage, mask);
    // The batch supplies the base texture, while the mask was bound to its own stage by hand.
    TexturedQuad(base, 0, 0, kWidth, kHeight, 0xFFFFFFFFu);
    GR_FlushVerts();
    // Goes back to the built-in shaders, after the flush so that the quad is still drawn by the
    // game shader.
    Shader_SetPending(nullptr);
    Shader_Apply();

    uint32_t pixel = 0;
    ASSERT_TRUE(GR_GetPixel(5, 5, &pixel));
    // Red is 200 x 0.5 = 100, green is the mask's 100, and blue is (0.25 + 0.125) x 255 = 95.6,
    // rounded to 96.
    EXPECT_TRUE(Near(pixel, Rgba(100, 100, 96)));
    GR_EndFrame(false);
}

TEST_F(RunnerGlTest, TheWindowGetsTheSamePictureCopiedOrShownInPlace) {
    // The picture a present sends to the window (the swap chain's frame
    // dump), as RGB rows.
    auto presentAndDump = [&](const char* tag) {
        // The %d is filled with the number of the present. The process id keeps test runs going on
        // at the same time from sharing a file.
        const std::string pattern =
            testing::TempDir() + "vandrel_present_" + tag + "_" + std::to_string(getpid()) + "_%d.png";
        GfxFrameStatistics stats;
        // Taken before the present, so the dump carries this count plus one: after 0 presents the
        // file ends in _1.png.
        GR_GetSwapChain()->GetFrameStatistics(&stats);
        GR_GetSwapChain()->SetFrameDump(pattern.c_str());
        // EXPECT is used here because the lambda returns a value, and the ASSERT macros need a
        // function returning void.
        EXPECT_TRUE(GR_BeginFrame());
        GR_Clear(kRed, 1.0f, 0, 1);
        ColourQuad(0, 0, 1, 1, kGreen);
        // A block of 3 x 2 pixels in the corner opposite the green one, so a flipped or shifted
        // picture cannot match.
        ColourQuad(kWidth - 3, kHeight - 2, kWidth, kHeight, kBlue);
        EXPECT_TRUE(GR_EndFrame(true));
        GR_GetSwapChain()->SetFrameDump("");
        const std::string path = testing::TempDir() + "vandrel_present_" + tag + "_" + std::to_string(getpid()) + "_" +
                                 std::to_string(stats.presentCount + 1) + ".png";
        std::vector<uint8_t> rgb = ReadPngRgb(path);
        unlink(path.c_str());
        return rgb;
    };
    GR_SetPresentInPlace(false);
    const std::vector<uint8_t> copied = presentAndDump("copied");
    GR_SetPresentInPlace(true);
    const std::vector<uint8_t> shown = presentAndDump("shown");
    ASSERT_EQ(copied.size(), size_t(kWidth) * kHeight * 3);
    EXPECT_TRUE(copied == shown);
    // The first two pixels of the top row, green and then red, at three bytes each.
    EXPECT_EQ(std::vector<uint8_t>(shown.begin(), shown.begin() + 6), (std::vector<uint8_t>{0, 255, 0, 255, 0, 0}));
    const size_t last = shown.size() - 3;
    EXPECT_EQ(std::vector<uint8_t>(shown.begin() + long(last), shown.end()), (std::vector<uint8_t>{0, 0, 255}));
}

TEST_F(RunnerGlTest, PresentCopiesTheFrameAndCountsIt) {
    // The copy onto the back buffer, which is what this reads.
    GR_SetPresentInPlace(false);
    // The runner's count is compared with its value at the start, while the swap chain set up for
    // this test is expected to stand at exactly 3.
    uint64_t before = GR_PresentCount();
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_TRUE(GR_BeginFrame());
        GR_Clear(kRed, 1.0f, 0, 1);
        ColourQuad(0, 0, 1, 1, kGreen);
        ASSERT_TRUE(GR_EndFrame(true));
    }
    EXPECT_EQ(GR_PresentCount(), before + 3);
    GfxFrameStatistics stats;
    ASSERT_EQ(GR_GetSwapChain()->GetFrameStatistics(&stats), GFX_OK);
    EXPECT_EQ(stats.presentCount, 3u);

    // The back buffer (BGRA) holds the frame the right way up.
    GfxTexture2D* back = nullptr;
    ASSERT_EQ(GR_GetSwapChain()->GetBuffer(0, &back), GFX_OK);
    // Starting from the back buffer's own description keeps size and format equal, which
    // CopyResource requires. A staging texture takes no bind flags and can be mapped for reading.
    GfxTexture2DDesc desc = back->Desc();
    desc.usage = GfxUsage::Staging;
    desc.bindFlags = 0;
    desc.cpuAccessFlags = GFX_CPU_ACCESS_READ;
    std::unique_ptr<GfxTexture2D> staging;
    ASSERT_EQ(g_pDevice->CreateTexture2D(desc, nullptr, &staging), GFX_OK);
    ASSERT_EQ(g_pContext->CopyResource(staging.get(), back), GFX_OK);
    GfxMappedSubresource mapped;
    ASSERT_EQ(g_pContext->Map(staging.get(), 0, GfxMap::Read, 0, &mapped), GFX_OK);
    auto bgra = [&](int x, int y) {
        uint32_t value;
        // Rows are found through rowPitch, which may exceed the 32 x 4 = 128 bytes of pixels.
        // Bytes in the order B, G, R, A read as 0xAARRGGBB on a little-endian machine, so red is
        // 0xFFFF0000 here.
        std::memcpy(&value, static_cast<uint8_t*>(mapped.data) + y * mapped.rowPitch + x * 4, 4);
        return value;
    };
    EXPECT_EQ(bgra(0, 0), 0xFF00FF00u);  // green
    EXPECT_EQ(bgra(1, 0), 0xFFFF0000u);  // red
    // In a picture upside down the green pixel would be at this corner.
    EXPECT_EQ(bgra(0, kHeight - 1), 0xFFFF0000u);
    g_pContext->Unmap(staging.get(), 0);
    GR_SetPresentInPlace(true);
}

}  // namespace

namespace {

// A DDS file of BC1 blocks: 8 x 4 pixels, the left block solid red and the
// right one solid blue (colour 0 of each block, every index 0).
std::vector<uint8_t> Bc1RedBlue() {
    std::vector<uint8_t> dds(128, 0);
    // Indexes the file in 4-byte words, counting the magic as word 0; the 124-byte header follows
    // it, which gives the 128 bytes.
    auto word = [&dds](int index, uint32_t value) { std::memcpy(dds.data() + index * 4, &value, 4); };
    std::memcpy(dds.data(), "DDS ", 4);
    word(1, 124);
    word(3, 4);  // height
    word(4, 8);  // width
    word(7, 1);
    word(19, 32);
    // Marks the pixel format as named by a four-character code, which is written at byte 84, word
    // 21.
    word(20, 4);
    std::memcpy(dds.data() + 84, "DXT1", 4);
    for (uint16_t colour : {uint16_t(0xF800), uint16_t(0x001F)}) {
        // The colours are RGB565, low byte first: 0xF800 sets the five red bits and 0x001F the
        // five blue ones. The last four bytes hold two-bit indices for the 16 pixels.
        const uint8_t block[8] = {uint8_t(colour), uint8_t(colour >> 8), 0, 0, 0, 0, 0, 0};
        dds.insert(dds.end(), block, block + 8);
    }
    return dds;
}

// A DDS page draws its own colours where the device takes BC1, and the
// fallback image where it does not.
TEST_F(RunnerGlTest, BlockCompressedPageDrawsItsColoursOrThePlaceholder) {
    // The fallback image: a green 4 x 4 page named by an embedded image.
    std::vector<uint8_t> green(4 * 4 * 4);
    for (size_t i = 0; i < green.size(); i += 4) std::memcpy(&green[i], "\x00\xFF\x00\xFF", 4);
    InstallFallbackImage(GR_Texture_Create(4, 4, green.data(), green.size(), TEXFMT_RGBA8, 0));

    const std::vector<uint8_t> dds = Bc1RedBlue();
    const int32_t page = GR_Texture_CreatePage(dds.data(), dds.size(), false);
    uint32_t support = 0;
    const bool s3tc = GfxSucceeded(g_pDevice->CheckFormatSupport(GfxFormat::BC1_UNORM, &support));
    ASSERT_TRUE(GR_BeginFrame());
    GR_Clear(kBlack, 1.0f, 0, 1);
    ASSERT_TRUE(GR_Texture_DrawSimple(page, 0, 0));
    GR_FlushVerts();
    uint32_t left = 0, right = 0;
    ASSERT_TRUE(GR_GetPixel(1, 1, &left));
    ASSERT_TRUE(GR_GetPixel(6, 2, &right));
    GR_EndFrame(false);
    if (s3tc) {
        EXPECT_TRUE(Near(left, kRed));
        EXPECT_TRUE(Near(right, kBlue));
        EXPECT_EQ(GR_Texture_GetEntry(page)->loadError, 0);
    } else {
        // The fallback is 4 pixels wide, yet green is expected at x = 6 too, so it must cover the
        // area of the 8 x 4 page.
        EXPECT_TRUE(Near(left, kGreen));
        EXPECT_TRUE(Near(right, kGreen));
        EXPECT_EQ(GR_Texture_GetEntry(page)->loadError, -1);
    }
    // Notes in the test report which of the two branches ran on this device.
    RecordProperty("s3tc", s3tc ? 1 : 0);
    EmbeddedImage_Clear();
    GR_Texture_FreeAll();
}

}  // namespace

namespace {
void PointAt(float x, float y, uint32_t colour) {
    struct V16 {
        float x, y, z;
        uint32_t colour;
    };
    // A single vertex of 12 + 4 = 16 bytes at the current depth, left queued for the caller to
    // flush.
    const V16 v{x, y, GR_GetDepth(), colour};
    std::memcpy(GR_AllocVerts(PRIM_POINTLIST, nullptr, VERTEX_FORMAT_POS_COLOUR, 1), &v, sizeof v);
}
}  // namespace

// A point covers the pixel it lies in, on the engine target and on a
// surface alike; at a whole coordinate, the corner of four pixels, it covers
// the pixel of that coordinate (right and below), whatever the driver.
TEST_F(RunnerGlTest, PointsCoverThePixelTheyLieIn) {
    // The expected pixel is the coordinate rounded down: (1.99, 5.01) lies in pixel (1, 5), and
    // (3, 7.5) in (3, 7).
    const struct {
        float x, y;
        int px, py;
    } cases[] = {{4, 4, 4, 4}, {0, 0, 0, 0}, {7, 7, 7, 7}, {2.5f, 6.5f, 2, 6},
                 {5.25f, 3.75f, 5, 3}, {6.75f, 2.25f, 6, 2}, {3, 7.5f, 3, 7}, {1.99f, 5.01f, 1, 5}};
    GPUTexture* surface = Keep(GPUTexture_Create(8, 8, 0, TEXCREATE_RENDER_TARGET, TEXFMT_RGBA8));
    for (const auto& c : cases) {
        ASSERT_TRUE(GR_BeginFrame());
        GR_Clear(kBlack, 1.0f, 0, 1);
        PointAt(c.x, c.y, kRed);
        // Flushed before the targets change, so that this point lands on the engine target and the
        // next one on the surface.
        GR_FlushVerts();
        ASSERT_TRUE(GR_PushRenderTargets());
        Target(surface);
        GR_Clear(kBlack, 1.0f, 0, 1);
        PointAt(c.x, c.y, kRed);
        GR_FlushVerts();
        GR_PopRenderTargets();
        // Scanning the whole 8 x 8 area also catches a point that covers more than one pixel.
        // PixelOf gives 0 when a read fails, which differs from kBlack, so a failed read is not
        // taken for background.
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const uint32_t expected = x == c.px && y == c.py ? kRed : kBlack;
                EXPECT_EQ(PixelOf(GR_EngineTarget(), x, y), expected) << c.x << ", " << c.y << " at " << x << ", " << y;
                EXPECT_EQ(PixelOf(surface, x, y), expected) << c.x << ", " << c.y << " at " << x << ", " << y;
            }
        }
        GR_EndFrame(false);
    }
}
