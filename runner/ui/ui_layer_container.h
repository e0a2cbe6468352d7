// The UI-layer container a flex panel node may own: the part of a UI layer
// that lays out and draws the elements attached to the node's box. The UI
// layer classes derive from it; a node deletes its container through the
// virtual destructor.
#pragma once

namespace vn::uilayer {

class UILayerContainer {
public:
    virtual ~UILayerContainer() = default;
};

}  // namespace vn::uilayer
