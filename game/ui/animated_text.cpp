// Animated text: the script unit scr_hint_text, whose global script binds
// draw_animated_text. One line of text is revealed character by character as
// its progress grows; each new character glides into place on an ease-out
// curve and then bobs on a wave running along the line; every character has
// a drop shadow and a one-pixel outline. The style (a WaveTextStyle struct)
// is read once per call; a member that is absent, undefined or a null
// pointer takes its default. No draw state is set: colour and alpha go with
// every text draw, font and alignment are those of the caller.
#include <algorithm>
#include <cmath>

#include "game/game_code.h"

VNL_GLOBAL(draw_animated_text);
VNL_VAR(offset_x);
VNL_VAR(offset_y);
VNL_VAR(wave_freq);
VNL_VAR(wave_amp);
VNL_VAR(char_shift);
VNL_VAR(move_speed);
VNL_VAR(text_color);
VNL_VAR(outline_color);
VNL_VAR(shadow_color);
VNL_VAR(shadow_alpha);
VNL_VAR(shadow_ox);
VNL_VAR(shadow_oy);
VNL_FUNC(string_length);
VNL_FUNC(string_char_at);
VNL_FUNC(string_width);
VNL_FUNC(draw_text_color);

namespace {

// A member of the style, or its default when absent, undefined or a null pointer.
vnl::Value StyleMember(const vnl::Value& style, const LinkRecord& member, double fallback) {
    if (!vnl::HasMember(style, member)) return fallback;
    vnl::Value value = vnl::Member(style, member);
    if (value.IsUndefined()) return fallback;
    if (value.Kind() == VALUE_PTR && value.Raw()->ptr == nullptr) return fallback;
    return value;
}

void DrawCharacter(vnl::Frame& f, double x, double y, const vnl::Value& ch, const vnl::Value& colour,
                   const vnl::Value& alpha) {
    vnl::Call(f, vnl_fn_draw_text_color, x, y, ch, colour, colour, colour, colour, alpha);
}

}  // namespace

// function draw_animated_text(x, y, text, progress, time, style)
RValue* vnl_Script_draw_animated_text(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                      RValue** argv) {
    vnl::ScriptScope f("vnl_Script_draw_animated_text", self, other, result, argc, argv);
    vnl::Value style = f.Arg(5);
    if (style.IsUndefined()) style = vnl::Struct();
    const vnl::Value text = f.Arg(2);
    f.Line(1);
    const int32_t length = vnl::Call(f, vnl_fn_string_length, text).Int();
    const double progress = f.Arg(3).Real();
    if (length == 0 || !(progress > 0)) return f.Return();
    f.Line(2);
    const double offsetX = StyleMember(style, vnl_var_offset_x, 20).Real();
    const double offsetY = StyleMember(style, vnl_var_offset_y, 20).Real();
    const double waveFreq = StyleMember(style, vnl_var_wave_freq, 0.06).Real();
    const double waveAmp = StyleMember(style, vnl_var_wave_amp, 4).Real();
    const double charShift = StyleMember(style, vnl_var_char_shift, 0.4).Real();
    const double moveSpeed = StyleMember(style, vnl_var_move_speed, 0.15).Real();
    const vnl::Value textColour = StyleMember(style, vnl_var_text_color, 0xFFFFFF);
    const vnl::Value outlineColour = StyleMember(style, vnl_var_outline_color, 0);
    const vnl::Value shadowColour = StyleMember(style, vnl_var_shadow_color, 0);
    const vnl::Value shadowAlpha = StyleMember(style, vnl_var_shadow_alpha, 1);
    const double shadowX = StyleMember(style, vnl_var_shadow_ox, 5).Real();
    const double shadowY = StyleMember(style, vnl_var_shadow_oy, 5).Real();
    const double x = f.Arg(0).Real();
    const double y = f.Arg(1).Real();
    const double time = f.Arg(4).Real();
    f.Line(3);
    // The count is bounded by the length before it becomes an integer.
    const int32_t count = int32_t(std::min(std::floor(progress), double(length)));
    double cx = x;
    for (int32_t i = 1; i <= count; ++i) {
        f.Line(4);
        const vnl::Value ch = vnl::Call(f, vnl_fn_string_char_at, text, i);
        const double w = vnl::Call(f, vnl_fn_string_width, ch).Real();
        const double p = std::clamp((progress - i) * moveSpeed, 0.0, 1.0);
        const double e = 1 - std::pow(1 - p, 3);
        const double dx = (1 - e) * offsetX;
        const double dy = (1 - e) * offsetY;
        const double wave = std::sin(time * waveFreq + i * charShift) * waveAmp * p;
        const double px = cx + dx;
        const double py = y + dy + wave;
        f.Line(5);
        DrawCharacter(f, px + shadowX, py + shadowY, ch, shadowColour, shadowAlpha);
        f.Line(6);
        DrawCharacter(f, px - 1, py, ch, outlineColour, 1);
        DrawCharacter(f, px + 1, py, ch, outlineColour, 1);
        DrawCharacter(f, px, py - 1, ch, outlineColour, 1);
        DrawCharacter(f, px, py + 1, ch, outlineColour, 1);
        f.Line(7);
        DrawCharacter(f, px, py, ch, textColour, 1);
        cx += w;
    }
    return f.Return();
}

RValue* vnl_GlobalScript_scr_hint_text(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                       RValue** argv) {
    vnl::ScriptScope f("vnl_GlobalScript_scr_hint_text", self, other, result, argc, argv);
    vnl::SetGlobal(vnl_global_draw_animated_text, vnl::Method(f, vnl_Script_draw_animated_text));
    return f.Return();
}
