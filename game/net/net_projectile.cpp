// Thrown nets (obj_net_projectile) and their pool, the rest of the scr_net
// unit: scr_spawn_net_projectile takes an idle net off the global stack or
// makes a new one, scr_recycle_net_projectile parks a finished one far
// outside the room and pushes its id. A net flies straight along its
// direction for 60 steps, through walls, and takes its damage from every
// creature its mask meets, once per flight. It is drawn only by the light
// controllers, through its User Event 0 and the thrown-net shader.
#include "game/creatures/creatures_shared.h"
#include "game/net/hand_net_shared.h"

VNL_GLOBAL(net_projectile_pool);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(dir);
VNL_VAR(spd);
VNL_VAR(damage);
VNL_VAR(image_angle);
VNL_VAR(lifetime);
VNL_VAR(active);
VNL_VAR(visible);
VNL_VAR(hit_list);
VNL_VAR(u_time);
VNL_VAR(time);
VNL_VAR(id);
VNL_VAR(hp);
VNL_FUNC(ds_stack_empty);
VNL_FUNC(ds_stack_pop);
VNL_FUNC(ds_stack_push);
VNL_FUNC(ds_list_create);
VNL_FUNC(ds_list_clear);
VNL_FUNC(ds_list_add);
VNL_FUNC(ds_list_size);
VNL_FUNC(ds_list_find_value);
VNL_FUNC(ds_list_find_index);
VNL_FUNC(ds_list_destroy);
VNL_FUNC(ds_exists);
VNL_FUNC(instance_exists);
VNL_FUNC(instance_create_layer);
VNL_FUNC(instance_place_list);
VNL_FUNC(instance_destroy);
VNL_FUNC(variable_instance_exists);
VNL_FUNC(lengthdir_x);
VNL_FUNC(lengthdir_y);
VNL_FUNC(shader_get_uniform);
VNL_FUNC(shader_set);
VNL_FUNC(shader_set_uniform_f);
VNL_FUNC(shader_reset);
VNL_FUNC(draw_sprite_ext);

namespace net_projectile {

constexpr double kNoone = -4;
constexpr double kLifetime = 60;
constexpr double kClockStep = 0.016;
// The quad the shader paints: 70 by 80, 16 pixels left of the flight.
constexpr double kQuadWidth = 70;
constexpr double kQuadHeight = 80;
constexpr double kSideOffset = 16;
constexpr double kWhite = 16777215;
// ds_type_list
constexpr double kListType = 2;

double Real(vnl::Frame& f, const LinkRecord& variable) { return vnl::Get(f, variable).Real(); }

bool IsNoone(const vnl::Value& value) {
    const RValue noone = RValue_MakeReal(kNoone);
    return RValue_Equal(value.Raw(), &noone);
}

void Hit(vnl::Frame& f, const vnl::Value& creature, double damage) {
    if (vnl::Call(f, vnl_fn_variable_instance_exists, creature, "hp").Bool()) {
        vnl::SetOn(f, creature, vnl_var_hp, vnl::GetOn(f, creature, vnl_var_hp).Real() - damage);
    } else {
        vnl::Call(f, vnl_fn_instance_destroy, creature);
    }
}

}  // namespace net_projectile

