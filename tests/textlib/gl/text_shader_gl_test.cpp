// The library's text shader on the OpenGL device (SDL's offscreen driver on
// Mesa), in the real start-up on the library's fixture, nothing faked: pages
// of the made-up font submitted through the shader into a surface, with the
// world matrix the identity, light exactly the pixels of their glyph quads,
// frozen or not; a distance-field page lights its glyph and not the field's
// margin; the wave moves a glyph between two times; the typewriter's plain
// reveal shows only the glyphs below its head.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "tests/textlib/gl/text_shader_gl_support.h"
#include "tests/textlib/textlib_fixture.h"

namespace text_shader_gl_test {

using text_shader_gl::Canvas;
using text_shader_gl::kBlack;
using text_shader_gl::kWhite;
using text_shader_gl::Quad;
using text_shader_gl::Uniform;

VNL_FUNC(shader_is_compiled);

constexpr int kWidth = 64, kHeight = 32;
constexpr int32_t kSpread = 4;

// A distance-field font of one glyph, "A": its shape the made-up font's
// 8 x 14 box at (1, 3), the field reaching kSpread pixels around it.
databuild::FontDescription DistanceFieldFont() {
    databuild::FontDescription font;
    font.name = "fnt_sdf";
    font.size = 20;
    font.ranges = {{32, 127}};
    font.spread = kSpread;
    databuild::FontRaster& raster = font.raster.emplace();
    raster.family = "Fixture Field";
    raster.ascender = 16;
    raster.lineHeight = 20;
    databuild::RasterGlyph space;
    space.ch = ' ';
    space.shift = 10;
    databuild::RasterGlyph a;
    a.ch = 'A';
    a.shift = 10;
    a.offset = 1;
    a.yoffset = 3;
    a.image.width = 8 + 2 * kSpread;
    a.image.height = 14 + 2 * kSpread;
    for (int y = 0; y < a.image.height; ++y) {
        for (int x = 0; x < a.image.width; ++x) {
            // Signed distance of the pixel's centre to the box, inside > 0.
            const double px = x + 0.5, py = y + 0.5;
            const double dx = std::max(kSpread - px, px - (kSpread + 8)),
                         dy = std::max(kSpread - py, py - (kSpread + 14));
            const double outside = std::hypot(std::max(dx, 0.0), std::max(dy, 0.0));
            const double distance = outside > 0 ? -outside : -std::max(dx, dy);
            const double alpha = std::clamp(0.5 + distance / (2.0 * kSpread), 0.0, 1.0);
            a.image.rgba.insert(a.image.rgba.end(),
                                {255, 255, 255, uint8_t(std::lround(alpha * 255))});
        }
    }
    raster.glyphs = {space, a};
    return font;
}

class TextShaderGl : public textlib_fixture::TextlibRun {
protected:
    void SetUp() override {
        TextlibRun::SetUp();
        if (!window_.Open()) GTEST_SKIP() << "SDL video cannot start";
    }
    void TearDown() override {
        TextlibRun::TearDown();
        window_.Close();
    }

    // Starts the fixture's game (with the distance-field font as font 2)
    // on the OpenGL device; false skips the test where there is none.
    bool StartGl() {
        databuild::Description game = textlib_fixture::Data();
        game.fonts->push_back(DistanceFieldFont());
        (*game.textureGroups)[0].fonts.push_back(2);
        HarnessOptions options;
        std::string error;
        options.gameData = databuild::Build(game, &error);
        EXPECT_FALSE(options.gameData.empty()) << error;
        EXPECT_TRUE(harness_.Start(options));
        return harness_.Running() && text_shader_gl::ShaderGlWindow::OnGl();
    }

    // Expects every pixel inside one of the quads white and every other
    // pixel black.
    static void ExpectLitExactly(const std::vector<uint32_t>& pixels,
                                 const std::vector<Quad>& quads, const char* what) {
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                bool inside = false;
                for (const Quad& q : quads) inside = inside || q.Covers(x, y);
                const uint32_t pixel = pixels[size_t(y * kWidth + x)];
                if (!GlTest_Near(pixel, inside ? kWhite : kBlack, 4) && ++wrong <= 5) {
                    ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is " << std::hex
                                  << pixel
                                  << (inside ? ", inside a glyph" : ", outside every glyph");
                }
            }
        }
        EXPECT_EQ(wrong, 0) << what;
    }

    text_shader_gl::ShaderGlWindow window_;
};

