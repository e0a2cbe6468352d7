// The chain lightnings' unit (scr_chain_lightning): the global list
// chain_lightnings of bolts, which lives across rooms; scr_spawn_chain_lightning,
// which the lantern's chain adds a bolt with; and scr_draw_chain_lightnings,
// which the light controllers call once a frame while their effects surface
// is the target. Each bolt is one quad of the canvas sprite over the box of
// its first 32 points, widened by 60 pixels, drawn additively through the
// bolt shader with its points relative to the box, and ages by the frame's
// time in seconds until it is gone.
#include <algorithm>
#include <vector>

#include "game/game_code.h"

VNL_GLOBAL(chain_lightnings);
VNL_GLOBAL(scr_spawn_chain_lightning);
VNL_GLOBAL(scr_draw_chain_lightnings);
VNL_VAR(points);
VNL_VAR(thickness);
VNL_VAR(max_life);
VNL_VAR(life);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(delta_time);
VNL_VAR(current_time);
VNL_FUNC(array_length);
VNL_FUNC(array_push);
VNL_FUNC(array_delete);
VNL_FUNC(array_create);
VNL_FUNC(array_set);
VNL_FUNC(clamp);
VNL_FUNC(shader_set);
VNL_FUNC(shader_reset);
VNL_FUNC(shader_get_uniform);
VNL_FUNC(shader_set_uniform_f);
VNL_FUNC(shader_set_uniform_i);
VNL_FUNC(shader_set_uniform_f_array);
VNL_FUNC(sprite_get_uvs);
VNL_FUNC(sprite_get_width);
VNL_FUNC(sprite_get_height);
VNL_FUNC(gpu_set_blendmode);
VNL_FUNC(draw_sprite_ext);

namespace chain_lightning {

constexpr double kDefaultThickness = 40;
constexpr double kDefaultLife = 1;
// The shader takes 32 points as 64 floats.
constexpr int32_t kMostPoints = 32;
constexpr int32_t kPointFloats = 64;
// Room pixels added on every side of the points' box for the bolt's jags
// and glow.
constexpr double kBoxMargin = 60;
constexpr double kMaxDisplacement = 20;
constexpr double kWhite = 16777215;

}  // namespace chain_lightning

// ChainLightning(points, thickness, max_life, life): a bolt's record.
RValue* vnl_Script_ChainLightning(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                  RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ChainLightning", self, other, result, argc, argv);
    vnl::ConstructorEnter(f, vnl_self_vnl_Script_ChainLightning);
    vnl::Set(f, vnl_var_points, f.Arg(0));
    vnl::Set(f, vnl_var_thickness, f.Arg(1));
    vnl::Set(f, vnl_var_max_life, f.Arg(2));
    vnl::Set(f, vnl_var_life, f.Arg(3));
    return f.Return();
}

// function scr_spawn_chain_lightning(points, thickness, life): appends a bolt
// along the points (room pixels); thickness 40 and life 1 second when they
// are undefined.
RValue* vnl_Script_scr_spawn_chain_lightning(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                             RValue** argv) {
    vnl::ScriptScope f("vnl_Script_scr_spawn_chain_lightning", self, other, result, argc, argv);
    vnl::Value thickness = f.Arg(1), life = f.Arg(2);
    if (thickness.IsUndefined()) thickness = chain_lightning::kDefaultThickness;
    if (life.IsUndefined()) life = chain_lightning::kDefaultLife;
    f.Line(3);
    vnl::Call(f, vnl_fn_array_push, vnl::GetGlobal(vnl_global_chain_lightnings),
              vnl::New(f, vnl_self_vnl_Script_ChainLightning, f.Arg(0), thickness, life, life));
    return f.Return();
}

