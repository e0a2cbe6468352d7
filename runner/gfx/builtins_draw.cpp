// The draw family of built-ins: they read their arguments and hand the work
// to the draw state, the shape drawers and the primitive builder.
#include "runner/gfx/builtins_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "runner/core/arguments.h"
#include "runner/core/log.h"
#include "runner/debug/debug_overlay_state.h"
#include "runner/core/memory_manager.h"
#include "runner/core/value_array.h"
#include "runner/core/reference.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/colour.h"
#include "runner/gfx/draw_colour.h"
#include "runner/gfx/draw_shapes.h"
#include "runner/gfx/readback.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/text_state.h"
#include "runner/sprite/write_png.h"
#include "runner/vm/function_registry.h"

namespace {

// The type half of a font reference. draw_get_font builds its answer with it and draw_set_font
// hands it to the checked reader, so both must keep using the same value.
constexpr uint32_t kFontRefType = 0x1000006;

// The switches below are only stored in this file; the accessors at its end hand them to other
// code. Before a script or a saved game changes them, the draw event is on, both anti-aliasing
// switches are off with their levels at 1, skeleton blend modes are off and their override is on.
bool g_drawEvent = true;
bool g_swfAA = false, g_svgAA = false;
float g_swfAALevel = 1.0f, g_svgAALevel = 1.0f;
bool g_skeletonBlendModes = false, g_skeletonBlendOverride = true;
// Starts with null members and is replaced as a whole by Draw_SetWindowQueries. Each user below
// tests the member it needs before calling it and has a fallback for null.
DrawWindowQueries g_window;

// These readers let a built-in name only the argument's index. argc goes along with every read
// because the array alone does not tell how many arguments were passed.
float F(RValue* args, int argc, int i) { return Arg_GetFloat(args, argc, i); }
int32_t I(RValue* args, int argc, int i) { return Arg_GetInt32(args, argc, i); }
// Colours are read as signed 32-bit numbers and reinterpreted, so the bits stay as they are: -1
// becomes 0xFFFFFFFF. Nothing is masked here; a caller that wants only the three colour bytes
// masks them itself, as draw_clear does.
uint32_t C(RValue* args, int argc, int i) { return uint32_t(Arg_GetInt32(args, argc, i)); }
bool B(RValue* args, int argc, int i) { return Arg_GetBool(args, argc, i); }
// The outline switch of draw_triangle and draw_roundrect_ext: a real above 0.
bool RealSwitch(RValue* args, int argc, int i) { return Arg_GetReal(args, argc, i) > 0.0; }
// Limits a level to 0 to 1: 1.5 gives 1 and -2 gives 0.
float Unit(float level) { return std::min(std::max(level, 0.0f), 1.0f); }

// Gives every built-in the one signature that the function column of kDrawBuiltins requires. Both
// macros are undefined again after the last built-in.
#define BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
// Marks all parameters as used, so that one line can head every body whichever parameters it
// needs. It has no effect at run time, also where the body goes on to use some of them.
#define UNUSED_ARGS (void)result, (void)self, (void)other, (void)argc, (void)args

// Writes the same flag as Draw_SetDrawEventEnabled, so a script's switch and one restored from a
// saved game replace each other.
BUILTIN(F_EnableDrawEvent) { UNUSED_ARGS; g_drawEvent = B(args, argc, 0); }
BUILTIN(F_SetColour) { UNUSED_ARGS; Draw_SetColour(C(args, argc, 0)); }
BUILTIN(F_SetAlpha) { UNUSED_ARGS; Draw_SetAlpha(F(args, argc, 0)); }
BUILTIN(F_GetColour) { UNUSED_ARGS; RValue_InitReal(&result, double(Draw_GetColour())); }
BUILTIN(F_GetAlpha) { UNUSED_ARGS; RValue_InitReal(&result, double(Draw_GetAlpha())); }
BUILTIN(F_GetCirclePrecision) { UNUSED_ARGS; RValue_InitReal(&result, Draw_GetCirclePrecision()); }
BUILTIN(F_SetCirclePrecision) { UNUSED_ARGS; Draw_SetCirclePrecision(I(args, argc, 0)); }
// Answers a typed reference and not a plain number. The value is put together by hand: the payload
// holds the type and the font index, and the kind marks it as a reference. Both have to be set, or
// the payload would be read as some other kind of value.
BUILTIN(F_GetFont) {
    UNUSED_ARGS;
    result.v64 = RValue_MakeRef(kFontRefType, uint32_t(GR_Text_GetFont()));
    result.kind = VALUE_REF;
}
BUILTIN(F_SetFont) {
    UNUSED_ARGS;
    // Any index passes the reader; an index that is no font selects the
    // built-in font.
    GR_Text_SetFont(Arg_GetRefIndexChecked(args, argc, 0, int32_t(kFontRefType), 0, nullptr, true, false));
}
BUILTIN(F_GetHAlign) { UNUSED_ARGS; RValue_InitReal(&result, GR_Text_GetHAlign()); }
BUILTIN(F_SetHAlign) { UNUSED_ARGS; GR_Text_SetHAlign(I(args, argc, 0)); }
BUILTIN(F_GetVAlign) { UNUSED_ARGS; RValue_InitReal(&result, GR_Text_GetVAlign()); }
BUILTIN(F_SetVAlign) { UNUSED_ARGS; GR_Text_SetVAlign(I(args, argc, 0)); }
BUILTIN(F_EnableCornerId) { UNUSED_ARGS; Draw_SetCornerIds(B(args, argc, 0)); }
BUILTIN(F_EnableSkeletonBlendModes) { UNUSED_ARGS; g_skeletonBlendModes = B(args, argc, 0); }
BUILTIN(F_GetSkeletonBlendModes) { UNUSED_ARGS; RValue_InitBool(&result, g_skeletonBlendModes); }
BUILTIN(F_EnableSkeletonBlendOverride) { UNUSED_ARGS; g_skeletonBlendOverride = B(args, argc, 0); }
BUILTIN(F_GetSkeletonBlendOverride) { UNUSED_ARGS; RValue_InitBool(&result, g_skeletonBlendOverride); }
BUILTIN(F_EnableSwfAA) { UNUSED_ARGS; g_swfAA = B(args, argc, 0); }
// The level is limited before it is stored, so the getter answers the limited value: setting 3
// reads back as 1. The level is kept apart from the switch, and setting it does not turn
// anti-aliasing on.
BUILTIN(F_SetSwfAALevel) { UNUSED_ARGS; g_swfAALevel = Unit(F(args, argc, 0)); }
BUILTIN(F_GetSwfAALevel) { UNUSED_ARGS; RValue_InitReal(&result, double(g_swfAALevel)); }
BUILTIN(F_EnableSvgAA) { UNUSED_ARGS; g_svgAA = B(args, argc, 0); }
// Limited to 0 to 1 like the SWF level, but stored separately; changing one never changes the
// other.
BUILTIN(F_SetSvgAALevel) { UNUSED_ARGS; g_svgAALevel = Unit(F(args, argc, 0)); }
BUILTIN(F_GetSvgAALevel) { UNUSED_ARGS; RValue_InitReal(&result, double(g_svgAALevel)); }
// Answers 0 without reading the argument or changing any state.
BUILTIN(F_AlternateSync) { UNUSED_ARGS; RValue_InitReal(&result, 0.0); }

// The pixel of the current target a room position shows, as its value;
// real 0 when nothing can be read.
void ReadPixelValue(RValue& result, int argc, RValue* args) {
    // Set before anything can fail, so the early return below leaves a valid answer of 0.
    RValue_InitReal(&result, 0.0);
    const float x = F(args, argc, 0), y = F(args, argc, 1);
    int32_t px = 0, py = 0;
    // The mapping through the current view is used when the window has installed one. Otherwise
    // the position is taken as a target pixel and rounded to the nearest whole number, halves away
    // from zero: 2.5 gives 3 and -2.5 gives -3.
    if (g_window.mapToView != nullptr) {
        g_window.mapToView(x, y, &px, &py);
    } else {
        px = int32_t(std::lround(x));
        py = int32_t(std::lround(y));
    }
    // Filled in by the read. The conversion needs it, because the bytes of the pixel alone do not
    // tell how they are laid out.
    int format = 0;
    void* pixel = GR_ReadEngineTarget(px, py, 1, 1, &format);
    // Nothing was read, so there is no buffer to release and the 0 set above is the answer.
    if (pixel == nullptr) return;
    Surface_PixelToValue(&result, pixel, format);
    // The buffer belongs to this function once the read has returned it. It is released only after
    // the conversion, which still reads from it.
    MemoryManager_Free(pixel);
}

BUILTIN(F_GetPixelExt) {
    UNUSED_ARGS;
    ReadPixelValue(result, argc, args);
}
// Reads the pixel as draw_getpixel_ext does, then takes off what lies beyond the three colour
// channels: a number keeps its low 24 bits, and an array is replaced by one of its first three
// elements. A result of another kind passes through unchanged.
BUILTIN(F_GetPixel) {
    UNUSED_ARGS;
    ReadPixelValue(result, argc, args);
    if (result.kind == VALUE_REAL) {
        // The real goes through a 64-bit integer because a pixel with its top byte set does not
        // fit a signed 32-bit one. 0xFF123456 arrives as 4279383126 and leaves as 1193046, which
        // is 0x123456.
        RValue_InitReal(&result, double(uint32_t(int64_t(result.real)) & 0xFFFFFF));
    } else if (result.kind == VALUE_ARRAY) {
        RValue three;
        // The numbers are copied out first, because the elements belong to the array that is freed
        // below.
        const double reals[3] = {Array_GetElement(&result, 0)->real, Array_GetElement(&result, 1)->real,
                                 Array_GetElement(&result, 2)->real};
        Array_FromReals(&three, reals, 3);
        // The old array has to be released before result is overwritten, since result holds the
        // reference to it that this function must give up.
        RValue_Free(&result);
        result = three;
    }
}

// Reads a window rectangle of the current target and writes it as a PNG
// with every alpha at 255; other formats than 8-bit RGBA raise the caller's
// message.
void SaveScreen(const char* builtin, const char* fileName, int32_t x, int32_t y, int32_t width, int32_t height) {
    int format = 0;
    auto* pixels = static_cast<uint8_t*>(GR_ReadEngineTarget(x, y, width, height, &format));
    // When the read gives no pixels, no file is written and no error is raised.
    if (pixels == nullptr) return;
    // The alpha loop and the PNG writer work on four bytes a pixel with alpha in the fourth, so
    // only this format may reach them.
    if (format == SURFACE_RGBA8UNORM) {
        // Both sizes are widened before the multiplication, so the product is not formed in 32-bit
        // signed arithmetic. The callers let only positive sizes through; a negative one would
        // turn into a huge count here.
        const size_t count = size_t(width) * size_t(height);
        // Alpha left in the target by blending would otherwise make parts of the picture
        // transparent in the file. Only the copy that was read is changed, not the target.
        for (size_t i = 0; i < count; ++i) pixels[i * 4 + 3] = 255;
        write_png_file(fileName, pixels, width, height, nullptr);
    } else {
        Core_RaiseError("%s() trying to save screen from surface with unsupported format %s", builtin,
                        GR_TextureFormatName(format));
    }
    // The buffer is owned here and must outlive the write above, which takes its pixels straight
    // from it.
    MemoryManager_Free(pixels);
}

// Saves the part of the client area that shows the application surface when the window can name
// it, and otherwise the whole current target. The rectangle starts as all zeros, so with neither a
// query nor a target it stays empty and nothing is saved.
BUILTIN(F_ScreenSave) {
    UNUSED_ARGS;
    const char* fileName = Arg_GetString(args, argc, 0);
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    if (g_window.letterboxRect != nullptr) {
        g_window.letterboxRect(&left, &top, &right, &bottom);
    } else if (const GPUTexture* target = GR_EngineTarget()) {
        right = target->width;
        bottom = target->height;
    }
    // Right and bottom are excluded, so equal edges mean an empty rectangle. This also keeps zero
    // and negative sizes from SaveScreen.
    if (right <= left || bottom <= top) return;
    SaveScreen("screen_save", fileName, left, top, right - left, bottom - top);
}
// Saves a rectangle given as left, top, width and height. It is first cut at the left and top
// edges, then at the client size, and a part that ends up empty is dropped without an error.
BUILTIN(F_ScreenSavePart) {
    UNUSED_ARGS;
    const char* fileName = Arg_GetString(args, argc, 0);
    // Clipped in 64 bits: a part far off the left or top edge cannot wrap.
    int64_t x = I(args, argc, 1), y = I(args, argc, 2), width = I(args, argc, 3), height = I(args, argc, 4);
    // A part that starts left of the edge loses the hidden columns from its width: x -10 with
    // width 100 becomes x 0 with width 90. The width has to be changed first, while x still holds
    // the negative offset.
    if (x < 0) {
        width += x;
        x = 0;
    }
    // The same cut at the top edge; here too the height must be changed before y is reset.
    if (y < 0) {
        height += y;
        y = 0;
    }
    // Cuts the part at the right edge: with a client width of 800, x 750 and width 100 leave 50.
    // An x of 900 gives -100, which the test below catches. Without the query this edge is not cut
    // here.
    if (g_window.clientWidth != nullptr) width = std::min<int64_t>(width, g_window.clientWidth() - x);
    if (g_window.clientHeight != nullptr) height = std::min<int64_t>(height, g_window.clientHeight() - y);
    // Tested after all cuts, since each of them can bring a size to zero or below.
    if (width <= 0 || height <= 0) return;
    // The casts back to 32 bits lose nothing: x and y came from 32-bit values and are now at least
    // 0, and the sizes are positive and can only have shrunk.
    SaveScreen("screen_save_part", fileName, int32_t(x), int32_t(y), int32_t(width), int32_t(height));
}

// Drops the top byte of the colour and clears with full alpha. draw_clear_alpha below passes the
// colour on unmasked and takes alpha from its second argument.
BUILTIN(F_Clear) { UNUSED_ARGS; Draw_ClearAlpha(C(args, argc, 0) & 0xFFFFFF, 1.0f); }
BUILTIN(F_ClearAlpha) { UNUSED_ARGS; Draw_ClearAlpha(C(args, argc, 0), F(args, argc, 1)); }
// Tests the argument count itself before the value is read; with a wrong count the depth is left
// alone.
BUILTIN(F_ClearDepth) {
    UNUSED_ARGS;
    if (argc != 1) {
        Core_RaiseError("draw_clear_depth() - should be passed a single parameter");
        return;
    }
    Draw_ClearDepth(F(args, argc, 0));
}
BUILTIN(F_ClearStencil) {
    UNUSED_ARGS;
    if (argc != 1) {
        Core_RaiseError("draw_clear_stencil() - should be passed a single parameter");
        return;
    }
    Draw_ClearStencil(I(args, argc, 0));
}
// Clears any mix of colour, depth and stencil in one call. Each part is marked by a flag, so a
// part that was left out is told apart from one given as 0.
BUILTIN(F_ClearExt) {
    UNUSED_ARGS;
    // An argument counts as given when it was passed and is not undefined, so a script can skip
    // leading ones: (undefined, undefined, 1) clears only the depth. The index is tested first, so
    // args is not read past argc.
    auto given = [&](int i) { return i < argc && args[i].kind != VALUE_UNDEFINED; };
    const bool colour = given(0), alpha = given(1), depth = given(2), stencil = given(3);
    // Colour and alpha are packed into one word and cleared together, so one without the other is
    // refused. These two tests leave only both or neither, which is why colour alone can stand for
    // the pair further down.
    if (colour && !alpha) {
        Core_RaiseError("draw_clear_ext() - argument alpha must be specified if argument col is not undefined");
        return;
    }
    if (alpha && !colour) {
        Core_RaiseError("draw_clear_ext() - argument col must be specified if argument alpha is not undefined");
        return;
    }
    // Alpha goes into bits 24 to 31, above the three colour bytes. The arguments are read only
    // when they were given.
    const uint32_t word = colour ? (C(args, argc, 0) | (Colour_UnitToByte(F(args, argc, 1)) << 24)) : 0;
    // Parts that were left out go along as 0 with their flag false.
    Draw_ClearExt(colour, word, depth, depth ? F(args, argc, 2) : 0.0f, stencil, stencil ? I(args, argc, 3) : 0);
}

BUILTIN(F_Point) { UNUSED_ARGS; Draw_PointCurrentColour(F(args, argc, 0), F(args, argc, 1)); }
BUILTIN(F_PointColour) { UNUSED_ARGS; Draw_PointColour(F(args, argc, 0), F(args, argc, 1), C(args, argc, 2)); }
BUILTIN(F_Line) { UNUSED_ARGS; Draw_LinePrim(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3)); }
BUILTIN(F_LineColour) {
    UNUSED_ARGS;
    Draw_LineColour(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), C(args, argc, 4),
                    C(args, argc, 5));
}
BUILTIN(F_LineWidth) {
    UNUSED_ARGS;
    Draw_LineWidth(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4));
}
BUILTIN(F_LineWidthColour) {
    UNUSED_ARGS;
    Draw_LineWidthColour(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4),
                         C(args, argc, 5), C(args, argc, 6));
}
BUILTIN(F_Rectangle) {
    UNUSED_ARGS;
    Draw_RectCurrentColour(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), B(args, argc, 4));
}
BUILTIN(F_RectangleColour) {
    UNUSED_ARGS;
    Draw_Rectangle(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), C(args, argc, 4),
                   C(args, argc, 5), C(args, argc, 6), C(args, argc, 7), B(args, argc, 8));
}
// The two 10s stand where draw_roundrect_ext passes its fifth and sixth arguments, so this form
// has fixed corners and the other lets the script choose them.
BUILTIN(F_RoundRect) {
    UNUSED_ARGS;
    Draw_RoundRectCurrentColour(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), 10, 10,
                                B(args, argc, 4));
}
// The outline argument is read as a real above 0, while the other round rectangle built-ins read
// it with B. 0.25 turns it on here and -1 leaves it off.
BUILTIN(F_RoundRectExt) {
    UNUSED_ARGS;
    Draw_RoundRectCurrentColour(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3),
                                F(args, argc, 4), F(args, argc, 5), RealSwitch(args, argc, 6));
}
// Uses the same fixed 10s as draw_roundrect. The two colours follow the rectangle, so the outline
// argument moves to index 6.
BUILTIN(F_RoundRectColour) {
    UNUSED_ARGS;
    Draw_RoundRectColour(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), 10, 10,
                         C(args, argc, 4), C(args, argc, 5), B(args, argc, 6));
}
BUILTIN(F_RoundRectColourExt) {
    UNUSED_ARGS;
    Draw_RoundRectColour(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4),
                         F(args, argc, 5), C(args, argc, 6), C(args, argc, 7), B(args, argc, 8));
}
// Reads the outline argument by the same above-0 rule as draw_roundrect_ext; the coloured form
// below uses B instead.
BUILTIN(F_Triangle) {
    UNUSED_ARGS;
    Draw_TriangleCurrentColour(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3),
                               F(args, argc, 4), F(args, argc, 5), RealSwitch(args, argc, 6));
}
BUILTIN(F_TriangleColour) {
    UNUSED_ARGS;
    Draw_TriangleColour(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4),
                        F(args, argc, 5), C(args, argc, 6), C(args, argc, 7), C(args, argc, 8), B(args, argc, 9));
}
BUILTIN(F_Circle) {
    UNUSED_ARGS;
    Draw_CircleCurrentColour(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), B(args, argc, 3));
}
BUILTIN(F_CircleColour) {
    UNUSED_ARGS;
    Draw_CircleColour(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), C(args, argc, 3), C(args, argc, 4),
                      B(args, argc, 5));
}
BUILTIN(F_Ellipse) {
    UNUSED_ARGS;
    Draw_EllipseCurrentColour(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3),
                              B(args, argc, 4));
}
BUILTIN(F_EllipseColour) {
    UNUSED_ARGS;
    Draw_EllipseColour(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), C(args, argc, 4),
                       C(args, argc, 5), B(args, argc, 6));
}
BUILTIN(F_Arrow) {
    UNUSED_ARGS;
    Draw_Arrow(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4));
}
BUILTIN(F_Button) {
    UNUSED_ARGS;
    Draw_Button(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), B(args, argc, 4));
}
// The script gives only the colours for the lowest and the highest amount. The drawer also wants
// one for the middle, which is mixed half and half from the two.
BUILTIN(F_Healthbar) {
    UNUSED_ARGS;
    // Read once into locals because each is needed twice: as an end colour and for the mix.
    const uint32_t minColour = C(args, argc, 6), maxColour = C(args, argc, 7);
    Draw_Healthbar(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4),
                   C(args, argc, 5), minColour, Colour_Merge(minColour, maxColour, 0.5f), maxColour,
                   I(args, argc, 8), B(args, argc, 9), B(args, argc, 10));
}
BUILTIN(F_Path) {
    UNUSED_ARGS;
    // The path table comes with paths; until then no index names a path.
    Core_RaiseError("Trying to drawn non-existing path.");
}

