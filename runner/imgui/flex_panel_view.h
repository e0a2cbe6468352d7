// The overlay's "FlexPanel" window: a flex-panel playground. A JSON source
// on the left, rebuilt into a flex panel tree whenever it changes, and the
// tree laid out for 1920 x 1080 and drawn, scaled to fit, on the right.
// Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "runner/imgui/debug_overlay.h"
#include "runner/ui/flex/flex.h"

struct RValue;

// What the window needs of the flex panel nodes, which live in an area above
// this one; installed at start-up. Any member may be null (the window then
// shows no tree).
struct FlexPanelViewHooks {
    // A new root node of the node table (null when none can be made).
    YGNodeRef (*createNode)() = nullptr;
    // The node of a table id, null when it is gone.
    YGNodeRef (*nodeById)(int32_t id) = nullptr;
    int32_t (*nodeId)(YGNodeRef node) = nullptr;
    // Deletes a node with its subtree.
    void (*deleteTree)(YGNodeRef node) = nullptr;
    // Applies a node struct to a node; false when a key was unknown. May
    // raise script errors.
    bool (*structToNode)(YGNodeRef node, const RValue* value) = nullptr;
    // The text of the last unknown style key.
    const char* (*lastStyleError)() = nullptr;
};
void FlexPanelView_SetHooks(const FlexPanelViewHooks& hooks);
const FlexPanelViewHooks& FlexPanelView_Hooks();

// The size of the window's source buffer, its terminating zero included.
constexpr int32_t FLEXPANEL_VIEW_SOURCE_SIZE = 16384;
// The size the tree is laid out for.
constexpr float FLEXPANEL_VIEW_LAYOUT_WIDTH = 1920.0f;
constexpr float FLEXPANEL_VIEW_LAYOUT_HEIGHT = 1080.0f;

// The JSON text the window starts with.
const char* FlexPanelView_DefaultSource();

class VNFlexPanelView final : public VNDebugWindowBase {
public:
    VNFlexPanelView(const char* title, uint32_t windowBit);
    void Draw() override;

    // Replaces the source (as if typed) and rebuilds the tree at once.
    void SetSource(const char* text);
    // The tree's root, null until it is built (or after its node went).
    YGNodeRef Root() const;
    // The error text under the editor: empty when the last rebuild was ok.
    const std::string& ErrorText() const { return error_; }
    const char* Source() const { return source_.get(); }

private:
    void Rebuild();
    void DrawTree(YGNodeRef root);

    std::unique_ptr<char[]> source_;
    int32_t sourceSize_ = FLEXPANEL_VIEW_SOURCE_SIZE;
    int32_t rootId_ = -1;
    std::string error_;
    bool rebuild_ = true;
};
