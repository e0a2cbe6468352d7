// Distance-field passes on the null device with the engine shaders the data
// writer appends: the thresholds, one pass with the effect shader, a blur
// pass then an effect pass with a drop shadow (the uniforms as recorded at
// each draw), a user shader taking precedence, and the effect struct form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runner/core/object.h"
#include "runner/core/rvalue.h"
#include "runner/core/value_convert.h"
#include "runner/core/value_hooks.h"
#include "runner/gfx/draw_colour.h"
#include "runner/gfx/render_state.h"
#include "runner/gfx/shader.h"
#include "runner/gfx/shader_table.h"
#include "runner/gfx/text/font.h"
#include "runner/gfx/text/font_sdf.h"
#include "runner/gfx/text/font_table.h"
#include "runner/gfx/text/text_draw.h"
#include "runner/gfx/text_state.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/viewport.h"
#include "tests/gfx/gfx_test_support.h"
#include "tests/support/script_runtime.h"
#include "tests/text/text_test_support.h"
#include "tools/databuild/databuild.h"

namespace font_sdf_tests {

namespace {

// Checks what the distance-field text passes hand to the device (shader, constants, filtering,
// number of draws), together with the threshold arithmetic and the script struct behind them. The
// first test is plain arithmetic; the others use a fixture whose SetUp builds a data file in
// memory, loads its shader chunk and adds a distance-field font. Tests change that font's effects
// in place, and the fixture's Draw returns the draws the null device recorded for one string.
// Fonts, shaders and text state are global, so TearDown has to undo what SetUp and the test left
// behind.
TEST(FontSdfThreshold, SpreadEightExamples) {
    // The expected values follow 0.5 - v / (2 * spread): distance 1 with spread 8 gives 0.5 - 1/16
    // = 0.4375. At 8 and -8 the formula reaches 0 and 1, and the result is held just inside, at
    // 0.001 and 0.9999.
    const struct {
        float v, want;
    } cases[] = {{0, 0.5f}, {1, 0.4375f}, {8, 0.001f}, {-8, 0.9999f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(FontSDF_Threshold(c.v, 8), c.want) << c.v;
    float range[2];
    // Softness 4 opens the range by 4/32 = 0.125 on both sides of the 0.5 threshold.
    FontSDF_BlurRange(0, 4, 8, range);
    EXPECT_FLOAT_EQ(range[0], 0.375f);
    EXPECT_FLOAT_EQ(range[1], 0.625f);
    FontSDF_BlurRange(-20, 4, 8, range);
    EXPECT_GT(range[1], 1.0f) << "the maximum is not clamped";
}

class FontSdfTest : public NullDeviceTest {
protected:
    void SetUp() override {
        NullDeviceTest::SetUp();
        GR_SetDepth(0);
        Draw_SetColour(0xFFFFFF);
        Draw_SetAlpha(1);
        Font_Init();
        GR_Text_ResetState();
        databuild::Description d;
        d.engineShaders = true;
        const std::vector<uint8_t> file = databuild::Build(d);
        // The chunk's length is stored in the four bytes before its data, hence the read at at - 4
        // below. An offset of 0 is taken to mean that the chunk is absent.
        const size_t at = TextChunkAt(file, "SHDR");
        ASSERT_NE(at, 0u);
        std::string error;
        ASSERT_TRUE(Shader_LoadChunk(file.data(), file.size(), file.data() + at, TextRead32(file, at - 4), &error))
            << error;
        Shader_PrepareAll();
        // Has to follow the loading and preparing above, because the distance-field shaders come
        // from that chunk.
        Font_InitSDFShaders();
        font_ = Font_Add("DejaVuSans", 16, false, false, 32, 127);
        ASSERT_GE(font_, 0);
        Font_Get(font_)->SetSDF(true);
        // The test installed before is kept so that TearDown can put it back; the hook is global
        // and would otherwise outlive this fixture.
        previousExists_ = GR_Text_FontExists();
        GR_Text_SetFontExists(Font_IsValid);
        GR_Text_SetFont(font_);
        // Drops anything recorded during set-up, so a test's draw count starts from zero.
        device->ClearRecord();
    }
    void TearDown() override {
        // Pending vertices go out first, while the font, its texture and the shaders they refer to
        // still exist.
        GR_FlushVerts();
        Shader_ResetCurrent();
        device->ClearRecord();
        GR_Text_Shutdown();
        GR_Text_SetFontExists(previousExists_);
        Font_Shutdown();
        Shader_FreeAll();
        // Run again on the emptied shader table, so that shaders found in SetUp are not carried
        // over into a later test.
        Font_InitSDFShaders();
        GR_Texture_FreeAll();
        NullDeviceTest::TearDown();
    }

    // Follows name to table entry to shader object to the null device's id, the same id a recorded
    // draw carries. A break anywhere in the chain gives 0, which is why the first drawing test
    // asserts a nonzero id before comparing.
    static uint64_t PixelShaderOf(const char* name) {
        const ShaderEntry* e = Shader_Get(Shader_FindByName(name));
        const ShaderObject* o = e ? Shader_GetObject(e->objectIndex) : nullptr;
        return o ? NullGfxDevice::IdOf(o->pixelShader.get()) : 0;
    }
    // Reads a uniform at a byte offset by copying, which avoids an unaligned access. An offset
    // past the end yields 0 instead of reading outside the buffer.
    static float Float(const std::vector<uint8_t>& bytes, size_t at) {
        float v = 0;
        if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
        return v;
    }
    // Text is batched, so without the flush the record could still lack this string. The record is
    // copied and then cleared, so a second call in the same test returns its own draws alone.
    std::vector<NullGfxDraw> Draw(const char* text) {
        GR_Text_Draw(10, 10, text, -1, -1);
        GR_FlushVerts();
        std::vector<NullGfxDraw> draws = device->Draws();
        device->ClearRecord();
        return draws;
    }

    int32_t font_ = -1;
    FontExistsTest previousExists_ = nullptr;
};

TEST_F(FontSdfTest, PlainFieldsDrawWithTheDistanceFieldShaderAndLinearFiltering) {
    ASSERT_NE(PixelShaderOf(FONT_SDF_SHADER), 0u) << "the engine shaders are built";
    // Both filters start at 0, a setting that differs from the linear one the pass needs;
    // otherwise the restore check further down could pass without any restore.
    RenderStateManager::SetSamplerState(0, SS_MAGFILTER, 0);
    RenderStateManager::SetSamplerState(0, SS_MINFILTER, 0);
    const std::vector<NullGfxDraw> draws = Draw("Hi");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].pixelShader, PixelShaderOf(FONT_SDF_SHADER));
    const float side = float(GR_Texture_GetEntry(Font_Get(font_)->texture)->width);
    // The constant scales with the texture: a 256-pixel side with spread 8 gives 256 * 0.4 / 8 =
    // 12.8.
    EXPECT_FLOAT_EQ(Float(draws[0].psConstants[0], 0), side * 0.4f / 8) << "vn_SDF_Dist_UV";
    EXPECT_EQ(Font_ActiveSDFPass(), -1);
    EXPECT_EQ(Shader_Current(), nullptr) << "the pass leaves no shader set";
    EXPECT_EQ(RenderStateManager::GetSamplerState(0, SS_MAGFILTER), 0u) << "filtering restored";
    EXPECT_EQ(RenderStateManager::GetSamplerState(0, SS_MINFILTER), 0u);
    // Font -1 is no distance-field font, so the same string now shows the ordinary shader and
    // filter for comparison.
    GR_Text_SetFont(-1);
    const std::vector<NullGfxDraw> plain = Draw("Hi");
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_NE(plain[0].pixelShader, draws[0].pixelShader);
    EXPECT_NE(plain[0].samplers[0].filter, draws[0].samplers[0].filter) << "the field is sampled linearly";
}

TEST_F(FontSdfTest, EffectsDrawOnePassAndADropShadowABlurPassFirst) {
    // A reference into the live font, so later assignments take effect at the next Draw without
    // setting the font again.
    FontEffects& e = Font_Get(font_)->effects;
    e.effectsEnabled = 1;
    e.outlineEnable = 1;
    e.outlineColour = 0x0000FF;  // red, in the low byte
    e.outlineAlpha = 0.5f;
    std::vector<NullGfxDraw> draws = Draw("Hi");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].pixelShader, PixelShaderOf(FONT_SDF_EFFECT_SHADER));
    const std::vector<uint8_t>& u = draws[0].psConstants[0];
    EXPECT_FLOAT_EQ(Float(u, 64), 1.0f) << "vn_SDF_DrawOutline";
    EXPECT_FLOAT_EQ(Float(u, 80), 0.4375f) << "vn_SDF_Outline_Thresh at distance 1";
    // Offsets 96 to 108 hold the outline colour as floats in the order red, green, blue, alpha.
    // 0x0000FF has 255 in its low byte, so red is 1 and green is 0.
    EXPECT_FLOAT_EQ(Float(u, 96), 1.0f);
    EXPECT_FLOAT_EQ(Float(u, 100), 0.0f);
    EXPECT_FLOAT_EQ(Float(u, 108), 0.5f) << "outline alpha";
    EXPECT_FLOAT_EQ(Float(u, 112), 0.5f) << "vn_SDF_Core_Thresh";

