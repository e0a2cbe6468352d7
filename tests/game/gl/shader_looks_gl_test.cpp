// The looks of the world's shader programs, read back from the OpenGL
// device (SDL's offscreen driver) through the real start-up on the built
// game file, nothing faked. One run draws each program with fixed uniforms
// into small surfaces and checks what the game relies on: a cave is clear
// over open cells and solid over rock, a light cuts its whole strength at
// its centre and nothing at its radius or behind its cone, the sea fog is
// clear at the keeper, the fog of war hides what is not revealed and only
// that, the post pass at intensity 0 hands its input on unchanged, and the
// tutorial's guide adds a dotted line along its points and nothing elsewhere.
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

namespace shader_looks_gl_test {

VNL_FUNC(surface_create);
VNL_FUNC(surface_free);
VNL_FUNC(surface_set_target);
VNL_FUNC(surface_reset_target);
VNL_FUNC(surface_get_texture);
VNL_FUNC(surface_getpixel_ext);
VNL_FUNC(draw_clear_alpha);
VNL_FUNC(draw_point_colour);
VNL_FUNC(draw_rectangle);
VNL_FUNC(draw_rectangle_colour);
VNL_FUNC(draw_sprite_stretched);
VNL_FUNC(draw_surface);
VNL_FUNC(gpu_set_blendmode);
VNL_FUNC(gpu_set_blendmode_ext);
VNL_FUNC(gpu_set_texfilter_ext);
VNL_FUNC(texture_set_stage);
VNL_FUNC(shader_set);
VNL_FUNC(shader_reset);
VNL_FUNC(shader_get_sampler_index);

namespace {

constexpr int32_t kSize = 64;
constexpr double kTurn = 6.283185307179586;
constexpr double kWhite = 16777215;
// The post pass's input colour: red 50, green 100, blue 200.
constexpr double kInput = 50 + 100 * 256 + 200 * 65536;

vnl::Value Call(const LinkRecord& function, std::initializer_list<vnl::Value> args) {
    vnl::Frame f("shader_looks_gl_test", nullptr, nullptr);
    return vnl::CallArgs(f, function, args);
}

vnl::Value Shader(int32_t index) { return game::AssetRef(game::AssetType::Shader, index); }

// A new square surface cleared to the colour at the alpha.
vnl::Value Surface(int32_t size, double colour, double alpha) {
    const vnl::Value surface = Call(vnl_fn_surface_create, {size, size});
    Call(vnl_fn_surface_set_target, {surface});
    Call(vnl_fn_draw_clear_alpha, {colour, alpha});
    Call(vnl_fn_surface_reset_target, {});
    return surface;
}

// A surface's pixel, 0xAABBGGRR.
uint32_t Pixel(const vnl::Value& surface, int32_t px, int32_t py) {
    return uint32_t(int64_t(Call(vnl_fn_surface_getpixel_ext, {surface, px, py}).Real()));
}

using shader_uniforms::Uniform;

// The textures the cases bind, made once per run.
enum class Texture {
    CaveMask,  // 4 x 4 cells: (1, 1) rock, (2, 1) silver ore, the rest open
    HubMask,   // 4 x 4 cells, all solid
    Reveal,    // 4 x 4 texels: the left half 0, the right half 1
};

struct Binding {
    const char* sampler;
    Texture texture;
    bool linear;
};

// How a case draws: the canvas over the target; the light's square around
// (32.5, 32.5) with radius 20 into darkness (black at alpha 1) with the
// cut-out's blend; or the post pass's input surface drawn over the target.
enum class Draw { Canvas, LightSquare, PostInput };

// What a read-back pixel must be: its alpha within [low, high], and when
// asked its colour the post input's (within 2) or plainly not it.
struct Probe {
    int32_t x, y;
    int32_t low, high;
    enum Colour { Any, Input, NotInput } colour = Any;
};

struct Case {
    std::string what;
    int32_t shader;
    std::vector<Uniform> uniforms;
    std::vector<Binding> bindings;
    Draw draw;
    std::vector<Probe> probes;
};

std::vector<Uniform> CaveUniforms() {
    return {{"iTime", {3.5}},
            {"u_camPos", {0, 0}},
            {"u_camSize", {kSize, kSize}},
            {"u_mapSize", {kSize, kSize}},
            {"u_tileSize", {16}},
            {"u_pixelScale", {1.5}},
            {"u_pixelMode", {1}, Uniform::Int},
            {"u_lightCount", {1}, Uniform::Int},
            {"u_lightPosRange", {24, 24, 40}, Uniform::Array},
            {"u_lightColor", {1, 0.8, 0.5}, Uniform::Array}};
}

// A light at (32.5, 32.5), radius 20, pointing along +x, the cone as wide as given.
std::vector<Uniform> LightUniforms(double fov) {
    return {{"u_lightPos", {32.5, 32.5}}, {"u_lightColor", {1, 0.85, 0.5}}, {"u_lightIntensity", {1}},
            {"u_lightRadius", {20}},      {"u_lightSoftness", {1.5}},       {"u_lightAngle", {0}},
            {"u_lightFOV", {fov}}};
}

std::vector<Uniform> SeaFogUniforms(double velocityX) {
    return {{"iTime", {2}},
            {"u_camPos", {0, 1000}},
            {"u_stretch_int", {1}},
            {"u_fade_int", {0.5}},
            {"u_playerPos", {0.5, 0.5}},
            {"u_playerVel", {velocityX, 0}},
            {"u_holeRadius", {0.75}},
            {"u_aspectRatio", {1}},
            {"u_pixelSettings", {1, 240, 0.025}},
            {"u_uvRect", {0, 0, 1, 1}}};
}

std::vector<Uniform> PostUniforms(double intensity) {
    return {{"u_saturation", {1.4}}, {"u_resolution", {kSize, kSize}}, {"u_intensity", {intensity}}};
}

// The guide through 32 points on the row y = 32 from x = 4 to x = 60.
std::vector<Uniform> GuideUniforms() {
    std::vector<double> points;
    for (int32_t i = 0; i < 32; ++i) {
        points.push_back(4 + i * 56.0 / 31);
        points.push_back(32);
    }
    return {{"u_time", {0}},
            {"u_rect_pos", {0, 0}},
            {"u_rect_size", {kSize, kSize}},
            {"u_path_points", points, Uniform::Array},
            {"u_point_count", {32}, Uniform::Int}};
}

std::vector<Case> Cases() {
    std::vector<Case> cases;
    // Cells (0, 0), (3, 2) and (1, 0) are open, (1, 1) rock and (2, 1) ore:
    // clear over the first, opaque over the others, the light's reach
    // adding nothing to open cells next to it.
    const std::vector<Probe> cave = {{8, 8, 0, 0},    {56, 40, 0, 0},   {24, 8, 0, 0},    {20, 40, 0, 0},
                                     {24, 24, 255, 255}, {17, 17, 255, 255}, {30, 30, 255, 255}, {40, 24, 255, 255}};
    cases.push_back({"biome 1 cave", game::shd_biome1_tiles, CaveUniforms(), {{"u_maskTex", Texture::CaveMask, false}},
                     Draw::Canvas, cave});
    cases.push_back({"biome 2 cave", game::shd_biome2_tiles, CaveUniforms(), {{"u_maskTex", Texture::CaveMask, false}},
                     Draw::Canvas, cave});
    cases.push_back({"biome 3 cave", game::shd_biome3_tiles, CaveUniforms(), {{"u_maskTex", Texture::CaveMask, false}},
                     Draw::Canvas, cave});
    // The darkness left: none at the centre, all from the radius on (the
    // square's corners) and behind a 70-degree cone (10 to the left, or 10
    // below), some ahead; with the cone a full turn, some all round.
    cases.push_back({"light, 70-degree cone", game::shd_light, LightUniforms(70 * kTurn / 360), {}, Draw::LightSquare,
                     {{32, 32, 0, 0}, {47, 47, 255, 255}, {22, 32, 255, 255}, {32, 42, 255, 255}, {42, 32, 40, 215}}});
    cases.push_back({"light, every direction", game::shd_light, LightUniforms(kTurn), {}, Draw::LightSquare,
                     {{32, 32, 0, 0}, {47, 47, 255, 255}, {18, 18, 255, 255}, {22, 32, 40, 215}, {32, 42, 40, 215}}});
    // The hole at the keeper's position clear, still or moving; fog away from it.
    cases.push_back({"sea fog, keeper still", game::shd_hub_fog_ocean, SeaFogUniforms(0), {}, Draw::Canvas,
                     {{32, 32, 0, 0}, {2, 60, 100, 255}, {60, 4, 100, 255}}});
    cases.push_back({"sea fog, keeper moving", game::shd_hub_fog_ocean, SeaFogUniforms(0.01), {}, Draw::Canvas,
                     {{32, 32, 0, 0}, {2, 60, 100, 255}, {60, 4, 100, 255}}});
    cases.push_back({"fog of war", game::shd_hub_fog_of_war,
                     {{"iTime", {1}},
                      {"u_camPos", {0, 0}},
                      {"u_camSize", {kSize, kSize}},
                      {"u_mapSize", {kSize, kSize}},
                      {"u_tileSize", {16}},
                      {"u_playerPos", {-1000, -1000}},
                      {"u_revealDiv", {16}},
                      {"u_revealSize", {4, 4}}},
                     {{"u_maskTex", Texture::HubMask, false}, {"u_revealTex", Texture::Reveal, true}},
                     Draw::Canvas,
                     {{8, 8, 255, 255}, {8, 56, 255, 255}, {56, 8, 0, 0}, {56, 56, 0, 0}}});
    // The guide: a dot on the path (its third, 28 pixels along at time 0),
    // the fainter thread between dots, and nothing added away from the path.
    cases.push_back({"guide line", game::shd_tutorial_line, GuideUniforms(), {}, Draw::Canvas,
                     {{32, 32, 200, 255}, {25, 32, 5, 150}, {32, 8, 0, 0}, {10, 50, 0, 0}, {32, 42, 0, 0}}});
    // The corner, where the vignette is strongest.
    cases.push_back({"post pass off", game::shd_post, PostUniforms(0), {}, Draw::PostInput,
                     {{1, 1, 255, 255, Probe::Input}, {32, 32, 255, 255, Probe::Input}}});
    cases.push_back({"post pass on", game::shd_post, PostUniforms(1), {}, Draw::PostInput,
                     {{1, 1, 255, 255, Probe::NotInput}}});
    return cases;
}

bool Near(uint32_t pixel, double colour, int32_t tolerance) {
    const uint32_t c = uint32_t(colour);
    for (int shift : {0, 8, 16}) {
        if (std::abs(int32_t((pixel >> shift) & 0xFF) - int32_t((c >> shift) & 0xFF)) > tolerance) return false;
    }
    return true;
}

class ShaderLooksGl : public RoomGlFixture {
protected:
    ShaderLooksGl() : RoomGlFixture(Game_DescriptorInit) {}
};

TEST_F(ShaderLooksGl, TheWorldsProgramsDrawWhatTheGameReliesOn) {
    HarnessOptions options;
    options.gameDataPath = GAME_DATA_FILE;
    ASSERT_TRUE(harness_.Start(options));
    if (!g_pDevice || std::strcmp(g_pDevice->Name(), "gl") != 0) {
        harness_.Stop();
        GTEST_SKIP() << "no OpenGL 3.3 core context here";
    }
    ASSERT_EQ(harness_.StepFrames(1), 1);

    vnl::Value textures[3];
    textures[int(Texture::CaveMask)] = Surface(4, 0, 0);
    Call(vnl_fn_surface_set_target, {textures[int(Texture::CaveMask)]});
    Call(vnl_fn_draw_point_colour, {1, 1, 1});
    Call(vnl_fn_draw_point_colour, {2, 1, 3});
    Call(vnl_fn_surface_reset_target, {});
    textures[int(Texture::HubMask)] = Surface(4, kWhite, 1);
    textures[int(Texture::Reveal)] = Surface(4, 0, 0);
    Call(vnl_fn_surface_set_target, {textures[int(Texture::Reveal)]});
    Call(vnl_fn_draw_rectangle_colour, {2, 0, 4, 4, kWhite, kWhite, kWhite, kWhite, false});
    Call(vnl_fn_surface_reset_target, {});
    const vnl::Value input = Surface(kSize, kInput, 1);

    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        const bool cut = c.draw == Draw::LightSquare;
        const vnl::Value out = Surface(kSize, 0, cut ? 1 : 0);
        Call(vnl_fn_surface_set_target, {out});
        // The cut-out's blend: the darkness times one minus the light's alpha.
        if (cut) Call(vnl_fn_gpu_set_blendmode_ext, {1, 6});
        Call(vnl_fn_shader_set, {Shader(c.shader)});
        const char* missing = shader_uniforms::SetUniforms(c.shader, c.uniforms);
        ASSERT_EQ(missing, nullptr) << missing;
        for (const Binding& b : c.bindings) {
            const vnl::Value stage = Call(vnl_fn_shader_get_sampler_index, {Shader(c.shader), b.sampler});
            ASSERT_GE(stage.Real(), 0) << b.sampler;
            Call(vnl_fn_texture_set_stage, {stage, Call(vnl_fn_surface_get_texture, {textures[int(b.texture)]})});
            Call(vnl_fn_gpu_set_texfilter_ext, {stage, b.linear});
        }
        switch (c.draw) {
        case Draw::Canvas:
            Call(vnl_fn_draw_sprite_stretched,
                 {game::AssetRef(game::AssetType::Sprite, game::spr_canvas), 0, 0, 0, kSize, kSize});
            break;
        case Draw::LightSquare:
            Call(vnl_fn_draw_rectangle, {12.5, 12.5, 52.5, 52.5, false});
            break;
        case Draw::PostInput:
            Call(vnl_fn_draw_surface, {input, 0, 0});
            break;
        }
        Call(vnl_fn_shader_reset, {});
        Call(vnl_fn_gpu_set_blendmode, {0});
        Call(vnl_fn_surface_reset_target, {});
        for (const Probe& p : c.probes) {
            const uint32_t pixel = Pixel(out, p.x, p.y);
            const int32_t alpha = int32_t(pixel >> 24);
            EXPECT_GE(alpha, p.low) << p.x << ", " << p.y << ": " << std::hex << pixel;
            EXPECT_LE(alpha, p.high) << p.x << ", " << p.y << ": " << std::hex << pixel;
            if (p.colour == Probe::Input) {
                EXPECT_TRUE(Near(pixel, kInput, 2)) << p.x << ", " << p.y << ": " << std::hex << pixel;
            } else if (p.colour == Probe::NotInput) {
                EXPECT_FALSE(Near(pixel, kInput, 6)) << p.x << ", " << p.y << ": " << std::hex << pixel;
            }
        }
        Call(vnl_fn_surface_free, {out});
    }
    for (const vnl::Value& t : textures) Call(vnl_fn_surface_free, {t});
    Call(vnl_fn_surface_free, {input});
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace

}  // namespace shader_looks_gl_test