// function scr_spawn_net_projectile(x, y, dir, spd, damage): puts a net in
// flight and answers its id, or noone. An idle net from the pool is reset
// for the new flight (its shader clock goes on); an id whose net no longer
// exists, such as one parked in a room that has ended, is dropped and the
// next one taken, so that every throw flies; with none left a new net is
// made on "Instances".
RValue* vnl_Script_scr_spawn_net_projectile(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                            RValue** argv) {
    vnl::ScriptScope f("vnl_Script_scr_spawn_net_projectile", self, other, result, argc, argv);
    const vnl::Value x = f.Arg(0), y = f.Arg(1), dir = f.Arg(2), spd = f.Arg(3), damage = f.Arg(4);
    const vnl::Value pool = vnl::GetGlobal(vnl_global_net_projectile_pool);
    f.Line(2);
    while (!vnl::Call(f, vnl_fn_ds_stack_empty, pool).Bool()) {
        const vnl::Value inst = vnl::Call(f, vnl_fn_ds_stack_pop, pool);
        if (!vnl::Call(f, vnl_fn_instance_exists, inst).Bool()) continue;
        f.Line(4);
        vnl::With(f, inst, [&] {
            vnl::Set(f, vnl_var_x, x);
            vnl::Set(f, vnl_var_y, y);
            vnl::Set(f, vnl_var_dir, dir);
            vnl::Set(f, vnl_var_spd, spd);
            vnl::Set(f, vnl_var_damage, damage);
            vnl::Set(f, vnl_var_image_angle, dir);
            vnl::Set(f, vnl_var_lifetime, net_projectile::kLifetime);
            vnl::Set(f, vnl_var_active, true);
            vnl::Set(f, vnl_var_visible, true);
            vnl::Call(f, vnl_fn_ds_list_clear, vnl::Get(f, vnl_var_hit_list));
        });
        return f.Return(inst);
    }
    f.Line(16);
    const vnl::Value inst = vnl::Call(f, vnl_fn_instance_create_layer, x, y, "Instances",
                                      game::ObjectRef(game::obj_net_projectile));
    if (!net_projectile::IsNoone(inst)) {
        f.Line(18);
        vnl::SetOn(f, inst, vnl_var_dir, dir);
        vnl::SetOn(f, inst, vnl_var_spd, spd);
        vnl::SetOn(f, inst, vnl_var_damage, damage);
        vnl::SetOn(f, inst, vnl_var_image_angle, dir);
    }
    return f.Return(inst);
}

// function scr_recycle_net_projectile(inst): hides the net, parks it at
// (-1000, -1000) and pushes its id for the next throw; an id whose net no
// longer exists is not pushed.
RValue* vnl_Script_scr_recycle_net_projectile(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                              RValue** argv) {
    vnl::ScriptScope f("vnl_Script_scr_recycle_net_projectile", self, other, result, argc, argv);
    const vnl::Value inst = f.Arg(0);
    if (!vnl::Call(f, vnl_fn_instance_exists, inst).Bool()) return f.Return();
    f.Line(2);
    vnl::SetOn(f, inst, vnl_var_active, false);
    vnl::SetOn(f, inst, vnl_var_visible, false);
    vnl::SetOn(f, inst, vnl_var_x, game::kParkedAt);
    vnl::SetOn(f, inst, vnl_var_y, game::kParkedAt);
    f.Line(6);
    vnl::Call(f, vnl_fn_ds_stack_push, vnl::GetGlobal(vnl_global_net_projectile_pool), inst);
    return f.Return();
}

void vnl_Object_obj_net_projectile_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_net_projectile_Create_0", self, other);
    vnl::Set(f, vnl_var_damage, 1);
    vnl::Set(f, vnl_var_spd, 8);
    vnl::Set(f, vnl_var_dir, 0);
    vnl::Set(f, vnl_var_active, true);
    vnl::Set(f, vnl_var_lifetime, net_projectile::kLifetime);
    f.Line(6);
    vnl::Set(f, vnl_var_hit_list, vnl::Call(f, vnl_fn_ds_list_create));
    vnl::Set(f, vnl_var_u_time,
             vnl::Call(f, vnl_fn_shader_get_uniform, game::ShaderRef(game::shd_net_thrown), "u_time"));
    vnl::Set(f, vnl_var_time, 0);
}

