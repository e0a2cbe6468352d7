// Window pixels to room positions over the application surface's letterbox
// rectangle, the port scale and the views' ports.
#include "runner/app/window_position.h"

#include <cmath>

#include "runner/app/shared_runner_block.h"
#include "runner/core/room.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/viewport.h"
#include "runner/input/input_state.h"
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

void Window_PositionToRoom(int32_t windowX, int32_t windowY, double* roomX, double* roomY) {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    Window_GetLetterboxRect(&left, &top, &right, &bottom);
    const CRoom* room = Room_Current;
    if (room == nullptr || right <= left || bottom <= top) {
        *roomX = double(windowX) - left;
        *roomY = double(windowY) - top;
        return;
    }
    float surfaceW = 0.0f, surfaceH = 0.0f;
    bool inUse = false;
    SurfaceSize(&surfaceW, &surfaceH, &inUse);
    // The point on the surface the room is drawn into.
    const float sx = (float(windowX) - float(left)) * surfaceW / float(right - left);
    const float sy = (float(windowY) - float(top)) * surfaceH / float(bottom - top);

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
    if (!anyView || portsRight <= portsLeft || portsBottom <= portsTop) {
        *roomX = Truncated(sx * float(room->width) / surfaceW);
        *roomY = Truncated(sy * float(room->height) / surfaceH);
        return;
    }
    const float px = sx / (surfaceW / (portsRight - portsLeft));
    const float py = sy / (surfaceH / (portsBottom - portsTop));
    // The highest-numbered view whose port holds the point; else the last
    // one tried, the lowest-numbered visible view.
    const RoomView* chosen = nullptr;
    for (int32_t i = ROOM_VIEW_COUNT - 1; i >= 0; --i) {
        const RoomView& view = room->views[i];
        if (!view.visible) continue;
        chosen = &view;
        if (px >= float(view.xport) && px < float(view.xport) + float(view.wport) && py >= float(view.yport) &&
            py < float(view.yport) + float(view.hport)) {
            break;
        }
    }
    const float portW = chosen->wport != 0 ? float(chosen->wport) : 1.0f;
    const float portH = chosen->hport != 0 ? float(chosen->hport) : 1.0f;
    *roomX = Truncated(chosen->xview + (px - float(chosen->xport)) * chosen->wview / portW);
    *roomY = Truncated(chosen->yview + (py - float(chosen->yport)) * chosen->hview / portH);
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
