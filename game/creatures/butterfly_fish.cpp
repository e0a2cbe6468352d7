// obj_butterfly and obj_fish, the two catchable creatures of the caves. The
// butterfly wanders on a wobbling heading, turns away from a wall ahead and
// heads back toward the room's centre near its edges; the fish swims
// straight left or right on a sine wave through walls, turning at the side
// margins. Catching, the death flight, the trail and drawing are the parent's.
#include <cmath>

#include "game/creatures/creatures_shared.h"

// Sets up and moves two creatures through their PreCreate, Create and Step events. Each event runs
// the inherited one first and then writes its own values, so these win over the parent's.
// PreCreate sets the light, Create the soul and the starting motion, and Step reads that motion
// back from instance variables, which carry the heading, direction and timers from one step to the
// next. Both Step events stop after the inherited part while in_pool is set.
VNL_VAR(in_pool);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(image_xscale);
VNL_VAR(cutout_radius);
VNL_VAR(cutout_softness);
VNL_VAR(bloom_intensity);
VNL_VAR(drop_item_id);
VNL_VAR(drop_item_name);
VNL_VAR(drop_item_icon);
VNL_VAR(drop_item_color);
VNL_VAR(drop_item_price);
VNL_VAR(drop_item_process_time);
VNL_VAR(move_speed);
VNL_VAR(margin);
VNL_VAR(tilemap_id);
VNL_VAR(fly_angle);
VNL_VAR(change_dir_timer);
VNL_VAR(move_dir);
VNL_VAR(sine_timer);
VNL_VAR(sine_frequency);
VNL_VAR(sine_amplitude);
VNL_VAR(current_time);
VNL_VAR(room_width);
VNL_VAR(room_height);
VNL_FUNC(event_inherited);
VNL_FUNC(random);
VNL_FUNC(random_range);
VNL_FUNC(irandom_range);
VNL_FUNC(choose);
VNL_FUNC(lengthdir_x);
VNL_FUNC(lengthdir_y);
VNL_FUNC(point_direction);
VNL_FUNC(tilemap_get_at_pixel);
VNL_FUNC(sign);

namespace butterfly_fish {

double Real(vnl::Frame& f, const LinkRecord& variable) { return vnl::Get(f, variable).Real(); }

// The light both creatures give in the light controllers' pass.
void LightDefaults(vnl::Frame& f) {
    // Has to come before the assignments, or the inherited event could overwrite them.
    vnl::Call(f, vnl_fn_event_inherited);
    f.Line(1);
    vnl::Set(f, vnl_var_cutout_radius, 100);
    vnl::Set(f, vnl_var_cutout_softness, 2);
    vnl::Set(f, vnl_var_bloom_intensity, 1.1);
}

// Filled by position in the Create events, so the order of the fields must match the braces there.
struct Soul {
    const char* id;
    const char* name;
    int32_t icon;
    // GameMaker packs a colour as blue * 65536 + green * 256 + red: the fish's 255 is pure red,
    // the butterfly's 16776960 is full blue plus full green.
    double colour;
    double price;
    double processTime;
};

// The soul a creature yields when it is caught without a biome's data.
void SoulDefaults(vnl::Frame& f, const Soul& soul) {
    vnl::Set(f, vnl_var_drop_item_id, soul.id);
    vnl::Set(f, vnl_var_drop_item_name, soul.name);
    vnl::Set(f, vnl_var_drop_item_icon, game::SpriteRef(soul.icon));
    vnl::Set(f, vnl_var_drop_item_color, soul.colour);
    vnl::Set(f, vnl_var_drop_item_price, soul.price);
    vnl::Set(f, vnl_var_drop_item_process_time, soul.processTime);
}

double LengthX(vnl::Frame& f, double length, double angle) {
    return vnl::Call(f, vnl_fn_lengthdir_x, length, angle).Real();
}
double LengthY(vnl::Frame& f, double length, double angle) {
    return vnl::Call(f, vnl_fn_lengthdir_y, length, angle).Real();
}

}  // namespace butterfly_fish

void vnl_Object_obj_butterfly_PreCreate_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_butterfly_PreCreate_0", self, other);
    butterfly_fish::LightDefaults(f);
}

