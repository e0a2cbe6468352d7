// The UILR chunk: one UI layer per top-level layer node, with its node tree,
// its flex panels and its elements, styles applied as they are read. Every
// offset is a file offset into the game-data image and is checked against
// it; a node met again below itself, or more nodes than the image can hold,
// refuses the chunk.
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "runner/core/rvalue.h"
#include "runner/data/buffer.h"
#include "runner/gamedata/debug_info.h"
#include "runner/room/room_data.h"
#include "runner/ui/flex_panel.h"
#include "runner/ui/ui_layer.h"
#include "runner/vm/code.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"

namespace vn::uilayer {

// Turns the kept chunk into live layers and, for the debug dump, walks it again for instance
// creation code. UILayer_LoadChunk records where the chunk lies, then ReadKept runs a ChunkRead
// over it: ReadAll goes through the layer list, Layer makes a root node, Children walks down with
// its own stack, and FinishPanel styles a panel once its children are read. The setter tables send
// each value with a unit to the matching Yoga call. All passes share g_kept, so a load must
// succeed before UILayer_Rebuild or the dump has anything to read, and nextElementDepth numbers
// the elements across nested panels.
void FlexValueSetter::Set(YGNodeRef node, const FlexValue& value) const {
    switch (value.unit) {
        case FLEX_UNIT_POINT:
            if (point != nullptr) point(node, value.value);
            break;
        case FLEX_UNIT_PERCENT:
            if (percent != nullptr) percent(node, value.value);
            break;
        case FLEX_UNIT_AUTO:
            if (automatic != nullptr) automatic(node);
            break;
        default:
            break;
    }
}

namespace {

// Setters of the edge properties, one per edge.
template <YGEdge E>
void PaddingPoint(YGNodeRef n, float v) { YGNodeStyleSetPadding(n, E, v); }
// Percent and point values need separate functions because Yoga has a separate style call for each
// unit. The edge is a template argument, so these become plain function pointers that fit a
// FlexValueSetter.
template <YGEdge E>
void PaddingPercent(YGNodeRef n, float v) { YGNodeStyleSetPaddingPercent(n, E, v); }
template <YGEdge E>
void MarginPoint(YGNodeRef n, float v) { YGNodeStyleSetMargin(n, E, v); }
template <YGEdge E>
void MarginPercent(YGNodeRef n, float v) { YGNodeStyleSetMarginPercent(n, E, v); }
// Takes no number, since an automatic margin is worked out by Yoga from the free space. Margins
// are the only edge property here with such a setter.
template <YGEdge E>
void MarginAuto(YGNodeRef n) { YGNodeStyleSetMarginAuto(n, E); }
template <YGEdge E>
void PositionPoint(YGNodeRef n, float v) { YGNodeStyleSetPosition(n, E, v); }
template <YGEdge E>
void PositionPercent(YGNodeRef n, float v) { YGNodeStyleSetPositionPercent(n, E, v); }

// The null third entry means that an automatic padding is ignored: Set tests the pointer and
// leaves the node's padding as it was.
template <YGEdge E>
constexpr FlexValueSetter kPadding{PaddingPoint<E>, PaddingPercent<E>, nullptr};
template <YGEdge E>
constexpr FlexValueSetter kMargin{MarginPoint<E>, MarginPercent<E>, MarginAuto<E>};
// As with padding, an automatic position has no setter here and leaves the edge untouched.
template <YGEdge E>
constexpr FlexValueSetter kPosition{PositionPoint<E>, PositionPercent<E>, nullptr};

// Width and height accept all three units, so none of their pointers is null.
constexpr FlexValueSetter kWidth{YGNodeStyleSetWidth, YGNodeStyleSetWidthPercent, YGNodeStyleSetWidthAuto};
constexpr FlexValueSetter kHeight{YGNodeStyleSetHeight, YGNodeStyleSetHeightPercent, YGNodeStyleSetHeightAuto};
// The minimum and maximum sizes have no automatic form here. A value with that unit, or with a
// unit that Set does not list, leaves Yoga's own default of no limit on a fresh node.
constexpr FlexValueSetter kMinWidth{YGNodeStyleSetMinWidth, YGNodeStyleSetMinWidthPercent, nullptr};
constexpr FlexValueSetter kMinHeight{YGNodeStyleSetMinHeight, YGNodeStyleSetMinHeightPercent, nullptr};
constexpr FlexValueSetter kMaxWidth{YGNodeStyleSetMaxWidth, YGNodeStyleSetMaxWidthPercent, nullptr};
constexpr FlexValueSetter kMaxHeight{YGNodeStyleSetMaxHeight, YGNodeStyleSetMaxHeightPercent, nullptr};

}  // namespace

// Copies properties that ChunkRead::Container has filled onto a node: Layer calls it for the root,
// FinishPanel for a panel. The enum fields hold Yoga's own numbers and are only cast, so they must
// stay in step with Yoga's enums.
void ContainerFlexProperties::Apply(YGNodeRef node) const {
    YGNodeStyleSetAlignItems(node, YGAlign(alignItems));
    YGNodeStyleSetFlexDirection(node, YGFlexDirection(flexDirection));
    YGNodeStyleSetFlexWrap(node, YGWrap(flexWrap));
    YGNodeStyleSetAlignContent(node, YGAlign(alignContent));
    // Gaps carry no unit in the chunk and are plain points, while the paddings below go through
    // the setters because each has its own unit.
    YGNodeStyleSetGap(node, YGGutterRow, gapRow);
    YGNodeStyleSetGap(node, YGGutterColumn, gapColumn);
    kPadding<YGEdgeLeft>.Set(node, paddingLeft);
    kPadding<YGEdgeRight>.Set(node, paddingRight);
    kPadding<YGEdgeTop>.Set(node, paddingTop);
    kPadding<YGEdgeBottom>.Set(node, paddingBottom);
    YGNodeStyleSetJustifyContent(node, YGJustify(justifyContent));
    YGNodeStyleSetDirection(node, YGDirection(direction));
}

namespace {

// The first word of a node selects its reader. The value 2 is not among these, so such a node
// takes the unexpected-type path in Child.
constexpr uint32_t kTypeLayer = 0;
constexpr uint32_t kTypePanel = 1;
constexpr uint32_t kTypeInstance = 3;
constexpr uint32_t kTypeSequence = 4;
constexpr uint32_t kTypeSprite = 5;
constexpr uint32_t kTypeText = 6;

// A node with children starts with its type at 0, the offset of its property block at 4 and the
// child count at 8; the child offsets follow from byte 12, four bytes each.
constexpr uint32_t kHeaderBytes = 12;
constexpr uint32_t kLayerBlockBytes = 76;
constexpr uint32_t kPanelBlockBytes = 200;
// Element nodes have no separate property block: their fields lie in the node itself. Each size
// ends with the 28 bytes that ElementFlex reads, for example 60 + 28 = 88 for an instance and 92 +
// 28 = 120 for a text.
constexpr uint32_t kInstanceNodeBytes = 88;
constexpr uint32_t kGraphicNodeBytes = 84;
constexpr uint32_t kTextNodeBytes = 120;
// Where the container properties start in a layer's and a panel's block.
constexpr uint32_t kLayerContainerAt = 12;
// Container reads 64 bytes from here, which ends exactly at the block's size: 136 + 64 = 200 for a
// panel, and 12 + 64 = 76 for a layer. Moving either start means changing the block size too.
constexpr uint32_t kPanelContainerAt = 136;

// What reading a record charges to the budget: half its words, so that a
// chunk whose every record is read once stays well inside the budget while
// records listed again and again (the only way to more nodes than the
// bytes hold) run it out.
constexpr uint64_t RecordUnits(uint32_t bytes) { return bytes / 8; }

// The chunk kept for rebuilds: it lies in the game-data image.
struct KeptChunk {
    // Borrowed, not copied: the image must stay in memory until UILayer_ForgetChunk or the next
    // load drops this record.
    const uint8_t* image = nullptr;
    size_t imageSize = 0;
    uint32_t at = 0;  // file offset of the chunk's contents
    uint32_t size = 0;
};
// Null when no chunk was loaded, when the last one was refused, or after UILayer_ForgetChunk.
// Rebuild and the dump test for that.
std::unique_ptr<KeptChunk> g_kept;

// One pass over the chunk. The reader holds the error text and the budget for the whole pass, so a
// fresh object is made for each read and one budget covers all layers together.
class ChunkRead {
public:
    ChunkRead(const uint8_t* image, size_t size) : data_(image, size) {}

