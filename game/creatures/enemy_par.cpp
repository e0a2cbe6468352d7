// obj_enemy_par: the parent of the catchable creatures. It holds their life,
// the soul they yield, their trail of fading after-images and the death
// flight: a creature whose hit points are gone flies to the player, hands
// its souls to the inventory on contact and returns to the spawner's pool,
// or lives on in place when the inventory took none.

#include "game/creatures/creatures_shared.h"
#include "runner/core/value_convert.h"

// Each instance carries its whole state in its own variables, and is_dying, hp and in_pool decide
// what a step does. Step ignores a pooled creature, steers a dying one and calls Deliver on
// contact, and otherwise only marks a creature with no hit points as dying, so the flight starts
// one step later. Trail runs after either branch. Draw reads the same flag to add the lines
// towards the player, and CleanUp releases the particle handles that Create made.
VNL_GLOBAL(loot_multiplier);
VNL_GLOBAL(sfx_volume);
VNL_VAR(in_pool);
VNL_VAR(visible);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(depth);
VNL_VAR(sprite_index);
VNL_VAR(image_index);
VNL_VAR(image_angle);
VNL_VAR(image_xscale);
VNL_VAR(image_yscale);
VNL_VAR(max_hp);
VNL_VAR(hp);
VNL_VAR(drop_item_id);
VNL_VAR(drop_item_name);
VNL_VAR(drop_item_icon);
VNL_VAR(drop_item_price);
VNL_VAR(drop_item_process_time);
VNL_VAR(drop_item_color);
VNL_VAR(move_speed);
VNL_VAR(margin);
VNL_VAR(trail_timer);
VNL_VAR(trail_interval);
VNL_VAR(trail_color);
VNL_VAR(is_dying);
VNL_VAR(fly_speed);
VNL_VAR(p_sys);
VNL_VAR(p_type);
VNL_VAR(tilemap_id);
VNL_FUNC(part_system_create);
VNL_FUNC(part_system_exists);
VNL_FUNC(part_system_destroy);
VNL_FUNC(part_type_create);
VNL_FUNC(part_type_exists);
VNL_FUNC(part_type_destroy);
VNL_FUNC(part_type_alpha2);
VNL_FUNC(part_type_life);
VNL_FUNC(part_type_sprite);
VNL_FUNC(part_type_subimage);
VNL_FUNC(part_type_scale);
VNL_FUNC(part_type_orientation);
VNL_FUNC(part_type_color1);
VNL_FUNC(part_particles_create);
VNL_FUNC(layer_get_id);
VNL_FUNC(layer_tilemap_get_id);
VNL_FUNC(instance_exists);
VNL_FUNC(point_direction);
VNL_FUNC(lengthdir_x);
VNL_FUNC(lengthdir_y);
VNL_FUNC(place_meeting);
VNL_FUNC(show_debug_message);
VNL_FUNC(effect_create_depth);
VNL_FUNC(audio_play_sound);
VNL_FUNC(floor);
VNL_FUNC(draw_self);
VNL_FUNC(draw_set_colour);
VNL_FUNC(draw_set_alpha);
VNL_FUNC(draw_line_width);