void vnl_Object_obj_butterfly_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_butterfly_Create_0", self, other);
    vnl::Call(f, vnl_fn_event_inherited);
    f.Line(2);
    butterfly_fish::SoulDefaults(
        f, {"butterfly", game::Drawn("бабочка"), game::spr_icon_soul_butterfly, 16776960, 15, 120});
    f.Line(9);
    vnl::Set(f, vnl_var_move_speed, 1.2);
    vnl::Set(f, vnl_var_fly_angle, vnl::Call(f, vnl_fn_random, 360));
    // Zero makes the first active step count down to -1, so a heading change and a fresh timer
    // come at once.
    vnl::Set(f, vnl_var_change_dir_timer, 0);
}

void vnl_Object_obj_butterfly_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_butterfly_Step_0", self, other);
    vnl::Call(f, vnl_fn_event_inherited);
    f.Line(2);
    // Tested after the inherited step, which therefore runs for pooled butterflies too; only the
    // movement below is skipped.
    if (vnl::Get(f, vnl_var_in_pool).Bool()) return;
    using butterfly_fish::Real;
    f.Line(4);
    vnl::Set(f, vnl_var_change_dir_timer, Real(f, vnl_var_change_dir_timer) - 1);
    if (game::LessEqual(Real(f, vnl_var_change_dir_timer), 0)) {
        f.Line(6);
        vnl::Set(f, vnl_var_fly_angle,
                 Real(f, vnl_var_fly_angle) + vnl::Call(f, vnl_fn_random_range, -45, 45).Real());
        // Counted in steps, both ends included: a timer of 30 reaches 0 on the thirtieth step from
        // now and brings the next turn of up to 45 degrees.
        vnl::Set(f, vnl_var_change_dir_timer, vnl::Call(f, vnl_fn_irandom_range, 30, 90));
    }
    // current_time is in milliseconds and std::sin takes radians, so one full swing lasts 2 * pi /
    // 0.005, about 1257 ms. The wobble goes into a local angle only; fly_angle keeps the plain
    // heading, so the swings do not add up.
    f.Line(10);
    // A wobble of 15 degrees either way that every butterfly shares.
    const double angle =
        Real(f, vnl_var_fly_angle) + std::sin(Real(f, vnl_var_current_time) * 0.005) * 15;
    const double speed = Real(f, vnl_var_move_speed);
    // Angles are in degrees, counter-clockwise, with y growing downward: at 90 degrees a speed of
    // 1.2 gives hsp 0 and vsp -1.2, which is up.
    double hsp = butterfly_fish::LengthX(f, speed, angle);
    double vsp = butterfly_fish::LengthY(f, speed, angle);
    f.Line(14);
    const vnl::Value tilemap = vnl::Get(f, vnl_var_tilemap_id);
    // A tilemap id of -1 means there is nothing to probe. Otherwise the tile 12 pixels ahead is
    // read, ten steps of travel at speed 1.2.
    if (!game::IsMinusOne(tilemap)) {
        const double x = Real(f, vnl_var_x), y = Real(f, vnl_var_y);
        const double ahead = vnl::Call(f, vnl_fn_tilemap_get_at_pixel, tilemap, x + butterfly_fish::LengthX(f, 12, angle),
                                       y + butterfly_fish::LengthY(f, 12, angle))
                                 .Real();
        if (game::IsWall(ahead)) {
            f.Line(19);
            // Turns back from the plain heading, not the wobbling one: a heading of 0 becomes 150
            // to 210.
            const double turned =
                Real(f, vnl_var_fly_angle) + 180 + vnl::Call(f, vnl_fn_random_range, -30, 30).Real();
            vnl::Set(f, vnl_var_fly_angle, turned);
            // The speeds were worked out from the old angle, so they are computed again to make
            // this very step lead away from the wall.
            hsp = butterfly_fish::LengthX(f, speed, Real(f, vnl_var_fly_angle));
            vsp = butterfly_fish::LengthY(f, speed, Real(f, vnl_var_fly_angle));
        }
    }
    f.Line(25);
    const double x = Real(f, vnl_var_x), y = Real(f, vnl_var_y), margin = Real(f, vnl_var_margin);
    const double width = Real(f, vnl_var_room_width), height = Real(f, vnl_var_room_height);
    if (game::Less(x, margin) || game::Less(width - margin, x) || game::Less(y, margin) ||
        game::Less(height - margin, y)) {
        f.Line(27);
        // Replaces the heading, even one just set by the wall turn, but hsp and vsp stay as they
        // are, so it steers only from the next step on. While the butterfly stays outside the
        // margins, a new heading within 20 degrees of the centre is drawn every step.
        vnl::Set(f, vnl_var_fly_angle, vnl::Call(f, vnl_fn_point_direction, x, y, width / 2, height / 2).Real() +
                                           vnl::Call(f, vnl_fn_random_range, -20, 20).Real());
    }
    f.Line(30);
    vnl::Set(f, vnl_var_x, x + hsp);
    vnl::Set(f, vnl_var_y, y + vsp);
    // sign(0) is 0 and would squash the sprite to no width, so purely vertical movement keeps the
    // last facing.
    if (!game::Equal(hsp, 0)) {
        f.Line(33);
        vnl::Set(f, vnl_var_image_xscale, vnl::Call(f, vnl_fn_sign, hsp).Real() * 0.5);
    }
}