// Passes -1 in the place where draw_primitive_begin_texture passes its texture argument.
BUILTIN(F_PrimitiveBegin) { UNUSED_ARGS; Draw_PrimitiveBegin(I(args, argc, 0), -1); }
BUILTIN(F_PrimitiveBeginTexture) {
    UNUSED_ARGS;
    // The texture may arrive as a pointer or as a plain number, so it cannot go through the 32-bit
    // reader I, which would cut a 64-bit pointer.
    Draw_PrimitiveBegin(I(args, argc, 0), Arg_GetPointerOrNumber(args, argc, 1));
}
BUILTIN(F_PrimitiveEnd) { UNUSED_ARGS; Draw_PrimitiveEnd(); }
BUILTIN(F_Vertex) { UNUSED_ARGS; Draw_Vertex(F(args, argc, 0), F(args, argc, 1)); }
BUILTIN(F_VertexColour) {
    UNUSED_ARGS;
    Draw_VertexColour(F(args, argc, 0), F(args, argc, 1), C(args, argc, 2), F(args, argc, 3));
}
BUILTIN(F_VertexTexture) {
    UNUSED_ARGS;
    Draw_VertexTexture(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3));
}
BUILTIN(F_VertexTextureColour) {
    UNUSED_ARGS;
    Draw_VertexTextureColour(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3),
                             C(args, argc, 4), F(args, argc, 5));
}

