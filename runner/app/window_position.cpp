// Window pixels to room positions over the application surface's letterbox
// rectangle, the port scale and the views' ports.
#include "runner/app/window_position.h"

#include <cmath>

#include "runner/app/shared_runner_block.h"
#include "runner/core/room.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/viewport.h"
#include "runner/input/input_state.h"
#include "runner/room/camera.h"
#include "runner/room/room_draw.h"

namespace {

constexpr int32_t kPointerDevices = 10;

// The size of what the room is drawn into: the application surface while it
// is in use, else the screen.
void SurfaceSize(float* width, float* height, bool* inUse) {
    *inUse = AppSurface_IsEnabled() && AppSurface_Texture() != nullptr;
    int w = 0, h = 0;
    if (*inUse) {
        w = AppSurface_Width();
        h = AppSurface_Height();
    } else {
        GR_GetPortSize(&w, &h);
    }
    *width = float(w > 0 ? w : 1);
    *height = float(h > 0 ? h : 1);
}

// A room position truncated toward zero; a value that is no number (from a
// degenerate port) reads 0.
double Truncated(float value) {
    return std::isfinite(value) ? double(std::trunc(value)) : 0.0;
}

}  // namespace

void Window_GetLetterboxRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
    const SharedRunnerBlock& block = *g_pSharedRunnerBlock;
    const float clientW = float(block.clientWidth), clientH = float(block.clientHeight);
    *left = *top = 0;
    *right = block.clientWidth;
    *bottom = block.clientHeight;
    float surfaceW = 0.0f, surfaceH = 0.0f;
    bool inUse = false;
    SurfaceSize(&surfaceW, &surfaceH, &inUse);
    if (!inUse || !(GR_GetScreenFlags() & SCREEN_FLAG_KEEP_ASPECT) || clientW <= 0.0f || clientH <= 0.0f) return;
    const float aspect = surfaceW / surfaceH;
    if (clientH > clientW / aspect) {
        const float drawn = surfaceH / surfaceW * clientW;
        const float offset = std::round((clientH - drawn) * 0.5f);
        *top = int32_t(offset);
        *bottom = int32_t(std::round(offset + drawn));
    } else {
        const float drawn = aspect * clientH;
        const float offset = std::round((clientW - drawn) * 0.5f);
        *left = int32_t(offset);
        *right = int32_t(std::round(offset + drawn));
    }
}

namespace {

// Where a window pixel falls: the point on the surface the room is drawn
// into, and, with visible views, the point in port space and the view
// chosen for it (the highest-numbered visible view whose port holds it,
// else the lowest-numbered visible view; held says which).
struct PortPoint {
    float sx = 0.0f, sy = 0.0f;
    float surfaceW = 1.0f, surfaceH = 1.0f;
    float px = 0.0f, py = 0.0f;
    const RoomView* chosen = nullptr;
    bool held = false;
};

// False without a room or with an empty letterbox rectangle.
bool MapToPorts(const CRoom* room, int32_t windowX, int32_t windowY, PortPoint* out) {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    Window_GetLetterboxRect(&left, &top, &right, &bottom);
    if (room == nullptr || right <= left || bottom <= top) return false;
    bool inUse = false;
    SurfaceSize(&out->surfaceW, &out->surfaceH, &inUse);
    out->sx = (float(windowX) - float(left)) * out->surfaceW / float(right - left);
    out->sy = (float(windowY) - float(top)) * out->surfaceH / float(bottom - top);

    // The visible views' ports, stretched over the surface as the room
    // drawing stretches them.
    float portsRight = 0.0f, portsBottom = 0.0f, portsLeft = 0.0f, portsTop = 0.0f;
    bool anyView = false;
    if (room->enableViews) {
        for (const RoomView& view : room->views) {
            if (!view.visible) continue;
            const float x0 = float(view.xport), y0 = float(view.yport);
            const float x1 = x0 + float(view.wport), y1 = y0 + float(view.hport);
            portsLeft = anyView ? std::fmin(portsLeft, x0) : x0;
            portsTop = anyView ? std::fmin(portsTop, y0) : y0;
            portsRight = anyView ? std::fmax(portsRight, x1) : x1;
            portsBottom = anyView ? std::fmax(portsBottom, y1) : y1;
            anyView = true;
        }
    }
    if (!anyView || portsRight <= portsLeft || portsBottom <= portsTop) return true;
    out->px = out->sx / (out->surfaceW / (portsRight - portsLeft));
    out->py = out->sy / (out->surfaceH / (portsBottom - portsTop));
    for (int32_t i = ROOM_VIEW_COUNT - 1; i >= 0; --i) {
        const RoomView& view = room->views[i];
        if (!view.visible) continue;
        out->chosen = &view;
        if (out->px >= float(view.xport) && out->px < float(view.xport) + float(view.wport) &&
            out->py >= float(view.yport) && out->py < float(view.yport) + float(view.hport)) {
            out->held = true;
            break;
        }
    }
    return true;
}

// The world rectangle a view shows: its camera's (its own without a camera).
void ShownRect(const RoomView& view, float* x, float* y, float* w, float* h) {
    *x = view.xview;
    *y = view.yview;
    *w = view.wview;
    *h = view.hview;
    if (const ViewCamera* camera = Camera_Manager().GetCamera(view.cameraID)) {
        *x = camera->viewX;
        *y = camera->viewY;
        *w = camera->viewWidth;
        *h = camera->viewHeight;
    }
}

}  // namespace

void Window_PositionToRoom(int32_t windowX, int32_t windowY, double* roomX, double* roomY) {
    const CRoom* room = Room_Current;
    PortPoint p;
    if (!MapToPorts(room, windowX, windowY, &p)) {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        Window_GetLetterboxRect(&left, &top, &right, &bottom);
        *roomX = double(windowX) - left;
        *roomY = double(windowY) - top;
        return;
    }
    if (p.chosen == nullptr) {
        *roomX = Truncated(p.sx * float(room->width) / p.surfaceW);
        *roomY = Truncated(p.sy * float(room->height) / p.surfaceH);
        return;
    }
    const RoomView& chosen = *p.chosen;
    const float portW = chosen.wport != 0 ? float(chosen.wport) : 1.0f;
    const float portH = chosen.hport != 0 ? float(chosen.hport) : 1.0f;
    float vx = 0, vy = 0, vw = 0, vh = 0;
    ShownRect(chosen, &vx, &vy, &vw, &vh);
    *roomX = Truncated(vx + (p.px - float(chosen.xport)) * vw / portW);
    *roomY = Truncated(vy + (p.py - float(chosen.yport)) * vh / portH);
}

bool Window_ViewAtWindow(int32_t windowX, int32_t windowY, float* viewX, float* viewY) {
    PortPoint p;
    if (!MapToPorts(Room_Current, windowX, windowY, &p) || !p.held) return false;
    float w = 0, h = 0;
    ShownRect(*p.chosen, viewX, viewY, &w, &h);
    return true;
}

void Window_MouseRoomPosition(int32_t device, double* roomX, double* roomY) {
    *roomX = *roomY = 0.0;
    if (device < 0 || device >= kPointerDevices) return;
    const int32_t x = Input_DeviceRawX(device), y = Input_DeviceRawY(device);
    if (Room_Current == nullptr) {
        *roomX = x;
        *roomY = y;
        return;
    }
    Window_PositionToRoom(x, y, roomX, roomY);
}
