// Two of the lantern's special effects after a hit on a block (the scr_laser
// unit): area damage, a share of the hit passed to a few shuffled solid
// neighbours of the hit cell, and chain lightning, which with a chance jumps
// from block to nearest unvisited block, damages each and leaves a bolt
// along its path for the light controllers to draw. Both look only at the
// world tile map, so cells a hit has just emptied still count until their
// block breaks in its own step; neither touches creatures.
#include <algorithm>

#include "game/game_code.h"

VNL_GLOBAL(laser_aoe_enabled);
VNL_GLOBAL(laser_aoe_targets);
VNL_GLOBAL(laser_aoe_damage_pct);
VNL_GLOBAL(laser_chain_enabled);
VNL_GLOBAL(laser_chain_chance);
VNL_GLOBAL(laser_chain_damage);
VNL_GLOBAL(laser_chain_bounces);
VNL_GLOBAL(sfx_volume);
VNL_GLOBAL(map_id);
VNL_VAR(x);
VNL_VAR(y);
VNL_FUNC(tilemap_get);
VNL_FUNC(array_length);
VNL_FUNC(array_push);
VNL_FUNC(array_set);
VNL_FUNC(irandom);
VNL_FUNC(random);
VNL_FUNC(random_range);
VNL_FUNC(choose);
VNL_FUNC(clamp);
VNL_FUNC(string);
VNL_FUNC(struct_exists);
VNL_FUNC(struct_set);
VNL_FUNC(point_distance);
VNL_FUNC(audio_play_sound);
VNL_FUNC(audio_sound_pitch);

namespace laser_effects {

constexpr double kCell = 16;
constexpr double kMostTargets = 7;
// The chain looks three cells out in every direction.
constexpr int32_t kReach = 3;
constexpr double kFarAway = 999999;
constexpr double kBoltThickness = 10;
constexpr double kBoltLife = 1;

// A cell holds a block when its tile data is above 0 (cells outside the map
// read -1).
bool Solid(vnl::Frame& f, const vnl::Value& map, double cx, double cy) {
    return game::Less(0, vnl::Call(f, vnl_fn_tilemap_get, map, cx, cy).Real());
}

vnl::Value Point(double px, double py) {
    const vnl::Value point = vnl::Struct();
    vnl::SetMember(point, vnl_var_x, px);
    vnl::SetMember(point, vnl_var_y, py);
    return point;
}

// The visited set's key of a cell: "<x>_<y>".
vnl::Value Key(vnl::Frame& f, double cx, double cy) {
    return vnl::Value(vnl::Call(f, vnl_fn_string, cx).Text() + "_" + vnl::Call(f, vnl_fn_string, cy).Text());
}

// The centre of a cell in room pixels.
vnl::Value Centre(double cx, double cy) { return Point(cx * kCell + 8, cy * kCell + 8); }

}  // namespace laser_effects

// function scr_trigger_aoe(map_x, map_y, damage): while area damage is on,
// up to clamp(laser_aoe_targets, 1, 7) of the hit cell's solid neighbours,
// picked by a shuffle, each take laser_aoe_damage_pct percent of the hit.
RValue* vnl_Script_scr_trigger_aoe(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                   RValue** argv) {
    vnl::ScriptScope f("vnl_Script_scr_trigger_aoe", self, other, result, argc, argv);
    const double mapX = f.Arg(0).Real(), mapY = f.Arg(1).Real();
    const double targets = vnl::GetGlobal(vnl_global_laser_aoe_targets).Real();
    if (!vnl::GetGlobal(vnl_global_laser_aoe_enabled).Bool() || !game::Less(0, targets)) return f.Return();
    f.Line(2);
    const double splash = f.Arg(2).Real() * (vnl::GetGlobal(vnl_global_laser_aoe_damage_pct).Real() / 100);
    f.Line(4);
    const vnl::Value map = vnl::GetGlobal(vnl_global_map_id);
    const vnl::Value candidates = vnl::Array(f, {});
    for (int32_t dx = -1; dx <= 1; ++dx) {
        for (int32_t dy = -1; dy <= 1; ++dy) {
            if (dx == 0 && dy == 0) continue;
            const double cx = mapX + dx, cy = mapY + dy;
            if (laser_effects::Solid(f, map, cx, cy)) {
                vnl::Call(f, vnl_fn_array_push, candidates, laser_effects::Point(cx, cy));
            }
        }
    }
    f.Line(14);
    // Fisher-Yates: i from the last entry down to 1, j drawn from 0..i.
    const int32_t n = vnl::Call(f, vnl_fn_array_length, candidates).Int();
    for (int32_t i = n - 1; i >= 1; --i) {
        const int32_t j = vnl::Call(f, vnl_fn_irandom, i).Int();
        const vnl::Value swap = vnl::Index(candidates, i);
        vnl::Call(f, vnl_fn_array_set, candidates, i, vnl::Index(candidates, j));
        vnl::Call(f, vnl_fn_array_set, candidates, j, swap);
    }
    f.Line(21);
    // The count stays a real, compared as the script compares it: a
    // fractional count takes one more target, NaN none.
    const double count = std::min(vnl::Call(f, vnl_fn_clamp, targets, 1, laser_effects::kMostTargets).Real(),
                                  double(n));
    for (int32_t i = 0; i < n && game::Less(i, count); ++i) {
        const vnl::Value cell = vnl::Index(candidates, i);
        vnl::Call(f, vnl_self_vnl_Script_scr_apply_block_damage, vnl::Member(cell, vnl_var_x),
                  vnl::Member(cell, vnl_var_y), splash, false);
    }
    return f.Return();
}

