// Outlined text: the script unit scr_draw_text_outlined. Its global script
// binds scr_draw_text_outlined and scr_draw_text_outlined_transformed, which
// stamp the text eight times in the outline colour at (±t, ±t) around the
// position and then once in the text colour on top. The offsets stay on the
// screen axes whatever the transform. Afterwards the draw colour is white and
// the alpha 1; font and alignment are those of the caller.
#include "game/game_code.h"

VNL_GLOBAL(scr_draw_text_outlined);
VNL_GLOBAL(scr_draw_text_outlined_transformed);
VNL_FUNC(draw_set_alpha);
VNL_FUNC(draw_set_colour);
VNL_FUNC(draw_text);
VNL_FUNC(draw_text_transformed);

namespace {

constexpr int32_t kWhite = 0xFFFFFF;

// The ring of outline copies, in drawing order, as multiples of t.
constexpr int kRing[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};

// Draws the nine copies; stamp(x, y) draws one copy of the text at (x, y).
template <typename Stamp>
void DrawOutlined(vnl::ScriptScope& f, Stamp&& stamp) {
    const double x = f.Arg(0).Real();
    const double y = f.Arg(1).Real();
    const double t = f.Arg(6).Real();
    f.Line(1);
    vnl::Call(f, vnl_fn_draw_set_alpha, f.Arg(5).Real());
    vnl::Call(f, vnl_fn_draw_set_colour, f.Arg(4).Int());
    f.Line(2);
    for (const auto& offset : kRing) stamp(x + offset[0] * t, y + offset[1] * t);
    f.Line(3);
    vnl::Call(f, vnl_fn_draw_set_colour, f.Arg(3).Int());
    stamp(x, y);
    f.Line(4);
    vnl::Call(f, vnl_fn_draw_set_alpha, 1.0);
    vnl::Call(f, vnl_fn_draw_set_colour, kWhite);
}

}  // namespace

// function scr_draw_text_outlined(x, y, text, colour, outline, alpha, thickness)
RValue* vnl_Script_scr_draw_text_outlined(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                          RValue** argv) {
    vnl::ScriptScope f("vnl_Script_scr_draw_text_outlined", self, other, result, argc, argv);
    const vnl::Value text = f.Arg(2);
    DrawOutlined(f, [&](double x, double y) { vnl::Call(f, vnl_fn_draw_text, x, y, text); });
    return f.Return();
}

// function scr_draw_text_outlined_transformed(x, y, text, colour, outline,
// alpha, thickness, xscale, yscale, angle)
RValue* vnl_Script_scr_draw_text_outlined_transformed(CInstance* self, CInstance* other, RValue* result,
                                                      int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script_scr_draw_text_outlined_transformed", self, other, result, argc, argv);
    const vnl::Value text = f.Arg(2);
    const vnl::Value xscale = f.Arg(7), yscale = f.Arg(8), angle = f.Arg(9);
    DrawOutlined(f, [&](double x, double y) {
        vnl::Call(f, vnl_fn_draw_text_transformed, x, y, text, xscale, yscale, angle);
    });
    return f.Return();
}

RValue* vnl_GlobalScript_scr_draw_text_outlined(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                RValue** argv) {
    vnl::ScriptScope f("vnl_GlobalScript_scr_draw_text_outlined", self, other, result, argc, argv);
    vnl::SetGlobal(vnl_global_scr_draw_text_outlined, vnl::Method(f, vnl_Script_scr_draw_text_outlined));
    f.Line(1);
    vnl::SetGlobal(vnl_global_scr_draw_text_outlined_transformed,
                   vnl::Method(f, vnl_Script_scr_draw_text_outlined_transformed));
    return f.Return();
}
