// obj_player, the winged keeper: its variable defaults and Create (the hands,
// the wing pool, the movement variables and the tile maps it collides with),
// its placement in the hub by the room it came from, its drawing with the
// turn squash, the hover offset and the fly-energy bar, and the Clean Up that
// frees its feathers. Its Step is in player_step.cpp.
#include <cmath>

#include "game/player/player_shared.h"

// Sets up the keeper's instance variables, which the Step in player_step.cpp then reads and
// changes, and draws the result. Create has to run first, since Step, Draw and Clean Up read what
// it stores: timers, tile map ids, the wing pool with its method, the feather system. Between
// rooms the only link here is the global last_room, written at Room End and read at the hub's Room
// Start. Draw uses the eased values that Step leaves behind, but it owns fly_bar_alpha and eases
// that itself.
VNL_GLOBAL(has_light);
VNL_GLOBAL(player_fly_max_energy);
VNL_GLOBAL(can_fly);
VNL_GLOBAL(last_room);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(depth);
VNL_VAR(room);
VNL_VAR(light_color);
VNL_VAR(cutout_radius);
VNL_VAR(cutout_softness);
VNL_VAR(bloom_intensity);
VNL_VAR(wing_pool);
VNL_VAR(spawn_wing_from_pool);
VNL_VAR(hsp);
VNL_VAR(vsp);
VNL_VAR(grv);
VNL_VAR(jump_force);
VNL_VAR(coyote_time_max);
VNL_VAR(coyote_timer);
VNL_VAR(jump_buffer_max);
VNL_VAR(jump_buffer_timer);
VNL_VAR(flap_force);
VNL_VAR(flap_cost);
VNL_VAR(fall_fly_delay);
VNL_VAR(fall_timer);
VNL_VAR(flap_cooldown_max);
VNL_VAR(flap_cooldown_timer);
VNL_VAR(fly_energy);
VNL_VAR(fly_bar_alpha);
VNL_VAR(facing);
VNL_VAR(draw_xscale);
VNL_VAR(flip_speed);
VNL_VAR(last_dir_sign);
VNL_VAR(tilemap_id);
VNL_VAR(tilemap_id_hub);
VNL_VAR(tilemap_id_hub_1);
VNL_VAR(collision_targets);
VNL_VAR(hub_hover_height);
VNL_VAR(visual_y_offset);
VNL_VAR(light_origin_x);
VNL_VAR(light_origin_y);
VNL_VAR(featherpart);
VNL_VAR(state);
VNL_VAR(footstep_delay);
VNL_VAR(footstep_timer);
VNL_VAR(sprite_index);
VNL_VAR(image_index);
VNL_VAR(image_yscale);
VNL_VAR(image_angle);
VNL_VAR(image_blend);
VNL_VAR(image_alpha);
VNL_FUNC(event_inherited);
VNL_FUNC(instance_create_layer);
VNL_FUNC(instance_create_depth);
VNL_FUNC(instance_exists);
VNL_FUNC(array_push);
VNL_FUNC(layer_tilemap_get_id);
VNL_FUNC(part_system_create);
VNL_FUNC(part_system_exists);
VNL_FUNC(part_system_destroy);
VNL_FUNC(draw_sprite_ext);
VNL_FUNC(draw_set_alpha);
VNL_FUNC(draw_healthbar);

// The body is in wing_effect.cpp. Create only binds it to the keeper, and Flap in the Step calls
// it through the instance variable.
RValue* vnl_Script_obj_player_spawn_wing_from_pool(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                   RValue** argv);

namespace {

// Not clamped: an amount of 0.1 closes a tenth of the gap per call, so a repeated call nears the
// target without quite landing on it.
double Lerp(double from, double to, double amount) { return from + (to - from) * amount; }

}  // namespace

void vnl_Object_obj_player_PreCreate_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_player_PreCreate_0", self, other);
    // The inherited event comes first so that the four values below replace the ones it sets.
    vnl::Call(f, vnl_fn_event_inherited);
    f.Line(1);
    vnl::Set(f, vnl_var_light_color, game::WhiteLight());
    vnl::Set(f, vnl_var_cutout_radius, 200);
    vnl::Set(f, vnl_var_cutout_softness, 3);
    vnl::Set(f, vnl_var_bloom_intensity, 0.4);
}