    bool ReadAll(uint32_t at, uint32_t size);
    const std::string& Error() const { return data_.Error(); }

private:
    // One open container on the walk. It stays on the stack until next reaches count, and only
    // then are a panel's own properties read.
    struct Frame {
        UILayerContainer* container;
        uint32_t node;
        uint32_t count;
        uint32_t next;
        uint32_t block;  // a panel's property block; 0 for the layer
    };

    bool Header(uint32_t node, uint32_t* block, uint32_t* count, uint32_t blockBytes, const char* what);
    bool Layer(uint32_t node, UILayer** out);
    bool Children(UILayerContainer* root, uint32_t node, uint32_t count);
    bool Child(std::vector<Frame>& frames, uint32_t child);
    bool FinishPanel(const Frame& frame);
    bool Element(uint32_t node, uint32_t type, std::unique_ptr<UILayerElement>* out);
    // A flex value takes eight bytes, the number first and its unit after it, so consecutive
    // values lie 8 apart.
    void Flex(uint32_t at, FlexValue* out) {
        data_.F32(at, &out->value);
        data_.S32(at + 4, &out->unit);
    }
    // Any nonzero word counts as true. Value starts at 0, so a read that stores nothing gives
    // false.
    bool Flag(uint32_t at) {
        uint32_t value = 0;
        data_.U32(at, &value);
        return value != 0;
    }
    uint32_t Word(uint32_t at) {
        uint32_t value = 0;
        data_.U32(at, &value);
        return value;
    }
    // For fields the chunk stores as integers. The number has to be converted, not its bits
    // reread: a stored 100 gives 100.0, whereas F32 on the same bits would give a value next to
    // zero.
    float IntAsFloat(uint32_t at) {
        int32_t value = 0;
        data_.S32(at, &value);
        return float(value);
    }
    void Container(uint32_t at, ContainerFlexProperties* out);
    void ElementFlex(uint32_t at, FlexElementProperties* out);
    // A text of the image (null for offset 0), charged to the budget.
    bool Text(uint32_t offset, const char** out, const char* what) {
        return data_.Text(offset, out, what) && data_.TakeText(*out, what);
    }

