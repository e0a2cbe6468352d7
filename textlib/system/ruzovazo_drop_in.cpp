// The drop-in scripts: drawing and measuring a string with the library the
// way the runtime's own text built-ins do, the current draw state taken
// over (font, alignment, colour and alpha as a blend). Drawing caches under
// one unique id; measuring shares the string's id-less element. Whatever a
// script sets stays on that shared element.
#include "textlib/font/ruzovazo_font.h"
#include "textlib/textlib.h"

VNL_GLOBAL(draw_text_ruzovazo);
VNL_GLOBAL(draw_text_ruzovazo_ext);
VNL_GLOBAL(string_width_ruzovazo);
VNL_GLOBAL(string_height_ruzovazo);
VNL_GLOBAL(string_width_ruzovazo_ext);
VNL_GLOBAL(string_height_ruzovazo_ext);
VNL_GLOBAL(string_length_ruzovazo);
VNL_VAR(__state);
VNL_VAR(_state);
VNL_VAR(__default_font);
VNL_VAR(align);
VNL_VAR(starting_format);
VNL_VAR(blend);
VNL_VAR(wrap);
VNL_VAR(reveal);
VNL_VAR(draw);
VNL_VAR(get_width);
VNL_VAR(get_height);
VNL_VAR(get_glyph_count);
VNL_FUNC(draw_get_alpha);
VNL_FUNC(draw_get_color);
VNL_FUNC(draw_get_font);
VNL_FUNC(draw_get_halign);
VNL_FUNC(draw_get_valign);
VNL_FUNC(font_exists);
VNL_FUNC(font_get_name);

namespace {

constexpr double kWhite = 16777215;

// The draw font's name when a font is set, else the library's default
// font; `known` is set when the name came from the draw font.
vnl::Value FontName(vnl::Frame& f, const LinkRecord& script, bool* fromDrawFont) {
    const vnl::Value font = vnl::Call(f, vnl_fn_draw_get_font);
    if (vnl::Call(f, vnl_fn_font_exists, font).Bool()) {
        *fromDrawFont = true;
        return vnl::Call(f, vnl_fn_font_get_name, font);
    }
    *fromDrawFont = false;
    const vnl::Value state = textlib::SystemStatic(f, script, vnl_var__state, vnl_var___state);
    return vnl::Member(state, vnl_var___default_font);
}

// Draws `text` at (x, y) with the draw state; a wrap width when given.
void DrawText(vnl::Frame& f, const LinkRecord& script, const vnl::Value& x, const vnl::Value& y,
              const vnl::Value& text, const vnl::Value* width, const vnl::Value& reveal) {
    f.Line(1);
    bool fromDrawFont = false;
    const vnl::Value font = FontName(f, script, &fromDrawFont);
    if (fromDrawFont && !vnl::Call(f, vnl_self_vnl_Script_ruzovazo_font_exists, font).Bool()) {
        textlib::Error(f, {"Font \"", font,
                           "\" does not exist in Ruzovazo\n(Fonts added with font_add() are not "
                           "supported)"});
        return;
    }
    f.Line(2);
    const vnl::Value element =
        vnl::Call(f, vnl_self_vnl_Script_ruzovazo, text, "__draw_text_ruzovazo__");
    f.Line(3);
    textlib::CallOn(f, element, vnl_var_align,
                    {vnl::Call(f, vnl_fn_draw_get_halign), vnl::Call(f, vnl_fn_draw_get_valign)});
    textlib::CallOn(f, element, vnl_var_starting_format, {font, kWhite});
    textlib::CallOn(f, element, vnl_var_blend,
                    {vnl::Call(f, vnl_fn_draw_get_color), vnl::Call(f, vnl_fn_draw_get_alpha)});
    if (width != nullptr) textlib::CallOn(f, element, vnl_var_wrap, {*width});
    f.Line(4);
    if (!reveal.IsUndefined()) textlib::CallOn(f, element, vnl_var_reveal, {reveal});
    f.Line(5);
    textlib::CallOn(f, element, vnl_var_draw, {x, y});
}

// Measures `text` on its id-less element with the draw font; a wrap width
// when given.
vnl::Value Measure(vnl::Frame& f, const LinkRecord& script, const vnl::Value& text,
                   const vnl::Value* width, const LinkRecord& getter) {
    f.Line(1);
    bool fromDrawFont = false;
    const vnl::Value font = FontName(f, script, &fromDrawFont);
    f.Line(2);
    const vnl::Value element = vnl::Call(f, vnl_self_vnl_Script_ruzovazo, text);
    textlib::CallOn(f, element, vnl_var_starting_format, {font, kWhite});
    if (width != nullptr) textlib::CallOn(f, element, vnl_var_wrap, {*width});
    return textlib::CallOn(f, element, getter);
}

}  // namespace