TEST_F(TextShaderGl, APageLightsItsGlyphQuadsExactlyFrozenOrNot) {
    if (!StartGl()) GTEST_SKIP() << "no OpenGL 3.3 core context here";
    vnl::Frame f("text_shader_gl_test", nullptr, nullptr);
    EXPECT_TRUE(vnl::Call(f, vnl_fn_shader_is_compiled, textlib::TextShader()).Bool());
    const vnl::Value unfrozen =
        text_shader_gl::Model(f, "AB cd", "ruzovazo_fallback_font", "gl unfrozen");
    const vnl::Value frozen = text_shader_gl::Model(f, "AB cd", "ruzovazo_fallback_font",
                                                    "gl frozen", {{"__freeze", true}});
    const std::vector<VertexBuffer*> buffers =
        text_shader_gl::Buffers(f, text_shader_gl::Page(unfrozen));
    ASSERT_EQ(buffers.size(), 1u);
    ASSERT_FALSE(buffers[0]->frozen);
    const std::vector<Quad> quads = text_shader_gl::Quads(*buffers[0]);
    ASSERT_EQ(quads.size(), 4u) << "the space writes no quad";
    EXPECT_TRUE(text_shader_gl::Buffers(f, text_shader_gl::Page(frozen))[0]->frozen);

    Canvas canvas(f, kWidth, kHeight);
    canvas.Draw(text_shader_gl::Page(unfrozen));
    const std::vector<uint32_t> fromBatch = canvas.Pixels();
    ExpectLitExactly(fromBatch, quads, "unfrozen");
    canvas.Draw(text_shader_gl::Page(frozen));
    EXPECT_EQ(canvas.Pixels(), fromBatch) << "the frozen buffer draws the same pixels";

    // A second pass draws nothing over a page that is not a distance field.
    canvas.Draw(text_shader_gl::Page(unfrozen), {{"u_fSecondDraw", {1}}});
    EXPECT_EQ(canvas.Pixels(), std::vector<uint32_t>(fromBatch.size(), kBlack));

    // The colour blend multiplies every glyph pixel.
    canvas.Draw(text_shader_gl::Page(unfrozen), {{"u_vColourBlend", {1, 0, 0, 1}}});
    EXPECT_TRUE(
        GlTest_Near(canvas.Pixel(int(quads[0].left) + 2, int(quads[0].top) + 2), 0xFF0000FFu));
}

TEST_F(TextShaderGl, ADistanceFieldPageLightsItsGlyphAndNotTheFieldsMargin) {
    if (!StartGl()) GTEST_SKIP() << "no OpenGL 3.3 core context here";
    vnl::Frame f("text_shader_gl_test", nullptr, nullptr);
    const vnl::Value model = text_shader_gl::Model(f, "A", "fnt_sdf", "gl field");
    const std::vector<VertexBuffer*> buffers =
        text_shader_gl::Buffers(f, text_shader_gl::Page(model));
    ASSERT_EQ(buffers.size(), 1u);
    const std::vector<Quad> quads = text_shader_gl::Quads(*buffers[0]);
    ASSERT_EQ(quads.size(), 1u);
    // The quad carries the field's margin; the glyph is the box inside it.
    const Quad& q = quads[0];
    ASSERT_NEAR(q.right - q.left, 8 + 2 * kSpread, 0.01);
    ASSERT_NEAR(q.bottom - q.top, 14 + 2 * kSpread, 0.01);
    const Quad glyph{q.left + kSpread, q.top + kSpread, q.right - kSpread, q.bottom - kSpread};

    Canvas canvas(f, kWidth, kHeight);
    canvas.Draw(text_shader_gl::Page(model));
    int lit = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t pixel = canvas.Pixel(x, y);
            lit += pixel != kBlack;
            const Quad inner{glyph.left + 1, glyph.top + 1, glyph.right - 1, glyph.bottom - 1};
            const Quad outer{glyph.left - 1, glyph.top - 1, glyph.right + 1, glyph.bottom + 1};
            if (inner.Covers(x, y)) {
                EXPECT_TRUE(GlTest_Near(pixel, kWhite, 4))
                    << "inside the glyph at " << x << ", " << y;
            } else if (!outer.Covers(x, y)) {
                EXPECT_TRUE(GlTest_Near(pixel, kBlack, 4))
                    << "outside the glyph at " << x << ", " << y;
            }
        }
    }
    EXPECT_GE(lit, 8 * 14 - 2 * (8 + 14)) << "about the glyph's box is lit";
    EXPECT_LE(lit, 8 * 14 + 2 * (8 + 14) + 4);

    // An outline widens what is lit, in its own colour (the field's edge
    // leaks a trace of the fill a pixel out).
    canvas.Draw(text_shader_gl::Page(model),
                {{"u_fOutlineThickness", {2}}, {"u_vOutlineColour", {1, 0, 0}}});
    EXPECT_TRUE(GlTest_Near(canvas.Pixel(int(glyph.left) - 1, int(glyph.top) + 7), 0xFF0000FFu, 8))
        << "outline left of the glyph";
    EXPECT_TRUE(GlTest_Near(canvas.Pixel(int(glyph.left) + 3, int(glyph.top) + 7), kWhite))
        << "fill inside it";
    // The second pass draws the fill alone.
    canvas.Draw(
        text_shader_gl::Page(model),
        {{"u_fOutlineThickness", {2}}, {"u_vOutlineColour", {1, 0, 0}}, {"u_fSecondDraw", {1}}});
    EXPECT_TRUE(GlTest_Near(canvas.Pixel(int(glyph.left) - 1, int(glyph.top) + 7), kBlack, 8));
}

