// The lantern's shot as it lands (the scr_laser unit): the energy a shot
// costs from the pool it shares with the net, the damage it rolls with its
// critical hits, and the one way the beam and its effects damage a cave
// block, through the level controller's pooled block of the cell, with the
// damage shown as a floating number. The unit's global script binds them
// with the beam's raycast (laser_raycast.cpp), the area damage and chain
// lightning of laser_effects.cpp and the orbital beam with its pool
// (orbital_laser.cpp).
#include "game/game_code.h"

VNL_GLOBAL(net_energy_current);
VNL_GLOBAL(laser_base_damage);
VNL_GLOBAL(laser_add_damage);
VNL_GLOBAL(laser_pct_damage);
VNL_GLOBAL(laser_crit_chance);
VNL_GLOBAL(laser_crit_mult);
VNL_GLOBAL(laser_energy_save_chance);
VNL_GLOBAL(debugmode);
VNL_GLOBAL(get_block_from_pool);
VNL_GLOBAL(scr_get_calculated_laser_damage);
VNL_GLOBAL(scr_consume_laser_energy);
VNL_GLOBAL(scr_apply_block_damage);
VNL_GLOBAL(scr_add_damage_popup);
VNL_GLOBAL(scr_trigger_aoe);
VNL_GLOBAL(scr_trigger_chain_lightning);
VNL_GLOBAL(scr_laser_raycast);
VNL_GLOBAL(scr_trigger_orbital_laser);
VNL_GLOBAL(orbital_laser_pool);
VNL_GLOBAL(scr_get_orbital_laser_from_pool);
VNL_GLOBAL(scr_distance_to_segment);
VNL_VAR(damage);
VNL_VAR(is_crit);
VNL_VAR(hp);
VNL_VAR(idle_timer);
VNL_VAR(debug_flash_timer);
VNL_VAR(debug_last_crit);
VNL_VAR(add_damage);
VNL_FUNC(random);
VNL_FUNC(variable_global_exists);
VNL_FUNC(instance_exists);
VNL_FUNC(instance_create_layer);

namespace laser_damage {

constexpr double kCell = 16;
constexpr double kNoone = -4;
constexpr double kDebugFlashSteps = 6;

vnl::Value PopupObject() { return game::AssetRef(game::AssetType::Object, game::obj_damage_popups); }

}  // namespace laser_damage

// LaserHit(damage, is_crit): the shot's record.
RValue* vnl_Script_LaserHit(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script_LaserHit", self, other, result, argc, argv);
    vnl::ConstructorEnter(f, vnl_self_vnl_Script_LaserHit);
    vnl::Set(f, vnl_var_damage, f.Arg(0));
    vnl::Set(f, vnl_var_is_crit, f.Arg(1));
    return f.Return();
}

// function scr_get_calculated_laser_damage(): a new LaserHit: base plus flat
// damage, raised by the percent bonus, and on a critical roll multiplied by
// the critical multiplier; never rounded.
RValue* vnl_Script_scr_get_calculated_laser_damage(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                   RValue** argv) {
    vnl::ScriptScope f("vnl_Script_scr_get_calculated_laser_damage", self, other, result, argc, argv);
    const double base = vnl::GetGlobal(vnl_global_laser_base_damage).Real();
    const double flat = vnl::GetGlobal(vnl_global_laser_add_damage).Real();
    const double pct = vnl::GetGlobal(vnl_global_laser_pct_damage).Real();
    double damage = (base + flat) * (1 + pct / 100);
    f.Line(2);
    const double roll = vnl::Call(f, vnl_fn_random, 100).Real();
    const bool isCrit = game::Less(roll, vnl::GetGlobal(vnl_global_laser_crit_chance).Real());
    f.Line(3);
    if (isCrit) damage *= vnl::GetGlobal(vnl_global_laser_crit_mult).Real() / 100;
    f.Line(5);
    return f.Return(vnl::New(f, vnl_self_vnl_Script_LaserHit, damage, isCrit));
}

// function scr_consume_laser_energy(): false, with nothing taken, once the
// pool is at 0 or below; true otherwise, 1 unit taken unless the save roll
// spares it. A pool above 0 but below 1 still pays and goes negative.
RValue* vnl_Script_scr_consume_laser_energy(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                            RValue** argv) {
    vnl::ScriptScope f("vnl_Script_scr_consume_laser_energy", self, other, result, argc, argv);
    const double current = vnl::GetGlobal(vnl_global_net_energy_current).Real();
    if (game::LessEqual(current, 0)) return f.Return(false);
    f.Line(3);
    const double roll = vnl::Call(f, vnl_fn_random, 100).Real();
    const bool saved = game::Less(roll, vnl::GetGlobal(vnl_global_laser_energy_save_chance).Real());
    f.Line(4);
    if (!saved) vnl::SetGlobal(vnl_global_net_energy_current, current - 1);
    return f.Return(true);
}

