// The tile hit flashes (the unit scr_tile_cracks): the global list
// tile_flashes of {map_x, map_y, life} records, one per recently hit cell,
// scr_trigger_tile_flash, which the lantern's raycast calls on every damaging
// hit, and scr_draw_tile_flashes, which the light controllers call while
// their effects surface is the target: each flash is the 32 by 32 stretched
// beam sprite over its cell, added through the flash shader, and fades by
// 0.05 a draw. The list survives room changes; records leave it only by
// fading out.
#include "game/game_code.h"

VNL_GLOBAL(tile_flashes);
VNL_GLOBAL(scr_trigger_tile_flash);
VNL_GLOBAL(scr_draw_tile_flashes);
VNL_VAR(map_x);
VNL_VAR(map_y);
VNL_VAR(life);
VNL_FUNC(is_array);
VNL_FUNC(array_length);
VNL_FUNC(array_push);
VNL_FUNC(array_delete);
VNL_FUNC(shader_set);
VNL_FUNC(shader_reset);
VNL_FUNC(shader_get_uniform);
VNL_FUNC(shader_set_uniform_f);
VNL_FUNC(gpu_set_blendmode);
VNL_FUNC(draw_sprite_stretched);

namespace {

constexpr double kCell = 16;
constexpr double kMargin = 8;
constexpr double kSize = 32;
constexpr double kFade = 0.05;

}  // namespace

// function scr_trigger_tile_flash(map_x, map_y): restarts the cell's flash,
// or starts one at the end of the list.
RValue* vnl_Script_scr_trigger_tile_flash(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                          RValue** argv) {
    vnl::ScriptScope f("vnl_Script_scr_trigger_tile_flash", self, other, result, argc, argv);
    const vnl::Value mapX = f.Arg(0), mapY = f.Arg(1);
    f.Line(1);
    // The length is read again each turn, as the loop's condition is.
    for (int32_t i = 0; i < vnl::Call(f, vnl_fn_array_length, vnl::GetGlobal(vnl_global_tile_flashes)).Int(); ++i) {
        const vnl::Value flash = vnl::Index(vnl::GetGlobal(vnl_global_tile_flashes), i);
        if (RValue_Equal(vnl::Member(flash, vnl_var_map_x).Raw(), mapX.Raw()) &&
            RValue_Equal(vnl::Member(flash, vnl_var_map_y).Raw(), mapY.Raw())) {
            f.Line(3);
            vnl::SetMember(flash, vnl_var_life, 1);
            return f.Return();
        }
    }
    f.Line(8);
    const vnl::Value flash = vnl::Struct();
    vnl::SetMember(flash, vnl_var_map_x, mapX);
    vnl::SetMember(flash, vnl_var_map_y, mapY);
    vnl::SetMember(flash, vnl_var_life, 1);
    vnl::Call(f, vnl_fn_array_push, vnl::GetGlobal(vnl_global_tile_flashes), flash);
    return f.Return();
}

// function scr_draw_tile_flashes(): draws every live flash once, newest
// first, and ages it; leaves the shader and blend mode as they were when the
// list is empty, reset and normal otherwise.
RValue* vnl_Script_scr_draw_tile_flashes(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                         RValue** argv) {
    vnl::ScriptScope f("vnl_Script_scr_draw_tile_flashes", self, other, result, argc, argv);
    const vnl::Value list = vnl::GetGlobal(vnl_global_tile_flashes);
    if (!vnl::Call(f, vnl_fn_is_array, list).Bool() || vnl::Call(f, vnl_fn_array_length, list).Int() == 0) {
        return f.Return();
    }
    f.Line(2);
    const vnl::Value shader = game::AssetRef(game::AssetType::Shader, game::shd_tile_flash);
    vnl::Call(f, vnl_fn_shader_set, shader);
    const vnl::Value uLife = vnl::Call(f, vnl_fn_shader_get_uniform, shader, "u_life");
    const vnl::Value uColor = vnl::Call(f, vnl_fn_shader_get_uniform, shader, "u_color");
    vnl::Call(f, vnl_fn_shader_set_uniform_f, uColor, 1.0, 0.6, 0.15);
    vnl::Call(f, vnl_fn_gpu_set_blendmode, 1);
    f.Line(8);
    // From the end, so that removing a record keeps the indices still to
    // come valid; nothing in the loop runs game code.
    const vnl::Value sprite = game::AssetRef(game::AssetType::Sprite, game::spr_beam_quad);
    for (int32_t i = vnl::Call(f, vnl_fn_array_length, list).Int() - 1; i >= 0; --i) {
        const vnl::Value flash = vnl::Index(list, i);
        const double left = vnl::Member(flash, vnl_var_map_x).Real() * kCell - kMargin;
        const double top = vnl::Member(flash, vnl_var_map_y).Real() * kCell - kMargin;
        f.Line(13);
        vnl::Call(f, vnl_fn_shader_set_uniform_f, uLife, vnl::Member(flash, vnl_var_life));
        vnl::Call(f, vnl_fn_draw_sprite_stretched, sprite, 0, left, top, kSize, kSize);
        f.Line(15);
        const double life = vnl::Member(flash, vnl_var_life).Real() - kFade;
        vnl::SetMember(flash, vnl_var_life, life);
        if (game::LessEqual(life, 0)) vnl::Call(f, vnl_fn_array_delete, list, i, 1);
    }
    f.Line(20);
    vnl::Call(f, vnl_fn_gpu_set_blendmode, 0);
    vnl::Call(f, vnl_fn_shader_reset);
    return f.Return();
}

RValue* vnl_GlobalScript_scr_tile_cracks(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                         RValue** argv) {
    vnl::ScriptScope f("vnl_GlobalScript_scr_tile_cracks", self, other, result, argc, argv);
    vnl::SetGlobal(vnl_global_tile_flashes, vnl::Array(f, {}));
    vnl::SetGlobal(vnl_global_scr_trigger_tile_flash, vnl::Method(f, vnl_Script_scr_trigger_tile_flash, false));
    vnl::SetGlobal(vnl_global_scr_draw_tile_flashes, vnl::Method(f, vnl_Script_scr_draw_tile_flashes, false));
    return f.Return();
}