// Text rows: read the text; drawing comes with the font area.
BUILTIN(F_TextPending) {
    UNUSED_ARGS;
    // The text is the third argument in every row that shares this function. It is converted and
    // dropped, and result is not written.
    if (argc > 2) (void)Arg_GetString(args, argc, 2);
}
BUILTIN(F_SurfacePending) {
    UNUSED_ARGS;
    // Raised whatever the arguments are; the surface argument is not even read.
    Core_RaiseError("Trying to use non-existing surface.");
}
// Rows that their own areas replace.
BUILTIN(F_InstalledLater) { UNUSED_ARGS; }
BUILTIN(F_MouseOverDebugOverlay) { UNUSED_ARGS; RValue_InitBool(&result, DebugOverlay_WantsMouse()); }
BUILTIN(F_KeyboardUsedDebugOverlay) { UNUSED_ARGS; RValue_InitBool(&result, DebugOverlay_WantsKeyboard()); }

#undef BUILTIN
#undef UNUSED_ARGS

// One row of the table: the name scripts use, the argument count handed on at registration and the
// function.
struct DrawBuiltin {
    const char* name;
    // -1 stands in rows without one fixed count: draw_clear_ext tests argc itself, and the two
    // debug overlay queries do not look at their arguments.
    int32_t argc;
    BuiltinFunction function;
};

