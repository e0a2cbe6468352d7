// obj_slime, the hub's crawling slime: it drops onto the "Tiles_hub" tiles,
// then crawls their surface in one direction, climbing walls, going round
// ledges and over ceilings, turns back at its two x limits, eases through
// random bright colours and now and then says a phrase that floats above it
// through the text library. It reads only the tile map; without the layer
// it stands still, drawn white and silent.
#include <cmath>
#include <cstdint>

#include "game/creatures/creatures_shared.h"
#include "textlib/font/ruzovazo_font.h"

VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(image_angle);
VNL_VAR(image_xscale);
VNL_VAR(image_yscale);
VNL_VAR(image_alpha);
VNL_VAR(image_index);
VNL_VAR(sprite_index);
VNL_VAR(tilemap_id);
VNL_VAR(move_speed);
VNL_VAR(move_dir);
VNL_VAR(is_attached);
VNL_VAR(check_dist);
VNL_VAR(min_x);
VNL_VAR(max_x);
VNL_VAR(phrases);
VNL_VAR(current_text);
VNL_VAR(text_show_timer);
VNL_VAR(text_duration);
VNL_VAR(speech_interval);
VNL_VAR(speech_timer);
VNL_VAR(visual_angle);
VNL_VAR(rotation_speed);
VNL_VAR(current_color);
VNL_VAR(target_color);
VNL_VAR(color_blend_speed);
VNL_VAR(color_timer_max);
VNL_VAR(color_timer);
VNL_VAR(align);
VNL_VAR(transform);
VNL_VAR(blend);
VNL_VAR(draw);
VNL_FUNC(layer_get_id);
VNL_FUNC(layer_tilemap_get_id);
VNL_FUNC(tilemap_get_at_pixel);
VNL_FUNC(lengthdir_x);
VNL_FUNC(lengthdir_y);
VNL_FUNC(round);
VNL_FUNC(irandom);
VNL_FUNC(irandom_range);
VNL_FUNC(array_length);
VNL_FUNC(angle_difference);
VNL_FUNC(make_color_hsv);
VNL_FUNC(merge_color);
VNL_FUNC(draw_sprite_ext);