void vnl_Object_obj_fish_PreCreate_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_fish_PreCreate_0", self, other);
    butterfly_fish::LightDefaults(f);
}

void vnl_Object_obj_fish_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_fish_Create_0", self, other);
    vnl::Call(f, vnl_fn_event_inherited);
    f.Line(2);
    butterfly_fish::SoulDefaults(f, {"fish", game::Drawn("рыбка"), game::spr_icon_soul_fish, 255, 25, 320});
    f.Line(9);
    vnl::Set(f, vnl_var_move_speed, 0.5);
    // Step uses the sign both as a factor for the speed and to mirror the sprite, so it must stay
    // 1 or -1.
    vnl::Set(f, vnl_var_move_dir, vnl::Call(f, vnl_fn_choose, 1, -1));
    // A random starting phase keeps fish created together from bobbing in unison.
    vnl::Set(f, vnl_var_sine_timer, vnl::Call(f, vnl_fn_random, 100));
    vnl::Set(f, vnl_var_sine_frequency, 0.025);
    // A change of y per step, not a height. At 0.025 radians a step a full wave takes about 251
    // steps, and half a wave adds up to about 2 * 1.3 / 0.025 = 104 pixels of rise or fall.
    vnl::Set(f, vnl_var_sine_amplitude, 1.3);
}

void vnl_Object_obj_fish_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_fish_Step_0", self, other);
    vnl::Call(f, vnl_fn_event_inherited);
    f.Line(2);
    if (vnl::Get(f, vnl_var_in_pool).Bool()) return;
    using butterfly_fish::Real;
    // Held for the whole step: a turn at a margin below changes the movement and the facing only
    // from the next step.
    const double dir = Real(f, vnl_var_move_dir);
    f.Line(4);
    vnl::Set(f, vnl_var_x, Real(f, vnl_var_x) + Real(f, vnl_var_move_speed) * dir);
    f.Line(6);
    vnl::Set(f, vnl_var_sine_timer, Real(f, vnl_var_sine_timer) + Real(f, vnl_var_sine_frequency));
    vnl::Set(f, vnl_var_y, Real(f, vnl_var_y) + std::sin(Real(f, vnl_var_sine_timer)) * Real(f, vnl_var_sine_amplitude));
    f.Line(9);
    vnl::Set(f, vnl_var_image_xscale, 0.5 * dir);
    f.Line(11);
    const double x = Real(f, vnl_var_x), margin = Real(f, vnl_var_margin);
    // The direction is tested as well so that a fish already heading inward is left alone. With a
    // margin of 40, one at 39 moving right is still inside the margin at 39.5 but must not be
    // turned again.
    if (game::LessEqual(x, margin) && game::Equal(dir, -1)) {
        vnl::Set(f, vnl_var_move_dir, 1);
    } else if (!game::Less(x, Real(f, vnl_var_room_width) - margin) && game::Equal(dir, 1)) {
        vnl::Set(f, vnl_var_move_dir, -1);
    }
    f.Line(17);
    const double height = Real(f, vnl_var_room_height);
    // The limits hold y but not sine_timer, so a fish rests against a limit until the sine changes
    // sign. In a room lower than two margins the second limit wins.
    if (game::Less(Real(f, vnl_var_y), margin)) vnl::Set(f, vnl_var_y, margin);
    if (game::Less(height - margin, Real(f, vnl_var_y))) vnl::Set(f, vnl_var_y, height - margin);
}
