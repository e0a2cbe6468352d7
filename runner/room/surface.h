// Surfaces: off-screen render targets that scripts and the runner draw into
// and then draw, save, read back or copy. The surface table (ids, sizes and
// the colour and depth textures behind each surface), the application
// surface's id and size, the surface target stack that redirects drawing
// and restores the previous target, camera and viewport, and the surface
// built-ins. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runner/core/reference.h"  // REF_SURFACE

class CBitmap32;

// The application surface's id while there is none.
constexpr int32_t SURFACE_APP_NONE = int32_t(0xFEEEDEADu);
// Most entries of the surface target stack.
constexpr int32_t SURFACE_STACK_SIZE = 17;

struct SurfaceEntry {
    int32_t id = -1;
    int32_t colourTexture = -1;  // texture id of the render target
    int32_t depthTexture = -1;   // -1 without a depth buffer
    int32_t width = 0;
    int32_t height = 0;
};

// Creates a surface (id -1) or re-creates the textures of an existing id;
// the id, or -1.
int32_t GR_Surface_Create(int32_t width, int32_t height, int32_t id, int32_t format);
// Frees a surface; the application surface only when forced.
void GR_Surface_Free(int32_t id, bool force);
// Frees every surface; the application surface becomes none.
void GR_Surface_FreeAll();
bool GR_Surface_Resize(int32_t id, int32_t width, int32_t height);
bool GR_Surface_Exists(int32_t id);
// The id the next surface made without a requested id would start its search from.
int32_t GR_Surface_NextId();
// The number of surfaces that exist (the application surface included).
int32_t GR_Surface_Count();
SurfaceEntry* GR_Surface_Get(int32_t id);
// Appends the id of every surface that exists (any order).
void GR_Surface_ListIds(std::vector<int32_t>* out);
int32_t GR_Surface_GetWidth(int32_t id);   // -1 for an unknown surface
int32_t GR_Surface_GetHeight(int32_t id);
int32_t GR_Surface_GetFormat(int32_t id);  // 0 for an unknown surface
int32_t GR_Surface_GetTextureId(int32_t id);
int32_t GR_Surface_GetDepthTexture(int32_t id);
bool GR_Surface_HasDepth(int32_t id);
// Drops the clear-on-first-use mark of a surface texture whose pixels were
// uploaded, so they are kept when the surface first becomes a target.
void GR_Surface_KeepContents(int32_t textureId);
bool GR_Surface_IsValidFormat(int32_t format);
// "surface_rgba8unorm" and the others; "surface_unknown" for other codes.
const char* GR_Surface_FormatName(int32_t format);
// A current target at any stage, the current depth surface, or saved in
// any stack entry.
bool GR_Surface_IsInUse(int32_t id);

// The target stack. Stage 0 pushes an entry; stages 1 to 3 bind only. A
// depth surface of -1 at stage 0 means the surface itself.
bool GR_Surface_SetTargetExt(int32_t stage, int32_t surface, int32_t depthSurface);
// Compiled code's stage-0 surface_set_target: a depth surface of -1 means
// the surface itself.
bool GR_Surface_SetTarget(int32_t surface, int32_t depthSurface);
bool GR_Surface_ResetTarget();
int32_t GR_Surface_GetTarget();
int32_t GR_Surface_GetTargetDepth();
int32_t GR_Surface_GetTargetExt(int32_t stage);  // -1 outside 0..3
int32_t GR_Surface_StackCount();
// The surface drawing lands in now: the surface stack's stage-0 target,
// else the application surface while it is bound as the target (the room's
// views draw into it without the stack); -1 otherwise.
int32_t GR_Surface_CurrentTarget();
// A destroyed camera: stack entries that saved it remember -2.
void GR_Surface_ForgetCamera(int32_t cameraId);

// The rectangle of a surface as a new 32-bit bitmap; parts outside the
// surface are zero. Null without a device, for an unknown surface, a format
// other than rgba8unorm, or a width or height outside 1 to the largest
// texture size.
std::unique_ptr<CBitmap32> GR_Surface_Screenshot_Part(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h);

// The draw_surface family. Angles in degrees.
bool GR_Surface_Draw(int32_t id, float x, float y);
bool GR_Surface_DrawExt(int32_t id, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                        float alpha);
bool GR_Surface_DrawStretched(int32_t id, float x, float y, float w, float h, uint32_t colour, float alpha);
bool GR_Surface_DrawPart(int32_t id, float left, float top, float w, float h, float x, float y, float xscale,
                         float yscale, uint32_t colour, float alpha);
bool GR_Surface_DrawGeneral(int32_t id, float left, float top, float w, float h, float x, float y, float xscale,
                            float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                            float alpha);
// The surface repeated across and down over the region (the room's area for
// the built-ins).
bool GR_Surface_DrawTiled(int32_t id, float x, float y, float xscale, float yscale, uint32_t colour, float alpha,
                          float regionLeft, float regionTop, float regionWidth, float regionHeight);

// The application surface: its id (SURFACE_APP_NONE while none) and its
// size as last created.
int32_t Surface_AppId();
// Makes the application surface again at a size as an entry of the table
// (a new id); its colour texture, or null when it could not be made.
struct GPUTexture;
GPUTexture* Surface_CreateApp(int32_t width, int32_t height);
// Frees the application surface; the id becomes SURFACE_APP_NONE.
void Surface_FreeApp();
int32_t Surface_AppWidth();
int32_t Surface_AppHeight();

// The depth switch (on by default).
void Surface_SetDepthEnabled(bool on);
bool Surface_DepthEnabled();
// Debugger event lines are dropped while quiet.
void Surface_SetQuiet(bool quiet);
// A debugger event line of up to three numbers (category 4), unless quiet.
void Surface_Event(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The end-of-frame check: a non-empty stack is unwound, then "Unbalanced
// surface stack..." is reported and the answer is false.
bool Surface_CheckStackBalanced();

// Registers application_surface (the graphics-and-audio variables, first).
void Surface_RegisterBuiltinVariables();

// Empties the table, the stack and the targets (start of a run, tests).
void Surface_ResetAll();

// Registers the surface built-ins (the surfaces part of the graphics family)
// and points the draw_surface rows at their operations.
void Builtins_Surface_Register();