const DrawBuiltin kDrawBuiltins[] = {
    {"draw_enable_drawevent", 1, F_EnableDrawEvent},
    {"draw_set_color", 1, F_SetColour},
    {"draw_set_colour", 1, F_SetColour},
    {"draw_set_alpha", 1, F_SetAlpha},
    {"draw_get_color", 0, F_GetColour},
    {"draw_get_colour", 0, F_GetColour},
    {"draw_get_alpha", 0, F_GetAlpha},
    {"draw_get_circle_precision", 0, F_GetCirclePrecision},
    {"draw_set_circle_precision", 1, F_SetCirclePrecision},
    {"draw_get_font", 0, F_GetFont},
    {"draw_set_font", 1, F_SetFont},
    {"draw_get_halign", 0, F_GetHAlign},
    {"draw_set_halign", 1, F_SetHAlign},
    {"draw_get_valign", 0, F_GetVAlign},
    {"draw_set_valign", 1, F_SetVAlign},
    {"shader_enable_corner_id", 1, F_EnableCornerId},
    {"draw_enable_skeleton_blendmodes", 1, F_EnableSkeletonBlendModes},
    {"draw_get_enable_skeleton_blendmodes", 0, F_GetSkeletonBlendModes},
    {"draw_enable_skeleton_blend_override", 1, F_EnableSkeletonBlendOverride},
    {"draw_get_enable_skeleton_blend_override", 0, F_GetSkeletonBlendOverride},
    {"draw_enable_swf_aa", 1, F_EnableSwfAA},
    {"draw_set_swf_aa_level", 1, F_SetSwfAALevel},
    {"draw_get_swf_aa_level", 0, F_GetSwfAALevel},
    {"draw_enable_svg_aa", 1, F_EnableSvgAA},
    {"draw_set_svg_aa_level", 1, F_SetSvgAALevel},
    {"draw_get_svg_aa_level", 0, F_GetSvgAALevel},
    {"display_set_windows_alternate_sync", 1, F_AlternateSync},
    {"screen_save", 1, F_ScreenSave},
    {"screen_save_part", 5, F_ScreenSavePart},
    {"draw_getpixel", 2, F_GetPixel},
    {"draw_getpixel_ext", 2, F_GetPixelExt},
    {"draw_clear", 1, F_Clear},
    {"draw_clear_alpha", 2, F_ClearAlpha},
    {"draw_clear_depth", 1, F_ClearDepth},
    {"draw_clear_stencil", 1, F_ClearStencil},
    {"draw_clear_ext", -1, F_ClearExt},
    {"draw_point", 2, F_Point},
    {"draw_line", 4, F_Line},
    {"draw_line_width", 5, F_LineWidth},
    {"draw_rectangle", 5, F_Rectangle},
    {"draw_roundrect", 5, F_RoundRect},
    {"draw_roundrect_ext", 5, F_RoundRectExt},
    {"draw_triangle", 7, F_Triangle},
    {"draw_circle", 4, F_Circle},
    {"draw_ellipse", 5, F_Ellipse},
    {"draw_arrow", 5, F_Arrow},
    {"draw_button", 5, F_Button},
    {"draw_healthbar", 11, F_Healthbar},
    {"draw_path", 4, F_Path},
    {"draw_point_color", 3, F_PointColour},
    {"draw_point_colour", 3, F_PointColour},
    {"draw_line_color", 6, F_LineColour},
    {"draw_line_colour", 6, F_LineColour},
    {"draw_line_width_color", 7, F_LineWidthColour},
    {"draw_line_width_colour", 7, F_LineWidthColour},
    {"draw_rectangle_color", 9, F_RectangleColour},
    {"draw_rectangle_colour", 9, F_RectangleColour},
    {"draw_roundrect_color", 7, F_RoundRectColour},
    {"draw_roundrect_colour", 7, F_RoundRectColour},
    {"draw_roundrect_color_ext", 7, F_RoundRectColourExt},
    {"draw_roundrect_colour_ext", 7, F_RoundRectColourExt},
    {"draw_triangle_color", 10, F_TriangleColour},
    {"draw_triangle_colour", 10, F_TriangleColour},
    {"draw_circle_color", 6, F_CircleColour},
    {"draw_circle_colour", 6, F_CircleColour},
    {"draw_ellipse_color", 7, F_EllipseColour},
    {"draw_ellipse_colour", 7, F_EllipseColour},
    {"draw_primitive_begin", 1, F_PrimitiveBegin},
    {"draw_primitive_begin_texture", 2, F_PrimitiveBeginTexture},
    {"draw_primitive_end", 0, F_PrimitiveEnd},
    {"draw_vertex", 2, F_Vertex},
    {"draw_vertex_color", 4, F_VertexColour},
    {"draw_vertex_colour", 4, F_VertexColour},
    {"draw_vertex_texture", 4, F_VertexTexture},
    {"draw_vertex_texture_color", 6, F_VertexTextureColour},
    {"draw_vertex_texture_colour", 6, F_VertexTextureColour},
    {"draw_text", 3, F_TextPending},
    {"draw_text_ext", 5, F_TextPending},
    {"draw_text_transformed", 6, F_TextPending},
    {"draw_text_ext_transformed", 8, F_TextPending},
    {"draw_text_color", 8, F_TextPending},
    {"draw_text_colour", 8, F_TextPending},
    {"draw_text_transformed_color", 11, F_TextPending},
    {"draw_text_transformed_colour", 11, F_TextPending},
    {"draw_text_ext_color", 10, F_TextPending},
    {"draw_text_ext_colour", 10, F_TextPending},
    {"draw_text_ext_transformed_color", 13, F_TextPending},
    {"draw_text_ext_transformed_colour", 13, F_TextPending},
    {"draw_self", 0, F_InstalledLater},
    {"draw_sprite", 4, F_InstalledLater},
    {"draw_sprite_ext", 9, F_InstalledLater},
    {"draw_sprite_pos", 11, F_InstalledLater},
    {"draw_sprite_stretched", 6, F_InstalledLater},
    {"draw_sprite_stretched_ext", 8, F_InstalledLater},
    {"draw_sprite_part", 8, F_InstalledLater},
    {"draw_sprite_part_ext", 12, F_InstalledLater},
    {"draw_sprite_general", 16, F_InstalledLater},
    {"draw_sprite_tiled", 4, F_InstalledLater},
    {"draw_sprite_tiled_ext", 8, F_InstalledLater},
    {"draw_surface", 3, F_SurfacePending},
    {"draw_surface_ext", 8, F_SurfacePending},
    {"draw_surface_stretched", 5, F_SurfacePending},
    {"draw_surface_stretched_ext", 7, F_SurfacePending},
    {"draw_surface_part", 7, F_SurfacePending},
    {"draw_surface_part_ext", 11, F_SurfacePending},
    {"draw_surface_general", 15, F_SurfacePending},
    {"draw_surface_tiled", 3, F_SurfacePending},
    {"draw_surface_tiled_ext", 7, F_SurfacePending},
    {"is_mouse_over_debug_overlay", -1, F_MouseOverDebugOverlay},
    {"is_keyboard_used_debug_overlay", -1, F_KeyboardUsedDebugOverlay},
};

}  // namespace