// function scr_draw_chain_lightnings(): draws every bolt of two points or
// more once, newest first, and ages it by the frame's time, removing it at 0
// or below. An empty list changes nothing; otherwise the blend mode is
// normal and the shader reset afterwards.
RValue* vnl_Script_scr_draw_chain_lightnings(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                             RValue** argv) {
    vnl::ScriptScope f("vnl_Script_scr_draw_chain_lightnings", self, other, result, argc, argv);
    const vnl::Value list = vnl::GetGlobal(vnl_global_chain_lightnings);
    if (vnl::Call(f, vnl_fn_array_length, list).Int() == 0) return f.Return();
    f.Line(2);
    const vnl::Value shader = game::AssetRef(game::AssetType::Shader, game::shd_bolt);
    vnl::Call(f, vnl_fn_shader_set, shader);
    const auto uniform = [&](const char* name) { return vnl::Call(f, vnl_fn_shader_get_uniform, shader, name); };
    const vnl::Value uUvs = uniform("u_uvs"), uTime = uniform("u_time"), uLife = uniform("u_life");
    const vnl::Value uPointCount = uniform("u_pointCount"), uPoints = uniform("u_points");
    const vnl::Value uBoundsSize = uniform("u_boundsSize"), uThickness = uniform("u_thickness");
    const vnl::Value uMaxDisplacement = uniform("u_maxDisplacement");
    const vnl::Value uColorCore = uniform("u_colorCore"), uColorGlow = uniform("u_colorGlow");
    f.Line(14);
    const vnl::Value sprite = game::AssetRef(game::AssetType::Sprite, game::spr_canvas);
    const vnl::Value uvs = vnl::Call(f, vnl_fn_sprite_get_uvs, sprite, 0);
    const double left = vnl::Index(uvs, 0).Real(), top = vnl::Index(uvs, 1).Real();
    vnl::Call(f, vnl_fn_shader_set_uniform_f, uUvs, left, top, vnl::Index(uvs, 2).Real() - left,
              vnl::Index(uvs, 3).Real() - top);
    f.Line(17);
    vnl::Call(f, vnl_fn_shader_set_uniform_f, uColorCore, 1.0, 0.96, 0.85);
    vnl::Call(f, vnl_fn_shader_set_uniform_f, uColorGlow, 1.0, 0.55, 0.08);
    vnl::Call(f, vnl_fn_shader_set_uniform_f, uMaxDisplacement, chain_lightning::kMaxDisplacement);
    f.Line(21);
    vnl::Call(f, vnl_fn_gpu_set_blendmode, 1);
    const double spriteW = vnl::Call(f, vnl_fn_sprite_get_width, sprite).Real();
    const double spriteH = vnl::Call(f, vnl_fn_sprite_get_height, sprite).Real();
    const double step = vnl::Get(f, vnl_var_delta_time).Real() * 0.000001;
    f.Line(26);
    // From the end, so that removing a bolt keeps the indices still to come
    // valid; nothing in the loop runs game code.
    for (int32_t i = vnl::Call(f, vnl_fn_array_length, list).Int() - 1; i >= 0; --i) {
        const vnl::Value bolt = vnl::Index(list, i);
        const vnl::Value points = vnl::Member(bolt, vnl_var_points);
        const int32_t n = vnl::Call(f, vnl_fn_array_length, points).Int();
        if (n < 2) continue;
        f.Line(31);
        const int32_t count = std::min(n, chain_lightning::kMostPoints);
        std::vector<double> xs(static_cast<size_t>(count)), ys(static_cast<size_t>(count));
        for (int32_t j = 0; j < count; ++j) {
            const vnl::Value point = vnl::Index(points, j);
            xs[size_t(j)] = vnl::Member(point, vnl_var_x).Real();
            ys[size_t(j)] = vnl::Member(point, vnl_var_y).Real();
        }
        double minX = xs[0], maxX = xs[0], minY = ys[0], maxY = ys[0];
        for (int32_t j = 1; j < count; ++j) {
            minX = std::min(minX, xs[size_t(j)]);
            maxX = std::max(maxX, xs[size_t(j)]);
            minY = std::min(minY, ys[size_t(j)]);
            maxY = std::max(maxY, ys[size_t(j)]);
        }
        minX -= chain_lightning::kBoxMargin;
        minY -= chain_lightning::kBoxMargin;
        maxX += chain_lightning::kBoxMargin;
        maxY += chain_lightning::kBoxMargin;
        const double width = maxX - minX, height = maxY - minY;
        f.Line(48);
        if (!(game::Less(0, width) && game::Less(0, height))) continue;
        const double life = vnl::Member(bolt, vnl_var_life).Real();
        vnl::Call(f, vnl_fn_shader_set_uniform_f, uTime, vnl::Get(f, vnl_var_current_time).Real() / 1000);
        vnl::Call(f, vnl_fn_shader_set_uniform_f, uLife,
                  vnl::Call(f, vnl_fn_clamp, life / vnl::Member(bolt, vnl_var_max_life).Real(), 0, 1));
        vnl::Call(f, vnl_fn_shader_set_uniform_i, uPointCount, count);
        const vnl::Value packed = vnl::Call(f, vnl_fn_array_create, chain_lightning::kPointFloats, 0);
        for (int32_t j = 0; j < count; ++j) {
            vnl::Call(f, vnl_fn_array_set, packed, 2 * j, xs[size_t(j)] - minX);
            vnl::Call(f, vnl_fn_array_set, packed, 2 * j + 1, ys[size_t(j)] - minY);
        }
        vnl::Call(f, vnl_fn_shader_set_uniform_f_array, uPoints, packed);
        vnl::Call(f, vnl_fn_shader_set_uniform_f, uBoundsSize, width, height);
        vnl::Call(f, vnl_fn_shader_set_uniform_f, uThickness, vnl::Member(bolt, vnl_var_thickness));
        f.Line(62);
        vnl::Call(f, vnl_fn_draw_sprite_ext, sprite, 0, minX, minY, width / spriteW, height / spriteH, 0,
                  chain_lightning::kWhite, 1);
        f.Line(64);
        const double remaining = life - step;
        vnl::SetMember(bolt, vnl_var_life, remaining);
        if (game::LessEqual(remaining, 0)) vnl::Call(f, vnl_fn_array_delete, list, i, 1);
    }
    f.Line(69);
    vnl::Call(f, vnl_fn_gpu_set_blendmode, 0);
    vnl::Call(f, vnl_fn_shader_reset);
    return f.Return();
}

RValue* vnl_GlobalScript_scr_chain_lightning(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                             RValue** argv) {
    vnl::ScriptScope f("vnl_GlobalScript_scr_chain_lightning", self, other, result, argc, argv);
    vnl::SetGlobal(vnl_global_chain_lightnings, vnl::Array(f, {}));
    vnl::SetGlobal(vnl_global_scr_spawn_chain_lightning,
                   vnl::Method(f, vnl_Script_scr_spawn_chain_lightning, false));
    vnl::SetGlobal(vnl_global_scr_draw_chain_lightnings,
                   vnl::Method(f, vnl_Script_scr_draw_chain_lightnings, false));
    return f.Return();
}