TEST_F(TextShaderGl, TheWaveMovesAGlyphBetweenTwoTimes) {
    if (!StartGl()) GTEST_SKIP() << "no OpenGL 3.3 core context here";
    vnl::Frame f("text_shader_gl_test", nullptr, nullptr);
    const vnl::Value model = text_shader_gl::Model(f, "A", "ruzovazo_fallback_font", "gl wave");
    VertexBuffer* buffer = text_shader_gl::Buffers(f, text_shader_gl::Page(model))[0];
    const std::vector<Quad> quads = text_shader_gl::Quads(*buffer);
    ASSERT_EQ(quads.size(), 1u);
    text_shader_gl::SetEffectBits(*buffer, 2);  // the wave's bit

    // Glyph 0 of the default wave (4 pixels high, 0.2 a frame) is in place
    // at time 0 and 4 pixels down a quarter turn later.
    Canvas canvas(f, kWidth, kHeight);
    canvas.Draw(text_shader_gl::Page(model), {{"u_fTime", {0}}});
    ExpectLitExactly(canvas.Pixels(), quads, "time 0");
    const double quarter = (M_PI / 2) / 0.2;
    canvas.Draw(text_shader_gl::Page(model), {{"u_fTime", {quarter}}});
    const Quad& q = quads[0];
    ExpectLitExactly(canvas.Pixels(), {{q.left, q.top + 4, q.right, q.bottom + 4}},
                     "a quarter turn later");

    // The neutral animation properties leave it in place.
    canvas.Draw(text_shader_gl::Page(model),
                {{"u_fTime", {quarter}},
                 {"u_aDataFields", text_shader_gl::kNeutralDataFields, Uniform::Array}});
    ExpectLitExactly(canvas.Pixels(), quads, "neutral properties");
}

TEST_F(TextShaderGl, ThePlainRevealShowsOnlyTheGlyphsBelowItsHead) {
    if (!StartGl()) GTEST_SKIP() << "no OpenGL 3.3 core context here";
    vnl::Frame f("text_shader_gl_test", nullptr, nullptr);
    const vnl::Value model =
        text_shader_gl::Model(f, "ABCD", "ruzovazo_fallback_font", "gl reveal");
    const std::vector<Quad> quads =
        text_shader_gl::Quads(*text_shader_gl::Buffers(f, text_shader_gl::Page(model))[0]);
    ASSERT_EQ(quads.size(), 4u);
    const auto reveal = [](int method, double head, int charMax = 0) {
        return std::vector<Uniform>{
            {"u_iTypewriterMethod", {double(method)}, Uniform::Int},
            {"u_iTypewriterUseLines", {0}, Uniform::Int},
            {"u_iTypewriterCharMax", {double(charMax)}, Uniform::Int},
            {"u_fTypewriterSmoothness", {0}},
            {"u_vTypewriterStartPos", {5, 5}},
            {"u_vTypewriterStartScale", {2, 2}},
            {"u_fTypewriterAlphaDuration", {1}},
            {"u_fTypewriterWindowArray", {head, 0, 0, 0, 0, 0}, Uniform::Array}};
    };
    Canvas canvas(f, kWidth, kHeight);
    const struct {
        int method;
        double head;
        int charMax;
        std::vector<Quad> shown;
        const char* what;
    } cases[] = {
        {1, 2, 0, {quads[0], quads[1]}, "head 2 types in the first two"},
        {1, 0, 0, {}, "head 0 shows nothing"},
        {1, 4, 0, quads, "head 4 shows all four"},
        {0, 2, 0, quads, "method 0 is off"},
        {16, 2, 0, {quads[2], quads[3]}, "typing out hides the first two"},
        {1, 1, 4, {quads[3]}, "a character maximum counts from the end"},
        {2, 2, 0, {quads[0], quads[1]}, "an eased reveal ends in place, its start moves gone"},
    };
    for (const auto& c : cases) {
        canvas.Draw(text_shader_gl::Page(model), reveal(c.method, c.head, c.charMax));
        ExpectLitExactly(canvas.Pixels(), c.shown, c.what);
    }
}