// Function_Add takes the function before the count, the other way round from the fields of a row.
void Builtins_Draw_Register() {
    for (const DrawBuiltin& entry : kDrawBuiltins) Function_Add(entry.name, entry.function, entry.argc);
}

// Copies all four members at once. A member left null in queries also removes one installed
// earlier and brings back the fallback for it.
void Draw_SetWindowQueries(const DrawWindowQueries& queries) { g_window = queries; }
// Returns a reference to the stored struct and not a copy, so a later Draw_SetWindowQueries shows
// through a reference that was kept.
const DrawWindowQueries& Draw_WindowQueries() { return g_window; }

// From here on, plain access to the switches the built-ins above write. Both sides use the same
// variables, so a change by a script is seen at the next call.
bool Draw_DrawEventEnabled() { return g_drawEvent; }
void Draw_SetDrawEventEnabled(bool enabled) { g_drawEvent = enabled; }
// Switch and level are answered separately. The level keeps its value while the switch is off, so
// a caller has to ask for both.
bool Draw_SwfAAEnabled() { return g_swfAA; }
float Draw_SwfAALevel() { return g_swfAALevel; }
bool Draw_SvgAAEnabled() { return g_svgAA; }
float Draw_SvgAALevel() { return g_svgAALevel; }
bool Draw_SkeletonBlendModes() { return g_skeletonBlendModes; }
// The setters change the flag alone, exactly as the built-ins do; nothing is flushed or redrawn.
void Draw_SetSkeletonBlendModes(bool on) { g_skeletonBlendModes = on; }
void Draw_SetSkeletonBlendOverride(bool on) { g_skeletonBlendOverride = on; }
bool Draw_SkeletonBlendOverride() { return g_skeletonBlendOverride; }
