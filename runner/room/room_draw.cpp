// The frame's room drawing, the application surface and the GUI pass.
// Each visible view is drawn through the camera it names; without views the
// default camera shows the whole room.
#include "runner/room/room_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "runner/core/platform.h"
#include "runner/core/value_convert.h"
#include "runner/debug/profiler.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/gfx/matrix.h"
#include "runner/gfx/present.h"
#include "runner/gfx/render_state.h"
#include "runner/gfx/state_objects.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/vertex_format.h"
#include "runner/object/event.h"
#include "runner/room/camera.h"
#include "runner/room/layer.h"
#include "runner/room/layer_draw.h"
#include "runner/room/room.h"
#include "runner/gfx/texture_table.h"
#include "runner/room/surface.h"
#include "runner/room/viewport_records.h"
#include "runner/sprite/sprite.h"

namespace {

// Holds three sizes that can differ for a while: the one in use (width, height), the one the
// texture was made with, and the ones waiting for AppSurfaceStep to take up.
struct AppSurfaceState {
    bool enabled = true;
    // The switch as the last AppSurfaceStep saw it. AppSurfaceInUse goes by this one, so a change
    // made during a frame counts from the next step on.
    bool enabledLastFrame = true;
    GPUTexture* surface = nullptr;
    int32_t surfaceWidth = 0;  // the size the surface was made with
    int32_t surfaceHeight = 0;
    bool clearBeforeUse = false;  // a new surface holds no picture yet
    // -1 until a size is known; AppSurfaceStep then takes the screen's.
    int32_t width = -1;
    int32_t height = -1;
    // The size noted by AppSurface_SetEnabled while the surface was on, put back when it is turned
    // on again.
    int32_t requestedWidth = -1;
    int32_t requestedHeight = -1;
    // A resize waits here for the next AppSurfaceStep, so the surface is not replaced while a
    // frame is drawing into it.
    bool resizePending = false;
    int32_t resizeWidth = 0;
    int32_t resizeHeight = 0;
    bool drawAutomatically = true;
};

AppSurfaceState g_app;
// Every hook may be null, and each is tested before it is called.
RoomDrawHooks g_hooks = {};
// Pixels of the drawing target per unit of view port. Room_UpdateViews sets them and
// Room_ScaledPort applies them.
float g_portScaleX = 1.0f;
float g_portScaleY = 1.0f;
int32_t g_currentView = 0;
// While this is set, a change to the GUI settings also rebuilds the matrices at once.
bool g_inGuiPass = false;

// The GUI settings (display_set_gui_size, display_set_gui_maximise) and the
// transform the last GUI pass built from them.
struct GuiState {
    int32_t width = -1;  // -1: follow the application surface
    int32_t height = -1;
    bool maximise = false;
    float scaleX = 1.0f, scaleY = 1.0f;
    double offsetX = kGuiOffsetNotSet, offsetY = kGuiOffsetNotSet;
    // Written by ApplyGui; GuiPass hands the inverse to the mouse code.
    Matrix4 view = Matrix_Identity();
    Matrix4 inverse = Matrix_Identity();
};
GuiState g_gui;

void ProcessPendingChanges() {
    if (g_hooks.processPendingChanges != nullptr) g_hooks.processPendingChanges();
}

bool KeepAspect() {
    return (GR_GetScreenFlags() & SCREEN_FLAG_KEEP_ASPECT) != 0;
}

// The view index is kept both here and behind Room_SetCurrentView; setting it through this
// function keeps the two equal.
void SetCurrentView(int32_t view) {
    g_currentView = view;
    Room_SetCurrentView(view);
}

void ScreenSize(int* width, int* height) {
    // Both sizes are raised to at least 1, since they end up as divisors in the GUI scale: a
    // window of 0 by 0 counts as 1 by 1.
    GR_GetPortSize(width, height);
    *width = std::max(*width, 1);
    *height = std::max(*height, 1);
}

// The surface is an entry of the surface table, but the drawing layer frees
// every texture when the device goes; a surface no longer in the table or in
// the texture list is gone. A new
// texture made at the same address is told apart by its size and by having
// CPU pixels, which a render target never has (an image texture's are
// dropped once uploaded, so its flag tells it apart too).
bool SurfaceAlive() {
    if (g_app.surface == nullptr) return false;
    GPUTexture* entry = GR_Texture_GetD3D(GR_Surface_GetTextureId(Surface_AppId()));
    if (entry == g_app.surface) {
        // Compares addresses only until the texture turns up in the list, so a pointer to a freed
        // texture is never read through.
        for (GPUTexture* t = GR_TextureListHead(); t != nullptr; t = t->next) {
            if (t != g_app.surface) continue;
            if (t->pixels.empty() && !(t->flags & GPUTEX_FROM_IMAGE) && t->width == g_app.surfaceWidth &&
                t->height == g_app.surfaceHeight)
                return true;
            break;
        }
    }
    // Forgetting the pointer makes the next AppSurfaceStep create a new surface.
    g_app.surface = nullptr;
    return false;
}

GPUTexture* CreateSurface(int32_t width, int32_t height) {
    GPUTexture* t = Surface_CreateApp(std::max(width, 1), std::max(height, 1));
    // The size is taken from the texture that was made, because SurfaceAlive later compares
    // against exactly that. When creation fails, the old values stay.
    if (t != nullptr) {
        g_app.clearBeforeUse = true;
        g_app.surfaceWidth = t->width;
        g_app.surfaceHeight = t->height;
    }
    return t;
}

// Brings the surface in line with the switches and sizes set since the last frame. It runs before
// anything is drawn, because the viewports and port scales of the frame are computed from
// g_app.width and g_app.height.
void AppSurfaceStep() {
    int sw = 0, sh = 0;
    ScreenSize(&sw, &sh);
    if (g_app.enabled) {
        // Just turned on again: while it was off, width and height followed the screen, so the
        // noted size is put back first.
        if (!g_app.enabledLastFrame && g_app.requestedWidth > 0) {
            g_app.width = g_app.requestedWidth;
            g_app.height = g_app.requestedHeight;
        }
        if (g_app.width <= 0 || g_app.height <= 0) {
            g_app.width = sw;
            g_app.height = sh;
        }
        if (!SurfaceAlive()) g_app.surface = CreateSurface(g_app.width, g_app.height);
        if (g_app.resizePending) {
            g_app.resizePending = false;
            g_app.width = g_app.resizeWidth;
            g_app.height = g_app.resizeHeight;
            // If creation failed above there is nothing to replace, but width and height already
            // hold the new size, so the next step tries with that.
            if (g_app.surface != nullptr &&
                (g_app.surface->width != g_app.width || g_app.surface->height != g_app.height)) {
                g_app.surface = CreateSurface(g_app.width, g_app.height);
            }
        }
    } else {
        // With the surface off, the size in use is the screen's, so the code that sets viewports
        // from it needs no second case.
        g_app.width = sw;
        g_app.height = sh;
        AppSurface_Free();
    }
    g_app.enabledLastFrame = g_app.enabled;
}

// Needs the texture as well as the switch: when creation failed, the frame is drawn straight to
// the screen.
bool AppSurfaceInUse() {
    return g_app.enabledLastFrame && g_app.surface != nullptr;
}

GR_CullRect Rect(float left, float top, float right, float bottom) {
    return GR_CullRect{left, top, right, bottom};
}

// Draws the room once for each visible view, or once in full when views are off. Room_UpdateViews
// must have run in this frame, since the ports are scaled with the factors it computes.
void DrawViews(CRoom* room) {
    if (room->enableViews) {
        // Cleared once over the whole target before the loop; clearing inside it would wipe views
        // already drawn.
        if (room->clearViewportBackground) {
            GR_SetViewport(0, 0, g_app.width, g_app.height);
            Draw_ClearTarget(Draw_GetWindowColour());
        }
        for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) {
            SetCurrentView(i);
            const RoomView& view = room->views[i];
            if (!view.visible) continue;
            CameraManager& cameras = Camera_Manager();
            // A view with a surface draws into the whole surface; the others
            // into their ports.
            bool viewTarget = false;
            // The size given to the UI layers when the view has no camera; a surface or a camera
            // replaces it below.
            float viewWidth = float(view.wport), viewHeight = float(view.hport);
            if (view.surfaceId != -1 && GR_Surface_Exists(view.surfaceId)) {
                // Vertices still queued belong to the previous target, so they are drawn before it
                // changes.
                GR_FlushVerts();
                cameras.SetActiveCamera(view.cameraID);
                // Remembers whether the target was really set, so that the reset at the end of
                // this view matches it.
                viewTarget = GR_Surface_SetTargetExt(0, view.surfaceId, -1);
                const int32_t width = GR_Surface_GetWidth(view.surfaceId);
                const int32_t height = GR_Surface_GetHeight(view.surfaceId);
                GR_SetViewport(0, 0, width, height);
                viewWidth = float(width);
                viewHeight = float(height);
            } else {
                const GfxIntRect port = Room_ScaledPort(view);
                GR_SetViewport(port.x, port.y, port.width, port.height);
            }
            cameras.SetActiveCamera(view.cameraID);
            // A view naming no camera draws with the transform already set.
            if (ViewCamera* camera = cameras.GetActiveCamera()) {
                camera->Begin();
                // The begin script may have destroyed the camera: looked up again.
                cameras.SetActiveCamera(view.cameraID);
                if (ViewCamera* shown = cameras.GetActiveCamera()) {
                    shown->Apply();
                    viewWidth = shown->viewWidth;
                    viewHeight = shown->viewHeight;
                }
            }
            Room_DrawView(GR_GetCullRect(), viewWidth, viewHeight);
            // The draw events may have changed or destroyed the active camera, so the view's own
            // is selected and looked up again before End.
            cameras.SetActiveCamera(view.cameraID);
            if (ViewCamera* camera = cameras.GetActiveCamera()) camera->End();
            cameras.SetActiveCamera(-1);
            if (viewTarget) GR_Surface_ResetTarget();
        }
        GR_FlushVerts();
        return;
    }
    // Without views the room counts as view 0, and the default camera covers its full width and
    // height.
    SetCurrentView(0);
    GR_FlushVerts();
    GR_SetViewport(0, 0, g_app.width, g_app.height);
    Camera_ShowDefaultRect(0.0f, 0.0f, float(room->width), float(room->height), 0.0f);
    Room_DrawView(GR_GetCullRect(), float(room->width), float(room->height));
}