void vnl_Object_obj_player_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_player_Create_0", self, other);
    const vnl::Value x = vnl::Get(f, vnl_var_x), y = vnl::Get(f, vnl_var_y);
    if (vnl::GetGlobal(vnl_global_has_light).Bool()) {
        f.Line(1);
        vnl::Call(f, vnl_fn_instance_create_layer, x, y, "Instances", game::ObjectRef(game::obj_hand_laser));
    }
    f.Line(3);
    vnl::Call(f, vnl_fn_instance_create_layer, x, y, "Instances", game::ObjectRef(game::obj_hand_net));
    f.Line(4);
    // The interface object is made only when none exists, so a second keeper does not add another;
    // the net above has no such check.
    if (!vnl::Call(f, vnl_fn_instance_exists, game::ObjectRef(game::obj_ui)).Bool()) {
        vnl::Call(f, vnl_fn_instance_create_layer, x, y, "Instances", game::ObjectRef(game::obj_ui));
    }

    f.Line(7);
    vnl::Set(f, vnl_var_wing_pool, vnl::Array(f, {}));
    // One wing is made ahead of need, far off at -1000, -1000. Its own Create leaves it inactive,
    // so the first flap finds it idle in the pool and need not create an instance.
    const vnl::Value wing = vnl::Call(f, vnl_fn_instance_create_depth, -1000, -1000,
                                      vnl::Get(f, vnl_var_depth).Real() - 1, game::ObjectRef(game::obj_wing_effect));
    vnl::Call(f, vnl_fn_array_push, vnl::Get(f, vnl_var_wing_pool), wing);
    f.Line(10);
    vnl::Set(f, vnl_var_spawn_wing_from_pool, vnl::Method(f, vnl_Script_obj_player_spawn_wing_from_pool));

    f.Line(30);
    // Speeds are in pixels per step with up negative, and the timers count steps. An uncut jump
    // moves 6, then 5.8, 5.6 and so on as grv takes 0.2 off per step, which adds up to about 93
    // pixels of rise.
    vnl::Set(f, vnl_var_hsp, 0);
    vnl::Set(f, vnl_var_vsp, 0);
    vnl::Set(f, vnl_var_grv, 0.2);
    vnl::Set(f, vnl_var_jump_force, -6);
    vnl::Set(f, vnl_var_coyote_time_max, 10);
    vnl::Set(f, vnl_var_coyote_timer, 0);
    vnl::Set(f, vnl_var_jump_buffer_max, 8);
    vnl::Set(f, vnl_var_jump_buffer_timer, 0);
    vnl::Set(f, vnl_var_flap_force, -7);
    vnl::Set(f, vnl_var_flap_cost, 45);
    vnl::Set(f, vnl_var_fall_fly_delay, 10);
    vnl::Set(f, vnl_var_fall_timer, 0);
    vnl::Set(f, vnl_var_flap_cooldown_max, 15);
    vnl::Set(f, vnl_var_flap_cooldown_timer, 0);
    // The keeper starts with a full bar, so the bar stays hidden until a flap has been paid for.
    vnl::Set(f, vnl_var_fly_energy, vnl::GetGlobal(vnl_global_player_fly_max_energy));
    vnl::Set(f, vnl_var_fly_bar_alpha, 0);
    vnl::Set(f, vnl_var_facing, 1);
    vnl::Set(f, vnl_var_draw_xscale, 1);
    vnl::Set(f, vnl_var_flip_speed, 0.2);
    // Zero matches neither facing, so the first Step sees a change and sets the depths of the
    // hands.
    vnl::Set(f, vnl_var_last_dir_sign, 0);

    f.Line(55);
    vnl::Set(f, vnl_var_tilemap_id, vnl::Call(f, vnl_fn_layer_tilemap_get_id, "Tiles_World"));
    vnl::Set(f, vnl_var_tilemap_id_hub, vnl::Call(f, vnl_fn_layer_tilemap_get_id, "Tiles_hub"));
    vnl::Set(f, vnl_var_tilemap_id_hub_1, vnl::Call(f, vnl_fn_layer_tilemap_get_id, "Tiles_hub_col"));
    // Both the ground and ceiling probes and the move in Step take this one list, so anything
    // solid added here counts for all of them. The ids are looked up once, in the room where the
    // keeper is created.
    vnl::Set(f, vnl_var_collision_targets,
             vnl::Array(f, {vnl::Get(f, vnl_var_tilemap_id), vnl::Get(f, vnl_var_tilemap_id_hub),
                            vnl::Get(f, vnl_var_tilemap_id_hub_1), game::ObjectRef(game::obj_wall)}));

    f.Line(60);
    vnl::Set(f, vnl_var_hub_hover_height, -4);
    vnl::Set(f, vnl_var_visual_y_offset, 0);
    // Only a starting value: Step rewrites the light centre on each run, there 22 above y instead
    // of 15.
    vnl::Set(f, vnl_var_light_origin_x, x);
    vnl::Set(f, vnl_var_light_origin_y, y.Real() - 15);
    vnl::Set(f, vnl_var_featherpart, vnl::Call(f, vnl_fn_part_system_create));
    // This 0 has to stay equal to kStand in player_step.cpp, whose enum is not visible here.
    vnl::Set(f, vnl_var_state, game::Int64Value(0));
    vnl::Set(f, vnl_var_footstep_delay, 22);
    vnl::Set(f, vnl_var_footstep_timer, 0);
}