namespace enemy_par {

constexpr double kWhite = 16777215;
// The classic effect of a stored soul: kind 3, small.
constexpr double kCatchEffect = 3;
// Caps only the sound: a catch that stores ten souls shows ten effects but plays three sounds.
constexpr int32_t kMostCatchSounds = 3;

double Real(vnl::Frame& f, const LinkRecord& variable) { return vnl::Get(f, variable).Real(); }

// How many souls a catch yields: the whole part of the loot multiplier, at
// least 1 (also for a multiplier that is no number one can count with).
int32_t Copies(vnl::Frame& f) {
    const double whole = vnl::Call(f, vnl_fn_floor, vnl::GetGlobal(vnl_global_loot_multiplier)).Real();
    // A multiplier of 2.7 yields 2 and one of 0.4 yields 1. A NaN fails the comparison and also
    // yields 1, and the clamp keeps a huge value within int32_t.
    return whole >= 1 ? Real_ClampToInt32(whole) : 1;
}

// The caught creature touches the player: its souls into the inventory,
// then back to the pool, or alive again in place when none was taken.
void Deliver(vnl::Frame& f) {
    const int32_t copies = Copies(f);
    int32_t stored = 0, sounds = 0;
    // Each soul is stored by its own call, so a catch can succeed in part: with five copies and
    // room for two, stored ends at 2 and the rest are dropped.
    for (int32_t i = 0; i < copies; ++i) {
        f.Line(21);
        const bool taken = vnl::Call(f, vnl_self_vnl_Script_add_item_to_inventory, vnl::Get(f, vnl_var_drop_item_id),
                                     vnl::Get(f, vnl_var_drop_item_name), vnl::Get(f, vnl_var_drop_item_icon),
                                     vnl::Get(f, vnl_var_drop_item_price),
                                     vnl::Get(f, vnl_var_drop_item_process_time),
                                     vnl::Get(f, vnl_var_drop_item_color))
                               .Bool();
        if (!taken) {
            f.Line(24);
            vnl::Call(f, vnl_fn_show_debug_message, "Инвентарь переполнен!");
            // A refused soul has already shaken the panel and played the full sound, so going on
            // would only repeat both.
            break;
        }
        ++stored;
        f.Line(28);
        // The effect appears at the creature's own position, so the loop must finish before x and
        // y are set to the parking place.
        vnl::Call(f, vnl_fn_effect_create_depth, vnl::Get(f, vnl_var_depth), kCatchEffect, vnl::Get(f, vnl_var_x),
                  vnl::Get(f, vnl_var_y), 0, vnl::Get(f, vnl_var_drop_item_color));
        if (sounds < kMostCatchSounds) {
            f.Line(30);
            vnl::Call(f, vnl_fn_audio_play_sound, game::SoundRef(game::snd_catch), 10, false,
                      vnl::GetGlobal(vnl_global_sfx_volume));
            ++sounds;
        }
    }
    f.Line(35);
    // One stored soul is enough to use up the creature.
    if (stored > 0) {
        vnl::Set(f, vnl_var_in_pool, true);
        // The spawner's wake-up restores hp and clears in_pool but leaves is_dying alone. Without
        // this reset a reused creature would fly to the player as soon as it was woken.
        vnl::Set(f, vnl_var_is_dying, false);
        vnl::Set(f, vnl_var_visible, false);
        vnl::Set(f, vnl_var_x, game::kParkedAt);
        vnl::Set(f, vnl_var_y, game::kParkedAt);
        return;
    }
    f.Line(41);
    vnl::Set(f, vnl_var_is_dying, false);
    // Must go together with clearing is_dying: with hp still at 0 the next step would start the
    // death flight again.
    vnl::Set(f, vnl_var_hp, vnl::Get(f, vnl_var_max_hp));
}

// One after-image with the creature's current look, every
// trail_interval + 1 steps.
void Trail(vnl::Frame& f) {
    const vnl::Value sprite = vnl::Get(f, vnl_var_sprite_index);
    if (game::IsMinusOne(sprite)) return;
    const double timer = Real(f, vnl_var_trail_timer);
    // With an interval of 5, an image in step 1 sets the timer to 5, steps 2 to 6 count it down to
    // 0, and step 7 makes the next image.
    if (!game::LessEqual(timer, 0)) {
        vnl::Set(f, vnl_var_trail_timer, timer - 1);
        return;
    }
    f.Line(48);
    // The particle type belongs to this creature alone, so restyling it before each image does not
    // disturb the trails of others.
    const vnl::Value type = vnl::Get(f, vnl_var_p_type);
    // The three flags turn off animation, stretching and a random first frame, so the image stays
    // on the frame set next.
    vnl::Call(f, vnl_fn_part_type_sprite, type, sprite, false, false, false);
    vnl::Call(f, vnl_fn_part_type_subimage, type, vnl::Call(f, vnl_fn_floor, vnl::Get(f, vnl_var_image_index)));
    vnl::Call(f, vnl_fn_part_type_scale, type, vnl::Get(f, vnl_var_image_xscale), vnl::Get(f, vnl_var_image_yscale));
    const vnl::Value angle = vnl::Get(f, vnl_var_image_angle);
    // Equal minimum and maximum angles with no increment or wiggle keep the image at the
    // creature's present angle.
    vnl::Call(f, vnl_fn_part_type_orientation, type, angle, angle, 0, 0, false);
    vnl::Call(f, vnl_fn_part_type_color1, type, vnl::Get(f, vnl_var_trail_color));
    f.Line(54);
    vnl::Call(f, vnl_fn_part_particles_create, vnl::Get(f, vnl_var_p_sys), vnl::Get(f, vnl_var_x),
              vnl::Get(f, vnl_var_y), type, 1);
    vnl::Set(f, vnl_var_trail_timer, vnl::Get(f, vnl_var_trail_interval));
}

}  // namespace enemy_par