// A rectangle bound as the int32 it is converted to; NaN counts as 0 and
// the infinities as the int32 ends.
int32_t GuiBound(double value) {
    // NaN passes neither comparison below and has no defined conversion to an integer, so it is
    // handled first.
    if (std::isnan(value)) return 0;
    if (value <= double(INT32_MIN)) return INT32_MIN;
    if (value >= double(INT32_MAX)) return INT32_MAX;
    return int32_t(value);
}

// The GUI rectangle that covers the screen of sw by sh pixels under the
// transform's scales and offsets.
void GuiRectBounds(int sw, int sh, float sx, float sy, float ox, float oy, int32_t bounds[4]) {
    // The view's origin is the middle of the screen, and a GUI coordinate x lands at x * sx + ox;
    // this solves for x at each screen edge. With w = 1280, sx = 2 and ox = -640, the left edge is
    // (-640 + 640) / 2 = 0 and the right edge is (640 + 640) / 2 = 640. Rounding goes outward so
    // that the edge pixels stay covered.
    const double w = sw, h = sh;
    bounds[0] = GuiBound(std::floor((-w / 2 - ox) / sx));
    bounds[1] = GuiBound(std::floor((-h / 2 - oy) / sy));
    bounds[2] = GuiBound(std::ceil((w / 2 - ox) / sx));
    bounds[3] = GuiBound(std::ceil((h / 2 - oy) / sy));
}

