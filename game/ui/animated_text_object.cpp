// The self-animating line of text, obj_animated_text: it reveals its line
// at 0.35 characters a step, glides each revealed character towards its
// place by 8 % of the rest of the way per step, and bobs the characters on
// a wave that runs along the line; every character has a shadow and a
// one-pixel outline. The Step keeps the state; the Draw only reads it, in
// room coordinates from the instance's position, and leaves font 4, left
// and top alignment set.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "game/game_code.h"

VNL_VAR(text);
VNL_VAR(char_count);
VNL_VAR(text_speed);
VNL_VAR(text_progress);
VNL_VAR(offset_x);
VNL_VAR(offset_y);
VNL_VAR(move_speed);
VNL_VAR(wave_freq);
VNL_VAR(wave_amp);
VNL_VAR(char_shift);
VNL_VAR(time);
VNL_VAR(char_move);
VNL_VAR(text_color);
VNL_VAR(outline_color);
VNL_VAR(shadow_color);
VNL_VAR(shadow_alpha);
VNL_VAR(shadow_offset_x);
VNL_VAR(shadow_offset_y);
VNL_VAR(x);
VNL_VAR(y);
VNL_FUNC(string_length);
VNL_FUNC(string_char_at);
VNL_FUNC(string_width);
VNL_FUNC(array_create);
VNL_FUNC(lerp);
VNL_FUNC(draw_set_halign);
VNL_FUNC(draw_set_valign);
VNL_FUNC(draw_set_font);
VNL_FUNC(draw_text_color);

namespace {

constexpr const char* kLine = game::Drawn("Привет! Это текст с тенью и движением.");

double Real(vnl::Frame& f, const LinkRecord& variable) { return vnl::Get(f, variable).Real(); }

// How many characters are revealed: floor(progress) bounded by the count,
// checked before it becomes an integer (none for a progress that is not a
// positive number).
int32_t Revealed(vnl::Frame& f) {
    const double progress = Real(f, vnl_var_text_progress);
    const double count = Real(f, vnl_var_char_count);
    if (!(progress > 0) || !(count > 0)) return 0;
    return int32_t(std::min(std::floor(progress), std::min(count, double(INT32_MAX))));
}

void DrawCharacter(vnl::Frame& f, double x, double y, const vnl::Value& ch, const vnl::Value& colour,
                   const vnl::Value& alpha) {
    vnl::Call(f, vnl_fn_draw_text_color, x, y, ch, colour, colour, colour, colour, alpha);
}

}  // namespace

void vnl_Object_obj_animated_text_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_animated_text_Create_0", self, other);
    vnl::Set(f, vnl_var_text, kLine);
    const vnl::Value count = vnl::Call(f, vnl_fn_string_length, vnl::Get(f, vnl_var_text));
    vnl::Set(f, vnl_var_char_count, count);
    f.Line(2);
    vnl::Set(f, vnl_var_text_speed, 0.35);
    vnl::Set(f, vnl_var_text_progress, 0);
    vnl::Set(f, vnl_var_offset_x, 40);
    vnl::Set(f, vnl_var_offset_y, 40);
    vnl::Set(f, vnl_var_move_speed, 0.08);
    vnl::Set(f, vnl_var_wave_freq, 0.06);
    vnl::Set(f, vnl_var_wave_amp, 5);
    vnl::Set(f, vnl_var_char_shift, 0.4);
    vnl::Set(f, vnl_var_time, 0);
    f.Line(11);
    vnl::Set(f, vnl_var_char_move, vnl::Call(f, vnl_fn_array_create, count.Real() + 1, 0));
    f.Line(12);
    vnl::Set(f, vnl_var_text_color, 0xFFFFFF);
    vnl::Set(f, vnl_var_outline_color, 0);
    vnl::Set(f, vnl_var_shadow_color, 0);
    vnl::Set(f, vnl_var_shadow_alpha, 0.5);
    vnl::Set(f, vnl_var_shadow_offset_x, 3);
    vnl::Set(f, vnl_var_shadow_offset_y, 3);
}

// The clock, the reveal (while characters are left) and the glide of every
// revealed character, the newest included.
void vnl_Object_obj_animated_text_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_animated_text_Step_0", self, other);
    vnl::Set(f, vnl_var_time, Real(f, vnl_var_time) + 1);
    f.Line(1);
    const double progress = Real(f, vnl_var_text_progress);
    if (game::Less(progress, Real(f, vnl_var_char_count))) {
        vnl::Set(f, vnl_var_text_progress, progress + Real(f, vnl_var_text_speed));
    }
    f.Line(4);
    const int32_t n = Revealed(f);
    const vnl::Value speed = vnl::Get(f, vnl_var_move_speed);
    for (int32_t i = 1; i <= n; ++i) {
        f.Line(6);
        vnl::SetElement(f, vnl_var_char_move, i,
                        vnl::Call(f, vnl_fn_lerp, vnl::GetElement(f, vnl_var_char_move, i), 1, speed));
    }
}

void vnl_Object_obj_animated_text_Draw_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_animated_text_Draw_0", self, other);
    vnl::Call(f, vnl_fn_draw_set_halign, 0);
    vnl::Call(f, vnl_fn_draw_set_valign, 0);
    vnl::Call(f, vnl_fn_draw_set_font, game::AssetRef(game::AssetType::Font, game::fnt_main));
    f.Line(4);
    double cx = Real(f, vnl_var_x);
    const double cy = Real(f, vnl_var_y);
    const int32_t n = Revealed(f);
    const vnl::Value text = vnl::Get(f, vnl_var_text);
    const double offsetX = Real(f, vnl_var_offset_x);
    const double offsetY = Real(f, vnl_var_offset_y);
    const double time = Real(f, vnl_var_time);
    const double waveFreq = Real(f, vnl_var_wave_freq);
    const double waveAmp = Real(f, vnl_var_wave_amp);
    const double charShift = Real(f, vnl_var_char_shift);
    const double shadowX = Real(f, vnl_var_shadow_offset_x);
    const double shadowY = Real(f, vnl_var_shadow_offset_y);
    for (int32_t i = 1; i <= n; ++i) {
        f.Line(9);
        const vnl::Value ch = vnl::Call(f, vnl_fn_string_char_at, text, i);
        const double w = vnl::Call(f, vnl_fn_string_width, ch).Real();
        const double m = vnl::GetElement(f, vnl_var_char_move, i).Real();
        const double px = cx + (1 - m) * offsetX;
        const double py = cy + (1 - m) * offsetY + std::sin(time * waveFreq + i * charShift) * waveAmp * m;
        f.Line(15);
        DrawCharacter(f, px + shadowX, py + shadowY, ch, vnl::Get(f, vnl_var_shadow_color),
                      vnl::Get(f, vnl_var_shadow_alpha));
        f.Line(16);
        const vnl::Value outline = vnl::Get(f, vnl_var_outline_color);
        DrawCharacter(f, px - 1, py, ch, outline, 1);
        DrawCharacter(f, px + 1, py, ch, outline, 1);
        DrawCharacter(f, px, py - 1, ch, outline, 1);
        DrawCharacter(f, px, py + 1, ch, outline, 1);
        f.Line(21);
        DrawCharacter(f, px, py, ch, vnl::Get(f, vnl_var_text_color), 1);
        cx += w;
    }
}