namespace {

constexpr double kWhite = 16777215;
constexpr double kFallSpeed = 4;
constexpr double kSnapReach = 4;
constexpr int kSnapTries = 4;
constexpr double kTextRise = 20;
constexpr double kTextScale = 0.6;
constexpr double kSpread = 60;
constexpr const char* kMarkup = game::Drawn("[fnt_main_small_out] [wobble] ");

double Real(vnl::Frame& f, const LinkRecord& variable) { return vnl::Get(f, variable).Real(); }

// A point holds ground when the tile map has a tile there; empty cells and
// points off the map are free.
bool Solid(vnl::Frame& f, double px, double py) {
    return game::Less(0, vnl::Call(f, vnl_fn_tilemap_get_at_pixel, vnl::Get(f, vnl_var_tilemap_id), px, py).Real());
}

struct Offset {
    double dx, dy;
};
Offset LengthDir(vnl::Frame& f, double length, double angle) {
    return {vnl::Call(f, vnl_fn_lengthdir_x, length, angle).Real(),
            vnl::Call(f, vnl_fn_lengthdir_y, length, angle).Real()};
}

void Move(vnl::Frame& f, const Offset& by) {
    vnl::Set(f, vnl_var_x, Real(f, vnl_var_x) + by.dx);
    vnl::Set(f, vnl_var_y, Real(f, vnl_var_y) + by.dy);
}

// Whether the point `length` pixels from the slime towards `angle` is solid.
bool SolidToward(vnl::Frame& f, double length, double angle) {
    const Offset at = LengthDir(f, length, angle);
    return Solid(f, Real(f, vnl_var_x) + at.dx, Real(f, vnl_var_y) + at.dy);
}

// Into the surface the slime clings to, from its orientation.
double DownOf(double angle) { return std::fmod(angle - 90 + 360, 360); }

// An array index from a script number: one that is not a finite int32 is
// passed on as -1, which the array read reports as out of bounds.
int32_t IndexOf(double number) {
    return std::isfinite(number) && number >= INT32_MIN && number <= INT32_MAX ? int32_t(number) : -1;
}

// Steps 3 to 6: a turn at an inside or outside corner or a crawl, then
// the orientation rounded to a right angle and the snap onto the surface.
void Crawl(vnl::Frame& f) {
    f.Line(12);
    const bool forwards = game::Equal(Real(f, vnl_var_move_dir), 1);
    const double angle = Real(f, vnl_var_image_angle);
    const double forward = std::fmod(angle + (game::Equal(Real(f, vnl_var_move_dir), -1) ? 180 : 0), 360);
    const double down = DownOf(angle);
    const double reach = Real(f, vnl_var_check_dist);
    f.Line(16);
    if (SolidToward(f, reach, forward)) {
        // A wall ahead becomes the new floor; no move this step.
        vnl::Set(f, vnl_var_image_angle, angle + (forwards ? 90 : -90));
    } else {
        f.Line(19);
        Move(f, LengthDir(f, Real(f, vnl_var_move_speed), forward));
        f.Line(21);
        if (!SolidToward(f, reach, down)) {
            // The surface ends: round the edge with this step's down.
            vnl::Set(f, vnl_var_image_angle, angle + (forwards ? -90 : 90));
            f.Line(23);
            Move(f, LengthDir(f, reach / 2, down));
        }
    }
    f.Line(27);
    const double rounded = vnl::Call(f, vnl_fn_round, vnl::Get(f, vnl_var_image_angle)).Real();
    vnl::Set(f, vnl_var_image_angle, std::fmod(rounded + 360, 360));
    const double settled = DownOf(Real(f, vnl_var_image_angle));
    f.Line(30);
    for (int i = 0; i < kSnapTries; ++i) {
        if (SolidToward(f, kSnapReach, settled)) break;
        Move(f, LengthDir(f, 1, settled));
    }
}

// Step 9: the shown phrase counts down; a new one every interval, give or
// take a second.
void Speak(vnl::Frame& f) {
    f.Line(44);
    if (game::Less(0, Real(f, vnl_var_text_show_timer)))
        vnl::Set(f, vnl_var_text_show_timer, Real(f, vnl_var_text_show_timer) - 1);
    f.Line(45);
    vnl::Set(f, vnl_var_speech_timer, Real(f, vnl_var_speech_timer) - 1);
    if (!game::LessEqual(Real(f, vnl_var_speech_timer), 0)) return;
    f.Line(47);
    const vnl::Value phrases = vnl::Get(f, vnl_var_phrases);
    const double last = vnl::Call(f, vnl_fn_array_length, phrases).Real() - 1;
    const double pick = vnl::Call(f, vnl_fn_irandom, last).Real();
    vnl::Set(f, vnl_var_current_text, vnl::Index(phrases, IndexOf(pick)));
    f.Line(48);
    vnl::Set(f, vnl_var_text_show_timer, vnl::Get(f, vnl_var_text_duration));
    f.Line(49);
    const double spread = vnl::Call(f, vnl_fn_irandom_range, -kSpread, kSpread).Real();
    vnl::Set(f, vnl_var_speech_timer, Real(f, vnl_var_speech_interval) + spread);
}

// Step 11: a new bright target colour now and then; the colour moves a
// little towards it every step.
void Recolour(vnl::Frame& f) {
    f.Line(57);
    vnl::Set(f, vnl_var_color_timer, Real(f, vnl_var_color_timer) - 1);
    if (game::LessEqual(Real(f, vnl_var_color_timer), 0)) {
        f.Line(59);
        const vnl::Value hue = vnl::Call(f, vnl_fn_irandom, 255);
        const vnl::Value saturation = vnl::Call(f, vnl_fn_irandom_range, 150, 255);
        const vnl::Value value = vnl::Call(f, vnl_fn_irandom_range, 200, 255);
        vnl::Set(f, vnl_var_target_color, vnl::Call(f, vnl_fn_make_color_hsv, hue, saturation, value));
        f.Line(60);
        const double spread = vnl::Call(f, vnl_fn_irandom_range, -kSpread, kSpread).Real();
        vnl::Set(f, vnl_var_color_timer, Real(f, vnl_var_color_timer_max) + spread);
    }
    f.Line(62);
    vnl::Set(f, vnl_var_current_color,
             vnl::Call(f, vnl_fn_merge_color, vnl::Get(f, vnl_var_current_color), vnl::Get(f, vnl_var_target_color),
                       vnl::Get(f, vnl_var_color_blend_speed)));
}

}  // namespace

