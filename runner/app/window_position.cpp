// Window pixels to room positions over the application surface's letterbox
// rectangle, the port-to-surface scales and the view-port records of the
// last drawn frame.
#include "runner/app/window_position.h"

#include <cmath>

#include "runner/core/room.h"
#include "runner/core/value_convert.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/viewport.h"
#include "runner/input/input_state.h"
#include "runner/room/camera.h"
#include "runner/room/room_draw.h"
#include "runner/room/viewport_records.h"
#include "runner/window/shared_runner_block.h"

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

void Window_GetLetterboxOffsets(int32_t* offsetX, int32_t* offsetY) {
    int32_t right = 0, bottom = 0;
    Window_GetLetterboxRect(offsetX, offsetY, &right, &bottom);
}

namespace {

// A window point in port space: the point on the application surface,
// stretched from the drawn ports' extent back to port pixels. A client area
// no wider than its bars gives no number, which the conversion turns into
// the most negative integer rather than anything undefined.
struct PortPoint {
    int32_t x = 0;
    int32_t y = 0;
};

PortPoint ToPortSpace(int32_t windowX, int32_t windowY) {
    int32_t offsetX = 0, offsetY = 0;
    Window_GetLetterboxOffsets(&offsetX, &offsetY);
    const SharedRunnerBlock& block = *g_pSharedRunnerBlock;
    const float scaleX = Room_GetPortScaleX(), scaleY = Room_GetPortScaleY();
    const float factorX = float(AppSurface_Width()) / float(block.clientWidth - 2 * offsetX) / scaleX;
    const float factorY = float(AppSurface_Height()) / float(block.clientHeight - 2 * offsetY) / scaleY;
    PortPoint p;
    p.x = Real_TruncateToInt32(double(float(windowX - offsetX) * factorX));
    p.y = Real_TruncateToInt32(double(float(windowY - offsetY) * factorY));
    return p;
}

bool PortHolds(const ViewPortRecord& record, PortPoint p) {
    return record.portX <= float(p.x) && float(p.x) < record.portX + record.portWidth && record.portY <= float(p.y) &&
           float(p.y) < record.portY + record.portHeight;
}

// The room view of a record: records 0 to 7 of the current room.
const RoomView* RoomViewOf(int32_t index) {
    const CRoom* room = Room_Current;
    if (room == nullptr || index < 0 || index >= ROOM_VIEW_COUNT) return nullptr;
    return &room->views[index];
}

// A registered record whose room view is visible and drawn to the screen.
bool Eligible(int32_t index) {
    const ViewPortRecord* record = ViewPort_Get(index);
    const RoomView* view = RoomViewOf(index);
    return record != nullptr && record->registered && view != nullptr && view->visible && view->surfaceId == -1;
}

// The camera's inverse view-projection carries a normalised port point
// (-1 at the port's top-left on both axes) into the room.
void ThroughCamera(const ViewPortRecord& record, int32_t* outX, int32_t* outY) {
    ViewCamera* camera = Camera_Manager().GetCamera(record.cameraId);
    if (camera == nullptr) return;
    if (camera->stale) camera->Rebuild();
    const Matrix4& m = camera->inverseViewProjection;
    const float nx = float(*outX) / record.portWidth * 2.0f - 1.0f;
    const float ny = float(*outY) / record.portHeight * 2.0f - 1.0f;
    // Rounded half up on both sides of 0: truncating after adding a half
    // would put every negative point one pixel toward 0.
    *outX = Real_TruncateToInt32(std::floor(double(m.m[1][0] * ny + m.m[0][0] * nx + m.m[3][0]) + 0.5));
    *outY = Real_TruncateToInt32(std::floor(double(m.m[1][1] * ny + m.m[0][1] * nx + m.m[3][1]) + 0.5));
}

// The search of the views from 31 down: the first view that passes the test
// and whose port holds the point, else -1; *last is the last view that
// passed the test (-1 when none did).
template <typename Test>
int32_t SearchViews(PortPoint p, Test test, int32_t* last) {
    *last = -1;
    for (int32_t i = VIEWPORT_RECORD_COUNT - 1; i >= 0; --i) {
        if (!test(i)) continue;
        *last = i;
        if (PortHolds(*ViewPort_Get(i), p)) return i;
    }
    return -1;
}

}  // namespace

void View_WindowToRoom(int32_t view, int32_t windowX, int32_t windowY, int32_t* outX, int32_t* outY,
                       bool throughCamera) {
    const ViewPortRecord* record = ViewPort_Get(view);
    if (record == nullptr || !record->registered || record->portWidth == 0.0f || record->portHeight == 0.0f) return;
    const PortPoint p = ToPortSpace(windowX, windowY);
    *outX = int32_t(int64_t(p.x) - Real_TruncateToInt32(record->portX));
    *outY = int32_t(int64_t(p.y) - Real_TruncateToInt32(record->portY));
    if (throughCamera) ThroughCamera(*record, outX, outY);
}

void Window_PositionToRoom(int32_t windowX, int32_t windowY, int32_t* outX, int32_t* outY, bool throughCamera) {
    const PortPoint p = ToPortSpace(windowX, windowY);
    int32_t last = -1;
    const int32_t found = SearchViews(p, Eligible, &last);
    const int32_t view = found >= 0 ? found : last;
    if (Room_Current != nullptr && view >= 0) {
        View_WindowToRoom(view, windowX, windowY, outX, outY, throughCamera);
        return;
    }
    int32_t offsetX = 0, offsetY = 0;
    Window_GetLetterboxOffsets(&offsetX, &offsetY);
    const SharedRunnerBlock& block = *g_pSharedRunnerBlock;
    double s = 1.0, t = 1.0;
    if (const CRoom* room = Room_Current) {
        s = double(room->width) / double(block.clientWidth - 2 * offsetX);
        t = double(room->height) / double(block.clientHeight - 2 * offsetY);
    }
    *outX = Real_TruncateToInt32(double(windowX - offsetX) * s);
    *outY = Real_TruncateToInt32(double(windowY - offsetY) * t);
}

int32_t View_FindAtWindowPos(int32_t windowX, int32_t windowY) {
    int32_t last = -1;
    return SearchViews(ToPortSpace(windowX, windowY), Eligible, &last);
}

const RoomView* View_FindScreenViewAt(int32_t windowX, int32_t windowY, int32_t* outX, int32_t* outY,
                                      bool throughCamera) {
    int32_t last = -1;
    const auto registered = [](int32_t i) { return ViewPort_Get(i)->registered; };
    const int32_t found = SearchViews(ToPortSpace(windowX, windowY), registered, &last);
    if (last >= 0) View_WindowToRoom(last, windowX, windowY, outX, outY, throughCamera);
    return found >= 0 ? RoomViewOf(found) : nullptr;
}

namespace {

void MouseRoomPosition(int32_t device, int32_t* x, int32_t* y) {
    *x = *y = 0;
    if (device < 0 || device >= kPointerDevices) return;
    *x = Input_DeviceRawX(device);
    *y = Input_DeviceRawY(device);
    if (Room_Current != nullptr) Window_PositionToRoom(*x, *y, x, y, true);
}

}  // namespace

int32_t Window_MouseRoomX(int32_t device) {
    int32_t x = 0, y = 0;
    MouseRoomPosition(device, &x, &y);
    return x;
}

int32_t Window_MouseRoomY(int32_t device) {
    int32_t x = 0, y = 0;
    MouseRoomPosition(device, &x, &y);
    return y;
}
