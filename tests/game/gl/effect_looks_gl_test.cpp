// The looks of the effect shader programs, read back from the OpenGL device
// (SDL's offscreen driver) through the real start-up on the built game file,
// nothing faked. One run draws each program with fixed uniforms into small
// surfaces and checks what the game relies on: a skill node shows its frame
// only up to its fill line; the lantern's beam is brightest on its centre
// line and adds nothing beyond its quad's edges; a spent tile flash adds
// nothing; the energy bar fills its share and no more; the wing glow reads
// nothing of a loud neighbour on the same page; and the additive passes
// (bolt, orbital beam, skill-tree lines, cursor trail) add nothing away from
// what they draw.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "game/game_assets.h"
#include "game/game_code.h"
#include "game/game_manifest.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tests/support/shader_uniforms.h"

namespace effect_looks_gl_test {

VNL_FUNC(surface_create);
VNL_FUNC(surface_free);
VNL_FUNC(surface_set_target);
VNL_FUNC(surface_reset_target);
VNL_FUNC(surface_getpixel_ext);
VNL_FUNC(sprite_get_texture);
VNL_FUNC(draw_clear_alpha);
VNL_FUNC(draw_rectangle);
VNL_FUNC(draw_rectangle_colour);
VNL_FUNC(draw_set_colour);
VNL_FUNC(draw_sprite_ext);
VNL_FUNC(draw_sprite_stretched);
VNL_FUNC(draw_surface_part_ext);
VNL_FUNC(draw_primitive_begin);
VNL_FUNC(draw_primitive_end);
VNL_FUNC(draw_vertex_texture_colour);
VNL_FUNC(gpu_set_blendmode);
VNL_FUNC(gpu_set_texfilter);
VNL_FUNC(gpu_set_texrepeat_ext);
VNL_FUNC(texture_set_stage);
VNL_FUNC(shader_set);
VNL_FUNC(shader_reset);
VNL_FUNC(shader_get_sampler_index);

namespace {

constexpr int32_t kSize = 64;
constexpr double kWhite = 16777215;
constexpr double kRed = 255;
constexpr int32_t kTriangleStrip = 5;

vnl::Value Call(const LinkRecord& function, std::initializer_list<vnl::Value> args) {
    vnl::Frame f("effect_looks_gl_test", nullptr, nullptr);
    return vnl::CallArgs(f, function, args);
}

vnl::Value Shader(int32_t index) { return game::AssetRef(game::AssetType::Shader, index); }
vnl::Value Sprite(int32_t index) { return game::AssetRef(game::AssetType::Sprite, index); }

// A new surface of the size cleared to the colour at the alpha.
vnl::Value Surface(int32_t width, int32_t height, double colour, double alpha) {
    const vnl::Value surface = Call(vnl_fn_surface_create, {width, height});
    Call(vnl_fn_surface_set_target, {surface});
    Call(vnl_fn_draw_clear_alpha, {colour, alpha});
    Call(vnl_fn_surface_reset_target, {});
    return surface;
}

// A surface's pixel, 0xAABBGGRR.
uint32_t Pixel(const vnl::Value& surface, int32_t px, int32_t py) {
    return uint32_t(int64_t(Call(vnl_fn_surface_getpixel_ext, {surface, px, py}).Real()));
}

int32_t Alpha(uint32_t pixel) { return int32_t(pixel >> 24); }
int32_t Brightness(uint32_t pixel) { return int32_t(pixel & 0xFF) + int32_t((pixel >> 8) & 0xFF) + int32_t((pixel >> 16) & 0xFF); }

using shader_uniforms::Uniform;

// How a case draws, into a 64 x 64 surface:
// - Canvas: the one-pixel canvas stretched over it, normal blending, into clear;
// - Beam: the 1 x 4 beam quad from (0, 32), 64 long and 32 across (y 16 to 48),
//   additively into black, the noise bound with repeat;
// - Flash: the beam quad stretched over (16, 16) to (48, 48), additively into black;
// - AddCanvas: the canvas over it, additively into black;
// - Frame: the left 8 x 8 frame of the 16 x 8 wing page (a white 2 x 2
//   square in its middle, clear around it; the right frame all loud red)
//   scaled 8 times, filtered, normal blending into clear;
// - Line: a quad over y 16 to 48 in cyan, v 0 at its top and 1 at its
//   bottom, u 0 to 0.5 along, additively into black, no texture;
// - Gui: a black rectangle over it, additively into black.
enum class Draw { Canvas, Beam, Flash, AddCanvas, Frame, Line, Gui };

// What a read-back pixel must be: the alpha (normal draws) or the sum of
// red, green and blue (additive draws) within [low, high]; with `notRed`,
// red no higher than green.
struct Probe {
    int32_t x, y;
    int32_t low, high;
    bool notRed = false;
};

struct Case {
    std::string what;
    int32_t shader;
    std::vector<Uniform> uniforms;
    Draw draw;
    std::vector<Probe> probes;
    // When at least 0: along this column, the brightest row lies within a
    // pixel of the quad's centre line (y 32).
    int32_t peakColumn = -1;
};

bool Additive(Draw draw) { return draw != Draw::Canvas && draw != Draw::Frame; }

std::vector<Uniform> Beam(double hit) {
    return {{"u_time", {1.25}}, {"u_colorCore", {1, 1, 0.8}}, {"u_colorGlow", {1, 0.6, 0.1}}, {"u_isHit", {hit}}};
}

std::vector<Uniform> Node(double fill) {
    return {{"u_uvs", {0, 0, 1, 1}}, {"u_glow_color", {0.5, 1, 1}}, {"u_time", {2}}, {"u_fill_progress", {fill}}};
}

std::vector<Uniform> Bar(double progress, double pixelate) {
    return {{"u_time", {0.3}},
            {"u_progress", {progress}},
            {"u_color", {0.2, 0.8, 0.9}},
            {"u_pixelate_enable", {pixelate}},
            {"u_resolution", {kSize, kSize}},
            {"u_pixel_size", {8}}};
}

// A bolt in the box's top-left corner, from (4, 4) through (20, 10) to (12, 20).
std::vector<Uniform> Bolt() {
    std::vector<double> points(64, 0.0);
    const double path[] = {4, 4, 20, 10, 12, 20};
    for (int i = 0; i < 6; ++i) points[size_t(i)] = path[i];
    return {{"u_uvs", {0, 0, 1, 1}},       {"u_time", {0.5}},           {"u_life", {1}},
            {"u_pointCount", {3}, Uniform::Int}, {"u_points", points, Uniform::Array}, {"u_boundsSize", {kSize, kSize}},
            {"u_thickness", {4}},           {"u_maxDisplacement", {3}}, {"u_colorCore", {1, 1, 1}},
            {"u_colorGlow", {0.4, 0.7, 1}}};
}

// A strike down the column x = 10, as drawn at its brightest, pixelated or not.
std::vector<Uniform> Orbital(double pixelate) {
    return {{"u_iTime", {0.7}},          {"u_iResolution", {kSize, kSize}}, {"u_alpha", {1}},
            {"u_phase", {0.2}},          {"u_start_pos", {10, 0}},          {"u_end_pos", {10, 64}},
            {"u_width", {6}},            {"u_color_core", {1, 1, 1}},       {"u_color_plasma", {0.6, 0.8, 1}},
            {"u_color_aura", {0.3, 0.4, 1}}, {"u_pixel_enable", {pixelate}}, {"u_pixel_scale", {2}},
            {"u_dither_strength", {1}},  {"u_color_depth", {6}}};
}

// The cursor's trail, its ten points on the column x = 8 from y = 8 down.
std::vector<Uniform> Trail() {
    std::vector<double> points;
    for (int i = 0; i < 10; ++i) points.insert(points.end(), {8.0, 8.0 + 2.0 * i});
    return {{"u_resolution", {kSize, kSize}},
            {"u_trail", points, Uniform::Array},
            {"u_radius", {0.05}},
            {"u_glow", {1.5}},
            {"u_color", {1, 1, 1}, Uniform::Array}};
}

std::vector<Case> Cases() {
    std::vector<Case> cases;
    // The node's frame from its bottom edge: at fill 0.5 nothing above the
    // half line (y 32), all of it below; at 1 all of it; at 0 none.
    cases.push_back({"node, half filled", game::shd_skill_node, Node(0.5), Draw::Canvas,
                     {{32, 4, 0, 0}, {8, 30, 0, 0}, {56, 30, 0, 0}, {8, 34, 255, 255}, {56, 60, 255, 255}}});
    cases.push_back({"node, filled", game::shd_skill_node, Node(1), Draw::Canvas,
                     {{32, 0, 255, 255}, {8, 30, 255, 255}, {56, 63, 255, 255}}});
    cases.push_back({"node, empty", game::shd_skill_node, Node(0), Draw::Canvas, {{32, 63, 0, 0}, {32, 32, 0, 0}}});
    // The beam: bright on its centre line, dimmer towards its edges, nothing
    // beyond them, hit or not.
    cases.push_back({"beam", game::shd_beam, Beam(0), Draw::Beam,
                     {{32, 32, 500, 765}, {32, 20, 1, 400}, {32, 44, 1, 400}, {32, 8, 0, 0}, {32, 56, 0, 0}},
                     32});
    cases.push_back({"beam, hitting", game::shd_beam, Beam(1), Draw::Beam,
                     {{60, 32, 600, 765}, {60, 12, 0, 0}, {60, 52, 0, 0}}, 48});
    // A spent flash adds nothing; a fresh one adds at its middle and nothing
    // outside its square.
    cases.push_back({"tile flash, spent", game::shd_tile_flash, {{"u_life", {0}}, {"u_color", {1, 0.6, 0.15}}},
                     Draw::Flash, {{32, 32, 0, 0}, {20, 20, 0, 0}, {44, 32, 0, 0}}});
    cases.push_back({"tile flash, fresh", game::shd_tile_flash, {{"u_life", {1}}, {"u_color", {1, 0.6, 0.15}}},
                     Draw::Flash, {{32, 32, 300, 765}, {8, 8, 0, 0}, {56, 32, 0, 0}}});
    // A quarter of the bar is x 0 to 16; pixelated in 8-pixel blocks the
    // same.
    const std::vector<Probe> quarter = {{1, 32, 255, 255}, {15, 4, 255, 255}, {15, 60, 255, 255},
                                        {17, 32, 0, 0},    {40, 32, 0, 0},    {63, 32, 0, 0}};
    cases.push_back({"energy bar, a quarter", game::shd_energy_bar, Bar(0.25, 0), Draw::Canvas, quarter});
    cases.push_back({"energy bar, a quarter, pixelated", game::shd_energy_bar, Bar(0.25, 1), Draw::Canvas, quarter});
    cases.push_back({"energy bar, empty", game::shd_energy_bar, Bar(0, 0), Draw::Canvas, {{0, 32, 0, 0}}});
    // The wing frame: its square shows; nothing of the red neighbour, not
    // even as halo, along the frame's right edge.
    cases.push_back({"wing glow", game::shd_wing_glow,
                     {{"u_uvs", {0, 0, 0.5, 1}}, {"u_texel", {1.0 / 16, 1.0 / 8}}, {"u_glow_color", {1.5, 1.5, 1.5, 1}},
                      {"u_time", {0}}},
                     Draw::Frame,
                     {{32, 32, 255, 255, true},
                      {63, 32, 0, 0, true},
                      {61, 4, 0, 0, true},
                      {62, 60, 0, 0, true},
                      {22, 32, 1, 255, true}}});
    // The additive passes away from what they draw.
    cases.push_back({"bolt", game::shd_bolt, Bolt(), Draw::AddCanvas,
                     {{20, 10, 300, 765}, {40, 40, 0, 0}, {60, 60, 0, 0}, {60, 4, 0, 0}}});
    cases.push_back({"orbital beam", game::shd_orbital, Orbital(0), Draw::AddCanvas,
                     {{10, 32, 300, 765}, {40, 32, 0, 0}, {62, 10, 0, 0}}});
    cases.push_back({"orbital beam, pixelated", game::shd_orbital, Orbital(1), Draw::AddCanvas,
                     {{10, 32, 300, 765}, {40, 32, 0, 0}, {62, 10, 0, 0}}});
    cases.push_back({"skill-tree line", game::shd_skill_lines, {{"u_time", {3}}, {"u_pixelated", {0}}}, Draw::Line,
                     {{16, 32, 150, 765}, {16, 8, 0, 0}, {16, 56, 0, 0}, {16, 16, 0, 12}, {16, 47, 0, 12}}, 16});
    cases.push_back({"skill-tree line, pixelated", game::shd_skill_lines, {{"u_time", {3}}, {"u_pixelated", {1}}},
                     Draw::Line, {{16, 32, 150, 765}, {16, 8, 0, 0}, {16, 16, 0, 12}, {16, 47, 0, 12}}});
    cases.push_back({"cursor trail", game::shd_glow_trail, Trail(), Draw::Gui,
                     {{8, 12, 150, 765}, {40, 40, 0, 0}, {60, 8, 0, 0}, {8, 60, 0, 0}}});
    return cases;
}

void DrawCase(const Case& c, const vnl::Value& wingPage) {
    switch (c.draw) {
    case Draw::Canvas:
    case Draw::AddCanvas:
        Call(vnl_fn_draw_sprite_stretched, {Sprite(game::spr_canvas), 0, 0, 0, kSize, kSize});
        break;
    case Draw::Beam: {
        const vnl::Value stage = Call(vnl_fn_shader_get_sampler_index, {Shader(c.shader), "u_noiseTex"});
        ASSERT_GE(stage.Real(), 0);
        Call(vnl_fn_texture_set_stage, {stage, Call(vnl_fn_sprite_get_texture, {Sprite(game::spr_noise), 0})});
        Call(vnl_fn_gpu_set_texrepeat_ext, {stage, true});
        Call(vnl_fn_draw_sprite_ext, {Sprite(game::spr_beam_quad), 0, 0, 32, kSize, 8, 0, kWhite, 1});
        Call(vnl_fn_gpu_set_texrepeat_ext, {stage, false});
        break;
    }
    case Draw::Flash:
        Call(vnl_fn_draw_sprite_stretched, {Sprite(game::spr_beam_quad), 0, 16, 16, 32, 32});
        break;
    case Draw::Frame:
        Call(vnl_fn_gpu_set_texfilter, {true});
        Call(vnl_fn_draw_surface_part_ext, {wingPage, 0, 0, 8, 8, 0, 0, 8, 8, kWhite, 1});
        Call(vnl_fn_gpu_set_texfilter, {false});
        break;
    case Draw::Line: {
        const double cyan = 0xFFFF00;
        Call(vnl_fn_draw_primitive_begin, {kTriangleStrip});
        Call(vnl_fn_draw_vertex_texture_colour, {0, 16, 0, 0, cyan, 1});
        Call(vnl_fn_draw_vertex_texture_colour, {kSize, 16, 0.5, 0, cyan, 1});
        Call(vnl_fn_draw_vertex_texture_colour, {0, 48, 0, 1, cyan, 1});
        Call(vnl_fn_draw_vertex_texture_colour, {kSize, 48, 0.5, 1, cyan, 1});
        Call(vnl_fn_draw_primitive_end, {});
        break;
    }
    case Draw::Gui:
        Call(vnl_fn_draw_set_colour, {0});
        Call(vnl_fn_draw_rectangle, {0, 0, kSize, kSize, false});
        Call(vnl_fn_draw_set_colour, {kWhite});
        break;
    }
}

class EffectLooksGl : public RoomGlFixture {
protected:
    EffectLooksGl() : RoomGlFixture(Game_DescriptorInit) {}
};

TEST_F(EffectLooksGl, TheEffectProgramsDrawWhatTheGameReliesOn) {
    HarnessOptions options;
    options.gameDataPath = GAME_DATA_FILE;
    ASSERT_TRUE(harness_.Start(options));
    if (!g_pDevice || std::strcmp(g_pDevice->Name(), "gl") != 0) {
        harness_.Stop();
        GTEST_SKIP() << "no OpenGL 3.3 core context here";
    }
    ASSERT_EQ(harness_.StepFrames(1), 1);

    // The wing page: the frame on the left, a loud red frame on the right.
    const vnl::Value wingPage = Surface(16, 8, 0, 0);
    Call(vnl_fn_surface_set_target, {wingPage});
    Call(vnl_fn_draw_rectangle_colour, {2.9, 2.9, 4.9, 4.9, kWhite, kWhite, kWhite, kWhite, false});
    Call(vnl_fn_draw_rectangle_colour, {7.9, -1, 17, 9, kRed, kRed, kRed, kRed, false});
    Call(vnl_fn_surface_reset_target, {});

    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        const bool additive = Additive(c.draw);
        const vnl::Value out = Surface(kSize, kSize, 0, additive ? 1 : 0);
        Call(vnl_fn_surface_set_target, {out});
        if (additive) Call(vnl_fn_gpu_set_blendmode, {1});
        Call(vnl_fn_shader_set, {Shader(c.shader)});
        const char* missing = shader_uniforms::SetUniforms(c.shader, c.uniforms);
        ASSERT_EQ(missing, nullptr) << missing;
        DrawCase(c, wingPage);
        Call(vnl_fn_shader_reset, {});
        Call(vnl_fn_gpu_set_blendmode, {0});
        Call(vnl_fn_surface_reset_target, {});
        for (const Probe& p : c.probes) {
            const uint32_t pixel = Pixel(out, p.x, p.y);
            const int32_t measure = additive ? Brightness(pixel) : Alpha(pixel);
            EXPECT_GE(measure, p.low) << p.x << ", " << p.y << ": " << std::hex << pixel;
            EXPECT_LE(measure, p.high) << p.x << ", " << p.y << ": " << std::hex << pixel;
            if (p.notRed) {
                EXPECT_LE(pixel & 0xFF, (pixel >> 8) & 0xFF) << p.x << ", " << p.y << ": " << std::hex << pixel;
            }
        }
        if (c.peakColumn >= 0) {
            int32_t brightest = -1, peak = -1;
            for (int32_t y = 0; y < kSize; ++y) {
                const int32_t b = Brightness(Pixel(out, c.peakColumn, y));
                if (b > brightest) {
                    brightest = b;
                    peak = y;
                }
            }
            EXPECT_NEAR(peak, 32, 1) << "column " << c.peakColumn << " peaks at " << peak;
        }
        Call(vnl_fn_surface_free, {out});
    }
    Call(vnl_fn_surface_free, {wingPage});
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace

}  // namespace effect_looks_gl_test