void vnl_Object_obj_slime_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_slime_Create_0", self, other);
    vnl::Set(f, vnl_var_tilemap_id,
             vnl::Call(f, vnl_fn_layer_tilemap_get_id, vnl::Call(f, vnl_fn_layer_get_id, "Tiles_hub")));
    f.Line(1);
    vnl::Set(f, vnl_var_move_speed, 1.5);
    vnl::Set(f, vnl_var_move_dir, 1);
    vnl::Set(f, vnl_var_image_angle, 0);
    vnl::Set(f, vnl_var_is_attached, false);
    vnl::Set(f, vnl_var_check_dist, 16);
    f.Line(6);
    vnl::Set(f, vnl_var_min_x, 1);
    vnl::Set(f, vnl_var_max_x, 2150);
    f.Line(8);
    vnl::Set(f, vnl_var_phrases,
             vnl::Array(f, {game::Drawn("Пу-пу-пу"), game::Drawn("Чистим - чистим"), game::Drawn("Чистим - чистим"),
                            game::Drawn("жух-жух-жух"), game::Drawn("БУ! Испугался?"), game::Drawn("До блеска!")}));
    f.Line(9);
    vnl::Set(f, vnl_var_current_text, "");
    vnl::Set(f, vnl_var_text_show_timer, 0);
    vnl::Set(f, vnl_var_text_duration, 180);
    vnl::Set(f, vnl_var_speech_interval, 300);
    vnl::Set(f, vnl_var_speech_timer, vnl::Get(f, vnl_var_speech_interval));
    f.Line(14);
    vnl::Set(f, vnl_var_visual_angle, vnl::Get(f, vnl_var_image_angle));
    vnl::Set(f, vnl_var_rotation_speed, 0.2);
    f.Line(16);
    vnl::Set(f, vnl_var_current_color, kWhite);
    vnl::Set(f, vnl_var_target_color, kWhite);
    vnl::Set(f, vnl_var_color_blend_speed, 0.05);
    vnl::Set(f, vnl_var_color_timer_max, 240);
    vnl::Set(f, vnl_var_color_timer, vnl::Get(f, vnl_var_color_timer_max));
}

void vnl_Object_obj_slime_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_slime_Step_0", self, other);
    if (game::IsMinusOne(vnl::Get(f, vnl_var_tilemap_id))) return;
    f.Line(3);
    if (!vnl::Get(f, vnl_var_is_attached).Bool()) {
        if (!Solid(f, Real(f, vnl_var_x), Real(f, vnl_var_y) + Real(f, vnl_var_check_dist))) {
            f.Line(5);
            vnl::Set(f, vnl_var_y, Real(f, vnl_var_y) + kFallSpeed);
            return;
        }
        f.Line(8);
        vnl::Set(f, vnl_var_is_attached, true);
        vnl::Set(f, vnl_var_image_angle, 0);
    }
    Crawl(f);
    f.Line(37);
    const double x = Real(f, vnl_var_x);
    const double dir = Real(f, vnl_var_move_dir);
    if (game::LessEqual(Real(f, vnl_var_max_x), x) && game::Equal(dir, 1)) {
        vnl::Set(f, vnl_var_move_dir, -1);
    } else if (game::LessEqual(x, Real(f, vnl_var_min_x)) && game::Equal(dir, -1)) {
        f.Line(39);
        vnl::Set(f, vnl_var_move_dir, 1);
    }
    f.Line(42);
    vnl::Set(f, vnl_var_image_xscale, vnl::Get(f, vnl_var_move_dir));
    Speak(f);
    f.Line(54);
    const double turn =
        vnl::Call(f, vnl_fn_angle_difference, vnl::Get(f, vnl_var_image_angle), vnl::Get(f, vnl_var_visual_angle))
            .Real();
    vnl::Set(f, vnl_var_visual_angle, Real(f, vnl_var_visual_angle) + turn * Real(f, vnl_var_rotation_speed));
    Recolour(f);
}

// The sprite at the eased angle in the slime's colour, then the phrase
// while it shows, centred above it with its bottom 20 pixels up.
void vnl_Object_obj_slime_Draw_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_slime_Draw_0", self, other);
    vnl::Call(f, vnl_fn_draw_sprite_ext, vnl::Get(f, vnl_var_sprite_index), vnl::Get(f, vnl_var_image_index),
              vnl::Get(f, vnl_var_x), vnl::Get(f, vnl_var_y), vnl::Get(f, vnl_var_image_xscale),
              vnl::Get(f, vnl_var_image_yscale), vnl::Get(f, vnl_var_visual_angle), vnl::Get(f, vnl_var_current_color),
              vnl::Get(f, vnl_var_image_alpha));
    f.Line(2);
    const vnl::Value text = vnl::Get(f, vnl_var_current_text);
    const vnl::Value empty("");
    if (!game::Less(0, Real(f, vnl_var_text_show_timer)) || RValue_Equal(text.Raw(), empty.Raw())) return;
    f.Line(3);
    const vnl::Value prefix(kMarkup);
    const vnl::Value marked = vnl::Value::Adopt(RValue_Add(prefix.Raw(), text.Raw()));
    const vnl::Value element = vnl::Call(f, vnl_self_vnl_Script_ruzovazo, marked);
    f.Line(4);
    textlib::CallOn(f, element, vnl_var_align, {1, 2});
    textlib::CallOn(f, element, vnl_var_transform, {kTextScale, kTextScale, 0});
    textlib::CallOn(f, element, vnl_var_blend, {vnl::Get(f, vnl_var_current_color), 1});
    textlib::CallOn(f, element, vnl_var_draw, {vnl::Get(f, vnl_var_x), Real(f, vnl_var_y) - kTextRise});
}