    RoomDataReader data_;
    // The nodes open on the current branch, not all nodes seen. A node listed under two different
    // parents is therefore accepted and read twice, while one that contains itself is caught.
    std::unordered_set<uint32_t> path_;
};

// Checks in two steps, because the child count must be read before the length of the child list is
// known. After success the caller can read the block's fields without testing each read.
bool ChunkRead::Header(uint32_t node, uint32_t* block, uint32_t* count, uint32_t blockBytes, const char* what) {
    if (!data_.Record(node, kHeaderBytes, what) || !data_.U32(node + 4, block) || !data_.U32(node + 8, count)) {
        return false;
    }
    // The sum is made in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits and
    // pass the check.
    if (!data_.Record(node, kHeaderBytes + uint64_t(*count) * 4, what) ||
        !data_.Record(*block, blockBytes, "UI node property block")) {
        return false;
    }
    // The charge covers the three header words, one unit per child and half the block's words. A
    // panel with 2 children costs 3 + 2 + 200 / 8 = 30.
    return data_.Take(3 + uint64_t(*count) + RecordUnits(blockBytes), what);
}

// The caller must have checked the whole block first, as Header does, since the results of these
// reads are not tested. The paddings take 8 bytes each, hence the step from 24 to 56.
void ChunkRead::Container(uint32_t at, ContainerFlexProperties* out) {
    data_.S32(at, &out->alignItems);
    data_.S32(at + 4, &out->flexDirection);
    data_.S32(at + 8, &out->flexWrap);
    data_.S32(at + 12, &out->alignContent);
    data_.F32(at + 16, &out->gapRow);
    data_.F32(at + 20, &out->gapColumn);
    Flex(at + 24, &out->paddingLeft);
    Flex(at + 32, &out->paddingRight);
    Flex(at + 40, &out->paddingTop);
    Flex(at + 48, &out->paddingBottom);
    data_.S32(at + 56, &out->justifyContent);
    data_.S32(at + 60, &out->direction);
}

// Reads seven words, 28 bytes, from inside an element node whose full size Element has already
// checked. The anchor goes through a local because the field is an Origin and the reader fills an
// int32_t.
void ChunkRead::ElementFlex(uint32_t at, FlexElementProperties* out) {
    int32_t anchor = 0;
    out->flexVisible = Flag(at);
    data_.S32(at + 4, &anchor);
    out->flexAnchor = Origin(anchor);
    out->flexStretchWidth = Flag(at + 8);
    out->flexStretchHeight = Flag(at + 12);
    out->flexTileHorizontal = Flag(at + 16);
    out->flexTileVertical = Flag(at + 20);
    out->flexStretchKeepAspect = Flag(at + 24);
}

// Returns false only to refuse the chunk. A layer that is skipped returns true with out left null,
// so the caller has to test the pointer as well.
bool ChunkRead::Layer(uint32_t node, UILayer** out) {
    *out = nullptr;
    uint32_t block = 0, count = 0;
    if (!Header(node, &block, &count, kLayerBlockBytes, "UI layer node")) return false;
    const char* name = nullptr;
    int32_t kind = 0;
    // The name is read before anything is made, so a refusal here has nothing to undo.
    if (!Text(Word(block), &name, "UI layer name")) return false;
    data_.S32(block + 4, &kind);
    // The children of such a layer are not visited either, so they are not charged to the budget
    // and take no depths.
    if (kind == 0) {
        g_pDebugConsole->Output("UI layer \"%s\" has kind 0 and is not made\n", name != nullptr ? name : "");
        return true;
    }
    auto* layer = new UILayer();
    YGNodeRef root = FlexPanel_CreateNode(layer);
    if (root == nullptr) {
        // No node owns the layer yet, so it is deleted directly. Once AttachNode has run, deleting
        // the node is what destroys it.
        delete static_cast<UILayerRoot*>(layer);
        return data_.Fail("UI layer node at 0x%X: no flex node can be made", node);
    }
    layer->AttachNode(root);
    if (!Children(layer, node, count)) {
        // The layer goes with its node, as every panel made below it.
        FlexPanel_DeleteNode(root, true);
        return false;
    }
    // The layer is itself a ContainerFlexProperties, so its values are kept in it and then
    // applied. A panel's container values go through a local in FinishPanel instead.
    Container(block + kLayerContainerAt, layer);
    layer->Apply(root);
    layer->name = name != nullptr ? name : "";
    layer->kind = kind;
    layer->visible = Flag(block + 8);
    FlexPanel_SetName(root, layer->name.c_str());
    *out = layer;
    return true;
}

// Walks the tree depth first with a vector in place of recursion, so deep nesting in the data
// costs heap and not call stack. Elements are finished at once in Child; panels are pushed and
// finished when their last child is done.
bool ChunkRead::Children(UILayerContainer* root, uint32_t node, uint32_t count) {
    path_.clear();
    // With the layer's own offset on the path, a panel further down that lists the layer as its
    // child is refused too.
    path_.insert(node);
    std::vector<Frame> frames{{root, node, count, 0, 0}};
    while (!frames.empty()) {
        Frame& frame = frames.back();
        if (frame.next == frame.count) {
            // Copied because pop_back destroys the frame that the reference points to, while its
            // node and block are still needed.
            const Frame done = frame;
            frames.pop_back();
            path_.erase(done.node);
            // The bottom frame has block 0 and is left alone here: Layer applies the root's
            // properties itself after this returns.
            if (done.block != 0 && !FinishPanel(done)) return false;
            continue;
        }
        uint32_t child = 0;
        // The child index is advanced before Child runs, because Child may push a frame and move
        // the vector's storage, after which the reference is no longer valid. The next round
        // fetches it again.
        if (!data_.U32(uint64_t(frame.node) + kHeaderBytes + 4 * uint64_t(frame.next++), &child)) return false;
        // An offset of 0 is an empty slot and is passed over without an error.
        if (child != 0 && !Child(frames, child)) return false;
    }
    return true;
}

// Handles one child of the topmost frame. True means the walk goes on, also for an unknown type;
// false refuses the chunk.
bool ChunkRead::Child(std::vector<Frame>& frames, uint32_t child) {
    if (path_.count(child) != 0) return data_.Fail("UI node at 0x%X lies inside itself", child);
    uint32_t type = 0;
    // Only the type word is checked here, since the full length of the node depends on it.
    if (!data_.Record(child, 4, "UI node") || !data_.U32(child, &type)) return false;
    UILayerContainer* parent = frames.back().container;
    if (type == kTypePanel) {
        uint32_t block = 0, count = 0;
        if (!Header(child, &block, &count, kPanelBlockBytes, "flex panel node")) return false;
        auto* panel = new UILayerFlexPanel();
        YGNodeRef node = FlexPanel_CreateNode(panel);
        if (node == nullptr) {
            delete static_cast<UILayerChild*>(panel);
            return data_.Fail("flex panel node at 0x%X: no flex node can be made", child);
        }
        // The panel is tied to its node, and the node put under its parent, before its children
        // are read. From then on deleting the root removes it as well, so later failures need no
        // cleanup of their own.
        panel->AttachNode(node);
        // The node tree follows the chunk's order.
        YGNodeInsertChild(parent->node, node, YGNodeGetChildCount(parent->node));
        path_.insert(child);
        // The parent pointer was taken out before this push, and no frame is touched after it. The
        // block offset is kept so that FinishPanel can read the properties later.
        frames.push_back({panel, child, count, 0, block});
        return true;
    }
    if (type >= kTypeInstance && type <= kTypeText) {
        std::unique_ptr<UILayerElement> element;
        if (!Element(child, type, &element)) return false;
        parent->elements.push_back(std::move(element));
        // Steps of 10 give each element its own depth in chunk order across the whole layer:
        // starting at 10, the elements get 10, 20, 30, whatever panel they lie in.
        nextElementDepth += 10;
        return true;
    }
    g_pDebugConsole->Output("Unexpected node type %d in UILR chunk\n", int32_t(type));
    // The unknown node is skipped but still costs one unit, so a list that repeats such nodes also
    // runs down the budget.
    return data_.Take(1, "UI node");
}

// Runs once per panel, after everything below it. Header checked the full 200 bytes of the block
// when the panel was opened, so only the name, which lies elsewhere in the image, can still refuse
// the chunk.
bool ChunkRead::FinishPanel(const Frame& frame) {
    auto* panel = static_cast<UILayerFlexPanel*>(frame.container);
    const uint32_t b = frame.block;
    YGNodeRef node = panel->node;
    ContainerFlexProperties container;
    Container(b + kPanelContainerAt, &container);
    container.Apply(node);
    const char* name = nullptr;
    if (!Text(Word(b), &name, "flex panel name")) return false;
    if (name != nullptr) FlexPanel_SetName(node, name);
    // The order must match the block: entry i lies at b + 4 + 8 * i, so width is at 4 and bottom
    // at 76, and the next field, the clip flag, follows at 84.
    FlexValue* sizes[] = {&panel->width, &panel->height, &panel->minWidth, &panel->minHeight, &panel->maxWidth,
                          &panel->maxHeight, &panel->left, &panel->right, &panel->top, &panel->bottom};
    for (uint32_t i = 0; i < 10; ++i) Flex(b + 4 + 8 * i, sizes[i]);
    panel->clipContent = Flag(b + 84);
    data_.S32(b + 88, &panel->positionType);
    data_.S32(b + 92, &panel->alignSelf);
    Flex(b + 96, &panel->marginLeft);
    Flex(b + 104, &panel->marginRight);
    Flex(b + 112, &panel->marginTop);
    Flex(b + 120, &panel->marginBottom);
    data_.F32(b + 128, &panel->flexGrow);
    data_.F32(b + 132, &panel->flexShrink);
    // The values are kept in the panel's fields as well as applied, so what was read stays
    // available beside the Yoga node.
    kWidth.Set(node, panel->width);
    kHeight.Set(node, panel->height);
    kMinWidth.Set(node, panel->minWidth);
    kMinHeight.Set(node, panel->minHeight);
    kMaxWidth.Set(node, panel->maxWidth);
    kMaxHeight.Set(node, panel->maxHeight);
    kPosition<YGEdgeLeft>.Set(node, panel->left);
    kPosition<YGEdgeRight>.Set(node, panel->right);
    kPosition<YGEdgeTop>.Set(node, panel->top);
    kPosition<YGEdgeBottom>.Set(node, panel->bottom);
    YGNodeStyleSetPositionType(node, YGPositionType(panel->positionType));
    YGNodeStyleSetAlignSelf(node, YGAlign(panel->alignSelf));
    kMargin<YGEdgeLeft>.Set(node, panel->marginLeft);
    kMargin<YGEdgeRight>.Set(node, panel->marginRight);
    kMargin<YGEdgeTop>.Set(node, panel->marginTop);
    kMargin<YGEdgeBottom>.Set(node, panel->marginBottom);
    YGNodeStyleSetFlexGrow(node, panel->flexGrow);
    YGNodeStyleSetFlexShrink(node, panel->flexShrink);
    return true;
}

// Builds one element from node n and hands it over through out, which stays empty on failure. It
// uses nextElementDepth without advancing it; Child does that after storing the element.
bool ChunkRead::Element(uint32_t n, uint32_t type, std::unique_ptr<UILayerElement>* out) {
    const uint32_t bytes =
        type == kTypeInstance ? kInstanceNodeBytes : type == kTypeText ? kTextNodeBytes : kGraphicNodeBytes;
    // This check covers the node's full size, so the field reads below are not tested one by one.
    if (!data_.Record(n, bytes, "UI element node") || !data_.Take(RecordUnits(bytes), "UI element node")) return false;
    if (type == kTypeInstance) {
        auto element = std::make_unique<UILayerInstance>();
        InstanceElementData& d = element->data;
        // Both start at -1, and those are the indices handed to Code_AddEntry if the reads store
        // nothing.
        int32_t creation = -1, preCreation = -1;
        d.elementOrder = nextElementDepth;
        d.instanceOffsetX = IntAsFloat(n + 12);
        d.instanceOffsetY = IntAsFloat(n + 16);
        data_.S32(n + 20, &d.instanceObjectIndex);
        data_.S32(n + 24, &d.instanceId);
        data_.S32(n + 28, &creation);
        data_.F32(n + 32, &d.instanceScaleX);
        data_.F32(n + 36, &d.instanceScaleY);
        data_.F32(n + 40, &d.instanceImageSpeed);
        d.instanceImageIndex = IntAsFloat(n + 44);
        data_.U32(n + 48, &d.instanceColour);
        data_.F32(n + 52, &d.instanceAngle);
        data_.S32(n + 56, &preCreation);
        ElementFlex(n + 60, &d.flex);
        d.creationCode = Code_AddEntry(creation, 0);
        d.preCreationCode = Code_AddEntry(preCreation, 0);
        element->depth = nextElementDepth;
        *out = std::move(element);
        return true;
    }
    if (type == kTypeText) {
        auto element = std::make_unique<UILayerTextItem>();
        TextElementData& d = element->data;
        const char* text = nullptr;
        d.elementOrder = nextElementDepth;
        // Both texts lie outside the node and are checked separately. On a refusal the unique_ptr
        // frees the half-filled element.
        if (!Text(Word(n + 12), &d.elementName, "text element name") ||
            !Text(Word(n + 52), &text, "text element text")) {
            return false;
        }
        d.textOffsetX = IntAsFloat(n + 16);
        d.textOffsetY = IntAsFloat(n + 20);
        data_.S32(n + 24, &d.textFontIndex);
        data_.F32(n + 28, &d.textScaleX);
        data_.F32(n + 32, &d.textScaleY);
        data_.F32(n + 36, &d.textAngle);
        data_.U32(n + 40, &d.textColour);
        data_.F32(n + 44, &d.textOriginX);
        data_.F32(n + 48, &d.textOriginY);
        d.textText = text != nullptr ? text : "";
        data_.S32(n + 56, &d.textAlignment);
        data_.F32(n + 60, &d.textCharacterSpacing);
        data_.F32(n + 64, &d.textLineSpacing);
        data_.F32(n + 68, &d.textParagraphSpacing);
        data_.F32(n + 72, &d.textFrameWidth);
        data_.F32(n + 76, &d.textFrameHeight);
        d.textWrap = Flag(n + 80);
        d.textWrapMode = Flag(n + 84);
        data_.S32(n + 88, &d.textOrigin);
        ElementFlex(n + 92, &d.flex);
        element->depth = nextElementDepth;
        *out = std::move(element);
        return true;
    }
    // Sequences and sprites share one node layout, so the fields are read once and only the class
    // made at the end differs.
    GraphicElementData d;
    d.elementOrder = nextElementDepth;
    if (!Text(Word(n + 12), &d.elementName, "element name")) return false;
    data_.S32(n + 16, &d.assetIndex);
    d.offsetX = IntAsFloat(n + 20);
    d.offsetY = IntAsFloat(n + 24);
    data_.F32(n + 28, &d.scaleX);
    data_.F32(n + 32, &d.scaleY);
    data_.U32(n + 36, &d.colour);
    data_.F32(n + 40, &d.imageSpeed);
    data_.S32(n + 44, &d.speedType);
    data_.F32(n + 48, &d.imageIndex);
    data_.F32(n + 52, &d.angle);
    ElementFlex(n + 56, &d.flex);
    if (type == kTypeSequence) {
        auto element = std::make_unique<UILayerSequenceGraphic>();
        element->data = d;
        element->depth = nextElementDepth;
        *out = std::move(element);
    } else {
        auto element = std::make_unique<UILayerSpriteGraphic>();
        element->data = d;
        element->depth = nextElementDepth;
        *out = std::move(element);
    }
    return true;
}

// Reads the layers in list order. Those finished before a failure stay in the list, and ReadKept
// takes them out again.
bool ChunkRead::ReadAll(uint32_t at, uint32_t size) {
    uint32_t count = 0;
    // The size test comes first because the next check subtracts 4 from the unsigned size, which
    // would wrap for a smaller one.
    if (size < 4 || !data_.U32(at, &count)) return data_.Fail("the chunk has no layer count");
    // A chunk of 20 bytes has room for (20 - 4) / 4 = 4 offsets, so a count of 5 is refused before
    // any offset is read.
    if (uint64_t(count) * 4 > size - 4) {
        return data_.Fail("the chunk lists %u layers, more than its %u bytes hold", count, size);
    }
    if (!data_.Take(count, "UI layer list")) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t node = 0, type = 0;
        data_.U32(uint64_t(at) + 4 + 4 * uint64_t(i), &node);
        if (node == 0) continue;
        if (!data_.Record(node, 4, "UI layer node") || !data_.U32(node, &type)) return false;
        if (type != kTypeLayer) continue;
        UILayer* layer = nullptr;
        if (!Layer(node, &layer)) return false;
        if (layer != nullptr) UILayerList().push_back(layer);
        // Each layer numbers its elements from 10 again.
        nextElementDepth = 10;
    }
    return true;
}

// Reads the kept chunk into the list; on a refusal every layer read by it
// goes again, with its nodes.
bool ReadKept(std::string* error) {
    auto& list = UILayerList();
    // The list may already hold layers, and only those added after this point are removed on a
    // refusal.
    const size_t before = list.size();
    ChunkRead read(g_kept->image, g_kept->imageSize);
    if (read.ReadAll(g_kept->at, g_kept->size)) return true;
    if (error != nullptr) *error = "UILR chunk: " + read.Error();
    while (list.size() > before) {
        UILayer* layer = list.back();
        list.pop_back();
        if (layer == nullptr) continue;
        if (YGNodeRef node = layer->LiveNode()) {
            // Deleting the node destroys the layer with it, so the layer must not be deleted here
            // as well. The direct delete below is for a layer whose node is already gone.
            FlexPanel_DeleteNode(node, true);
        } else {
            delete static_cast<UILayerRoot*>(layer);
        }
    }
    // A refusal can come halfway through a layer with the counter already advanced, and the next
    // read must start at 10.
    nextElementDepth = 10;
    return false;
}

}  // namespace

}  // namespace vn::uilayer