// Each effect bit, under the neutral animation properties, leaves the glyph
// as a plain one draws; under the defaults, ten frames in, it moves, turns,
// scales or tints it. Blink hides it while the blink state is 0.
TEST_F(TextShaderGl, EffectsAreStillUnderTheNeutralPropertiesAndShowUnderTheDefaults) {
    if (!StartGl()) GTEST_SKIP() << "no OpenGL 3.3 core context here";
    vnl::Frame f("text_shader_gl_test", nullptr, nullptr);
    const vnl::Value model = text_shader_gl::Model(f, "AB", "ruzovazo_fallback_font", "gl effects");
    // The buffer is looked up again after each draw, which runs the page's
    // own code.
    const auto setBits = [&](float bits) {
        text_shader_gl::SetEffectBits(*text_shader_gl::Buffers(f, text_shader_gl::Page(model))[0],
                                      bits);
    };
    Canvas canvas(f, kWidth, kHeight);
    canvas.Draw(text_shader_gl::Page(model));
    const std::vector<uint32_t> plain = canvas.Pixels();
    const struct {
        float bit;
        const char* name;
    } effects[] = {{2, "wave"},   {4, "shake"},  {8, "rainbow"},  {16, "wobble"},
                   {32, "pulse"}, {64, "wheel"}, {256, "jitter"}, {1024, "slant"}};
    for (const auto& e : effects) {
        setBits(e.bit);
        canvas.Draw(text_shader_gl::Page(model),
                    {{"u_fTime", {10}},
                     {"u_aDataFields", text_shader_gl::kNeutralDataFields, Uniform::Array}});
        EXPECT_EQ(canvas.Pixels(), plain) << e.name << " under the neutral properties";
        canvas.Draw(text_shader_gl::Page(model), {{"u_fTime", {10}}});
        EXPECT_NE(canvas.Pixels(), plain) << e.name << " under the defaults";
    }
    setBits(512);
    canvas.Draw(text_shader_gl::Page(model), {{"u_fBlinkState", {1}}});
    EXPECT_EQ(canvas.Pixels(), plain) << "blink on";
    canvas.Draw(text_shader_gl::Page(model), {{"u_fBlinkState", {0}}});
    EXPECT_EQ(canvas.Pixels(), std::vector<uint32_t>(plain.size(), kBlack)) << "blink off";
}

// The cycle's packed colour holds its first hue in the low byte (red in
// memory): with the walk stopped, glyph 0 shows that hue at full strength.
TEST_F(TextShaderGl, TheCycleTakesItsFirstHueFromTheLowByte) {
    if (!StartGl()) GTEST_SKIP() << "no OpenGL 3.3 core context here";
    vnl::Frame f("text_shader_gl_test", nullptr, nullptr);
    const vnl::Value model = text_shader_gl::Model(f, "A", "ruzovazo_fallback_font", "gl cycle");
    VertexBuffer* buffer = text_shader_gl::Buffers(f, text_shader_gl::Page(model))[0];
    const Quad q = text_shader_gl::Quads(*buffer)[0];
    text_shader_gl::SetEffectBits(*buffer, 128);
    // Hues 85 (green), 170 (blue), 0, 0: the value the packer writes for
    // them, first hue in the low byte.
    const uint32_t packed = 85u | (170u << 8);
    for (size_t at = 24; at + 4 <= buffer->writePosition; at += text_shader_gl::kStride) {
        std::memcpy(buffer->data.data() + at, &packed, 4);
    }
    std::vector<double> fields = text_shader_gl::kDefaultDataFields;
    fields[14] = 0;    // the walk stopped
    fields[15] = 255;  // full saturation
    fields[16] = 255;  // full value
    Canvas canvas(f, kWidth, kHeight);
    canvas.Draw(text_shader_gl::Page(model), {{"u_aDataFields", fields, Uniform::Array}});
    EXPECT_TRUE(GlTest_Near(canvas.Pixel(int(q.left) + 3, int(q.top) + 5), 0xFF00FF00u, 6))
        << "green";
}

