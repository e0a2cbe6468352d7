// The lantern beam's contact with the cave (the scr_laser unit): the ray from
// the lamp's tip walked cell by cell through the world tile map to the first
// block, the beam's drawn length, and while firing the contact cooldown and
// the paid shot with its special effects, the tile's flash and a hit sound;
// sparks fly back from where the ray meets the block.
#include <cmath>

#include "game/player/player_shared.h"

VNL_GLOBAL(map_id);
VNL_GLOBAL(laser_attack_speed);
VNL_GLOBAL(laser_cooldown_reduce_pct);
VNL_GLOBAL(sfx_volume);
VNL_VAR(light_origin_x);
VNL_VAR(light_origin_y);
VNL_VAR(light_angle);
VNL_VAR(attack_cooldown);
VNL_VAR(p_system);
VNL_VAR(p_type_impact);
VNL_VAR(laser_has_hit);
VNL_VAR(laser_length);
VNL_VAR(damage);
VNL_VAR(is_crit);
VNL_FUNC(layer_get_id);
VNL_FUNC(layer_tilemap_get_id);
VNL_FUNC(tilemap_get);
VNL_FUNC(tilemap_get_width);
VNL_FUNC(tilemap_get_height);
VNL_FUNC(lengthdir_x);
VNL_FUNC(lengthdir_y);
VNL_FUNC(round);
VNL_FUNC(choose);
VNL_FUNC(random_range);
VNL_FUNC(audio_play_sound);
VNL_FUNC(audio_sound_pitch);
VNL_FUNC(part_type_direction);
VNL_FUNC(part_particles_create);

namespace laser_raycast {

constexpr double kCell = 16;
// A direction component this close to 0 is nudged so that both border
// distances stay finite.
constexpr double kNudge = 0.0001;
constexpr double kFan = 35;

// True once the cell lies outside the map on a side the ray only moves
// further away from: no later cell of the walk can hold a block.
bool LeftForGood(double cx, double cy, double stepX, double stepY, double width, double height) {
    return (cx < 0 && stepX < 0) || (cx >= width && stepX > 0) || (cy < 0 && stepY < 0) ||
           (cy >= height && stepY > 0);
}

}  // namespace laser_raycast