#define RUZOVAZO_DROP_IN(name)                                                                  \
    RValue* vnl_Script_##name(CInstance* self, CInstance* other, RValue* result, int32_t argc,    \
                              RValue** argv)
#define RUZOVAZO_DROP_IN_SCOPE(name) \
    vnl::ScriptScope f("vnl_Script_" #name, self, other, result, argc, argv)

// draw_text_ruzovazo(x, y, string, reveal)
RUZOVAZO_DROP_IN(draw_text_ruzovazo) {
    RUZOVAZO_DROP_IN_SCOPE(draw_text_ruzovazo);
    DrawText(f, vnl_self_vnl_Script_draw_text_ruzovazo, f.Arg(0), f.Arg(1), f.Arg(2), nullptr,
             f.Arg(3));
    return f.Return();
}

// draw_text_ruzovazo_ext(x, y, string, width, reveal)
RUZOVAZO_DROP_IN(draw_text_ruzovazo_ext) {
    RUZOVAZO_DROP_IN_SCOPE(draw_text_ruzovazo_ext);
    const vnl::Value width = f.Arg(3);
    DrawText(f, vnl_self_vnl_Script_draw_text_ruzovazo_ext, f.Arg(0), f.Arg(1), f.Arg(2), &width,
             f.Arg(4));
    return f.Return();
}

RUZOVAZO_DROP_IN(string_width_ruzovazo) {
    RUZOVAZO_DROP_IN_SCOPE(string_width_ruzovazo);
    return f.Return(
        Measure(f, vnl_self_vnl_Script_string_width_ruzovazo, f.Arg(0), nullptr, vnl_var_get_width));
}

RUZOVAZO_DROP_IN(string_height_ruzovazo) {
    RUZOVAZO_DROP_IN_SCOPE(string_height_ruzovazo);
    return f.Return(Measure(f, vnl_self_vnl_Script_string_height_ruzovazo, f.Arg(0), nullptr,
                            vnl_var_get_height));
}

RUZOVAZO_DROP_IN(string_width_ruzovazo_ext) {
    RUZOVAZO_DROP_IN_SCOPE(string_width_ruzovazo_ext);
    const vnl::Value width = f.Arg(1);
    return f.Return(Measure(f, vnl_self_vnl_Script_string_width_ruzovazo_ext, f.Arg(0), &width,
                            vnl_var_get_width));
}

RUZOVAZO_DROP_IN(string_height_ruzovazo_ext) {
    RUZOVAZO_DROP_IN_SCOPE(string_height_ruzovazo_ext);
    const vnl::Value width = f.Arg(1);
    return f.Return(Measure(f, vnl_self_vnl_Script_string_height_ruzovazo_ext, f.Arg(0), &width,
                            vnl_var_get_height));
}

// string_length_ruzovazo(string): the glyph count with the element's own
// starting format.
RUZOVAZO_DROP_IN(string_length_ruzovazo) {
    RUZOVAZO_DROP_IN_SCOPE(string_length_ruzovazo);
    const vnl::Value element = vnl::Call(f, vnl_self_vnl_Script_ruzovazo, f.Arg(0));
    return f.Return(textlib::CallOn(f, element, vnl_var_get_glyph_count));
}

RUZOVAZO_GLOBAL_BINDING(draw_text_ruzovazo)
RUZOVAZO_GLOBAL_BINDING(draw_text_ruzovazo_ext)
RUZOVAZO_GLOBAL_BINDING(string_width_ruzovazo)
RUZOVAZO_GLOBAL_BINDING(string_height_ruzovazo)
RUZOVAZO_GLOBAL_BINDING(string_width_ruzovazo_ext)
RUZOVAZO_GLOBAL_BINDING(string_height_ruzovazo_ext)
RUZOVAZO_GLOBAL_BINDING(string_length_ruzovazo)