GR_CullRect GuiRect(int sw, int sh, float sx, float sy, float ox, float oy) {
    int32_t b[4];
    GuiRectBounds(sw, sh, sx, sy, ox, oy, b);
    return Rect(float(b[0]), float(b[1]), float(b[2]), float(b[3]));
}

// Sets the GUI view matrix (and with restore the viewport and projection)
// and makes the GUI rectangle the cull rectangle; answers that rectangle.
GR_CullRect ApplyGui(bool restore) {
    int sw = 0, sh = 0;
    ScreenSize(&sw, &sh);
    if (restore) {
        GR_SetViewport(0, 0, sw, sh);
        Matrix4 projection;
        // The negative height turns the vertical axis over, so y grows downward as in window
        // pixels.
        Matrix_BuildOrtho(&projection, float(sw), -float(sh), 1.0f, 32000.0f);
        GR_SetMatrix(MATRIX_PROJECTION, projection);
    }
    float sx = 1, sy = 1, ox = 0, oy = 0;
    Gui_BuildTransform(&g_gui.view, &g_gui.inverse, &sx, &sy, &ox, &oy);
    GR_SetMatrix(MATRIX_VIEW, g_gui.view);
    const GR_CullRect rect = GuiRect(sw, sh, sx, sy, ox, oy);
    // This call takes a width and a height, while the rectangle holds its edges.
    GR_SetCullRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, 0.0f);
    return rect;
}

// The cursor sprite at the mouse, in window pixels: one unit of the view is
// one pixel from the window's top-left corner under the GUI projection.
void DrawCursor(int sw, int sh) {
    if (g_hooks.cursorSprite == nullptr) return;
    CSprite* sprite = Sprite_Get(g_hooks.cursorSprite());
    if (sprite == nullptr) return;
    Matrix4 view = Matrix_Identity();
    // Moves the origin from the middle of the screen to its top-left corner: for a width of 1280
    // the shift is -640. The projection must still be the one set by GuiPass.
    view.m[3][0] = -float(sw) * 0.5f;
    view.m[3][1] = -float(sh) * 0.5f;
    view.m[3][2] = 16000.0f;
    GR_SetMatrix(MATRIX_VIEW, view);
    int32_t x = 0, y = 0;
    if (g_hooks.mouseWindowPosition != nullptr) g_hooks.mouseWindowPosition(&x, &y);
    // The cull rectangle is still in GUI units while the cursor is placed in window pixels, so
    // culling is off for this one draw and put back afterwards.
    const bool culling = Sprite_GetCulling();
    Sprite_SetCulling(false);
    sprite->Draw(float(g_CursorFrame), float(x), float(y), 1.0f, 1.0f, 0.0f, 0xFFFFFF, 1.0f);
    Sprite_SetCulling(culling);
}