void vnl_Object_obj_enemy_par_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_enemy_par_Create_0", self, other);
    // The spawner sets in_pool to true after the instance is created, which overrides this value;
    // a creature created directly starts out live.
    vnl::Set(f, vnl_var_in_pool, false);
    f.Line(2);
    vnl::Set(f, vnl_var_image_xscale, 0.5);
    vnl::Set(f, vnl_var_image_yscale, 0.5);
    f.Line(5);
    vnl::Set(f, vnl_var_max_hp, 1);
    // A copy, not a link: a later change of max_hp reaches hp only when the creature is woken from
    // the pool or its catch is refused.
    vnl::Set(f, vnl_var_hp, vnl::Get(f, vnl_var_max_hp));
    f.Line(8);
    // Defaults that stand until the spawner's script copies a creature record over them.
    vnl::Set(f, vnl_var_drop_item_id, "");
    vnl::Set(f, vnl_var_drop_item_name, "");
    vnl::Set(f, vnl_var_drop_item_icon, -4);
    vnl::Set(f, vnl_var_drop_item_price, 0);
    vnl::Set(f, vnl_var_drop_item_process_time, 0);
    f.Line(14);
    vnl::Set(f, vnl_var_move_speed, 1);
    vnl::Set(f, vnl_var_margin, 16);
    f.Line(17);
    vnl::Set(f, vnl_var_trail_timer, 0);
    vnl::Set(f, vnl_var_trail_interval, 5);
    vnl::Set(f, vnl_var_trail_color, enemy_par::kWhite);
    f.Line(21);
    vnl::Set(f, vnl_var_is_dying, false);
    vnl::Set(f, vnl_var_fly_speed, 8);
    f.Line(24);
    // Particle systems and types are not freed with the instance, so CleanUp has to destroy both.
    vnl::Set(f, vnl_var_p_sys, vnl::Call(f, vnl_fn_part_system_create));
    vnl::Set(f, vnl_var_p_type, vnl::Call(f, vnl_fn_part_type_create));
    const vnl::Value type = vnl::Get(f, vnl_var_p_type);
    vnl::Call(f, vnl_fn_part_type_alpha2, type, 0.6, 0);
    // Images live 25 to 30 steps, so at one every six steps about five are visible at a time,
    // fading from 0.6 to nothing.
    vnl::Call(f, vnl_fn_part_type_life, type, 25, 30);
    f.Line(30);
    vnl::Set(f, vnl_var_tilemap_id,
             vnl::Call(f, vnl_fn_layer_tilemap_get_id, vnl::Call(f, vnl_fn_layer_get_id, "Tiles_World")));
}

