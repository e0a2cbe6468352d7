// Each effect shader pass of two frames timed alone on the OpenGL device
// (Mesa's llvmpipe in an offscreen window of 1280 by 720), with the uniforms
// the game sends and at the size the game draws it: in a biome room the
// lantern's beam hitting rock 400 pixels long, the hit cell's flash, a
// chain-lightning bolt of eight points in its 240 by 160 box and an orbital
// strike over the camera's whole view (721 by 406 room pixels), all
// additive; in the main menu the background over the view and the cursor's
// glow trail over the 1280 by 720 window, additive. The game's own data and
// start-up. One pixel of the target is read back after each pass, so the
// device has finished it; the pass's milliseconds are the iteration time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "bench/bench_game_start.h"
#include "game/game_assets.h"
#include "game/game_code.h"
#include "game/game_manifest.h"
#include "tests/support/shader_uniforms.h"

VNL_FUNC(surface_create);
VNL_FUNC(surface_free);
VNL_FUNC(surface_set_target);
VNL_FUNC(surface_reset_target);
VNL_FUNC(surface_get_texture);
VNL_FUNC(surface_getpixel);
VNL_FUNC(sprite_get_texture);
VNL_FUNC(sprite_get_uvs);
VNL_FUNC(draw_clear_alpha);
VNL_FUNC(draw_rectangle);
VNL_FUNC(draw_rectangle_colour);
VNL_FUNC(draw_set_colour);
VNL_FUNC(draw_sprite_ext);
VNL_FUNC(draw_sprite_stretched);
VNL_FUNC(gpu_set_blendmode);
VNL_FUNC(gpu_set_texrepeat_ext);
VNL_FUNC(texture_set_stage);
VNL_FUNC(shader_set);
VNL_FUNC(shader_reset);
VNL_FUNC(shader_get_sampler_index);