void GuiPass(int sw, int sh) {
    // Set before the events run, so that a script calling Gui_SetSize or Gui_SetMaximise in them
    // sees the change at once.
    g_inGuiPass = true;
    const GR_CullRect rect = ApplyGui(true);
    // Mouse positions read in GUI units from here on.
    if (g_hooks.guiInverse != nullptr) g_hooks.guiInverse(&g_gui.inverse.m[0][0]);
    if (g_hooks.layoutUILayers != nullptr)
        g_hooks.layoutUILayers(rect.left, rect.top, rect.right, rect.bottom, LAYER_CLASS_GUI);
    // The stages nest: begin for the GUI layers, GUI begin for the room's layers, the GUI layers
    // themselves, then the room's GUI event and the two end events. rect is computed once, so a
    // settings change during the pass moves the matrices but not the rectangle given to the later
    // stages.
    Layers_PerformDrawEvent(rect, EVENT_DRAW, DRAW_EVENT_BEGIN, LAYER_MASK_GUI);
    ProcessPendingChanges();
    Layers_PerformDrawEvent(rect, EVENT_DRAW, DRAW_EVENT_GUI_BEGIN, LAYER_MASK_ROOM_AND_VIEW);
    ProcessPendingChanges();
    Layers_Draw(rect, LAYER_MASK_GUI);
    ProcessPendingChanges();
    Layers_PerformDrawEvent(rect, EVENT_DRAW, DRAW_EVENT_GUI, LAYER_MASK_ROOM_AND_VIEW);
    ProcessPendingChanges();
    Layers_PerformDrawEvent(rect, EVENT_DRAW, DRAW_EVENT_END, LAYER_MASK_GUI);
    ProcessPendingChanges();
    Layers_PerformDrawEvent(rect, EVENT_DRAW, DRAW_EVENT_GUI_END, LAYER_MASK_ROOM_AND_VIEW);
    ProcessPendingChanges();
    g_inGuiPass = false;
}

}  // namespace

int32_t g_CursorFrame = 0;

void Room_SetDrawHooks(const RoomDrawHooks* hooks) {
    // The table is copied, so the caller's need not stay alive; null takes every hook out.
    g_hooks = hooks != nullptr ? *hooks : RoomDrawHooks{};
}

const RoomDrawHooks& Room_DrawHooks() { return g_hooks; }

// Resets the GUI settings and port scales but leaves the application surface alone; RoomDraw_Reset
// does both.
void Gui_ResetSettings() {
    g_portScaleX = g_portScaleY = 1.0f;
    g_inGuiPass = false;
    g_gui = GuiState{};
}

void RoomDraw_Reset() {
    // Freed before the state is replaced, as the fresh state no longer knows of a surface.
    AppSurface_Free();
    g_app = AppSurfaceState{};
    g_portScaleX = g_portScaleY = 1.0f;
    g_inGuiPass = false;
    g_gui = GuiState{};
    ViewPort_ResetAll();
    SetCurrentView(0);
}

// One frame in fixed order: surface step, pre-draw event, views (into the application surface when
// it is in use), post-draw event, the surface copied to the screen, GUI pass and cursor. Viewport
// and camera are set again after the views because these leave their own behind.
void Room_DrawFrame() {
    ProfilerScope sample(PROFILE_CATEGORY_STAGE, PROFILE_STAGE_DRAW_ROOM);
    if (g_hooks.windowColour != nullptr) Draw_SetWindowColour(g_hooks.windowColour());
    AppSurfaceStep();
    int sw = 0, sh = 0;
    ScreenSize(&sw, &sh);
    const GR_CullRect screen = Rect(0.0f, 0.0f, float(sw), float(sh));
    Camera_NextFrame();
    GR_SetViewport(0, 0, sw, sh);
    Camera_ShowDefaultRect(0.0f, 0.0f, float(sw), float(sh), 0.0f);
    g_portScaleX = g_portScaleY = 1.0f;

    CRoom* room = Room_Current;
    const bool clearDisplay = room != nullptr && room->clearDisplayBuffer;
    // Decided once for the frame, so that the push, the pop and the final copy agree even if an
    // event turns the surface off in between.
    const bool useSurface = AppSurfaceInUse();
    const bool cleared = Layers_PerformPreDraw(screen, EVENT_DRAW, DRAW_EVENT_PRE, clearDisplay);
    ProcessPendingChanges();
    bool clearLater = false;
    if (clearDisplay && !cleared) {
        if (useSurface) {
            // The views are about to go into the surface, so the screen itself is cleared later,
            // after the surface has been taken off as the target.
            clearLater = true;
        } else {
            Draw_ClearTarget(Draw_GetWindowColour());
        }
    }

    if (useSurface) {
        // Anything queued by the pre-draw event must reach the screen before the target changes.
        GR_FlushVerts();
        GR_PushRenderTargets();
        // With its own depth and stencil buffer, as any surface set as a
        // target without a depth surface of another.
        const SurfaceEntry* app = GR_Surface_Get(Surface_AppId());
        GPUTexture* depth = app != nullptr ? GR_Texture_GetD3D(app->depthTexture) : nullptr;
        GR_SetRenderTarget(0, g_app.surface, depth);
        if (g_app.clearBeforeUse) {
            // Its memory is whatever the device left there.
            g_app.clearBeforeUse = false;
            // Covers the whole texture, so that the clear does not stop at the screen-sized
            // viewport set earlier.
            GR_SetViewport(0, 0, g_app.surfaceWidth, g_app.surfaceHeight);
            GR_Clear(0, 1.0f, 0, 7);
        }
    }
    // Must come after AppSurfaceStep, whose size it divides by, and before DrawViews, which uses
    // the resulting scales.
    Room_UpdateViews();
    if (room != nullptr) DrawViews(room);
    if (useSurface) GR_PopRenderTargets();

    GR_SetViewport(0, 0, sw, sh);
    Camera_ShowDefaultRect(0.0f, 0.0f, float(sw), float(sh), 0.0f);
    // The post-draw event works in screen pixels, so it runs with scales of 1; the frame's own
    // scales are put back for whoever asks after it.
    const float keptX = g_portScaleX, keptY = g_portScaleY;
    g_portScaleX = g_portScaleY = 1.0f;
    if (clearLater) Draw_ClearTarget(Draw_GetWindowColour());
    Layers_PerformDrawEvent(screen, EVENT_DRAW, DRAW_EVENT_POST, LAYER_MASK_ROOM_AND_VIEW);
    ProcessPendingChanges();
    g_portScaleX = keptX;
    g_portScaleY = keptY;

    GR_SetDepth(0.0f);
    if (g_app.drawAutomatically && useSurface) {
        AppSurface_DrawToScreen(g_app.surface, 0.0f, 0.0f, float(sw), float(sh), KeepAspect(),
                                true);
    }
    GuiPass(sw, sh);
    // Every surface set during the frame must have been reset by now; when
    // one was not, no cursor is drawn.
    if (Surface_CheckStackBalanced()) DrawCursor(sw, sh);
    SetCurrentView(0);
    // Between frames the default camera is the active one.
    Camera_Manager().SetActiveCamera(Camera_GetDefaultId());
}