// function scr_trigger_chain_lightning(map_x, map_y): while chain lightning
// is on and its chance comes up, plays a zap and makes up to
// laser_chain_bounces jumps, each to the nearest unvisited solid cell of the
// 7 by 7 block around the last one (the first in scan order among equals),
// damaging it; a chain that reached at least one block leaves a bolt
// through the centres of the cells it passed.
RValue* vnl_Script_scr_trigger_chain_lightning(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                               RValue** argv) {
    vnl::ScriptScope f("vnl_Script_scr_trigger_chain_lightning", self, other, result, argc, argv);
    const double bounces = vnl::GetGlobal(vnl_global_laser_chain_bounces).Real();
    if (!vnl::GetGlobal(vnl_global_laser_chain_enabled).Bool() || !game::Less(0, bounces)) return f.Return();
    f.Line(2);
    const double roll = vnl::Call(f, vnl_fn_random, 100).Real();
    if (!game::Less(roll, vnl::GetGlobal(vnl_global_laser_chain_chance).Real())) return f.Return();
    f.Line(4);
    const vnl::Value sound = vnl::Call(f, vnl_fn_choose, game::AssetRef(game::AssetType::Sound, game::snd_zap_1),
                                       game::AssetRef(game::AssetType::Sound, game::snd_zap_2),
                                       game::AssetRef(game::AssetType::Sound, game::snd_zap_3));
    const vnl::Value voice =
        vnl::Call(f, vnl_fn_audio_play_sound, sound, 1, false, vnl::GetGlobal(vnl_global_sfx_volume));
    vnl::Call(f, vnl_fn_audio_sound_pitch, voice, vnl::Call(f, vnl_fn_random_range, 0.9, 1.1));
    f.Line(8);
    double cx = f.Arg(0).Real(), cy = f.Arg(1).Real();
    const vnl::Value damage = vnl::GetGlobal(vnl_global_laser_chain_damage);
    const vnl::Value map = vnl::GetGlobal(vnl_global_map_id);
    const vnl::Value visited = vnl::Struct();
    vnl::Call(f, vnl_fn_struct_set, visited, laser_effects::Key(f, cx, cy), true);
    const vnl::Value points = vnl::Array(f, {laser_effects::Centre(cx, cy)});
    f.Line(15);
    // Every jump marks a new cell of the map, so the chain ends within the
    // map's cells even when the bounce count is huge.
    for (double jump = 0; game::Less(jump, bounces); ++jump) {
        bool found = false;
        double bestX = 0, bestY = 0, best = laser_effects::kFarAway;
        for (int32_t dx = -laser_effects::kReach; dx <= laser_effects::kReach; ++dx) {
            for (int32_t dy = -laser_effects::kReach; dy <= laser_effects::kReach; ++dy) {
                if (dx == 0 && dy == 0) continue;
                const double nx = cx + dx, ny = cy + dy;
                if (vnl::Call(f, vnl_fn_struct_exists, visited, laser_effects::Key(f, nx, ny)).Bool()) continue;
                if (!laser_effects::Solid(f, map, nx, ny)) continue;
                const double distance = vnl::Call(f, vnl_fn_point_distance, cx, cy, nx, ny).Real();
                if (game::Less(distance, best)) {
                    best = distance;
                    bestX = nx;
                    bestY = ny;
                    found = true;
                }
            }
        }
        f.Line(32);
        if (!found) break;
        vnl::Call(f, vnl_self_vnl_Script_scr_apply_block_damage, bestX, bestY, damage, false);
        f.Line(35);
        vnl::Call(f, vnl_fn_struct_set, visited, laser_effects::Key(f, bestX, bestY), true);
        vnl::Call(f, vnl_fn_array_push, points, laser_effects::Centre(bestX, bestY));
        cx = bestX;
        cy = bestY;
    }
    f.Line(41);
    if (vnl::Call(f, vnl_fn_array_length, points).Int() > 1) {
        vnl::Call(f, vnl_self_vnl_Script_scr_spawn_chain_lightning, points, laser_effects::kBoltThickness,
                  laser_effects::kBoltLife);
    }
    return f.Return();
}
