// The UILR chunk writer.
#include "tools/databuild/databuild_ui_layers.h"

#include "tools/databuild/databuild.h"

namespace databuild {

namespace {

// Writes UI trees depth first into one chunk. A layer or panel puts down a header with empty
// slots, then its children's whole subtrees, then its own property block, and fills the slots as
// each position becomes known. Elements have no separate block; their fields follow the header
// directly. Since no field carries a tag, the order of the calls is itself the format.
void Flex(ChunkBuilder& c, const UIFlexValue& v) {
    c.F32(v.value);
    c.S32(v.unit);
}

void ContainerBlock(ChunkBuilder& c, const UINodeDescription& n) {
    c.S32(n.alignItems);
    c.S32(n.flexDirection);
    c.S32(n.flexWrap);
    c.S32(n.alignContent);
    c.F32(n.gapRow);
    c.F32(n.gapColumn);
    Flex(c, n.paddingLeft);
    Flex(c, n.paddingRight);
    Flex(c, n.paddingTop);
    Flex(c, n.paddingBottom);
    c.S32(n.justifyContent);
    c.S32(n.direction);
}

// The closing group shared by instance, sequence, sprite and text elements; each flag takes a
// whole word.
void ElementFlex(ChunkBuilder& c, const UINodeDescription& n) {
    c.U32(n.flexVisible ? 1 : 0);
    c.S32(n.flexAnchor);
    c.U32(n.stretchWidth ? 1 : 0);
    c.U32(n.stretchHeight ? 1 : 0);
    c.U32(n.tileHorizontal ? 1 : 0);
    c.U32(n.tileVertical ? 1 : 0);
    c.U32(n.keepAspect ? 1 : 0);
}

// Writes a node at the current offset; answers that offset.
uint32_t Node(ChunkBuilder& c, const UINodeDescription& n) {
    c.AlignTo4();
    // Taken after the alignment, so the parent's slot points at the type word and not at padding
    // before it.
    const uint32_t at = c.Size();
    c.S32(n.type);
    if (n.type == UI_NODE_LAYER || n.type == UI_NODE_PANEL) {
        // This slot comes before the child count but is filled last, because the block's position
        // depends on the size of all the subtrees.
        const uint32_t block = c.Placeholder();
        c.U32(uint32_t(n.children.size()));
        std::vector<uint32_t> slots;
        for (size_t i = 0; i < n.children.size(); ++i) slots.push_back(c.Placeholder());
        for (size_t i = 0; i < n.children.size(); ++i) {
            // The recursive call appends the child's entire subtree before its slot is filled. An
            // absent child is still counted and keeps its slot, so its siblings' positions hold.
            if (n.children[i].present) c.PointAt(slots[i], Node(c, n.children[i]));
        }
        c.PointAt(block, c.Size());
        c.String(n.name);
        if (n.type == UI_NODE_LAYER) {
            c.S32(n.kind);
            c.U32(n.visible ? 1 : 0);
            // A layer ends with the container properties; a panel writes the same block after its
            // own sizing and margin fields.
            ContainerBlock(c, n);
            return at;
        }
        // This list fixes the stored order, in which left and right come before top and bottom, as
        // with the paddings and margins.
        for (const UIFlexValue* v : {&n.width, &n.height, &n.minWidth, &n.minHeight, &n.maxWidth, &n.maxHeight,
                                     &n.left, &n.right, &n.top, &n.bottom}) {
            Flex(c, *v);
        }
        c.U32(n.clipContent ? 1 : 0);
        c.S32(n.positionType);
        c.S32(n.alignSelf);
        Flex(c, n.marginLeft);
        Flex(c, n.marginRight);
        Flex(c, n.marginTop);
        Flex(c, n.marginBottom);
        c.F32(n.flexGrow);
        c.F32(n.flexShrink);
        ContainerBlock(c, n);
        return at;
    }
    // These two words take the places of the block offset and the child count, so every node
    // header starts with the same three words. Children given to an element are not written.
    c.U32(0);
    c.U32(0);
    switch (n.type) {
        case UI_NODE_INSTANCE:
            c.S32(n.x);
            c.S32(n.y);
            c.S32(n.objectIndex);
            c.S32(n.instanceId);
            c.S32(n.creationCode);
            c.F32(n.scaleX);
            c.F32(n.scaleY);
            c.F32(n.imageSpeed);
            c.S32(n.instanceImageIndex);
            c.U32(n.colour);
            c.F32(n.angle);
            c.S32(n.preCreationCode);
            ElementFlex(c, n);
            break;
        // Sequences and sprites share one layout; only the type word in the header tells them
        // apart.
        case UI_NODE_SEQUENCE:
        case UI_NODE_SPRITE:
            c.String(n.elementName);
            c.S32(n.asset);
            c.S32(n.x);
            c.S32(n.y);
            c.F32(n.scaleX);
            c.F32(n.scaleY);
            c.U32(n.colour);
            c.F32(n.imageSpeed);
            c.S32(n.speedType);
            c.F32(n.imageIndex);
            c.F32(n.angle);
            ElementFlex(c, n);
            break;
        case UI_NODE_TEXT:
            c.String(n.elementName);
            c.S32(n.x);
            c.S32(n.y);
            c.S32(n.font);
            c.F32(n.scaleX);
            c.F32(n.scaleY);
            c.F32(n.angle);
            c.U32(n.colour);
            c.F32(n.originX);
            c.F32(n.originY);
            c.String(n.text);
            c.S32(n.alignment);
            c.F32(n.characterSpacing);
            c.F32(n.lineSpacing);
            c.F32(n.paragraphSpacing);
            c.F32(n.frameWidth);
            c.F32(n.frameHeight);
            c.U32(n.wrap ? 1 : 0);
            c.U32(n.wrapMode ? 1 : 0);
            c.S32(n.textOrigin);
            ElementFlex(c, n);
            break;
        default:
            break;
    }
    return at;
}

}  // namespace

void WriteUILayers(ChunkBuilder& chunk, const std::vector<UINodeDescription>& layers) {
    chunk.AlignStart();
    chunk.U32(uint32_t(layers.size()));
    std::vector<uint32_t> slots;
    // All top-level slots come before the first tree, as the trees vary in length.
    for (size_t i = 0; i < layers.size(); ++i) slots.push_back(chunk.Placeholder());
    for (size_t i = 0; i < layers.size(); ++i) {
        if (layers[i].present) chunk.PointAt(slots[i], Node(chunk, layers[i]));
    }
}

}  // namespace databuild