// The part shared by every view and by a room without views: begin event, layers, end event.
// Viewport, target and camera must already be set. viewWidth and viewHeight serve only to lay out
// the view's UI layers, while cull limits the drawing.
void Room_DrawView(const GR_CullRect& cull, float viewWidth, float viewHeight) {
    ProfilerScope sample(PROFILE_CATEGORY_STAGE, PROFILE_STAGE_DRAW_THE_ROOM);
    CRoom* room = Room_Current;
    if (room != nullptr && room->clearDisplayBuffer) GR_Clear(0, 1.0f, 0, 6);
    if (g_hooks.layoutUILayers != nullptr) g_hooks.layoutUILayers(0.0f, 0.0f, viewWidth, viewHeight, LAYER_CLASS_VIEW_UI);
    Layers_PerformDrawEvent(cull, EVENT_DRAW, DRAW_EVENT_BEGIN, LAYER_MASK_ROOM_AND_VIEW);
    // Changes asked for during the begin event are applied before the layers are drawn.
    ProcessPendingChanges();
    Layers_Draw(cull, LAYER_MASK_ROOM_AND_VIEW);
    ProcessPendingChanges();
    Layers_PerformDrawEvent(cull, EVENT_DRAW, DRAW_EVENT_END, LAYER_MASK_ROOM_AND_VIEW);
    ProcessPendingChanges();
}

// Updates the cameras of all visible views in a first pass, then registers the ports and measures
// the area they span in a second.
void Room_UpdateViews() {
    CRoom* room = Room_Current;
    if (room == nullptr) return;
    if (!room->enableViews) {
        // Ports registered while views were on must not outlive the switch to none.
        for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) ViewPort_Unregister(i);
        return;
    }
    for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) {
        if (!room->views[i].visible) continue;
        // The update runs with its own view as the current one; view 0 is put back after the loop.
        SetCurrentView(i);
        if (ViewCamera* camera = Camera_Manager().GetCamera(room->views[i].cameraID)) camera->Update();
    }
    SetCurrentView(0);
    // The bounds start inside out, so that the first visible port replaces all four. With no
    // visible view right stays below left, and the test at the end fails.
    float left = 999999.0f, top = 999999.0f, right = -999999.0f, bottom = -999999.0f;
    for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) {
        const RoomView& view = room->views[i];
        // Done for hidden views too, so a view that was just hidden loses its port.
        ViewPort_Unregister(i);
        if (!view.visible) continue;
        ViewPort_Register(i, float(view.xport), float(view.yport), float(view.wport), float(view.hport),
                              view.xview, view.yview, view.wview, view.hview, view.angle, view.surfaceId,
                              view.cameraID);
        left = std::min(left, float(view.xport));
        top = std::min(top, float(view.yport));
        // Ports come from the file: summed in 64 bits.
        right = std::max(right, float(int64_t(view.xport) + view.wport));
        bottom = std::max(bottom, float(int64_t(view.yport) + view.hport));
    }
    // No visible view, or ports of no size: nothing is drawn through views,
    // and the scale stays as it was rather than becoming infinite.
    if (right > left && bottom > top) {
        // Stretches the area spanned by the ports over the surface: two ports 640 wide side by
        // side span 1280, so a surface 1920 wide gives a scale of 1.5.
        g_portScaleX = float(g_app.width) / (right - left);
        g_portScaleY = float(g_app.height) / (bottom - top);
    }
}