    e.dropShadowEnable = 1;
    e.dropShadowSoftness = 4;
    e.dropShadowOffsetX = 3;
    draws = Draw("Hi");
    // The outline is still enabled, so the effect pass remains and the shadow's blur pass is added
    // in front of it.
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].pixelShader, PixelShaderOf(FONT_SDF_BLUR_SHADER));
    // The same pair as FontSDF_BlurRange(0, 4, 8): softness 4 around the threshold 0.5.
    EXPECT_FLOAT_EQ(Float(draws[0].psConstants[0], 0), 0.375f);
    EXPECT_FLOAT_EQ(Float(draws[0].psConstants[0], 4), 0.625f);
    EXPECT_EQ(draws[1].pixelShader, PixelShaderOf(FONT_SDF_EFFECT_SHADER));
    // The shadow pass is moved by the offset.
    float x0 = 0, x1 = 0;
    std::memcpy(&x0, draws[0].vertices.data() + 12, 4);
    std::memcpy(&x1, draws[1].vertices.data() + 12, 4);
    // Both passes draw the same string at the same place, so everything but the shadow offset
    // cancels out in the difference.
    EXPECT_FLOAT_EQ(x0 - x1, 3.0f);
}

TEST_F(FontSdfTest, AUserShaderTakesPrecedence) {
    FontEffects& e = Font_Get(font_)->effects;
    e.effectsEnabled = e.dropShadowEnable = 1;
    // Checked before selecting a shader, to show that the effects alone do ask for a shadow pass.
    EXPECT_TRUE(Font_WantsShadowPass(Font_Get(font_)));
    Shader_Select(Shader_FindByName(FONT_SDF_SHADER));  // any shader the game sets
    EXPECT_FALSE(Font_WantsShadowPass(Font_Get(font_)));
    const std::vector<NullGfxDraw> draws = Draw("Hi");
    ASSERT_EQ(draws.size(), 1u) << "no shadow pass";
    EXPECT_EQ(Shader_CurrentIndex(), Shader_FindByName(FONT_SDF_SHADER)) << "the game's shader stays";
}

