// The net's side of the energy pool that the net and the lantern share: the
// price of a swing (scr_consume_net_energy, the first function of the scr_net
// unit) and the net hand's Room Start, which sizes the pool from its base and
// percent bonus and fills it. The pool never refills on its own; a swing pays
// only when the whole price is there, so the net never takes it below 0. The
// unit's global script also makes the thrown nets' pool and binds their
// spawner and recycler (net_projectile.cpp).
#include "game/core/game_globals.h"
#include "game/game_code.h"

VNL_GLOBAL(net_energy_current);
VNL_GLOBAL(net_energy_cost);
VNL_GLOBAL(net_energy_save_chance);
VNL_GLOBAL(scr_consume_net_energy);
VNL_GLOBAL(net_projectile_pool);
VNL_GLOBAL(scr_spawn_net_projectile);
VNL_GLOBAL(scr_recycle_net_projectile);
VNL_FUNC(ds_stack_create);
VNL_FUNC(random);

// function scr_consume_net_energy(): false, with nothing taken, while the
// pool holds less than a swing's price; true otherwise, the price taken
// unless the free-swing roll spares it.
RValue* vnl_Script_scr_consume_net_energy(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                          RValue** argv) {
    vnl::ScriptScope f("vnl_Script_scr_consume_net_energy", self, other, result, argc, argv);
    const double current = vnl::GetGlobal(vnl_global_net_energy_current).Real();
    const double cost = vnl::GetGlobal(vnl_global_net_energy_cost).Real();
    if (game::Less(current, cost)) return f.Return(false);
    f.Line(3);
    const double roll = vnl::Call(f, vnl_fn_random, 100).Real();
    const bool saved = game::Less(roll, vnl::GetGlobal(vnl_global_net_energy_save_chance).Real());
    f.Line(5);
    if (!saved) vnl::SetGlobal(vnl_global_net_energy_current, current - cost);
    return f.Return(true);
}

// The scr_net unit's global script, run once at game start: binds
// scr_consume_net_energy, makes the stack of idle thrown nets (never
// destroyed), then binds the spawner and the recycler.
RValue* vnl_GlobalScript_scr_net(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_GlobalScript_scr_net", self, other, result, argc, argv);
    vnl::SetGlobal(vnl_global_scr_consume_net_energy, vnl::Method(f, vnl_Script_scr_consume_net_energy, false));
    f.Line(2);
    vnl::SetGlobal(vnl_global_net_projectile_pool, vnl::Call(f, vnl_fn_ds_stack_create));
    f.Line(4);
    vnl::SetGlobal(vnl_global_scr_spawn_net_projectile, vnl::Method(f, vnl_Script_scr_spawn_net_projectile, false));
    vnl::SetGlobal(vnl_global_scr_recycle_net_projectile,
                   vnl::Method(f, vnl_Script_scr_recycle_net_projectile, false));
    return f.Return();
}

// Room Start of the net hand: every room the keeper enters starts with a
// full pool, sized by the bonus bought so far.
void vnl_Object_obj_hand_net_Other_4(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_hand_net_Other_4", self, other);
    game::RecomputeEnergyPool(f);
}