// function scr_laser_raycast(max_length, shooting), self the lantern: walks
// the ray from light_origin along light_angle through "Tiles_World" up to
// max_length pixels; the cell holding the origin is never tested. Writes
// laser_length and laser_has_hit (and the global map_id); while shooting, a
// step resting on a block counts attack_cooldown down and at 0 or below deals
// a shot. Without the world tile map the beam is max_length long and nothing
// else happens.
RValue* vnl_Script_scr_laser_raycast(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                     RValue** argv) {
    vnl::ScriptScope f("vnl_Script_scr_laser_raycast", self, other, result, argc, argv);
    const vnl::Value maxArg = f.Arg(0);
    const double maxLength = maxArg.Real();
    const bool shooting = f.Arg(1).Bool();
    f.Line(1);
    const vnl::Value layer = vnl::Call(f, vnl_fn_layer_get_id, "Tiles_World");
    vnl::Value map(-1.0);
    if (!game::Equal(layer.Real(), -1)) map = vnl::Call(f, vnl_fn_layer_tilemap_get_id, layer);
    f.Line(4);
    if (game::Equal(map.Real(), -1)) {
        vnl::Set(f, vnl_var_laser_length, maxArg);
        return f.Return();
    }
    f.Line(8);
    vnl::SetGlobal(vnl_global_map_id, map);
    const double ox = vnl::Get(f, vnl_var_light_origin_x).Real(), oy = vnl::Get(f, vnl_var_light_origin_y).Real();
    const vnl::Value angle = vnl::Get(f, vnl_var_light_angle);
    f.Line(12);
    double dx = vnl::Call(f, vnl_fn_lengthdir_x, 1, angle).Real();
    double dy = vnl::Call(f, vnl_fn_lengthdir_y, 1, angle).Real();
    if (game::Equal(dx, 0)) dx = laser_raycast::kNudge;
    if (game::Equal(dy, 0)) dy = laser_raycast::kNudge;
    f.Line(17);
    // div: the coordinate truncated, then the quotient truncated.
    double cx = std::trunc(std::trunc(ox) / laser_raycast::kCell);
    double cy = std::trunc(std::trunc(oy) / laser_raycast::kCell);
    const double deltaX = std::fabs(laser_raycast::kCell / dx), deltaY = std::fabs(laser_raycast::kCell / dy);
    const double stepX = dx < 0 ? -1 : 1, stepY = dy < 0 ? -1 : 1;
    double sideX = dx < 0 ? (ox - cx * laser_raycast::kCell) / std::fabs(dx)
                          : ((cx + 1) * laser_raycast::kCell - ox) / std::fabs(dx);
    double sideY = dy < 0 ? (oy - cy * laser_raycast::kCell) / std::fabs(dy)
                          : ((cy + 1) * laser_raycast::kCell - oy) / std::fabs(dy);
    const double mapW = vnl::Call(f, vnl_fn_tilemap_get_width, map).Real();
    const double mapH = vnl::Call(f, vnl_fn_tilemap_get_height, map).Real();
    f.Line(32);
    bool hit = false;
    double dist = 0;
    // Each pass enters the next cell across the nearer border, at least 16
    // pixels on per two passes; once the ray has left the map for good the
    // rest of the walk could only read empty cells, so it ends at max_length.
    while (!hit && game::Less(dist, maxLength)) {
        if (game::Less(sideX, sideY)) {
            dist = sideX;
            sideX += deltaX;
            cx += stepX;
        } else {
            dist = sideY;
            sideY += deltaY;
            cy += stepY;
        }
        if (!game::Less(dist, maxLength) || laser_raycast::LeftForGood(cx, cy, stepX, stepY, mapW, mapH)) {
            dist = maxLength;
            break;
        }
        f.Line(46);
        if (!game::Less(0, vnl::Call(f, vnl_fn_tilemap_get, map, cx, cy).Real())) continue;
        hit = true;
        if (!shooting) break;
        f.Line(50);
        const double cooldownLeft = vnl::Get(f, vnl_var_attack_cooldown).Real() - 1;
        vnl::Set(f, vnl_var_attack_cooldown, cooldownLeft);
        if (!game::LessEqual(cooldownLeft, 0)) break;
        f.Line(53);
        const double reduce = vnl::GetGlobal(vnl_global_laser_cooldown_reduce_pct).Real();
        const double steps =
            vnl::Call(f, vnl_fn_round, vnl::GetGlobal(vnl_global_laser_attack_speed).Real() * (1 - reduce / 100))
                .Real();
        // max(1, ...): a cooldown that is not a number restarts at 1.
        const double cooldown = game::Less(1, steps) ? steps : 1;
        f.Line(55);
        if (!vnl::Call(f, vnl_self_vnl_Script_scr_consume_laser_energy).Bool()) {
            vnl::Set(f, vnl_var_attack_cooldown, cooldown);
            break;
        }
        vnl::Set(f, vnl_var_attack_cooldown, cooldown);
        f.Line(57);
        const vnl::Value shot = vnl::Call(f, vnl_self_vnl_Script_scr_get_calculated_laser_damage);
        const vnl::Value shotDamage = vnl::Member(shot, vnl_var_damage);
        vnl::Call(f, vnl_self_vnl_Script_scr_apply_block_damage, cx, cy, shotDamage,
                  vnl::Member(shot, vnl_var_is_crit));
        f.Line(59);
        vnl::Call(f, vnl_self_vnl_Script_scr_trigger_aoe, cx, cy, shotDamage);
        vnl::Call(f, vnl_self_vnl_Script_scr_trigger_chain_lightning, cx, cy);
        vnl::Call(f, vnl_self_vnl_Script_scr_trigger_orbital_laser, cx, cy);
        vnl::Call(f, vnl_self_vnl_Script_scr_trigger_tile_flash, cx, cy);
        f.Line(64);
        const vnl::Value sound = vnl::Call(f, vnl_fn_choose, game::SoundRef(game::snd_beam_hit_1),
                                           game::SoundRef(game::snd_beam_hit_2), game::SoundRef(game::snd_beam_hit_3),
                                           game::SoundRef(game::snd_beam_hit_4));
        const vnl::Value voice =
            vnl::Call(f, vnl_fn_audio_play_sound, sound, 1, false, vnl::GetGlobal(vnl_global_sfx_volume));
        vnl::Call(f, vnl_fn_audio_sound_pitch, voice, vnl::Call(f, vnl_fn_random_range, 0.9, 1.1));
    }
    f.Line(70);
    vnl::Set(f, vnl_var_laser_has_hit, hit);
    vnl::Set(f, vnl_var_laser_length, dist);
    if (!hit) return f.Return();
    f.Line(74);
    const double hitX = ox + vnl::Call(f, vnl_fn_lengthdir_x, dist, angle).Real();
    const double hitY = oy + vnl::Call(f, vnl_fn_lengthdir_y, dist, angle).Real();
    const double back = angle.Real() + 180;
    const int32_t sparks = shooting ? 3 : 1;
    const vnl::Value system = vnl::Get(f, vnl_var_p_system), impact = vnl::Get(f, vnl_var_p_type_impact);
    for (int32_t i = 0; i < sparks; ++i) {
        f.Line(80);
        const double d = back + vnl::Call(f, vnl_fn_random_range, -laser_raycast::kFan, laser_raycast::kFan).Real();
        vnl::Call(f, vnl_fn_part_type_direction, impact, d, d, 0, 0);
        vnl::Call(f, vnl_fn_part_particles_create, system, hitX, hitY, impact, 1);
    }
    return f.Return();
}
