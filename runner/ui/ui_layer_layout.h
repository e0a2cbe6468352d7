// What the layout of UI layers computes per element: the anchor point in a
// box, the natural size fitted to the available size with the aspect ratio
// kept, the bounds of a turned rectangle; and the services the layout asks
// of areas above this one. Main thread only.
#pragma once

#include <cstdint>

#include "runner/ui/flex/flex.h"
#include "runner/ui/ui_layer.h"

namespace vn::uilayer {

struct LayoutPoint {
    float x = 0.0f, y = 0.0f;
};

}  // namespace vn::uilayer

// What the UI layers ask of areas above them. Any member may be null.
struct UILayerServices {
    // The width and height of the sequence asset (the two values after its
    // volume); false, outputs untouched, for no such sequence.
    bool (*sequenceSize)(int32_t sequence, float* width, float* height);
};

// Installs the services (copied); null removes them.
void UILayer_SetServices(const UILayerServices* services);
const UILayerServices& UILayer_Services();

// The anchor point of one of the nine alignment points of an inclusive box
// (flexAnchor 0 to 8, row by row) moved by (dx, dy); for Custom and any
// other value the point is (dx, dy) itself.
vn::uilayer::LayoutPoint Align_OriginInRect(const vn::uilayer::LayoutRect& box, float dx, float dy,
                                            const vn::uilayer::FlexElementProperties& flex);
// A natural size fitted to the available size: unchanged unless the element
// keeps its aspect ratio while stretching, then the automatic dimensions of
// the node's style follow the ratio. A natural size with no area is kept.
YGSize UILayer_FitSize(YGNodeConstRef node, float availableWidth, float availableHeight,
                       const vn::uilayer::FlexElementProperties& flex, YGSize size);
// The bounding rectangle of a rectangle turned by angle degrees about
// (originX, originY); the rectangle itself when the angle is within the
// comparison epsilon.
vn::uilayer::LayoutRect RotateRectBounds(const vn::uilayer::LayoutRect& rect, float originX, float originY,
                                         float angle);