// Gradient, flash and the highlighted region mix the glyph's colour.
TEST_F(TextShaderGl, GradientFlashAndRegionMixTheGlyphsColour) {
    if (!StartGl()) GTEST_SKIP() << "no OpenGL 3.3 core context here";
    vnl::Frame f("text_shader_gl_test", nullptr, nullptr);
    const vnl::Value model = text_shader_gl::Model(f, "AB", "ruzovazo_fallback_font", "gl mixes");
    const std::vector<Quad> quads =
        text_shader_gl::Quads(*text_shader_gl::Buffers(f, text_shader_gl::Page(model))[0]);
    ASSERT_EQ(quads.size(), 2u);
    const auto at = [&](size_t glyph, float down) {
        const Quad& q = quads[glyph];
        return std::pair<int, int>{int(q.left) + 3, int(q.top + down * (q.bottom - q.top - 1))};
    };
    Canvas canvas(f, kWidth, kHeight);
    const struct {
        std::vector<Uniform> uniforms;
        size_t glyph;
        float down;  // 0 the top row, 1 the bottom row
        uint32_t expected;
        const char* what;
    } cases[] = {
        {{{"u_vFlash", {1, 0, 0, 1}}}, 0, 0.5f, 0xFF0000FFu, "a full red flash"},
        {{{"u_vFlash", {1, 0, 0, 0.5}}}, 1, 0.5f, 0xFF8080FFu, "half a red flash"},
        {{{"u_vRegionActive", {1, 1}}, {"u_vRegionColour", {0, 0, 1, 1}}},
         1,
         0.5f,
         0xFFFF0000u,
         "glyph 1 in the region"},
        {{{"u_vRegionActive", {1, 1}}, {"u_vRegionColour", {0, 0, 1, 1}}},
         0,
         0.5f,
         kWhite,
         "glyph 0 outside it"},
        {{{"u_vGradient", {0, 0, 0, 1}}}, 0, 0.0f, 0xFFF6F6F6u, "the gradient's top"},
        {{{"u_vGradient", {0, 0, 0, 1}}}, 0, 1.0f, 0xFF090909u, "the gradient's bottom"},
    };
    for (const auto& c : cases) {
        canvas.Draw(text_shader_gl::Page(model), c.uniforms);
        const auto [x, y] = at(c.glyph, c.down);
        EXPECT_TRUE(GlTest_Near(canvas.Pixel(x, y), c.expected, 6)) << c.what;
    }
}

// A page laid on a curve holds each glyph's curve parameter and centre y in
// place of its position: on a straight curve along the x axis the shader
// puts every glyph back where a plain page has it.
TEST_F(TextShaderGl, AStraightCurveLaysTheGlyphsWhereAPlainPageHasThem) {
    if (!StartGl()) GTEST_SKIP() << "no OpenGL 3.3 core context here";
    vnl::Frame f("text_shader_gl_test", nullptr, nullptr);
    const vnl::Value plain =
        text_shader_gl::Model(f, "ABC", "ruzovazo_fallback_font", "gl straight");
    const std::vector<double> line = {20, 0, 40, 0, 60, 0};
    const vnl::Value curve = vnl::Call(f, text_shader_gl::vnl_fn_array_create, 0);
    for (double v : line) vnl::Call(f, text_shader_gl::vnl_fn_array_push, curve, v);
    const vnl::Value curved = text_shader_gl::Model(f, "ABC", "ruzovazo_fallback_font", "gl curved",
                                                    {{"__bezier_array", curve}});
    const std::vector<Quad> quads =
        text_shader_gl::Quads(*text_shader_gl::Buffers(f, text_shader_gl::Page(curved))[0]);
    ASSERT_EQ(quads.size(), 3u);
    EXPECT_LT(quads[2].right, 1.0f) << "x holds the curve parameter";
    Canvas canvas(f, kWidth, kHeight);
    canvas.Draw(text_shader_gl::Page(plain));
    const std::vector<uint32_t> expected = canvas.Pixels();
    canvas.Draw(text_shader_gl::Page(curved), {{"u_aBezier", line, Uniform::Array}});
    EXPECT_EQ(canvas.Pixels(), expected);
}

}  // namespace text_shader_gl_test
