// The surface built-ins and the draw_surface rows.
#include <cmath>
#include <cstring>

#include "runner/core/arguments.h"
#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/core/reference.h"
#include "runner/core/room.h"
#include "runner/core/value_array.h"
#include "runner/data/buffer_table.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/colour.h"
#include "runner/gfx/draw_colour.h"
#include "runner/gfx/readback.h"
#include "runner/gfx/render_state.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_table.h"
#include "runner/room/room_draw.h"
#include "runner/room/surface.h"
#include "runner/sprite/write_png.h"
#include "runner/vm/function_registry.h"

namespace {

// Implements the script calls that create, resize, read, save, copy and draw surfaces. Arguments
// are turned into plain ids and numbers by small helpers, and many calls then pass straight on to
// the GR_Surface functions. Where a missing surface must raise an error, the id goes through
// Existing, or Drawn for the draw calls, and the caller stops quietly because the error is already
// reported. Reading pixels, saving and copying work on the colour texture behind the surface. This
// macro gives the built-ins their common signature.
#define BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
// The casts to void only silence warnings about unused parameters; the parameters stay usable
// after them.
#define UNUSED_ARGS (void)result, (void)self, (void)other, (void)argc, (void)args

// The id is the low 32 bits of the reference, read as signed. Low bits of 0xFFFFFFFF therefore
// become -1, which callers reject with a test for a negative id.
int32_t Id(RValue* args, int argc, int index) {
    return int32_t(uint32_t(uint64_t(Arg_GetRef(args, argc, index, int32_t(REF_SURFACE), false))));
}
float F(RValue* args, int argc, int index) { return Arg_GetFloat(args, argc, index); }
int32_t I(RValue* args, int argc, int index) { return Arg_GetInt32(args, argc, index); }
// Colours are read as unsigned, so a value with the top bit set is not forced into the signed
// range.
uint32_t C(RValue* args, int argc, int index) { return Arg_GetUInt32(args, argc, index); }

// With id -1 this makes a reference that Id reads back as -1, so a failed creation can be
// recognised when it is passed on.
void SurfaceRef(RValue& result, int32_t id) {
    result.v64 = RValue_MakeRef(REF_SURFACE, uint32_t(id));
    result.kind = VALUE_REF;
}

// Raises the error itself and returns null, so a caller has only to return.
SurfaceEntry* Existing(int32_t id) {
    SurfaceEntry* e = GR_Surface_Get(id);
    if (e == nullptr) Core_RaiseError("Trying to use non-existing surface.");
    return e;
}

BUILTIN(F_SurfaceCreate) {
    UNUSED_ARGS;
    const int32_t w = I(args, argc, 0), h = I(args, argc, 1);
    // The answer for the error paths below; it is replaced once a surface has been made.
    SurfaceRef(result, -1);
    if (w <= 0 || h <= 0) {
        Core_RaiseError("Can't create a surface with either a width or height with a value less than or equal to zero");
        return;
    }
    int32_t format = TEXFMT_RGBA8;
    // The third argument is optional, which is why the table gives this function a count of -1.
    // Without it the surface is RGBA8.
    if (argc > 2) {
        format = I(args, argc, 2);
        // Two separate questions with two errors: whether the number is a surface format at all,
        // and below, whether this platform can create it.
        if (!GR_Surface_IsValidFormat(format)) {
            Core_RaiseError("Surface can't be created with format %d\n", format);
            return;
        }
        if (!GR_FormatSupported(format)) {
            Core_RaiseError("Platform doesn't support surface created with format %d\n", format);
            return;
        }
    }
    const int32_t id = GR_Surface_Create(w, h, -1, format);
    SurfaceRef(result, id);
    // Creation can still fail after the checks. The script then gets the negative id as a
    // reference and no event is logged.
    if (id >= 0) Surface_Event("Create %ix%i surface (id %i)", w, h, id);
}
BUILTIN(F_SurfaceCreateExt) {
    UNUSED_ARGS;
    Core_RaiseError("surface_create_ext() not supported");
    // The answer is the number -1 here, not a surface reference as in surface_create.
    RValue_InitReal(&result, -1.0);
}
BUILTIN(F_SurfaceFree) {
    UNUSED_ARGS;
    // Freeing nothing is allowed: a missing or undefined argument, or a negative id below, returns
    // without an error.
    if (argc < 1 || args[0].kind == VALUE_UNDEFINED) return;
    const int32_t id = Id(args, argc, 0);
    if (id < 0) return;
    // A surface on the target stack would be drawn on after its release, so the script must reset
    // the target first.
    if (GR_Surface_IsInUse(id)) {
        Core_RaiseError("Surface in use via surface_set_target(). It can not be freed until it has been removed "
                        "from the surface stack.");
        return;
    }
    GR_Surface_Free(id, false);
    Surface_Event("Free surface (id %i)", id);
}
BUILTIN(F_SurfaceExists) {
    UNUSED_ARGS;
    bool exists = false;
    // Undefined and object values answer false without being converted, so a script can test a
    // variable that never held a surface.
    if (argc > 0 && args[0].kind != VALUE_UNDEFINED && args[0].kind != VALUE_OBJECT) {
        // Converted here and not through Id because the last flag passed to Arg_GetRef differs.
        exists = GR_Surface_Exists(int32_t(uint32_t(uint64_t(Arg_GetRef(args, argc, 0, int32_t(REF_SURFACE), true)))));
    }
    RValue_InitBool(&result, exists);
}
BUILTIN(F_SurfaceResize) {
    UNUSED_ARGS;
    const int32_t id = Id(args, argc, 0), w = I(args, argc, 1), h = I(args, argc, 2);
    RValue_InitBool(&result, false);
    // Sizes from 1 to 8192 pass, both ends included; 0 and 8193 raise the error.
    if (w < 1 || h < 1 || w > 8192 || h > 8192) {
        Core_RaiseError("Invalid surface dimensions");
        return;
    }
    // The application surface takes its own route, ahead of the existence test. The true answer
    // means that the resize was requested, since no outcome is looked at.
    if (id == Surface_AppId()) {
        AppSurface_RequestResize(w, h);
        RValue_InitBool(&result, true);
        return;
    }
    if (!GR_Surface_Exists(id)) {
        Core_RaiseError("Surface does not exist");
        return;
    }
    // When the resize fails, the false set at the top stands and no event is logged.
    if (GR_Surface_Resize(id, w, h)) {
        RValue_InitBool(&result, true);
        Surface_Event("Resize surface to %ix%i (id %i)", w, h, id);
    }
}
// This and the similar getters do not go through Existing, so the answer for an unknown id is the
// one GR_Surface gives.
BUILTIN(F_SurfaceGetWidth) { UNUSED_ARGS; RValue_InitReal(&result, GR_Surface_GetWidth(Id(args, argc, 0))); }
BUILTIN(F_SurfaceGetHeight) { UNUSED_ARGS; RValue_InitReal(&result, GR_Surface_GetHeight(Id(args, argc, 0))); }
BUILTIN(F_SurfaceGetFormat) { UNUSED_ARGS; RValue_InitReal(&result, GR_Surface_GetFormat(Id(args, argc, 0))); }
BUILTIN(F_SurfaceFormatSupported) {
    UNUSED_ARGS;
    const int32_t format = I(args, argc, 0);
    // A number that is no surface format stops at the first test and is not passed to the texture
    // query.
    RValue_InitBool(&result, GR_Surface_IsValidFormat(format) && GR_Texture_FormatSupported(format));
}
BUILTIN(F_SurfaceGetTexture) { UNUSED_ARGS; RValue_InitInt64(&result, GR_Surface_GetTextureId(Id(args, argc, 0))); }
BUILTIN(F_SurfaceGetTextureDepth) {
    UNUSED_ARGS;
    RValue_InitInt64(&result, GR_Surface_GetDepthTexture(Id(args, argc, 0)));
}
// The target comes back as a surface reference, so a script can keep it and set it again later.
BUILTIN(F_SurfaceGetTarget) { UNUSED_ARGS; SurfaceRef(result, GR_Surface_GetTarget()); }
BUILTIN(F_SurfaceGetTargetDepth) { UNUSED_ARGS; SurfaceRef(result, GR_Surface_GetTargetDepth()); }
BUILTIN(F_SurfaceGetTargetExt) { UNUSED_ARGS; SurfaceRef(result, GR_Surface_GetTargetExt(I(args, argc, 0))); }
BUILTIN(F_SurfaceSetTarget) {
    UNUSED_ARGS;
    // The depth surface is optional, and -1 stands for none given. The table marks the varying
    // count with -1.
    const int32_t depth = argc > 1 ? Id(args, argc, 1) : -1;
    RValue_InitBool(&result, GR_Surface_SetTarget(Id(args, argc, 0), depth));
}
BUILTIN(F_SurfaceSetTargetExt) {
    UNUSED_ARGS;
    // Argument 0 is the number of the target slot and is read as a plain integer; argument 1 is
    // the surface.
    RValue_InitBool(&result, GR_Surface_SetTargetExt(I(args, argc, 0), Id(args, argc, 1), -1));
}
BUILTIN(F_SurfaceResetTarget) { UNUSED_ARGS; RValue_InitBool(&result, GR_Surface_ResetTarget()); }
// The script speaks of disabling and the state is kept as enabled, so the flag is inverted here
// and again in surface_get_depth_disable. Passing true calls Surface_SetDepthEnabled(false).
BUILTIN(F_SurfaceDepthDisable) { UNUSED_ARGS; Surface_SetDepthEnabled(!Arg_GetBool(args, argc, 0)); }
BUILTIN(F_SurfaceGetDepthDisable) { UNUSED_ARGS; RValue_InitBool(&result, !Surface_DepthEnabled()); }
BUILTIN(F_SurfaceHasDepth) { UNUSED_ARGS; RValue_InitBool(&result, GR_Surface_HasDepth(Id(args, argc, 0))); }

// The pixel as a script value; false (result 0) for an unknown surface.
bool PixelValue(RValue& result, RValue* args, int argc) {
    // Set before any test, so the early returns leave 0 as the answer.
    RValue_InitReal(&result, 0.0);
    SurfaceEntry* e = Existing(Id(args, argc, 0));
    if (e == nullptr) return false;
    GPUTexture* t = GR_Texture_GetD3D(e->colourTexture);
    if (t == nullptr) return false;
    // Reads a block of one pixel, which belongs to this function and is freed below once it is
    // converted.
    void* pixel = Graphics::ReadTexturePixels(t, I(args, argc, 1), I(args, argc, 2), 1, 1);
    // Runs even if the read gave no pixel. A negative answer means the format cannot be expressed
    // as a script value, 1 means result holds the pixel, and anything else is reported as false
    // without an error.
    const int32_t converted = Surface_PixelToValue(&result, pixel, t->format);
    if (pixel != nullptr) MemoryManager_Free(pixel);
    if (converted < 0) {
        Core_RaiseError("F_SurfaceGetPixelExt trying to get pixel from surface with unsupported format %s",
                        GR_Surface_FormatName(t->format));
        return false;
    }
    return converted == 1;
}
// The return value can be ignored, as PixelValue has already written the result in each case.
BUILTIN(F_SurfaceGetPixelExt) { UNUSED_ARGS; PixelValue(result, args, argc); }
BUILTIN(F_SurfaceGetPixel) {
    UNUSED_ARGS;
    if (!PixelValue(result, args, argc)) return;
    if (result.kind == VALUE_ARRAY) {
        // A pixel delivered as an array keeps its first three entries; an array of four loses the
        // last.
        if (result.arr != nullptr && ValueArray::Length(result.arr) > 3) ValueArray_Resize(result.arr, 3);
    } else {
        // Keeps the low 24 bits. A pixel value of 0xFF336699 becomes 0x336699. It passes through
        // int64_t because 0xFF336699 is 4281558681, above the int32_t limit of 2147483647.
        RValue_InitReal(&result, double(int64_t(std::trunc(result.real)) & 0xFFFFFF));
    }
}

// Shared by both save calls. Argument 0 is the surface, argument 1 the destination, and 2 to 5 the
// rectangle when only a part is saved. The name is used only in the error text.
void Save(RValue* args, int argc, bool part, const char* name) {
    SurfaceEntry* e = Existing(Id(args, argc, 0));
    if (e == nullptr) return;
    GPUTexture* t = GR_Texture_GetD3D(e->colourTexture);
    if (t == nullptr) return;
    // The pixels are handed to the PNG writer as they were read, with no conversion, so other
    // formats are refused.
    if (t->format != TEXFMT_RGBA8) {
        Core_RaiseError("%s: surface format is %s but must be %s", name, GR_Surface_FormatName(t->format),
                        GR_Surface_FormatName(TEXFMT_RGBA8));
        return;
    }
    // The whole surface by default; the part version replaces all four values.
    int32_t x = 0, y = 0, w = e->width, h = e->height;
    if (part) {
        x = I(args, argc, 2);
        y = I(args, argc, 3);
        w = I(args, argc, 4);
        h = I(args, argc, 5);
        // The rectangle comes from the script: one larger than any texture is
        // refused before a block is made for it.
        if (w <= 0 || h <= 0 || w > GR_GetMaxTextureSize() || h > GR_GetMaxTextureSize()) {
            // A refused rectangle only writes this line to the output; the script runs on.
            Core_OutputPrintf("Trying to grab data from outside surface bounds: x = %d, y = %d, w = %d, h = %d\n",
                              x, y, w, h);
            return;
        }
    }
    // A destination that is not a file name is a buffer: the image goes in
    // at its position.
    const bool toFile = RValue_Kind(&args[1]) == VALUE_STRING;
    // Looked up only when the destination is no string. A null buffer ends the save before any
    // pixels are read.
    IBuffer* buffer = toFile ? nullptr : Buffer_GetArgument(args, argc, 1);
    if (!toFile && buffer == nullptr) return;
    // Drawing may still be queued in the batch. Without the flush the saved image would lack what
    // was drawn last.
    GR_FlushVerts();
    void* pixels = Graphics::ReadTexturePixels(t, x, y, w, h);
    if (pixels == nullptr) return;
    // Exactly one of the file name and the buffer is not null, and that one chooses where the
    // image goes.
    write_png_file(toFile ? Arg_GetString(args, argc, 1) : nullptr, pixels, w, h, buffer);
    MemoryManager_Free(pixels);
}
BUILTIN(F_SurfaceSave) { UNUSED_ARGS; Save(args, argc, false, "F_SurfaceSave"); }
BUILTIN(F_SurfaceSavePart) { UNUSED_ARGS; Save(args, argc, true, "F_SurfaceSavePart"); }

// Argument 0 is the destination, 1 and 2 the position in it, 3 the source, and 4 to 7 the source
// rectangle when only a part is copied.
void Copy(RValue* args, int argc, bool part) {
    const int32_t dest = Id(args, argc, 0), source = Id(args, argc, 3);
    SurfaceEntry* d = Existing(dest);
    // The source is looked up only when the destination exists, so a call raises at most one error
    // and a single null test covers both.
    SurfaceEntry* s = d != nullptr ? Existing(source) : nullptr;
    if (s == nullptr) return;
    GPUTexture* destTexture = GR_Texture_GetD3D(d->colourTexture);
    GPUTexture* sourceTexture = GR_Texture_GetD3D(s->colourTexture);
    if (destTexture == nullptr || sourceTexture == nullptr) return;
    int32_t sx = 0, sy = 0, sw = s->width, sh = s->height;
    if (part) {
        sx = I(args, argc, 4);
        sy = I(args, argc, 5);
        sw = I(args, argc, 6);
        sh = I(args, argc, 7);
    }
    const int32_t x = I(args, argc, 1), y = I(args, argc, 2);
    // From here on the destination is the render target, so the returns above must stay above. If
    // it cannot be set, nothing needs undoing.
    if (!GR_Surface_SetTargetExt(0, dest, -1)) return;
    // Vertices queued earlier must be drawn with the states they were queued under, before
    // blending and depth testing are switched off.
    GR_FlushVerts();
    // A copy replaces the destination's pixels, alpha too: no blending and
    // no depth test between them.
    RenderStateManager::PushState();
    RenderStateManager::SetRenderState(RS_BLENDENABLE, 0);
    RenderStateManager::SetRenderState(RS_ZTESTENABLE, 0);
    destTexture->CopyRect(x, y, sourceTexture, sx, sy, sw, sh);
    // Undoes the two changes above. The pop and the target reset pair with the push and the target
    // set, so code added between them must not return early.
    RenderStateManager::PopState(true);
    GR_Surface_ResetTarget();
}
BUILTIN(F_SurfaceCopy) { UNUSED_ARGS; Copy(args, argc, false); }
BUILTIN(F_SurfaceCopyPart) { UNUSED_ARGS; Copy(args, argc, true); }

// The draw_surface family. A surface that does not exist raises the error
// and draws nothing.
int32_t Drawn(RValue* args, int argc) {
    // Gives back the id and not the entry, because the GR_Surface draw functions take ids. A
    // missing surface yields -1, and id 0 is valid, so callers compare with 0.
    const int32_t id = Id(args, argc, 0);
    return Existing(id) != nullptr ? id : -1;
}
BUILTIN(F_DrawSurface) {
    UNUSED_ARGS;
    const int32_t id = Drawn(args, argc);
    if (id >= 0) GR_Surface_Draw(id, F(args, argc, 1), F(args, argc, 2));
}
BUILTIN(F_DrawSurfaceExt) {
    UNUSED_ARGS;
    const int32_t id = Drawn(args, argc);
    if (id < 0) return;
    // Argument 6 is the colour and 7 the alpha; the floats before them are passed on in the order
    // the script gave them.
    GR_Surface_DrawExt(id, F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4),
                       F(args, argc, 5), C(args, argc, 6), F(args, argc, 7));
}
BUILTIN(F_DrawSurfaceStretched) {
    UNUSED_ARGS;
    const int32_t id = Drawn(args, argc);
    if (id < 0) return;
    // White leaves the surface's colours as they are, and the alpha is the current drawing alpha.
    // The Ext version takes both from the script.
    GR_Surface_DrawStretched(id, F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4), 0xFFFFFF,
                             Draw_GetAlpha());
}
BUILTIN(F_DrawSurfaceStretchedExt) {
    UNUSED_ARGS;
    const int32_t id = Drawn(args, argc);
    if (id < 0) return;
    GR_Surface_DrawStretched(id, F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4),
                             C(args, argc, 5), F(args, argc, 6));
}
BUILTIN(F_DrawSurfacePart) {
    UNUSED_ARGS;
    // The part calls hand the id straight on without Drawn, and return the success of the draw to
    // the script. The scales are fixed at 1 here.
    RValue_InitBool(&result, GR_Surface_DrawPart(Id(args, argc, 0), F(args, argc, 1), F(args, argc, 2),
                                                 F(args, argc, 3), F(args, argc, 4), F(args, argc, 5),
                                                 F(args, argc, 6), 1.0f, 1.0f, 0xFFFFFF, Draw_GetAlpha()));
}
BUILTIN(F_DrawSurfacePartExt) {
    UNUSED_ARGS;
    // Same call as above, with the scales from arguments 7 and 8, the colour from 9 and the alpha
    // from 10.
    RValue_InitBool(&result, GR_Surface_DrawPart(Id(args, argc, 0), F(args, argc, 1), F(args, argc, 2),
                                                 F(args, argc, 3), F(args, argc, 4), F(args, argc, 5),
                                                 F(args, argc, 6), F(args, argc, 7), F(args, argc, 8),
                                                 C(args, argc, 9), F(args, argc, 10)));
}
BUILTIN(F_DrawSurfaceGeneral) {
    UNUSED_ARGS;
    const int32_t id = Drawn(args, argc);
    if (id < 0) return;
    // Arguments 10 to 13 are four separate colours and 14 is one alpha for the whole surface.
    GR_Surface_DrawGeneral(id, F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4),
                           F(args, argc, 5), F(args, argc, 6), F(args, argc, 7), F(args, argc, 8), F(args, argc, 9),
                           C(args, argc, 10), C(args, argc, 11), C(args, argc, 12), C(args, argc, 13),
                           F(args, argc, 14));
}
// Tiled drawing covers the current room's area; nothing without a room.
void DrawTiledOverRoom(RValue* args, int argc, float xscale, float yscale, uint32_t colour, float alpha) {
    // Tested before the surface, so without a room even a missing surface raises no error.
    if (Room_Current == nullptr) return;
    const int32_t id = Drawn(args, argc);
    if (id < 0) return;
    // The tiled area runs from 0, 0 to the room's width and height. Arguments 1 and 2 give the
    // position of the tiling.
    GR_Surface_DrawTiled(id, F(args, argc, 1), F(args, argc, 2), xscale, yscale, colour, alpha, 0.0f, 0.0f,
                         float(Room_Current->width), float(Room_Current->height));
}
BUILTIN(F_DrawSurfaceTiled) { UNUSED_ARGS; DrawTiledOverRoom(args, argc, 1.0f, 1.0f, 0xFFFFFF, Draw_GetAlpha()); }
BUILTIN(F_DrawSurfaceTiledExt) {
    UNUSED_ARGS;
    // Arguments 1 and 2 are left for DrawTiledOverRoom to read, so only the scales, colour and
    // alpha are passed along.
    DrawTiledOverRoom(args, argc, F(args, argc, 3), F(args, argc, 4), C(args, argc, 5), F(args, argc, 6));
}

