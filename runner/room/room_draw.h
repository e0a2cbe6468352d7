// The frame's drawing of the current room: the application surface the room
// is drawn into, the pre-draw, the pass per visible view (or one pass over
// the whole room), the post-draw, the application surface put on the
// screen, and the GUI pass. Main thread only.
#pragma once

#include <cstdint>

#include "runner/gfx/viewport.h"

struct GPUTexture;

// What the room drawing asks of the main loop. Either member may be null.
struct RoomDrawHooks {
    // Applies the changes queued by events (after every draw-event phase).
    void (*processPendingChanges)();
    // The window colour the room's clears use (red in the low byte).
    uint32_t (*windowColour)();
};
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

// The application surface switches (application_surface_enable,
// application_surface_draw_enable) and its state.
void AppSurface_SetEnabled(bool enabled);
bool AppSurface_IsEnabled();
void AppSurface_SetDrawAutomatically(bool on);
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
