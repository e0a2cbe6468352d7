// Each of the world's full-view shader passes timed alone on the OpenGL
// device (Mesa's llvmpipe in an offscreen window of 1280 by 720), with the
// uniforms the game sends and at the size the game draws it: the world's
// passes over the camera's view surface (721 by 406 room pixels), the post
// pass over the 1280 by 720 window's back surface, the lantern's light over
// its 512-pixel square, the lighthouse's beam over the whole view, the sun
// and the grass over their sprites, the main menu's background over the view
// with its title baked as the menu bakes it and the butterflies' first
// frame. The game's own data and start-up, started in the hub. One pixel of
// the target is read back after each pass, so the device has finished it;
// the first three draws, which build the driver's code for the pass, are
// left out. Reported per real second, the pass's milliseconds are the
// iteration time; cpu_ms is the process's CPU time a pass. The whole frames
// of the hub and of a lit biome room are hub_renderers_bench and
// lit_biome_bench.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <vector>

#include "bench/bench_game_start.h"
#include "game/game_assets.h"
#include "game/game_code.h"
#include "game/game_manifest.h"
#include "tests/support/shader_uniforms.h"
#include "runner/gfx/gfx_device.h"

VNL_FUNC(surface_create);
VNL_FUNC(surface_free);
VNL_FUNC(surface_set_target);
VNL_FUNC(surface_reset_target);
VNL_FUNC(surface_get_texture);
VNL_FUNC(surface_getpixel);
VNL_FUNC(sprite_get_texture);
VNL_FUNC(sprite_get_uvs);
VNL_FUNC(draw_set_font);
VNL_FUNC(draw_set_halign);
VNL_FUNC(draw_set_valign);
VNL_FUNC(draw_set_colour);
VNL_FUNC(draw_text_transformed);
VNL_FUNC(draw_clear_alpha);
VNL_FUNC(draw_rectangle);
VNL_FUNC(draw_rectangle_colour);
VNL_FUNC(draw_sprite_stretched);
VNL_FUNC(draw_surface_stretched);
VNL_FUNC(gpu_set_blendmode);
VNL_FUNC(gpu_set_blendmode_ext);
VNL_FUNC(gpu_set_texfilter_ext);
VNL_FUNC(texture_set_stage);
VNL_FUNC(shader_set);
VNL_FUNC(shader_reset);
VNL_FUNC(shader_get_sampler_index);
VNL_FUNC(shader_get_uniform);
VNL_FUNC(shader_set_uniform_f);

