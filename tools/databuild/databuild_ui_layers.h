// UI layers in the game-data file: the UILR chunk, a tree of nodes per UI
// layer (the layer, flex panels, and instance, sequence, sprite and text
// elements), each node pointing at its children and its property block.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace databuild {

class ChunkBuilder;

// Node types of the chunk.
constexpr int32_t UI_NODE_LAYER = 0;
constexpr int32_t UI_NODE_PANEL = 1;
constexpr int32_t UI_NODE_INSTANCE = 3;
constexpr int32_t UI_NODE_SEQUENCE = 4;
constexpr int32_t UI_NODE_SPRITE = 5;
constexpr int32_t UI_NODE_TEXT = 6;

// A flex value: unit 0 undefined, 1 point, 2 percent, 3 auto.
struct UIFlexValue {
    float value = 0.0f;
    int32_t unit = 0;
};

// One node. The fields of its type are written; the rest are ignored. A
// type other than the six above is written as a bare 12-byte header, and
// an absent node as offset 0.
struct UINodeDescription {
    bool present = true;
    int32_t type = UI_NODE_LAYER;
    std::vector<UINodeDescription> children;  // layers and panels

    // The layer (name, kind, visible) and the panel (name, may be absent).
    std::optional<std::string> name;
    int32_t kind = 1;
    bool visible = true;
    // Container properties of layers and panels.
    int32_t alignItems = 0, flexDirection = 0, flexWrap = 0, alignContent = 0;
    float gapRow = 0.0f, gapColumn = 0.0f;
    UIFlexValue paddingLeft, paddingRight, paddingTop, paddingBottom;
    int32_t justifyContent = 0, direction = 0;
    // Panels.
    UIFlexValue width, height, minWidth, minHeight, maxWidth, maxHeight, left, right, top, bottom;
    bool clipContent = false;
    int32_t positionType = 0, alignSelf = 0;
    UIFlexValue marginLeft, marginRight, marginTop, marginBottom;
    float flexGrow = 0.0f, flexShrink = 0.0f;

    // Elements: offsets, scales, colour (0xAABBGGRR), angle.
    int32_t x = 0, y = 0;
    float scaleX = 1.0f, scaleY = 1.0f;
    uint32_t colour = 0xFFFFFFFF;
    float angle = 0.0f;
    // Instances.
    int32_t objectIndex = 0, instanceId = -1, creationCode = -1, preCreationCode = -1;
    int32_t instanceImageIndex = 0;
    // Instances, sequences and sprites.
    float imageSpeed = 1.0f;
    // Sequences and sprites (the element name is also the text's).
    std::optional<std::string> elementName;
    int32_t asset = -1, speedType = 0;
    float imageIndex = 0.0f;
    // Texts.
    int32_t font = -1;
    float originX = 0.0f, originY = 0.0f;
    std::optional<std::string> text;
    int32_t alignment = 0;
    float characterSpacing = 0.0f, lineSpacing = 0.0f, paragraphSpacing = 0.0f;
    float frameWidth = 0.0f, frameHeight = 0.0f;
    bool wrap = false, wrapMode = false;
    int32_t textOrigin = 0;
    // Every element.
    bool flexVisible = true;
    int32_t flexAnchor = 0;
    bool stretchWidth = false, stretchHeight = false, tileHorizontal = false, tileVertical = false,
         keepAspect = false;
};

// The count of top-level nodes, their offsets, then each node's tree: its
// header with the child offsets, the children, then its property block.
void WriteUILayers(ChunkBuilder& chunk, const std::vector<UINodeDescription>& layers);

}  // namespace databuild