// Room Start: in the hub, the spot that matches the room the keeper left.
void vnl_Object_obj_player_Other_4(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_player_Other_4", self, other);
    if (!game::Equal(vnl::Get(f, vnl_var_room).Real(), game::rm_lighthouse)) return;
    f.Line(1);
    const double from = vnl::GetGlobal(vnl_global_last_room).Real();
    // The spot used for any origin not named below. Outside the hub the early return leaves the
    // keeper where the room placed it.
    double x = 1080, y = 600;
    if (game::Equal(from, game::rm_biome_1) || game::Equal(from, game::rm_biome_2) ||
        game::Equal(from, game::rm_biome_3)) {
        x = 2400;
        y = 975;
    } else if (game::Equal(from, game::rm_skill_tree)) {
        x = 1220;
        y = 1200;
    }
    f.Line(8);
    vnl::Set(f, vnl_var_x, x);
    vnl::Set(f, vnl_var_y, y);
}

// Room End: the hub's next Room Start reads where the keeper came from.
void vnl_Object_obj_player_Other_5(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_player_Other_5", self, other);
    // At Room End the variable room still holds the room being left, which is the value the hub
    // needs.
    vnl::SetGlobal(vnl_global_last_room, vnl::Get(f, vnl_var_room));
}

void vnl_Object_obj_player_Draw_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_player_Draw_0", self, other);
    const double drawXscale = vnl::Get(f, vnl_var_draw_xscale).Real();
    // The sprite grows taller as it narrows in a turn. At draw_xscale 0.6 it gains 0.4 * 0.2 =
    // 0.08 in height, near zero width almost 0.2, and at full width nothing.
    const double yscale = vnl::Get(f, vnl_var_image_yscale).Real() + (1 - std::abs(drawXscale)) * 0.2;
    const double x = vnl::Get(f, vnl_var_x).Real(), y = vnl::Get(f, vnl_var_y).Real();
    f.Line(2);
    // The hover offset goes into the drawing alone; the position used for collisions and the
    // energy bar below keep the plain y.
    vnl::Call(f, vnl_fn_draw_sprite_ext, vnl::Get(f, vnl_var_sprite_index), vnl::Get(f, vnl_var_image_index), x,
              y + vnl::Get(f, vnl_var_visual_y_offset).Real(), drawXscale, yscale, vnl::Get(f, vnl_var_image_angle),
              vnl::Get(f, vnl_var_image_blend), vnl::Get(f, vnl_var_image_alpha));
    f.Line(4);
    const double alpha = vnl::Get(f, vnl_var_fly_bar_alpha).Real();
    // Without flight the bar is not drawn, but its alpha still fades, so it does not reappear at
    // an old strength when flight comes back.
    if (!vnl::GetGlobal(vnl_global_can_fly).Bool()) {
        f.Line(16);
        vnl::Set(f, vnl_var_fly_bar_alpha, Lerp(alpha, 0, 0.1));
        return;
    }
    f.Line(5);
    const double energy = vnl::Get(f, vnl_var_fly_energy).Real();
    const double maxEnergy = vnl::GetGlobal(vnl_global_player_fly_max_energy).Real();
    // The bar shows only while energy is missing. From 0 the alpha goes to 0.07, then 0.133,
    // towards 0.7.
    const double target = game::Less(energy, maxEnergy) ? 0.7 : 0;
    vnl::Set(f, vnl_var_fly_bar_alpha, Lerp(alpha, target, 0.1));
    f.Line(7);
    const double eased = vnl::Get(f, vnl_var_fly_bar_alpha).Real();
    // The easing never quite gets to 0, so this cut ends the drawing. From 0.7 the fade takes 41
    // draws to drop below 0.01.
    if (!game::Less(0.01, eased)) return;
    vnl::Call(f, vnl_fn_draw_set_alpha, eased);
    f.Line(9);
    // A bar 6 wide and 24 high to the left of the keeper, filled from the bottom. It takes a
    // percentage, so 55 energy out of 110 is passed as 50.
    vnl::Call(f, vnl_fn_draw_healthbar, x - 33, y - 30, x - 27, y - 6, energy / maxEnergy * 100, 0, 128, 16777215, 3,
              false, false);
    // The draw alpha is global state; left as it is, it would fade whatever is drawn next.
    vnl::Call(f, vnl_fn_draw_set_alpha, 1);
}

// Clean Up: the feathers' particle system is persistent (it would outlive
// the room), so each keeper frees its own; without this every room with a
// keeper would leave one behind.
void vnl_Object_obj_player_CleanUp_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_player_CleanUp_0", self, other);
    const vnl::Value system = vnl::Get(f, vnl_var_featherpart);
    // Clean Up runs both when the instance is destroyed and when the room ends, so this one place
    // covers both ways out.
    if (vnl::Call(f, vnl_fn_part_system_exists, system).Bool()) vnl::Call(f, vnl_fn_part_system_destroy, system);
}
