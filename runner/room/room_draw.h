// The frame's drawing of the current room: the application surface the room
// is drawn into, the pre-draw, the pass per visible view (or one pass over
// the whole room), the post-draw, the application surface put on the
// screen, and the GUI pass. Main thread only.
#pragma once

#include <cstdint>

#include "runner/gfx/gfx_globals.h"
#include "runner/gfx/matrix.h"
#include "runner/gfx/viewport.h"

struct GPUTexture;
struct RoomView;

// What the room drawing asks of the main loop and the window. Any member may
// be null.
struct RoomDrawHooks {
    // Applies the changes queued by events (after every draw-event phase).
    void (*processPendingChanges)();
    // The window colour the room's clears use (red in the low byte).
    uint32_t (*windowColour)();
    // Where the application surface lands in the window (right and bottom
    // excluded). None: the whole screen.
    void (*letterboxRect)(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
    // Receives the GUI inverse (window pixels to GUI units, 16 floats row
    // by row) at the start of each GUI pass.
    void (*guiInverse)(const float matrix[16]);
    // The sprite the cursor is drawn with (cursor_sprite); -1 for none.
    int32_t (*cursorSprite)();
    // The mouse of device 0 in window pixels.
    void (*mouseWindowPosition)(int32_t* x, int32_t* y);
    // Lays the UI layers of a layer class out in a rectangle (left, top,
    // right, bottom): each view pass asks for class 2 in the view's size,
    // the GUI pass for class 4 in the GUI rectangle (UILayer_LayoutAll).
    void (*layoutUILayers)(float left, float top, float right, float bottom, int32_t layerClass);
};

// The cursor sprite's frame: advanced by one every frame by the frame step.
extern int32_t g_CursorFrame;
// Installs the hooks (copied); null removes them.
void Room_SetDrawHooks(const RoomDrawHooks* hooks);
// The installed hooks (members null where none is installed).
const RoomDrawHooks& Room_DrawHooks();
// Applies the changes queued by events through the hook (nothing without
// one); the drawing phases and the room start and end call it.
void Room_ProcessPendingChanges();
// Frees the application surface and puts the drawing state (surface
// switches and size, port scale, current view) back to its start values.
// Start-up of a run, before its first frame.
void RoomDraw_Reset();

// Draws one frame of the current room (nothing but the GUI pass and the
// surface bookkeeping without a room). Called once per frame by the frame step.
void Room_DrawFrame();
// Draws the room as seen by the view now applied: draw begin, the layers
// and draw end of the room and view-space layers.
void Room_DrawView(const GR_CullRect& cull, float viewWidth, float viewHeight);
// Maps the visible views' ports onto the application surface: the port scale.
void Room_UpdateViews();
// Sizes the screen for the current room: the extent of the visible views'
// ports (at least 8 x 8), or the room's size without views, clamped to the
// display. A room start (and a loaded game) calls it.
void Room_UpdateWindowSize();
// The port scale Room_UpdateViews set (1, 1 without views).
float Room_GetPortScaleX();
float Room_GetPortScaleY();
// The view being drawn (0 to 7).
int32_t Room_GetCurrentView();
// A view's port on the application surface: its port rectangle scaled by
// the port scale and rounded, where the view pass puts the viewport.
GfxIntRect Room_ScaledPort(const RoomView& view);

// The application surface switches (application_surface_enable,
// application_surface_draw_enable) and its state.
void AppSurface_SetEnabled(bool enabled);
bool AppSurface_IsEnabled();
// Turns the surface and its use in the last frame on (start of a run).
void AppSurface_ResetSwitches();
void AppSurface_SetDrawAutomatically(bool on);
bool AppSurface_DrawsAutomatically();
// Asks for a new size, applied at the start of the next frame.
void AppSurface_RequestResize(int32_t width, int32_t height);
// The render target the room is drawn into (null while there is none).
GPUTexture* AppSurface_Texture();
int32_t AppSurface_Width();
int32_t AppSurface_Height();
// Frees the surface (end of the game, device release); the next frame
// drawn while enabled makes it again.
void AppSurface_Free();
// Draws a surface stretched into the rectangle of the current target, with
// the aspect ratio kept when asked; with resetStates the blending, culling,
// depth, fog, lighting, alpha test and stencil are off for the copy.
void AppSurface_DrawToScreen(GPUTexture* surface, float x, float y, float width, float height,
                             bool keepAspect, bool resetStates);

// True from the start of the GUI pass until its last event has run.
bool Gui_InPass();

// The GUI settings. An offset of kGuiOffsetNotSet is not set.
constexpr double kGuiOffsetNotSet = 2147483648.0;
struct GuiSettings {
    int32_t width, height;  // -1: follow the application surface
    bool maximise;
    float scaleX, scaleY;
    double offsetX, offsetY;
};
GuiSettings Gui_GetSettings();
// The GUI settings, port scales and in-GUI-pass flag back to their start
// values (a new game load).
void Gui_ResetSettings();
// display_set_gui_size: the size, maximise off, offsets not set, scales 1;
// during the GUI pass the transform is applied again at once.
void Gui_SetSize(int32_t width, int32_t height);
// display_set_gui_maximise: maximise on, offsets not set, scales 1, size
// -1; then, unless the arguments are exactly (-1, -1), the given values in
// the order x scale, y scale, x offset, y offset (count of them given).
void Gui_SetMaximise(const double* values, int32_t count);
// display_get_gui_width/height: the set size, or without one the screen's
// (maximise on or no application surface) or the application surface's,
// divided by the scale (0 counts as 1) and truncated.
int32_t Gui_GetWidth();
int32_t Gui_GetHeight();
// The GUI transform of the current settings: the view matrix (GUI units to
// screen, row vectors, translation (ox, oy, 16000)), its inverse (a window
// pixel to GUI units; a zero scale maps to the GUI origin) and the scales
// and offsets. Sets nothing.
void Gui_BuildTransform(Matrix4* view, Matrix4* inverse, float* scaleX, float* scaleY, float* offsetX,
                        float* offsetY);
// The GUI rectangle that covers the screen (left, top, right, bottom), and
// the two matrices when asked for.
void Gui_GetRect(int32_t rect[4], Matrix4* view, Matrix4* inverse);
// Sets the GUI view matrix and the GUI rectangle as the cull rectangle.
void Gui_ApplyTransform();
// As Gui_ApplyTransform, and the viewport over the whole screen and the GUI
// projection; the surface stack calls it when it empties during the GUI pass.
void Gui_RestoreTransform();
