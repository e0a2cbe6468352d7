// The draw_text family and the text-measuring built-ins: they read their
// arguments and call the text operations unchanged.
#include "runner/gfx/text/builtins_text.h"

#include <algorithm>
#include <cmath>

#include "runner/core/arguments.h"
#include "runner/gfx/text/text_draw.h"
#include "runner/vm/function_registry.h"

namespace {

// Turns script calls into text drawing and measuring calls. Each built-in reads its arguments by
// position through four small readers, for floats, colours, strings and whole-pixel separations or
// widths, and passes them straight on, keeping no state between calls. Two tables pair script
// names with these functions: one is installed over existing rows, the other is added as new rows.
float F(RValue* args, int argc, int i) { return Arg_GetFloat(args, argc, i); }
// The cast keeps the 32 bits as they are, so an argument of -1 arrives as 0xFFFFFFFF.
uint32_t C(RValue* args, int argc, int i) { return uint32_t(Arg_GetInt32(args, argc, i)); }
const char* S(RValue* args, int argc, int i) { return Arg_GetString(args, argc, i); }
// Separations and widths: a real clamped to the int32 range and truncated
// (NaN gives 0).
int32_t W(RValue* args, int argc, int i) {
    const double v = Arg_GetReal(args, argc, i);
    // This test has to come before the clamp: NaN compares false with both bounds, so std::clamp
    // would return it unchanged and the cast to int32 would be undefined.
    if (std::isnan(v)) return 0;
    // Both bounds are exact as doubles, so the cast always fits: 3000000000 gives 2147483647, and
    // -2.7 gives -2 because the cast drops the fraction.
    return int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
}

// The parameter list matches what the function tables hold, so each body can be stored in a row
// directly.
#define BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
#define UNUSED_ARGS (void)result, (void)self, (void)other, (void)argc, (void)args

BUILTIN(F_DrawText) {
    UNUSED_ARGS;
    // The plain forms take no separation or width from the script and pass -1 for both; the ext
    // forms read them from arguments 3 and 4.
    GR_Text_Draw(F(args, argc, 0), F(args, argc, 1), S(args, argc, 2), -1, -1);
}
BUILTIN(F_DrawTextExt) {
    UNUSED_ARGS;
    GR_Text_Draw(F(args, argc, 0), F(args, argc, 1), S(args, argc, 2), W(args, argc, 3), W(args, argc, 4));
}
BUILTIN(F_DrawTextTransformed) {
    UNUSED_ARGS;
    GR_Text_DrawTransformed(F(args, argc, 0), F(args, argc, 1), S(args, argc, 2), -1, -1, F(args, argc, 3),
                            F(args, argc, 4), F(args, argc, 5));
}
BUILTIN(F_DrawTextExtTransformed) {
    UNUSED_ARGS;
    // Separation and width push the three transform floats from arguments 3 to 5 up to 5 to 7.
    GR_Text_DrawTransformed(F(args, argc, 0), F(args, argc, 1), S(args, argc, 2), W(args, argc, 3),
                            W(args, argc, 4), F(args, argc, 5), F(args, argc, 6), F(args, argc, 7));
}
BUILTIN(F_DrawTextColour) {
    UNUSED_ARGS;
    // Four colours come first and one float last, the order the other colour forms keep too.
    GR_Text_DrawColour(F(args, argc, 0), F(args, argc, 1), S(args, argc, 2), -1, -1, C(args, argc, 3),
                       C(args, argc, 4), C(args, argc, 5), C(args, argc, 6), F(args, argc, 7));
}
BUILTIN(F_DrawTextExtColour) {
    UNUSED_ARGS;
    GR_Text_DrawColour(F(args, argc, 0), F(args, argc, 1), S(args, argc, 2), W(args, argc, 3), W(args, argc, 4),
                       C(args, argc, 5), C(args, argc, 6), C(args, argc, 7), C(args, argc, 8), F(args, argc, 9));
}
BUILTIN(F_DrawTextTransformedColour) {
    UNUSED_ARGS;
    GR_Text_DrawTransformedColour(F(args, argc, 0), F(args, argc, 1), S(args, argc, 2), -1, -1, F(args, argc, 3),
                                  F(args, argc, 4), F(args, argc, 5), C(args, argc, 6), C(args, argc, 7),
                                  C(args, argc, 8), C(args, argc, 9), F(args, argc, 10));
}
BUILTIN(F_DrawTextExtTransformedColour) {
    UNUSED_ARGS;
    // The longest form, reading all 13 arguments: position and string at 0 to 2, separation and
    // width at 3 and 4, transform at 5 to 7, colours at 8 to 11 and the final float at 12.
    GR_Text_DrawTransformedColour(F(args, argc, 0), F(args, argc, 1), S(args, argc, 2), W(args, argc, 3),
                                  W(args, argc, 4), F(args, argc, 5), F(args, argc, 6), F(args, argc, 7),
                                  C(args, argc, 8), C(args, argc, 9), C(args, argc, 10), C(args, argc, 11),
                                  F(args, argc, 12));
}

BUILTIN(F_StringWidth) {
    UNUSED_ARGS;
    RValue_InitReal(&result, GR_Text_Width(S(args, argc, 0), -1, -1, 0.0f));
}
BUILTIN(F_StringHeight) {
    UNUSED_ARGS;
    RValue_InitReal(&result, GR_Text_Height(S(args, argc, 0), -1, -1));
}
BUILTIN(F_StringWidthExt) {
    UNUSED_ARGS;
    // Here separation and width sit at 1 and 2, as no position precedes the string.
    RValue_InitReal(&result, GR_Text_Width(S(args, argc, 0), W(args, argc, 1), W(args, argc, 2), 0.0f));
}
BUILTIN(F_StringHeightExt) {
    UNUSED_ARGS;
    RValue_InitReal(&result, GR_Text_Height(S(args, argc, 0), W(args, argc, 1), W(args, argc, 2)));
}

#undef BUILTIN
#undef UNUSED_ARGS

// The draw family's text rows, in its order (installed over its rows).
const BuiltinRow kDrawTextBuiltins[] = {
    {"draw_text", 3, F_DrawText},
    {"draw_text_ext", 5, F_DrawTextExt},
    {"draw_text_transformed", 6, F_DrawTextTransformed},
    {"draw_text_ext_transformed", 8, F_DrawTextExtTransformed},
    {"draw_text_color", 8, F_DrawTextColour},
    {"draw_text_colour", 8, F_DrawTextColour},
    {"draw_text_transformed_color", 11, F_DrawTextTransformedColour},
    {"draw_text_transformed_colour", 11, F_DrawTextTransformedColour},
    {"draw_text_ext_color", 10, F_DrawTextExtColour},
    {"draw_text_ext_colour", 10, F_DrawTextExtColour},
    {"draw_text_ext_transformed_color", 13, F_DrawTextExtTransformedColour},
    {"draw_text_ext_transformed_colour", 13, F_DrawTextExtTransformedColour},
};

const BuiltinRow kMeasureBuiltins[] = {
    {"string_width", 1, F_StringWidth},
    {"string_height", 1, F_StringHeight},
    {"string_width_ext", 3, F_StringWidthExt},
    {"string_height_ext", 3, F_StringHeightExt},
};

}  // namespace

void Builtins_DrawText_Install() {
    // Only the name and function are handed over, so changing a count in this table has no effect
    // here.
    for (const BuiltinRow& e : kDrawTextBuiltins) Function_Replace(e.name, e.function);
}

void Builtins_TextMeasure_Register() {
    // These rows are new, so the count goes along with the function.
    for (const BuiltinRow& e : kMeasureBuiltins) Function_Add(e.name, e.function, e.argc);
}
