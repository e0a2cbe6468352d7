// The UI-layer container a flex panel node may own: the part of a UI layer
// or of a flex panel under one that holds the elements attached to the
// node's box. A node deletes its container through the virtual destructor,
// which destroys the whole layer or panel the container is part of. Main
// thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runner/ui/flex/flex.h"

struct RValue;
struct RoomLayer;

namespace vn::uilayer {

class UILayerElement;

// A layout rectangle; a rectangle handed to a layout has size (right -
// left, bottom - top), while boxes read back from a layout are inclusive.
struct LayoutRect {
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
};

// The common base of the UI layer classes; it has no virtual table.
class UILayerBase {};

class UILayerContainer : public UILayerBase {
public:
    UILayerContainer();
    // Leaves the node (when it still exists) without a container, then
    // destroys the elements, which remove their room elements.
    virtual ~UILayerContainer();
    UILayerContainer(const UILayerContainer&) = delete;
    UILayerContainer& operator=(const UILayerContainer&) = delete;
    // True for the container part of a UI layer, false for a panel's.
    virtual bool IsLayer() const = 0;

    // Makes the room elements of this container and every panel below it
    // on the room layer: panels first (in node order), then the own
    // elements; a container whose node has display none is then hidden.
    void CreateInRoom(RoomLayer* layer, bool runEvents);
    // Shows or hides the room elements of the subtree; a panel with display
    // none keeps its subtree hidden.
    void SetVisible(bool visible);
    // The largest depth of the own elements (0 without any).
    int32_t GetMaxElementDepth() const;
    // Adds delta to the stored depth of every element of the subtree; room
    // elements that exist keep their depth.
    void ShiftElementDepths(int32_t delta);
    // Gives the node to the container (its id kept, to tell later whether
    // the node still exists).
    void AttachNode(YGNodeRef newNode);
    // The node, or null once the node table has freed it.
    YGNodeRef LiveNode() const;

    // Before a layout: every leaf of the subtree gets MeasureNode and is
    // marked dirty (so it is measured again), every other node loses its
    // measure function.
    void PrepareMeasure();
    // The flex engine's measure function of a leaf: the largest natural
    // size of the owning container's elements, under the engine's modes.
    static YGSize MeasureNode(YGNodeConstRef node, float width, YGMeasureMode widthMode, float height,
                              YGMeasureMode heightMode);
    // After a layout: the container's box (inclusive) at origin plus the
    // node's position, the clip narrowed to it when clipContent is set,
    // then every panel below in node order and the own elements placed.
    void ApplyLayout(const LayoutRect& origin, const LayoutRect& clip, bool clipping);

    // Appends an element for each element struct of the array, in order;
    // a struct that does not read raises and builds nothing.
    void ReadElements(const RValue* elementArray);
    // out (raw storage) becomes a new array of the elements as structs.
    void ElementsToArray(RValue* out);

    std::vector<std::unique_ptr<UILayerElement>> elements;
    YGNodeRef node = nullptr;
    bool clipContent = false;

private:
    int32_t nodeId_ = -1;
};

}  // namespace vn::uilayer