#undef BUILTIN
#undef UNUSED_ARGS

// These names are added as new entries in this order. A count of -1 marks a function that looks at
// argc itself, as surface_create and surface_set_target do.
const BuiltinRow kSurfaceRows[] = {
    {"surface_create", -1, F_SurfaceCreate},
    {"surface_create_ext", 3, F_SurfaceCreateExt},
    {"surface_free", 1, F_SurfaceFree},
    {"surface_exists", 1, F_SurfaceExists},
    {"surface_resize", 3, F_SurfaceResize},
    {"surface_get_width", 1, F_SurfaceGetWidth},
    {"surface_get_height", 1, F_SurfaceGetHeight},
    {"surface_get_format", 1, F_SurfaceGetFormat},
    {"surface_format_is_supported", 1, F_SurfaceFormatSupported},
    {"surface_get_texture", 1, F_SurfaceGetTexture},
    {"surface_get_texture_depth", 1, F_SurfaceGetTextureDepth},
    {"surface_get_target", 0, F_SurfaceGetTarget},
    {"surface_get_target_depth", 0, F_SurfaceGetTargetDepth},
    {"surface_get_target_ext", 1, F_SurfaceGetTargetExt},
    {"surface_set_target", -1, F_SurfaceSetTarget},
    {"surface_set_target_ext", 2, F_SurfaceSetTargetExt},
    {"surface_reset_target", 0, F_SurfaceResetTarget},
    {"surface_depth_disable", 1, F_SurfaceDepthDisable},
    {"surface_get_depth_disable", 0, F_SurfaceGetDepthDisable},
    {"surface_has_depth", 1, F_SurfaceHasDepth},
    {"surface_getpixel", 3, F_SurfaceGetPixel},
    {"surface_getpixel_ext", 3, F_SurfaceGetPixelExt},
    {"surface_save", 2, F_SurfaceSave},
    {"surface_save_part", 6, F_SurfaceSavePart},
    {"surface_copy", 4, F_SurfaceCopy},
    {"surface_copy_part", 8, F_SurfaceCopyPart},
};

// These names belong to entries that exist already and only get their function here. The counts
// are not passed on, so changing one in this table does not alter the registered entry.
const BuiltinRow kDrawSurfaceRows[] = {
    {"draw_surface", 3, F_DrawSurface},
    {"draw_surface_ext", 8, F_DrawSurfaceExt},
    {"draw_surface_stretched", 5, F_DrawSurfaceStretched},
    {"draw_surface_stretched_ext", 7, F_DrawSurfaceStretchedExt},
    {"draw_surface_part", 7, F_DrawSurfacePart},
    {"draw_surface_part_ext", 11, F_DrawSurfacePartExt},
    {"draw_surface_general", 15, F_DrawSurfaceGeneral},
    {"draw_surface_tiled", 3, F_DrawSurfaceTiled},
    {"draw_surface_tiled_ext", 7, F_DrawSurfaceTiledExt},
};

}  // namespace

// The draw_surface names must have been registered before this runs, because the second loop
// replaces entries and does not add them.
void Builtins_Surface_Register() {
    for (const BuiltinRow& row : kSurfaceRows) Function_Add(row.name, row.function, row.argc);
    for (const BuiltinRow& row : kDrawSurfaceRows) Function_Replace(row.name, row.function);
}
