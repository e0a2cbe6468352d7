// obj_wing_effect: the glowing wings shown for one run of their animation on
// every flap. The player keeps them in its pool wing_pool and takes one with
// its method spawn_wing_from_pool (the first idle one, or a new one); each
// follows the player while it plays and frees itself at the animation's end.
#include "game/player/player_shared.h"

// Keeps wing instances for reuse, each either idle or playing. The spawn method, running as the
// player, switches one on by setting its variables from outside; the wing's Step then copies
// position and facing from target_player, and Animation End switches it off again. The flag active
// is what the spawn method and Step go by, and it has to change together with visible and
// image_speed. An idle wing still runs Step, which keeps its light out, but being invisible it
// does not run Draw.
VNL_VAR(wing_pool);
VNL_VAR(active);
VNL_VAR(visible);
VNL_VAR(image_speed);
VNL_VAR(image_index);
VNL_VAR(image_xscale);
VNL_VAR(sprite_index);
VNL_VAR(target_player);
VNL_VAR(facing);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(depth);
VNL_VAR(id);
VNL_VAR(cutout_radius);
VNL_VAR(bloom_radius);
VNL_VAR(light_color);
VNL_VAR(bloom_intensity);
VNL_VAR(bloom_softness);
VNL_VAR(current_time);
VNL_FUNC(event_inherited);
VNL_FUNC(array_length);
VNL_FUNC(array_push);
VNL_FUNC(instance_create_depth);
VNL_FUNC(instance_exists);
VNL_FUNC(sprite_get_uvs);
VNL_FUNC(sprite_get_texture);
VNL_FUNC(texture_get_texel_width);
VNL_FUNC(texture_get_texel_height);
VNL_FUNC(shader_set);
VNL_FUNC(shader_reset);
VNL_FUNC(shader_get_uniform);
VNL_FUNC(shader_set_uniform_f);
VNL_FUNC(draw_self);

// function (x, y, depth, xscale), bound to the player
RValue* vnl_Script_obj_player_spawn_wing_from_pool(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                   RValue** argv) {
    vnl::ScriptScope f("vnl_Script_obj_player_spawn_wing_from_pool", self, other, result, argc, argv);
    const vnl::Value pool = vnl::Get(f, vnl_var_wing_pool);
    vnl::Value wing;
    bool found = false;
    const int32_t count = vnl::Call(f, vnl_fn_array_length, pool).Int();
    f.Line(2);
    // The first idle wing ends the search. Nothing here takes a wing out of the pool, so it grows
    // to the largest number that have played at once.
    for (int32_t i = 0; i < count && !found; ++i) {
        const vnl::Value candidate = vnl::Index(pool, i);
        if (!vnl::GetOn(f, candidate, vnl_var_active).Bool()) {
            wing = candidate;
            found = true;
        }
    }
    f.Line(9);
    if (!found) {
        wing = vnl::Call(f, vnl_fn_instance_create_depth, f.Arg(0), f.Arg(1), f.Arg(2),
                         game::ObjectRef(game::obj_wing_effect));
        // The new wing joins the pool, so later flaps can reuse it once it has played.
        vnl::Call(f, vnl_fn_array_push, pool, wing);
    }
    f.Line(13);
    // These come after the creation because the wing's own Create marks it idle; setting them on
    // both paths starts a new wing and a reused one alike.
    vnl::SetOn(f, wing, vnl_var_x, f.Arg(0));
    vnl::SetOn(f, wing, vnl_var_y, f.Arg(1));
    vnl::SetOn(f, wing, vnl_var_depth, f.Arg(2));
    vnl::SetOn(f, wing, vnl_var_image_xscale, f.Arg(3));
    // A reused wing stopped at the end of its last run, so the animation has to be put back to its
    // first frame.
    vnl::SetOn(f, wing, vnl_var_image_index, 0);
    vnl::SetOn(f, wing, vnl_var_image_speed, 1);
    vnl::SetOn(f, wing, vnl_var_visible, true);
    vnl::SetOn(f, wing, vnl_var_active, true);
    // The method is bound to the player, so id here is the player's, not the wing's.
    vnl::SetOn(f, wing, vnl_var_target_player, vnl::Get(f, vnl_var_id));
    return f.Return();
}

void vnl_Object_obj_wing_effect_PreCreate_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_wing_effect_PreCreate_0", self, other);
    // Runs first, so that the light values below replace the inherited ones.
    vnl::Call(f, vnl_fn_event_inherited);
    f.Line(1);
    vnl::Set(f, vnl_var_cutout_radius, 0);
    vnl::Set(f, vnl_var_bloom_radius, 100);
    vnl::Set(f, vnl_var_light_color, game::WhiteLight());
    vnl::Set(f, vnl_var_bloom_intensity, 1);
    vnl::Set(f, vnl_var_bloom_softness, 5.1);
}