void Room_UpdateWindowSize() {
    const CRoom* room = Room_Current;
    if (room == nullptr) return;
    // Ports come from the game data: their ends are summed in 64 bits.
    int64_t width = room->width, height = room->height;
    if (room->enableViews) {
        // With views on, the window is sized by the ports alone; 8 is what remains when no view is
        // visible.
        width = height = 8;
        for (const RoomView& view : room->views) {
            if (!view.visible) continue;
            // Measured from 0, not from the leftmost port as in Room_UpdateViews: a lone port at
            // 100 with a width of 200 asks for a window of 300.
            width = std::max(width, int64_t(view.xport) + view.wport);
            height = std::max(height, int64_t(view.yport) + view.hport);
        }
    }
    int displayWidth = 0, displayHeight = 0;
    GR_GetMonitorSize(&displayWidth, &displayHeight);
    // A display size of 0 or less counts as unknown and sets no limit of its own; INT32_MAX then
    // keeps the conversion to int in range.
    width = std::min<int64_t>(width, displayWidth > 0 ? displayWidth : INT32_MAX);
    height = std::min<int64_t>(height, displayHeight > 0 ? displayHeight : INT32_MAX);
    GR_SetScreenSize(int(width), int(height));
}

void Room_ProcessPendingChanges() {
    ProcessPendingChanges();
}

GfxIntRect Room_ScaledPort(const RoomView& view) {
    // Adding a half rounds positive values to the nearest pixel: 33 * 1.5 + 0.5 = 50. Position and
    // size are rounded separately.
    return GfxIntRect{Real_TruncateToInt32(float(view.xport) * g_portScaleX + 0.5f),
                      Real_TruncateToInt32(float(view.yport) * g_portScaleY + 0.5f),
                      Real_TruncateToInt32(float(view.wport) * g_portScaleX + 0.5f),
                      Real_TruncateToInt32(float(view.hport) * g_portScaleY + 0.5f)};
}

float Room_GetPortScaleX() {
    return g_portScaleX;
}
float Room_GetPortScaleY() {
    return g_portScaleY;
}
int32_t Room_GetCurrentView() {
    return g_currentView;
}

void AppSurface_SetEnabled(bool enabled) {
    // Noted only while the surface is on. Turning it off twice therefore keeps the real size,
    // which the screen's would otherwise replace.
    if (g_app.enabled) {
        g_app.requestedWidth = g_app.width;
        g_app.requestedHeight = g_app.height;
    }
    g_app.enabled = enabled;
}
bool AppSurface_IsEnabled() {
    return g_app.enabled;
}
// Sets both flags, so AppSurfaceStep does not treat the next frame as a fresh switch-on and leaves
// the requested size unused.
void AppSurface_ResetSwitches() {
    g_app.enabled = true;
    g_app.enabledLastFrame = true;
}
void AppSurface_SetDrawAutomatically(bool on) {
    g_app.drawAutomatically = on;
}
bool AppSurface_DrawsAutomatically() {
    return g_app.drawAutomatically;
}

void AppSurface_RequestResize(int32_t width, int32_t height) {
    // Sizes of 0 or less are dropped without disturbing a resize that is already waiting;
    // otherwise the latest request wins.
    if (width <= 0 || height <= 0) return;
    g_app.resizePending = true;
    g_app.resizeWidth = width;
    g_app.resizeHeight = height;
}

GPUTexture* AppSurface_Texture() {
    // Checked on every call, so a texture lost with the device gives null rather than an old
    // pointer.
    return SurfaceAlive() ? g_app.surface : nullptr;
}
int32_t AppSurface_Width() {
    return g_app.width;
}
int32_t AppSurface_Height() {
    return g_app.height;
}

void AppSurface_Free() {
    Surface_FreeApp();
    g_app.surface = nullptr;
}