namespace {

constexpr int32_t kWidth = 1280, kHeight = 720;
constexpr int32_t kViewWidth = 721, kViewHeight = 406;
constexpr double kWhite = 16777215;

vnl::Value Call(const LinkRecord& function, std::initializer_list<vnl::Value> args) {
    vnl::Frame f("effect_passes_bench", nullptr, nullptr);
    return vnl::CallArgs(f, function, args);
}

vnl::Value Shader(int32_t index) { return game::AssetRef(game::AssetType::Shader, index); }
vnl::Value Sprite(int32_t index) { return game::AssetRef(game::AssetType::Sprite, index); }

using shader_uniforms::Uniform;

// How a pass draws: the beam quad along the ray, the beam quad stretched
// over the hit cell, the canvas over the pass's box, the menu's background
// quad with its two textures, or a black rectangle over the GUI.
enum class Draw { Beam, Flash, Canvas, Menu, Gui };

struct Pass {
    const char* name;
    int32_t shader;
    std::vector<Uniform> uniforms;
    Draw draw;
    int32_t targetWidth, targetHeight;
    int32_t width, height;
    bool additive;
};

std::vector<double> BoltPoints() {
    std::vector<double> points(64, 0.0);
    const double path[] = {8, 80, 40, 60, 70, 95, 105, 70, 140, 90, 170, 50, 205, 85, 232, 72};
    for (int i = 0; i < 16; ++i) points[size_t(i)] = path[i];
    return points;
}

std::vector<double> Trail() {
    std::vector<double> points;
    for (int i = 0; i < 10; ++i) points.insert(points.end(), {900.0 - 18.0 * i, 500.0 + 9.0 * i});
    return points;
}

std::vector<Pass> Passes() {
    return {
        {"beam hitting rock", game::shd_beam,
         {{"u_time", {12.5}}, {"u_colorGlow", {1, 0.55, 0.1}}, {"u_colorCore", {1, 0.95, 0.6}}, {"u_isHit", {1}}},
         Draw::Beam, kViewWidth, kViewHeight, 400, 4, true},
        {"tile flash", game::shd_tile_flash, {{"u_life", {0.8}}, {"u_color", {1, 0.6, 0.15}}}, Draw::Flash, kViewWidth,
         kViewHeight, 32, 32, true},
        {"bolt", game::shd_bolt,
         {{"u_uvs", {0, 0, 1, 1}}, {"u_time", {12.5}}, {"u_life", {0.8}}, {"u_pointCount", {8}, Uniform::Int},
          {"u_points", BoltPoints(), Uniform::Array}, {"u_boundsSize", {240, 160}}, {"u_thickness", {3}},
          {"u_maxDisplacement", {8}}, {"u_colorCore", {0.9, 0.95, 1}}, {"u_colorGlow", {0.35, 0.6, 1}}},
         Draw::Canvas, kViewWidth, kViewHeight, 240, 160, true},
        {"orbital strike", game::shd_orbital,
         {{"u_iTime", {12.5}}, {"u_iResolution", {kViewWidth, kViewHeight}}, {"u_alpha", {1}}, {"u_phase", {0.3}},
          {"u_start_pos", {360, -20}}, {"u_end_pos", {380, 300}}, {"u_width", {40}},
          {"u_color_core", {1, 1, 1}}, {"u_color_plasma", {0.5, 0.8, 1}}, {"u_color_aura", {0.3, 0.3, 1}},
          {"u_pixel_enable", {1}}, {"u_pixel_scale", {2}}, {"u_dither_strength", {0.5}}, {"u_color_depth", {8}}},
         Draw::Canvas, kViewWidth, kViewHeight, kViewWidth, kViewHeight, true},
        {"menu background", game::shd_menu_bg, {{"u_time", {12.5}}, {"u_resolution", {720, 405}}}, Draw::Menu,
         kViewWidth, kViewHeight, kViewWidth, kViewHeight, false},
        {"glow trail", game::shd_glow_trail,
         {{"u_resolution", {1920, 1080}}, {"u_trail", Trail(), Uniform::Array}, {"u_radius", {0.01}},
          {"u_glow", {1.5}}, {"u_color", {1, 1, 1}, Uniform::Array}},
         Draw::Gui, kWidth, kHeight, kWidth, kHeight, true},
    };
}

void BM_EffectPass(benchmark::State& state) {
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

    // The menu's title: a band of lettering-sized blocks over a clear surface.
    const vnl::Value title = Call(vnl_fn_surface_create, {1920, 1080});
    Call(vnl_fn_surface_set_target, {title});
    Call(vnl_fn_draw_clear_alpha, {0, 0});
    for (int32_t i = 0; i < 12; ++i) {
        const double x = 420 + i * 95;
        Call(vnl_fn_draw_rectangle_colour, {x, 300, x + 70, 420, kWhite, kWhite, kWhite, kWhite, false});
    }
    Call(vnl_fn_surface_reset_target, {});
    const vnl::Value target = Call(vnl_fn_surface_create, {pass.targetWidth, pass.targetHeight});
    Call(vnl_fn_surface_set_target, {target});
    Call(vnl_fn_draw_clear_alpha, {0x201008, 1});
    Call(vnl_fn_surface_reset_target, {});

    for (auto _ : state) {
        Call(vnl_fn_surface_set_target, {target});
        if (pass.additive) Call(vnl_fn_gpu_set_blendmode, {1});
        Call(vnl_fn_shader_set, {Shader(pass.shader)});
        shader_uniforms::SetUniforms(pass.shader, pass.uniforms);
        switch (pass.draw) {
        case Draw::Beam: {
            const vnl::Value stage = Call(vnl_fn_shader_get_sampler_index, {Shader(pass.shader), "u_noiseTex"});
            Call(vnl_fn_texture_set_stage, {stage, Call(vnl_fn_sprite_get_texture, {Sprite(game::spr_noise), 0})});
            Call(vnl_fn_gpu_set_texrepeat_ext, {stage, true});
            Call(vnl_fn_draw_sprite_ext,
                 {Sprite(game::spr_beam_quad), 0, 200, 220, pass.width, 0.9, 12, kWhite, 1});
            Call(vnl_fn_gpu_set_texrepeat_ext, {stage, false});
            break;
        }
        case Draw::Flash:
            Call(vnl_fn_draw_sprite_stretched, {Sprite(game::spr_beam_quad), 0, 584, 120, pass.width, pass.height});
            break;
        case Draw::Canvas:
            Call(vnl_fn_draw_sprite_stretched, {Sprite(game::spr_canvas), 0, 0, 0, pass.width, pass.height});
            break;
        case Draw::Menu: {
            const vnl::Value titleStage = Call(vnl_fn_shader_get_sampler_index, {Shader(pass.shader), "u_title_texture"});
            const vnl::Value flyStage =
                Call(vnl_fn_shader_get_sampler_index, {Shader(pass.shader), "u_butterfly_texture"});
            Call(vnl_fn_texture_set_stage, {titleStage, Call(vnl_fn_surface_get_texture, {title})});
            Call(vnl_fn_texture_set_stage,
                 {flyStage, Call(vnl_fn_sprite_get_texture, {Sprite(game::spr_butterflies), 2})});
            const vnl::Value uvs = Call(vnl_fn_sprite_get_uvs, {Sprite(game::spr_butterflies), 2});
            shader_uniforms::SetUniforms(pass.shader, {{"u_butterfly_uvs",
                                                        {vnl::Index(uvs, 0).Real(), vnl::Index(uvs, 1).Real(),
                                                         vnl::Index(uvs, 2).Real(), vnl::Index(uvs, 3).Real()}}});
            Call(vnl_fn_draw_sprite_stretched, {Sprite(game::spr_canvas), 0, 0, 0, pass.width, pass.height});
            break;
        }
        case Draw::Gui:
            Call(vnl_fn_draw_set_colour, {0});
            Call(vnl_fn_draw_rectangle, {0, 0, pass.width, pass.height, false});
            Call(vnl_fn_draw_set_colour, {kWhite});
            break;
        }
        Call(vnl_fn_shader_reset, {});
        Call(vnl_fn_gpu_set_blendmode, {0});
        Call(vnl_fn_surface_reset_target, {});
        benchmark::DoNotOptimize(Call(vnl_fn_surface_getpixel, {target, 1, 1}).Real());
    }
    Call(vnl_fn_surface_free, {title});
    Call(vnl_fn_surface_free, {target});
}

}  // namespace

BENCHMARK(BM_EffectPass)->ArgName("pass")->DenseRange(0, 5)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();