TEST_F(FontSdfTest, EffectsStructClampsAndTakesBothSpellings) {
    ScriptRuntime_Start();
    RValue in;
    // Writes the defaults under their British keys. The values added next replace some of them,
    // while outlineColor becomes an extra key beside the existing outlineColour.
    FontEffects_WriteStruct(FontEffects{}, &in);
    ZQObjectBase* o = in.obj;
    o->AddRealByName("thickness", 99, 0);
    o->AddRealByName("glowEnd", -5, 0);
    o->AddRealByName("coreAlpha", 7, 0);
    o->AddRealByName("outlineColor", 0x123456, 0);
    o->AddRealByName("dropShadowOffsetX", -500, 0);
    o->AddBoolByName("glowEnable", true, 0);
    FontEffects e;
    FontEffects_ReadStruct(&e, o);
    // The limits show in the results: 99 comes down to 32, -5 up to 0 and 7 down to 1, whereas the
    // shadow offset of -500 passes through unchanged.
    EXPECT_FLOAT_EQ(e.thickness, 32);
    EXPECT_FLOAT_EQ(e.glowEnd, 0);
    EXPECT_FLOAT_EQ(e.coreAlpha, 1);
    EXPECT_EQ(e.outlineColour, 0xFFFFFFFFu) << "the British key, present in the struct, wins";
    EXPECT_FLOAT_EQ(e.dropShadowOffsetX, -500);
    EXPECT_EQ(e.glowEnable, 1);
    // o points at the object held by this value, so it must not be used after this.
    RValue_Free(&in);

    ZQObjectBase* partial = ZQObjectBase_Alloc(Object_DefaultCapacity(), int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
    RValue keep;
    RValue_InitObject(&keep, partial);
    partial->AddRealByName("coreColor", 0x00FF00, 0);
    // Reads into the same e as before, so the thickness of 32 can only come from the first struct.
    FontEffects_ReadStruct(&e, partial);
    EXPECT_EQ(e.coreColour, 0x00FF00u) << "the American spelling";
    EXPECT_EQ(e.dropShadowColour, 0xFF000000u) << "absent keys keep their values";
    EXPECT_FLOAT_EQ(e.thickness, 32);
}

}  // namespace

}  // namespace font_sdf_tests