void vnl_Object_obj_enemy_par_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_enemy_par_Step_0", self, other);
    if (vnl::Get(f, vnl_var_in_pool).Bool()) return;
    f.Line(2);
    if (vnl::Get(f, vnl_var_is_dying).Bool()) {
        const vnl::Value player = game::ObjectRef(game::obj_player);
        // Without a player the creature stays dying where it is and resumes the flight once one
        // exists.
        if (vnl::Call(f, vnl_fn_instance_exists, player).Bool()) {
            f.Line(4);
            // The direction is taken anew each step, so the flight follows a moving player. It is
            // computed before x changes, so both coordinates use the same angle.
            const vnl::Value d = vnl::Call(f, vnl_fn_point_direction, vnl::Get(f, vnl_var_x), vnl::Get(f, vnl_var_y),
                                           vnl::GetOn(f, player, vnl_var_x), vnl::GetOn(f, player, vnl_var_y));
            const vnl::Value speed = vnl::Get(f, vnl_var_fly_speed);
            vnl::Set(f, vnl_var_x,
                     enemy_par::Real(f, vnl_var_x) + vnl::Call(f, vnl_fn_lengthdir_x, speed, d).Real());
            vnl::Set(f, vnl_var_y,
                     enemy_par::Real(f, vnl_var_y) + vnl::Call(f, vnl_fn_lengthdir_y, speed, d).Real());
            f.Line(8);
            // Contact is tested at the position just reached, not at the one the step began with.
            if (vnl::Call(f, vnl_fn_place_meeting, vnl::Get(f, vnl_var_x), vnl::Get(f, vnl_var_y), player).Bool()) {
                enemy_par::Deliver(f);
            }
        }
    } else if (game::LessEqual(enemy_par::Real(f, vnl_var_hp), 0)) {
        f.Line(45);
        vnl::Set(f, vnl_var_is_dying, true);
    }
    f.Line(47);
    enemy_par::Trail(f);
}

void vnl_Object_obj_enemy_par_Draw_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_enemy_par_Draw_0", self, other);
    // A Draw event replaces the default drawing, so the sprite has to be drawn explicitly.
    vnl::Call(f, vnl_fn_draw_self);
    f.Line(2);
    const vnl::Value player = game::ObjectRef(game::obj_player);
    if (!vnl::Get(f, vnl_var_is_dying).Bool() || !vnl::Call(f, vnl_fn_instance_exists, player).Bool()) return;
    const double x = enemy_par::Real(f, vnl_var_x), y = enemy_par::Real(f, vnl_var_y);
    const double px = vnl::GetOn(f, player, vnl_var_x).Real(), py = vnl::GetOn(f, player, vnl_var_y).Real();
    f.Line(5);
    vnl::Call(f, vnl_fn_draw_set_colour, vnl::Get(f, vnl_var_drop_item_color));
    vnl::Call(f, vnl_fn_draw_set_alpha, 0.7);
    vnl::Call(f, vnl_fn_draw_line_width, x, y, px, py, 2);
    f.Line(9);
    // Two bent strands either side of the straight line, turned with the
    // creature's own angle.
    const double mx = (x + px) * 0.5, my = (y + py) * 0.5;
    // At angle 0 this is 90, which gives an offset of (0, -20) because y grows downwards. From
    // (100, 100) to a player at (200, 100) the strands bend at (150, 80) and (150, 120).
    const double across = enemy_par::Real(f, vnl_var_image_angle) + 90;
    const double ox = vnl::Call(f, vnl_fn_lengthdir_x, 20, across).Real();
    const double oy = vnl::Call(f, vnl_fn_lengthdir_y, 20, across).Real();
    f.Line(13);
    vnl::Call(f, vnl_fn_draw_line_width, x, y, mx + ox, my + oy, 1);
    vnl::Call(f, vnl_fn_draw_line_width, mx + ox, my + oy, px, py, 1);
    vnl::Call(f, vnl_fn_draw_line_width, x, y, mx - ox, my - oy, 1);
    vnl::Call(f, vnl_fn_draw_line_width, mx - ox, my - oy, px, py, 1);
    f.Line(18);
    // Colour and alpha are global drawing state; left as they are, they would tint and fade
    // whatever is drawn next.
    vnl::Call(f, vnl_fn_draw_set_alpha, 1);
    vnl::Call(f, vnl_fn_draw_set_colour, enemy_par::kWhite);
}

void vnl_Object_obj_enemy_par_CleanUp_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_enemy_par_CleanUp_0", self, other);
    const vnl::Value type = vnl::Get(f, vnl_var_p_type);
    // Existence is asked first, so a handle that is already gone is passed over.
    if (vnl::Call(f, vnl_fn_part_type_exists, type).Bool()) vnl::Call(f, vnl_fn_part_type_destroy, type);
    f.Line(2);
    const vnl::Value system = vnl::Get(f, vnl_var_p_sys);
    if (vnl::Call(f, vnl_fn_part_system_exists, system).Bool()) vnl::Call(f, vnl_fn_part_system_destroy, system);
}