// Returns false, with a message when error is given, if the chunk lies outside the image or is
// refused. The layers are added to the list; those already in it are not removed.
bool UILayer_LoadChunk(const uint8_t* image, size_t imageSize, const uint8_t* chunk, uint32_t size,
                       std::string* error) {
    using namespace vn::uilayer;
    // The earlier chunk is dropped before any check, so after a failed load a rebuild does nothing
    // and does not bring back the old layers.
    g_kept.reset();
    // The pointer order is tested first so that the differences cannot be negative. The size is
    // compared with what remains, not added to the offset, so nothing can overflow: at offset 100
    // of a 150-byte image, at most 50 bytes fit.
    if (image == nullptr || chunk < image || size_t(chunk - image) > imageSize || size_t(chunk - image) > UINT32_MAX ||
        size > imageSize - size_t(chunk - image)) {
        if (error != nullptr) *error = "UILR chunk: the chunk lies outside the file";
        return false;
    }
    g_kept = std::make_unique<KeptChunk>(KeptChunk{image, imageSize, uint32_t(chunk - image), size});
    if (ReadKept(error)) return true;
    g_kept.reset();
    return false;
}

// Adds the kept chunk's layers to the list again without clearing it. Does nothing when no chunk
// is kept.
void UILayer_Rebuild() {
    using namespace vn::uilayer;
    if (g_kept == nullptr) return;
    std::string error;
    // The chunk read whole once; read again it gives the same layers.
    if (!ReadKept(&error)) g_pDebugConsole->Output("%s\n", error.c_str());
}