void vnl_Object_obj_net_projectile_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_net_projectile_Step_0", self, other);
    if (!vnl::Get(f, vnl_var_active).Bool()) return;
    f.Line(2);
    const vnl::Value spd = vnl::Get(f, vnl_var_spd), dir = vnl::Get(f, vnl_var_dir);
    vnl::Set(f, vnl_var_x, net_projectile::Real(f, vnl_var_x) + vnl::Call(f, vnl_fn_lengthdir_x, spd, dir).Real());
    vnl::Set(f, vnl_var_y, net_projectile::Real(f, vnl_var_y) + vnl::Call(f, vnl_fn_lengthdir_y, spd, dir).Real());
    vnl::Set(f, vnl_var_image_angle, dir);
    f.Line(6);
    const vnl::Value found = vnl::Call(f, vnl_fn_ds_list_create);
    const int32_t count = vnl::Call(f, vnl_fn_instance_place_list, vnl::Get(f, vnl_var_x), vnl::Get(f, vnl_var_y),
                                    game::ObjectRef(game::obj_enemy_par), found, false)
                              .Int();
    const vnl::Value hitList = vnl::Get(f, vnl_var_hit_list);
    const double damage = net_projectile::Real(f, vnl_var_damage);
    for (int32_t i = 0; i < count; ++i) {
        f.Line(9);
        // Each creature by its id, checked again: a destruction earlier in
        // the walk may have taken it.
        const vnl::Value creature = vnl::Call(f, vnl_fn_ds_list_find_value, found, i);
        if (!vnl::Call(f, vnl_fn_instance_exists, creature).Bool()) continue;
        if (vnl::Call(f, vnl_fn_ds_list_find_index, hitList, creature).Real() != -1) continue;
        f.Line(11);
        vnl::Call(f, vnl_fn_ds_list_add, hitList, creature);
        net_projectile::Hit(f, creature, damage);
    }
    f.Line(18);
    vnl::Call(f, vnl_fn_ds_list_destroy, found);
    f.Line(20);
    vnl::Set(f, vnl_var_time, net_projectile::Real(f, vnl_var_time) + net_projectile::kClockStep);
    const double lifetime = net_projectile::Real(f, vnl_var_lifetime) - 1;
    vnl::Set(f, vnl_var_lifetime, lifetime);
    if (game::LessEqual(lifetime, 0)) {
        f.Line(22);
        vnl::Call(f, vnl_self_vnl_Script_scr_recycle_net_projectile, vnl::Get(f, vnl_var_id));
    }
}

// The net's picture: the quad scaled 70 by 80 at 16 pixels to the left of
// the flight, painted by the thrown-net shader; also for idle nets, which
// sit far outside the view.
void vnl_Object_obj_net_projectile_Other_10(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_net_projectile_Other_10", self, other);
    vnl::Call(f, vnl_fn_shader_set, game::ShaderRef(game::shd_net_thrown));
    vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, vnl_var_u_time), vnl::Get(f, vnl_var_time));
    f.Line(2);
    const double side = net_projectile::Real(f, vnl_var_dir) + 90;
    const double x = net_projectile::Real(f, vnl_var_x) +
                     vnl::Call(f, vnl_fn_lengthdir_x, net_projectile::kSideOffset, side).Real();
    const double y = net_projectile::Real(f, vnl_var_y) +
                     vnl::Call(f, vnl_fn_lengthdir_y, net_projectile::kSideOffset, side).Real();
    vnl::Call(f, vnl_fn_draw_sprite_ext, game::SpriteRef(game::spr_canvas), 0, x, y, net_projectile::kQuadWidth,
              net_projectile::kQuadHeight, vnl::Get(f, vnl_var_image_angle), net_projectile::kWhite, 1);
    f.Line(6);
    vnl::Call(f, vnl_fn_shader_reset);
}

// Drawn by the light controllers only: an empty Draw keeps the engine from
// drawing the mask sprite.
void vnl_Object_obj_net_projectile_Draw_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_net_projectile_Draw_0", self, other);
}

void vnl_Object_obj_net_projectile_CleanUp_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_net_projectile_CleanUp_0", self, other);
    const vnl::Value list = vnl::Get(f, vnl_var_hit_list);
    if (vnl::Call(f, vnl_fn_ds_exists, list, net_projectile::kListType).Bool()) {
        vnl::Call(f, vnl_fn_ds_list_destroy, list);
    }
}