void vnl_Object_obj_wing_effect_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_wing_effect_Create_0", self, other);
    vnl::Call(f, vnl_fn_event_inherited);
    f.Line(1);
    vnl::Set(f, vnl_var_active, false);
    vnl::Set(f, vnl_var_visible, false);
    vnl::Set(f, vnl_var_image_speed, 0);
    // The value -4 is GameMaker's noone, for which instance_exists answers false; the spawn method
    // puts the real player in.
    vnl::Set(f, vnl_var_target_player, -4);
}

void vnl_Object_obj_wing_effect_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_wing_effect_Step_0", self, other);
    if (!vnl::Get(f, vnl_var_active).Bool()) {
        f.Line(9);
        // Hiding the sprite does not change the light variables, so an idle wing's glow is put out
        // through its radius. The last line of this event brings it back to 100 while the wing
        // plays.
        vnl::Set(f, vnl_var_bloom_radius, 0);
        return;
    }
    f.Line(1);
    const vnl::Value target = vnl::Get(f, vnl_var_target_player);
    // If the player is gone, the wing stays where it is and its animation can still play to the
    // end.
    if (!vnl::Call(f, vnl_fn_instance_exists, target).Bool()) return;
    f.Line(2);
    const double facing = vnl::GetOn(f, target, vnl_var_facing).Real();
    // The wings sit 7 behind the player and 35 above its origin: a player at 500 puts them at 493
    // facing right and 507 facing left. Depth is not followed and keeps the value from the spawn.
    vnl::Set(f, vnl_var_x, vnl::GetOn(f, target, vnl_var_x).Real() - 7 * facing);
    vnl::Set(f, vnl_var_image_xscale, vnl::GetOn(f, target, vnl_var_facing));
    vnl::Set(f, vnl_var_y, vnl::GetOn(f, target, vnl_var_y).Real() - 35);
    vnl::Set(f, vnl_var_bloom_radius, 100);
}

// Animation End: back to the pool.
void vnl_Object_obj_wing_effect_Other_7(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_wing_effect_Other_7", self, other);
    vnl::Set(f, vnl_var_active, false);
    vnl::Set(f, vnl_var_visible, false);
    // With the animation stopped, an idle wing does not keep reaching its end and raising this
    // event.
    vnl::Set(f, vnl_var_image_speed, 0);
}

void vnl_Object_obj_wing_effect_Draw_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_wing_effect_Draw_0", self, other);
    const vnl::Value sprite = vnl::Get(f, vnl_var_sprite_index);
    const vnl::Value frame = vnl::Get(f, vnl_var_image_index);
    // The frame is one area of a larger texture page, so the shader is given its left, top, right
    // and bottom edges on that page.
    const vnl::Value uvs = vnl::Call(f, vnl_fn_sprite_get_uvs, sprite, frame);
    const vnl::Value texture = vnl::Call(f, vnl_fn_sprite_get_texture, sprite, frame);
    f.Line(3);
    const vnl::Value shader = game::ShaderRef(game::shd_wing_glow);
    // Uniforms go to the shader that is set, so this has to come before the calls below.
    vnl::Call(f, vnl_fn_shader_set, shader);
    f.Line(4);
    vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Call(f, vnl_fn_shader_get_uniform, shader, "u_uvs"),
              vnl::Index(uvs, 0), vnl::Index(uvs, 1), vnl::Index(uvs, 2), vnl::Index(uvs, 3));
    f.Line(5);
    vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Call(f, vnl_fn_shader_get_uniform, shader, "u_texel"),
              vnl::Call(f, vnl_fn_texture_get_texel_width, texture),
              vnl::Call(f, vnl_fn_texture_get_texel_height, texture));
    f.Line(6);
    vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Call(f, vnl_fn_shader_get_uniform, shader, "u_glow_color"), 6.5,
              6.5, 6.5, 1);
    f.Line(7);
    // The clock current_time counts milliseconds, and the factor turns it into seconds: 2500
    // becomes 2.5.
    vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Call(f, vnl_fn_shader_get_uniform, shader, "u_time"),
              vnl::Get(f, vnl_var_current_time).Real() * 0.001);
    f.Line(9);
    vnl::Call(f, vnl_fn_draw_self);
    // Without the reset, whatever is drawn next would go through the glow shader as well.
    vnl::Call(f, vnl_fn_shader_reset);
}