// function scr_apply_block_damage(cell_x, cell_y, damage, is_crit): lowers
// the hit points of the cell's pooled block and restarts its idle count,
// then shows the damage at the middle of the cell's top edge. Does nothing
// at all before a level controller has published get_block_from_pool, or
// when it hands out no block.
RValue* vnl_Script_scr_apply_block_damage(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                          RValue** argv) {
    vnl::ScriptScope f("vnl_Script_scr_apply_block_damage", self, other, result, argc, argv);
    const vnl::Value cellX = f.Arg(0), cellY = f.Arg(1), damage = f.Arg(2), isCrit = f.Arg(3);
    if (!vnl::Call(f, vnl_fn_variable_global_exists, "get_block_from_pool").Bool()) return f.Return();
    f.Line(2);
    const vnl::Value block = vnl::CallMethod(f, vnl::GetGlobal(vnl_global_get_block_from_pool), cellX, cellY);
    const RValue noone = RValue_MakeReal(laser_damage::kNoone);
    if (RValue_Equal(block.Raw(), &noone)) return f.Return();
    f.Line(5);
    vnl::SetOn(f, block, vnl_var_hp, vnl::GetOn(f, block, vnl_var_hp).Real() - damage.Real());
    vnl::SetOn(f, block, vnl_var_idle_timer, 0);
    f.Line(8);
    vnl::Call(f, vnl_self_vnl_Script_scr_add_damage_popup, cellX.Real() * laser_damage::kCell + 8,
              cellY.Real() * laser_damage::kCell, damage);
    f.Line(10);
    if (vnl::GetGlobal(vnl_global_debugmode).Bool()) {
        vnl::SetOn(f, block, vnl_var_debug_flash_timer, laser_damage::kDebugFlashSteps);
        vnl::SetOn(f, block, vnl_var_debug_last_crit, isCrit);
    }
    return f.Return();
}

// function scr_add_damage_popup(x, y, damage): hands the number to the
// room's pop-up object, creating it on "Instances" when there is none.
RValue* vnl_Script_scr_add_damage_popup(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                        RValue** argv) {
    vnl::ScriptScope f("vnl_Script_scr_add_damage_popup", self, other, result, argc, argv);
    const vnl::Value popups = laser_damage::PopupObject();
    if (!vnl::Call(f, vnl_fn_instance_exists, popups).Bool()) {
        f.Line(1);
        vnl::Call(f, vnl_fn_instance_create_layer, 0, 0, "Instances", popups);
    }
    f.Line(3);
    vnl::CallMethod(f, vnl::GetOn(f, popups, vnl_var_add_damage), f.Arg(0), f.Arg(1), f.Arg(2));
    return f.Return();
}

// The scr_laser unit's global script: binds the unit's functions in their
// order.
RValue* vnl_GlobalScript_scr_laser(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_GlobalScript_scr_laser", self, other, result, argc, argv);
    vnl::SetGlobal(vnl_global_scr_get_calculated_laser_damage,
                   vnl::Method(f, vnl_Script_scr_get_calculated_laser_damage, false));
    vnl::SetGlobal(vnl_global_scr_consume_laser_energy, vnl::Method(f, vnl_Script_scr_consume_laser_energy, false));
    vnl::SetGlobal(vnl_global_scr_laser_raycast, vnl::Method(f, vnl_Script_scr_laser_raycast, false));
    vnl::SetGlobal(vnl_global_scr_apply_block_damage, vnl::Method(f, vnl_Script_scr_apply_block_damage, false));
    vnl::SetGlobal(vnl_global_scr_add_damage_popup, vnl::Method(f, vnl_Script_scr_add_damage_popup, false));
    vnl::SetGlobal(vnl_global_scr_trigger_aoe, vnl::Method(f, vnl_Script_scr_trigger_aoe, false));
    vnl::SetGlobal(vnl_global_scr_trigger_chain_lightning,
                   vnl::Method(f, vnl_Script_scr_trigger_chain_lightning, false));
    vnl::SetGlobal(vnl_global_scr_trigger_orbital_laser, vnl::Method(f, vnl_Script_scr_trigger_orbital_laser, false));
    f.Line(10);
    vnl::SetGlobal(vnl_global_orbital_laser_pool, vnl::Array(f, {}));
    f.Line(12);
    vnl::SetGlobal(vnl_global_scr_get_orbital_laser_from_pool,
                   vnl::Method(f, vnl_Script_scr_get_orbital_laser_from_pool, false));
    vnl::SetGlobal(vnl_global_scr_distance_to_segment, vnl::Method(f, vnl_Script_scr_distance_to_segment, false));
    return f.Return();
}