// Draws the surface as one textured quad into the given rectangle of the current viewport, and
// puts the matrices back afterwards. resetStates also shelves the user's shader and render states
// for the duration.
void AppSurface_DrawToScreen(GPUTexture* surface, float x, float y, float width, float height,
                             bool keepAspect, bool resetStates) {
    const int64_t start = Platform_TimeMicroseconds();
    GR_FlushVerts();
    // Leaves before any state is changed, so there is nothing to restore; the size test also keeps
    // the aspect division below from dividing by 0.
    if (surface == nullptr || surface->width <= 0 || surface->height <= 0) return;
    const float sw = float(surface->width), sh = float(surface->height);
    if (keepAspect) {
        // Shrinks one side to keep the surface's shape and centres the result. A surface of 1280
        // by 720 in 1024 by 768 fits at a height of 576, so y moves down by (768 - 576) / 2 = 96.
        // One of 640 by 480 in 1280 by 720 would need 960 rows, so its width becomes 960 and x
        // moves by 160.
        const float a = sw / sh, fitted = width / a;
        if (height > fitted) {
            const float drawn = sh / sw * width;
            y += (height - drawn) * 0.5f;
            height = drawn;
        } else if (fitted > height) {
            const float drawn = a * height;
            x += (width - drawn) * 0.5f;
            width = drawn;
        }
    }
    if (resetStates) {
        // With blending and the alpha test off, the surface replaces what is on the screen
        // whatever its alpha holds.
        GR_Shader_SuspendUser(true);
        GR_D3D_SaveStateBlock();
        for (int state : {RS_CULLMODE, RS_ZTESTENABLE, RS_LIGHTING, RS_FOGENABLE, RS_BLENDENABLE,
                          RS_ALPHATESTENABLE, RS_STENCILENABLE})
            GR_D3D_SetRenderState(state, 0);
    }
    Matrix4 world, view, projection;
    GR_GetMatrix(MATRIX_WORLD, &world);
    GR_GetMatrix(MATRIX_VIEW, &view);
    GR_GetMatrix(MATRIX_PROJECTION, &projection);
    const Matrix4 identity = Matrix_Identity();
    GR_SetMatrices(&identity, &identity, &identity);
    // Placed in clip space over the viewport, which covers the screen.
    int vx = 0, vy = 0, vw = 1, vh = 1;
    GR_GetViewport(&vx, &vy, &vw, &vh);
    // Maps the viewport to the range -1 to 1: with a viewport 1280 wide, x = 0 gives -1 and x =
    // 1280 gives 1. The vertical pair is turned over because clip space grows upward, so y = 0
    // gives 1.
    const float l = (x - float(vx)) / float(std::max(vw, 1)) * 2.0f - 1.0f;
    const float r = (x + width - float(vx)) / float(std::max(vw, 1)) * 2.0f - 1.0f;
    const float t = 1.0f - (y - float(vy)) / float(std::max(vh, 1)) * 2.0f;
    const float b = 1.0f - (y + height - float(vy)) / float(std::max(vh, 1)) * 2.0f;
    // Strip order: bottom left, top left, bottom right, top right. White at full alpha leaves the
    // texture's colours unchanged.
    const VertexTexColourPos quad[4] = {{0, 1, 0xFFFFFFFFu, l, b, 0},
                         {0, 0, 0xFFFFFFFFu, l, t, 0},
                         {1, 1, 0xFFFFFFFFu, r, b, 0},
                         {1, 0, 0xFFFFFFFFu, r, t, 0}};
    // When no vertices are granted the quad is skipped, but everything below still runs and
    // restores the state.
    if (auto* out = static_cast<VertexTexColourPos*>(
            GR_AllocVerts(PRIM_TRIANGLESTRIP, surface, VERTEX_FORMAT_TEX_COLOUR_POS, 4))) {
        for (int i = 0; i < 4; ++i) out[i] = quad[i];
    }
    // The quad has to be drawn while the identity matrices are still set, so the flush comes
    // before they are replaced.
    GR_FlushVerts();
    GR_SetMatrices(&world, &view, &projection);
    if (resetStates) {
        // Undoes the save in reverse: the state block first, then the tracked render states, and
        // the user's shader last.
        GR_D3D_RestoreStateBlock();
        RenderStateManager::ApplyAll();
        GR_Shader_SuspendUser(false);
    }
    GR_AddSurfacePassTime(Platform_TimeMicroseconds() - start);
}

GuiSettings Gui_GetSettings() {
    return {g_gui.width, g_gui.height, g_gui.maximise, g_gui.scaleX, g_gui.scaleY, g_gui.offsetX, g_gui.offsetY};
}

// Choosing a size ends maximise mode and discards its scales and offsets. A negative size makes
// that axis follow the application surface, or the screen when none is in use.
void Gui_SetSize(int32_t width, int32_t height) {
    g_gui.width = width;
    g_gui.height = height;
    g_gui.maximise = false;
    g_gui.offsetX = g_gui.offsetY = kGuiOffsetNotSet;
    g_gui.scaleX = g_gui.scaleY = 1.0f;
    if (g_inGuiPass) Gui_ApplyTransform();
}

// Values are taken in the order scale x, scale y, offset x, offset y. Those not given keep the
// defaults set here, and with a count of 0 the array is not read.
void Gui_SetMaximise(const double* values, int32_t count) {
    g_gui.maximise = true;
    g_gui.offsetX = g_gui.offsetY = kGuiOffsetNotSet;
    g_gui.scaleX = g_gui.scaleY = 1.0f;
    g_gui.width = g_gui.height = -1;
    // Exactly two values, both -1, ask for the defaults; they are not scales.
    if (!(count == 2 && values[0] == -1.0 && values[1] == -1.0)) {
        if (count > 0) g_gui.scaleX = float(values[0]);
        if (count > 1) g_gui.scaleY = float(values[1]);
        if (count > 2) g_gui.offsetX = float(values[2]);
        if (count > 3) g_gui.offsetY = float(values[3]);
    }
    if (g_inGuiPass) Gui_ApplyTransform();
}

