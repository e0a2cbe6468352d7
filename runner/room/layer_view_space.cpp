// The bracket around drawing a view UI layer: it is placed in the current
// view's port with its origin at the port's top-left, then the viewport and
// view are put back.
#include "runner/core/value_convert.h"
#include "runner/gfx/viewport.h"
#include "runner/room/room.h"
#include "runner/room/room_draw.h"

namespace {

int32_t g_currentView = 0;

}  // namespace

void Room_SetCurrentView(int32_t view) { g_currentView = view < 0 || view > 7 ? 0 : view; }

void RoomLayer::BeginViewSpace() {
    if (layerClass != LAYER_CLASS_VIEW_UI) return;
    GR_GetViewport(&savedViewport[0], &savedViewport[1], &savedViewport[2], &savedViewport[3]);
    const CRoom* room = Room_Current;
    if (room == nullptr || !room->enableViews) return;
    const RoomView& view = room->views[g_currentView];
    // The port as the view pass placed it: scaled onto the application
    // surface, truncated.
    const float sx = Room_GetPortScaleX(), sy = Room_GetPortScaleY();
    GR_SetViewport(Real_TruncateToInt32(float(view.xport) * sx), Real_TruncateToInt32(float(view.yport) * sy),
                   Real_TruncateToInt32(float(view.wport) * sx), Real_TruncateToInt32(float(view.hport) * sy));
    GR_SetView2D(0.0f, 0.0f, float(view.wport), float(view.hport), 0.0f);
}

void RoomLayer::EndViewSpace() {
    if (layerClass != LAYER_CLASS_VIEW_UI) return;
    const CRoom* room = Room_Current;
    if (room == nullptr || !room->enableViews) return;
    GR_SetViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
}