void UILayer_ForgetChunk() { vn::uilayer::g_kept.reset(); }

namespace {

// The value passes through a double, which holds every 32-bit integer exactly.
void WriteWord(IBuffer* buffer, uint32_t value) {
    RValue v;
    RValue_InitReal(&v, double(value));
    buffer->Write(buffer_u32, &v);
}

// A text as the dump writes texts: its length plus one, then the bytes with
// the terminator.
void WriteDumpText(IBuffer* buffer, const char* text) {
    const size_t length = std::strlen(text);
    // The terminator is counted, so "ab" is written as the word 3 followed by three bytes.
    WriteWord(buffer, uint32_t(length + 1));
    buffer->WriteArray(buffer_u8, reinterpret_cast<const uint8_t*>(text), int32_t(length + 1));
}

// Calls visit(node) for every instance node below the top-level layer nodes
// of the kept chunk, depth first in chunk order. The walk is held to the
// chunk's budget and leaves a node met again below itself, as the reader.
template <typename Visit>
void ForEachInstanceNode(const vn::uilayer::KeptChunk& kept, Visit visit) {
    RoomDataReader data(kept.image, kept.imageSize);
    uint32_t count = 0;
    // A chunk stays kept only after ReadAll has accepted at least 4 bytes for the count, so this
    // subtraction does not wrap.
    if (!data.U32(kept.at, &count) || uint64_t(count) * 4 > uint64_t(kept.size) - 4) return;
    for (uint32_t i = 0; i < count; ++i) {
        // Type starts at 1, so a read that stores nothing is not mistaken for a layer, whose type
        // is 0.
        uint32_t root = 0, type = 1;
        if (!data.U32(uint64_t(kept.at) + 4 + 4 * uint64_t(i), &root) || root == 0) continue;
        if (!data.U32(root, &type) || type != 0) continue;
        std::unordered_set<uint32_t> path{root};
        std::vector<std::pair<uint32_t, uint32_t>> walk{{root, 0}};  // node, next child
        while (!walk.empty()) {
            // These are references into the vector. Next is advanced through one of them, and
            // neither is used after emplace_back, which may move the storage.
            auto& [node, next] = walk.back();
            uint32_t children = 0, child = 0, childType = 0;
            if (!data.U32(uint64_t(node) + 8, &children) || next >= children) {
                // Erased before the pop, because node refers to the entry that the pop destroys.
                path.erase(node);
                walk.pop_back();
                continue;
            }
            // Each child slot costs one unit, empty ones too. When the budget is spent the whole
            // walk ends, not just this layer.
            if (!data.Take(1, "UI node") || !data.U32(uint64_t(node) + 12 + 4 * uint64_t(next++), &child)) return;
            if (child == 0 || path.count(child) != 0 || !data.U32(child, &childType)) continue;
            if (childType == 1) {
                path.insert(child);
                walk.emplace_back(child, 0);
            } else if (childType == 3 && data.Contains(child, 88)) {
                visit(data, child);
            }
        }
    }
}

}  // namespace