namespace {

// The GUI size on one axis when none is set: the screen's with maximise on
// or without an application surface, else the surface's.
int32_t GuiFollowedSize(bool width) {
    int sw = 0, sh = 0;
    ScreenSize(&sw, &sh);
    if (g_gui.maximise || !AppSurfaceInUse()) return width ? sw : sh;
    return width ? g_app.width : g_app.height;
}

// The size scripts are told: the set or followed size divided by the scale, with the fraction cut.
// A width of 1280 at scale 2 gives 640. A scale of 0 counts as 1 here, so the answer stays finite.
int32_t GuiExtent(int32_t size, bool width, float scale) {
    const double base = size >= 0 ? size : GuiFollowedSize(width);
    const double divided = base / (scale == 0.0f ? 1.0 : double(scale));
    return GuiBound(std::trunc(divided));
}

}  // namespace

int32_t Gui_GetWidth() { return GuiExtent(g_gui.width, true, g_gui.scaleX); }
int32_t Gui_GetHeight() { return GuiExtent(g_gui.height, false, g_gui.scaleY); }

// Computes the matrix from GUI units to a view centred on the screen, and the inverse that turns
// mouse pixels into GUI units. It changes no settings, so Gui_GetRect can call it outside the GUI
// pass.
void Gui_BuildTransform(Matrix4* view, Matrix4* inverse, float* scaleX, float* scaleY, float* offsetX,
                        float* offsetY) {
    int sw = 0, sh = 0;
    ScreenSize(&sw, &sh);
    const float guiW = float(g_gui.width >= 0 ? g_gui.width : (AppSurfaceInUse() ? g_app.width : sw));
    const float guiH = float(g_gui.height >= 0 ? g_gui.height : (AppSurfaceInUse() ? g_app.height : sh));
    // The full screen unless the letterbox hook narrows it. Only the branch without maximise uses
    // this rectangle.
    int32_t left = 0, top = 0, right = sw, bottom = sh;
    if (g_hooks.letterboxRect != nullptr) g_hooks.letterboxRect(&left, &top, &right, &bottom);
    float sx, sy, ox, oy;
    if (g_gui.maximise) {
        // Puts the GUI origin at the top-left corner; floor keeps it on a whole pixel, so a width
        // of 1281 gives -640. Offsets that were set move it from there.
        ox = -std::floor(float(sw) * 0.5f);
        oy = -std::floor(float(sh) * 0.5f);
        if (g_gui.offsetX != kGuiOffsetNotSet) ox += float(g_gui.offsetX);
        if (g_gui.offsetY != kGuiOffsetNotSet) oy += float(g_gui.offsetY);
        sx = g_gui.scaleX;
        sy = g_gui.scaleY;
    } else {
        // Stretches the GUI over the rectangle: 960 units on 1920 pixels give sx = 2 and ox =
        // -960, so unit 0 lies at the left edge and unit 960 at 960 * 2 - 960 = 960, the right
        // one.
        sx = float(right - left) / guiW;
        sy = float(bottom - top) / guiH;
        ox = -float(right - left) * 0.5f;
        oy = -float(bottom - top) * 0.5f;
    }
    *view = Matrix_Identity();
    view->m[0][0] = sx;
    view->m[1][1] = sy;
    view->m[3][0] = ox;
    view->m[3][1] = oy;
    view->m[3][2] = 16000.0f;
    // A zero or non-finite scale has no inverse: the mouse maps to the GUI
    // origin on that axis.
    const auto invert = [](float s) { return s != 0.0f && std::isfinite(1.0f / s) ? 1.0f / s : 0.0f; };
    *inverse = Matrix_Identity();
    inverse->m[0][0] = invert(sx);
    inverse->m[1][1] = invert(sy);
    // Mouse pixels count from the window's corner, the view from its middle, hence the half
    // screen. With a picture 1440 wide on a screen of 1920, ox is -720 and the shift is -(960 -
    // 720) / sx, so pixel 240 becomes GUI coordinate 0.
    inverse->m[3][0] = -(float(sw) * 0.5f + ox) * invert(sx);
    inverse->m[3][1] = -(float(sh) * 0.5f + oy) * invert(sy);
    inverse->m[3][2] = -1.0f;
    *scaleX = sx;
    *scaleY = sy;
    *offsetX = ox;
    *offsetY = oy;
}

// Works from the current settings on each call and sets no matrix or cull rectangle, unlike
// ApplyGui. Either matrix pointer may be null.
void Gui_GetRect(int32_t rect[4], Matrix4* view, Matrix4* inverse) {
    int sw = 0, sh = 0;
    ScreenSize(&sw, &sh);
    Matrix4 v, i;
    float sx = 1, sy = 1, ox = 0, oy = 0;
    Gui_BuildTransform(&v, &i, &sx, &sy, &ox, &oy);
    GuiRectBounds(sw, sh, sx, sy, ox, oy, rect);
    if (view != nullptr) *view = v;
    if (inverse != nullptr) *inverse = i;
}

// Replaces the view matrix and cull rectangle only, for a settings change in the middle of the GUI
// pass.
void Gui_ApplyTransform() { ApplyGui(false); }
// Sets viewport and projection as well, for use after something else has changed them.
void Gui_RestoreTransform() { ApplyGui(true); }

bool Gui_InPass() {
    return g_inGuiPass;
}