namespace {

constexpr int32_t kWidth = 1280, kHeight = 720;
constexpr int32_t kViewWidth = 721, kViewHeight = 406;
constexpr double kWhite = 16777215;

vnl::Value Call(const LinkRecord& function, std::initializer_list<vnl::Value> args) {
    vnl::Frame f("shader_passes_bench", nullptr, nullptr);
    return vnl::CallArgs(f, function, args);
}

vnl::Value Shader(int32_t index) { return game::AssetRef(game::AssetType::Shader, index); }
vnl::Value Sprite(int32_t index) { return game::AssetRef(game::AssetType::Sprite, index); }

using shader_uniforms::Uniform;

// The textures the passes read: five surfaces made once per run, then the
// three backdrop sprites and the butterflies' first frame (its place on the
// page in u_butterfly_uvs; the filter left as the game leaves it).
enum class Texture { CaveMask, HubMask, Reveal, View, Title, Bg1, Bg2, Bg3, Butterflies };

struct Binding {
    const char* sampler;
    Texture texture;
    bool linear;
};

// A pass: its program, the uniforms, what it samples, the target's size and
// the rectangle it covers (the light's square, the sprite's size).
struct Pass {
    const char* name;
    int32_t shader;
    std::vector<Uniform> uniforms;
    std::vector<Binding> bindings;
    int32_t targetWidth, targetHeight;
    int32_t width, height;
    bool light = false;
    int32_t left = 104, top = -53;  // a light's square
};

std::vector<double> Lights(int32_t count) {
    std::vector<double> positions;
    for (int32_t i = 0; i < count; ++i) {
        positions.insert(positions.end(), {100.0 + 70.0 * i, 200.0 + 10.0 * i, i == 0 ? 256.0 : 128.0});
    }
    return positions;
}

std::vector<Uniform> Cave() {
    return {{"iTime", {12.5}},         {"u_camPos", {320, 480}},         {"u_camSize", {720, 405}},
            {"u_mapSize", {1024, 1024}}, {"u_tileSize", {16}},             {"u_pixelScale", {1.5}},
            {"u_pixelMode", {1}, Uniform::Int}, {"u_lightCount", {8}, Uniform::Int},
            {"u_lightPosRange", Lights(8), Uniform::Array},
            {"u_lightColor", std::vector<double>(24, 0.9), Uniform::Array}};
}

std::vector<Uniform> Backdrop(double drift) {
    return {{"u_uvSprite1", {0, 0, 1, 1}}, {"u_uvSprite2", {0, 0, 1, 1}}, {"u_uvSprite3", {0, 0, 1, 1}},
            {"iTime", {12.5}},             {"u_camPos", {320, 480}},     {"u_stretch_int", {1}},
            {"u_pixelSettings", {1, 240, drift}}};
}

const std::vector<Binding> kBackdropTextures = {{"u_texSprite1", Texture::Bg1, true},
                                                {"u_texSprite2", Texture::Bg2, true},
                                                {"u_texSprite3", Texture::Bg3, true}};

std::vector<Pass> Passes() {
    const std::vector<Uniform> hubView = {{"iTime", {12.5}},        {"u_camPos", {700, 800}},
                                          {"u_camSize", {720, 405}}, {"u_mapSize", {2560, 1440}},
                                          {"u_tileSize", {16}}};
    std::vector<Uniform> terrain = hubView;
    terrain.push_back({"u_pixelSettings", {1, 240, 0.025}});
    std::vector<Uniform> fogOfWar = hubView;
    fogOfWar.insert(fogOfWar.end(), {{"u_playerPos", {1080, 1000}}, {"u_revealDiv", {4}}, {"u_revealSize", {640, 360}}});
    return {
        {"biome 1 cave", game::shd_biome1_tiles, Cave(), {{"u_maskTex", Texture::CaveMask, false}}, kViewWidth,
         kViewHeight, kViewWidth, kViewHeight},
        {"biome 2 cave", game::shd_biome2_tiles, Cave(), {{"u_maskTex", Texture::CaveMask, false}}, kViewWidth,
         kViewHeight, kViewWidth, kViewHeight},
        {"biome 3 cave", game::shd_biome3_tiles, Cave(), {{"u_maskTex", Texture::CaveMask, false}}, kViewWidth,
         kViewHeight, kViewWidth, kViewHeight},
        {"biome 1 backdrop", game::shd_biome1_bg, Backdrop(0.02), kBackdropTextures, kViewWidth, kViewHeight,
         kViewWidth, kViewHeight},
        {"biome 2 backdrop", game::shd_biome2_bg, Backdrop(0.02), kBackdropTextures, kViewWidth, kViewHeight,
         kViewWidth, kViewHeight},
        {"biome 3 backdrop", game::shd_biome3_bg, Backdrop(0.015), kBackdropTextures, kViewWidth, kViewHeight,
         kViewWidth, kViewHeight},
        {"lantern light", game::shd_light,
         {{"u_lightPos", {360, 203}}, {"u_lightColor", {1, 0.72, 0.24}}, {"u_lightIntensity", {1}},
          {"u_lightRadius", {256}}, {"u_lightSoftness", {1.5}}, {"u_lightAngle", {0.3}}, {"u_lightFOV", {6.2832}}},
         {}, kViewWidth, kViewHeight, 512, 512, true},
        {"post", game::shd_post, {{"u_saturation", {1.4}}, {"u_resolution", {1920, 1080}}, {"u_intensity", {1}}},
         {{"", Texture::View, true}}, kWidth, kHeight, kWidth, kHeight},
        {"hub sky", game::shd_hub_bg,
         {{"iTime", {12.5}}, {"u_pixelSettings", {1, 240, 0}}, {"u_camPos", {700, 800}}, {"u_stretch_int", {1.5}}},
         {}, kViewWidth, kViewHeight, kViewWidth, kViewHeight},
        {"hub terrain", game::shd_hub_terrain, terrain, {{"u_maskTex", Texture::HubMask, false}}, kViewWidth,
         kViewHeight, kViewWidth, kViewHeight},
        {"hub fog of war", game::shd_hub_fog_of_war, fogOfWar,
         {{"u_maskTex", Texture::HubMask, false}, {"u_revealTex", Texture::Reveal, true}}, kViewWidth, kViewHeight,
         kViewWidth, kViewHeight},
        {"hub fog and sea", game::shd_hub_fog_ocean,
         {{"iTime", {12.5}}, {"u_camPos", {700, 800}}, {"u_stretch_int", {1}}, {"u_fade_int", {0.5}},
          {"u_playerPos", {0.4, 0.2}}, {"u_playerVel", {0.002, 0}}, {"u_holeRadius", {0.8}},
          {"u_aspectRatio", {5.8}}, {"u_pixelSettings", {1, 240, 0.025}}, {"u_uvRect", {0.27, 0, 0.55, 0.5}}},
         {}, kViewWidth, kViewHeight, kViewWidth, 206},
        {"hub sun", game::shd_hub_sun, {{"u_time", {12.5}}}, {}, kViewWidth, kViewHeight, 64, 64},
        {"hub grass", game::shd_hub_grass,
         {{"iTime", {12.5}}, {"u_camPos", {700, 800}}, {"u_stretch_int", {1}},
          {"u_grassColor", {0.15, 0.55, 0.2}, Uniform::Array}, {"u_groundColor", {0, 0, 0}, Uniform::Array},
          {"u_pixelMode", {1}}, {"u_pixelSize", {2}}, {"u_ditherAmount", {0}}, {"u_colorSteps", {8}},
          {"u_resolution", {128, 24}}},
         {}, kViewWidth, kViewHeight, 128, 24},
        {"intro sky", game::shd_intro_bg,
         {{"iTime", {12.5}}, {"u_camPos", {600, -400}}, {"u_stretch_int", {1.4}}, {"u_pixelSettings", {1, 405, 0.05}},
          {"u_night_factor", {0.8}}, {"u_orb_alpha", {1}}},
         {}, kViewWidth, kViewHeight, 720, 405},
        {"tree backdrop", game::shd_tree_bg,
         {{"u_pixelEnabled", {1}}, {"u_pixelSize", {4}}, {"iTime", {12.5}}, {"iResolution", {1920, 1080}}},
         {}, kViewWidth, kViewHeight, kViewWidth, kViewHeight},
        {"menu background", game::shd_menu_bg, {{"u_time", {12.5}}, {"u_resolution", {kViewWidth, kViewHeight}}},
         {{"u_title_texture", Texture::Title, true}, {"u_butterfly_texture", Texture::Butterflies, true}}, kViewWidth,
         kViewHeight, kViewWidth, kViewHeight},
        {"lighthouse beam", game::shd_light,
         {{"u_lightPos", {700, 150}}, {"u_lightColor", {1, 0.97, 0.9}}, {"u_lightIntensity", {1}},
          {"u_lightRadius", {1000}}, {"u_lightSoftness", {2}}, {"u_lightAngle", {-3.14159}}, {"u_lightFOV", {1.22173}}},
         {}, kViewWidth, kViewHeight, 2000, 2000, true, -300, -850},
    };
}

vnl::Value Filled(int32_t width, int32_t height, double colour, double alpha) {
    const vnl::Value surface = Call(vnl_fn_surface_create, {width, height});
    Call(vnl_fn_surface_set_target, {surface});
    Call(vnl_fn_draw_clear_alpha, {colour, alpha});
    return surface;
}

void BM_ShaderPass(benchmark::State& state) {
    const std::vector<Pass> passes = Passes();
    const Pass& pass = passes[size_t(state.range(0))];
    state.SetLabel(pass.name);
    HarnessOptions options;
    BenchGameRun run(Game_DescriptorInit);
    if (const char* why = bench_start::StartOnGl(run, options, {uint32_t(game::rm_lighthouse)}, kWidth, kHeight)) {
        state.SkipWithError(why);
        return;
    }
    run.harness.StepFrames(1);

    // The cave: rock in three of four 16-cell bands, ore here and there; the
    // hub: solid below its middle; the reveal: a band revealed.
    vnl::Value textures[5];
    textures[int(Texture::CaveMask)] = Filled(64, 64, 0, 0);
    for (int32_t band = 0; band < 4; ++band) {
        if (band != 1) Call(vnl_fn_draw_rectangle_colour, {0, band * 16, 64, band * 16 + 12, 1, 1, 1, 1, false});
    }
    Call(vnl_fn_draw_rectangle_colour, {10, 2, 20, 6, 3, 3, 3, 3, false});
    Call(vnl_fn_surface_reset_target, {});
    textures[int(Texture::HubMask)] = Filled(160, 90, 0, 1);
    Call(vnl_fn_draw_rectangle_colour, {0, 45, 160, 90, kWhite, kWhite, kWhite, kWhite, false});
    Call(vnl_fn_surface_reset_target, {});
    textures[int(Texture::Reveal)] = Filled(640, 360, 0, 0);
    Call(vnl_fn_draw_rectangle_colour, {200, 0, 400, 360, kWhite, kWhite, kWhite, kWhite, false});
    Call(vnl_fn_surface_reset_target, {});
    textures[int(Texture::View)] = Filled(kViewWidth, kViewHeight, 0x402010, 1);
    Call(vnl_fn_surface_reset_target, {});
    // As obj_menu_bg bakes it.
    textures[int(Texture::Title)] = Filled(1920, 1080, 0, 0);
    Call(vnl_fn_draw_set_font, {game::AssetRef(game::AssetType::Font, game::fnt_title)});
    Call(vnl_fn_draw_set_halign, {1});
    Call(vnl_fn_draw_set_valign, {1});
    Call(vnl_fn_draw_set_colour, {kWhite});
    Call(vnl_fn_draw_text_transformed, {960, 200, game::Drawn("Ashvale"), 3.5, 3.5, 0});
    Call(vnl_fn_surface_reset_target, {});
    const vnl::Value target = Filled(pass.targetWidth, pass.targetHeight, 0, 1);
    Call(vnl_fn_surface_reset_target, {});
    const int32_t sprites[] = {game::spr_bg1_tex1, game::spr_bg1_tex2, game::spr_bg23_tex};

    const auto draw = [&] {
        Call(vnl_fn_surface_set_target, {target});
        if (pass.light) Call(vnl_fn_gpu_set_blendmode_ext, {1, 6});
        Call(vnl_fn_shader_set, {Shader(pass.shader)});
        shader_uniforms::SetUniforms(pass.shader, pass.uniforms);
        for (const Binding& b : pass.bindings) {
            if (b.texture == Texture::View) continue;
            const vnl::Value stage = Call(vnl_fn_shader_get_sampler_index, {Shader(pass.shader), b.sampler});
            const int texture = int(b.texture);
            if (b.texture == Texture::Butterflies) {
                const vnl::Value butterflies = Sprite(game::spr_butterflies);
                const vnl::Value uvs = Call(vnl_fn_sprite_get_uvs, {butterflies, 0});
                Call(vnl_fn_shader_set_uniform_f, {Call(vnl_fn_shader_get_uniform, {Shader(pass.shader), "u_butterfly_uvs"}),
                                                   vnl::Index(uvs, 0), vnl::Index(uvs, 1), vnl::Index(uvs, 2),
                                                   vnl::Index(uvs, 3)});
                Call(vnl_fn_texture_set_stage, {stage, Call(vnl_fn_sprite_get_texture, {butterflies, 0})});
                continue;
            }
            const vnl::Value bound = texture >= int(Texture::Bg1)
                                         ? Call(vnl_fn_sprite_get_texture, {Sprite(sprites[texture - int(Texture::Bg1)]), 0})
                                         : Call(vnl_fn_surface_get_texture, {textures[texture]});
            Call(vnl_fn_texture_set_stage, {stage, bound});
            if (b.texture != Texture::Title) Call(vnl_fn_gpu_set_texfilter_ext, {stage, b.linear});
        }
        if (pass.light) {
            Call(vnl_fn_draw_rectangle, {pass.left, pass.top, pass.left + pass.width, pass.top + pass.height, false});
        } else if (!pass.bindings.empty() && pass.bindings[0].texture == Texture::View) {
            Call(vnl_fn_draw_surface_stretched, {textures[int(Texture::View)], 0, 0, pass.width, pass.height});
        } else {
            Call(vnl_fn_draw_sprite_stretched, {Sprite(game::spr_canvas), 0, 0, 0, pass.width, pass.height});
        }
        Call(vnl_fn_shader_reset, {});
        Call(vnl_fn_gpu_set_blendmode, {0});
        Call(vnl_fn_surface_reset_target, {});
        benchmark::DoNotOptimize(Call(vnl_fn_surface_getpixel, {target, 1, 1}).Real());
    };
    for (int32_t i = 0; i < 3; ++i) draw();
    const std::clock_t cpuStart = std::clock();
    for (auto _ : state) draw();
    // The process's CPU time (the driver's threads with the calling one) a
    // pass: steadier than the real time on a shared machine.
    state.counters["cpu_ms"] = double(std::clock() - cpuStart) * 1000.0 / CLOCKS_PER_SEC / double(state.iterations());
    for (const vnl::Value& t : textures) Call(vnl_fn_surface_free, {t});
    Call(vnl_fn_surface_free, {target});
}

}  // namespace

BENCHMARK(BM_ShaderPass)->ArgName("pass")->DenseRange(0, 17)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();