// Writes a count and then one entry for each instance node that has creation code: code index,
// code address, name and object index. Instances without code leave no trace in the output.
void UILayer_WriteCreationCodeInfo(IBuffer* buffer, int32_t baseIndex) {
    using namespace vn::uilayer;
    if (buffer == nullptr) return;
    if (g_kept == nullptr) {
        // The count is written even with no chunk kept, so the dump keeps its shape.
        WriteWord(buffer, 0);
        return;
    }
    // The number of entries is known only after the walk, so the position is noted, a 0 holds the
    // place, and the real count is poked in at the end.
    const int32_t countAt = buffer->Seek(1, 0);
    WriteWord(buffer, 0);
    uint32_t written = 0;
    ForEachInstanceNode(*g_kept, [&](RoomDataReader& data, uint32_t node) {
        int32_t object = -1, creation = -1;
        data.S32(uint64_t(node) + 20, &object);
        data.S32(uint64_t(node) + 28, &creation);
        // A negative object index skips the code lookup, so the node is left out whatever its
        // creation index is.
        const CCode* code = object >= 0 ? Code_Get(creation) : nullptr;
        if (code == nullptr || int32_t(code->codeIndex) == -1) return;
        WriteWord(buffer, uint32_t(code->codeIndex));
        RValue address;
        RValue_InitInt64(&address, int64_t(DebugInfo_CodeAddress(code)));
        buffer->Write(buffer_u64, &address);
        // Names are counted by entries written, not by nodes visited: with baseIndex 100 and three
        // entries out, the next name is number 103. The sum is made in 64 bits so that it cannot
        // overflow before the range test.
        const int64_t position = int64_t(baseIndex) + written;
        const char* name = position >= 0 && position <= INT32_MAX ? DebugInfo_GetInstanceText(int32_t(position)) : nullptr;
        WriteDumpText(buffer, name != nullptr && name[0] != '\0' ? name : "<null>");
        WriteWord(buffer, uint32_t(object));
        ++written;
    });
    RValue count;
    RValue_InitReal(&count, double(written));
    buffer->Poke(countAt, buffer_u32, &count);
}
