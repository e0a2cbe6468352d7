// UI layers: flexbox layout trees that the game data defines once for the
// whole game (a root container, nested flex panels, and instance, sequence,
// sprite and text elements inside the containers), the process-wide list of
// them and its look-ups. Each layer becomes one room layer of a UI layer
// class when it is placed, and each element one element of that room layer.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runner/ui/flex/flex.h"
#include "runner/ui/ui_layer_container.h"

struct LayerElement;
struct RoomLayer;
struct ZQObjectBase;
class IBuffer;

namespace vn::uilayer {

// Units of a flex value, the flex engine's own numbers.
constexpr int32_t FLEX_UNIT_UNDEFINED = 0;
constexpr int32_t FLEX_UNIT_POINT = 1;
constexpr int32_t FLEX_UNIT_PERCENT = 2;
constexpr int32_t FLEX_UNIT_AUTO = 3;

struct FlexValue {
    float value = 0.0f;
    int32_t unit = FLEX_UNIT_UNDEFINED;
};

enum class Origin : int32_t {
    TopLeft = 0, TopCentre, TopRight, MiddleLeft, MiddleCentre, MiddleRight,
    BottomLeft, BottomCentre, BottomRight, Custom,
};
struct OriginName {
    const char* name;
    Origin value;
};
// The ten origins by name, in value order.
extern const OriginName OriginNames[10];

// How an element sits in its container's box.
struct FlexElementProperties {
    bool flexVisible = true;
    Origin flexAnchor = Origin::TopLeft;
    bool flexStretchWidth = false;
    bool flexStretchHeight = false;
    bool flexTileHorizontal = false;
    bool flexTileVertical = false;
    bool flexStretchKeepAspect = false;
};

// The flex properties of a container, in the engine's enumeration numbers.
struct ContainerFlexProperties {
    int32_t alignItems = 0;
    int32_t flexDirection = 0;
    int32_t flexWrap = 0;
    int32_t alignContent = 0;
    float gapRow = 0.0f;
    float gapColumn = 0.0f;
    FlexValue paddingLeft, paddingRight, paddingTop, paddingBottom;
    int32_t justifyContent = 0;
    int32_t direction = 0;
    // Sets them on a node, in the order of the fields.
    void Apply(YGNodeRef node) const;
};

// Applies one flex value through the setter of its unit: undefined (and
// any unknown unit) sets nothing; a property without an auto setter takes
// nothing for auto.
struct FlexValueSetter {
    void (*point)(YGNodeRef, float) = nullptr;
    void (*percent)(YGNodeRef, float) = nullptr;
    void (*automatic)(YGNodeRef) = nullptr;
    void Set(YGNodeRef node, const FlexValue& value) const;
};

// The root part of a UI layer: what placement and layout call.
class UILayerRoot : public UILayerBase {
public:
    virtual ~UILayerRoot() = default;
    virtual void CreateInRoom(int32_t layerDepth) = 0;
    virtual void DestroyInRoom() = 0;
    virtual void Layout(const LayoutRect& rect, int32_t layerClass) = 0;
};

// The part of a flex panel that makes it a child of a container.
class UILayerChild : public UILayerBase {
public:
    virtual ~UILayerChild() = default;
};

// A UI layer of the game data.
class UILayer : public UILayerRoot, public UILayerContainer, public ContainerFlexProperties {
public:
    UILayer();
    // Leaves the list of UI layers (when listed) and the node; the room
    // layer stays with its room.
    ~UILayer() override;
    bool IsLayer() const override { return true; }
    // Makes the room layer of the layer's class at the depth, visible as
    // the layer, with the room elements of the whole tree (no events).
    void CreateInRoom(int32_t layerDepth) override;
    // Deletes the room layer, with its elements, from the current room.
    void DestroyInRoom() override;
    // Lays the tree out in the rectangle for a layer class (2 view, 4 GUI).
    void Layout(const LayoutRect& rect, int32_t layerClass) override;

    // The room layer when it is still the one placement made (room layer
    // ids are never reused); null otherwise.
    RoomLayer* LiveRoomLayer() const;
    // Forgets the room layer and every room element of the tree, so that
    // the next placement makes them again.
    void ForgetPlacement();

    std::string name;
    int32_t kind = 0;
    bool visible = true;
    bool laidOut = false;
    RoomLayer* roomLayer = nullptr;
    int32_t roomLayerId = -1;
    LayoutRect layoutRect;
    int32_t layoutClass = 0;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
};

// A flex panel under a UI layer.
class UILayerFlexPanel : public UILayerChild, public UILayerContainer {
public:
    UILayerFlexPanel() = default;
    // A panel on an existing node, its style untouched: the elements of the
    // element array when given, clipping when asked. The caller makes it
    // the node's container.
    UILayerFlexPanel(YGNodeRef existing, const RValue* elementArray, bool clip);
    bool IsLayer() const override { return false; }

    FlexValue width, height, minWidth, minHeight, maxWidth, maxHeight;
    FlexValue left, right, top, bottom;
    int32_t positionType = 0;
    int32_t alignSelf = 0;
    FlexValue marginLeft, marginRight, marginTop, marginBottom;
    float flexGrow = 0.0f;
    float flexShrink = 0.0f;
};

// An element of a container; it owns the room element it makes.
class UILayerElement {
public:
    UILayerElement() = default;
    // Removes the room element from the current room (by id) when made.
    virtual ~UILayerElement();
    UILayerElement(const UILayerElement&) = delete;
    UILayerElement& operator=(const UILayerElement&) = delete;
    // Makes the room element on the room layer, or links an existing one
    // into it; with runEvents an instance gets its pre-create and create.
    virtual void CreateInRoom(RoomLayer* layer, bool runEvents) = 0;
    // The natural size offered to the layout for the leaf node that holds
    // the element, fitted to the available size (0, 0 by default).
    virtual void Measure(YGNodeConstRef node, float availableWidth, float availableHeight, float* width,
                         float* height);
    // Places the room element in its container's inclusive box; with
    // clipping set its clip rectangle becomes clip (nothing by default).
    virtual void ApplyLayout(const LayoutRect& box, const LayoutRect& clip, bool clipping);
    // Moves the element's own offset by delta (y when asked), which the
    // next layout adds to its anchor point.
    virtual void MoveOffset(bool y, float delta);
    // Sets the element's own scale (y when asked); the next layout uses it.
    virtual void SetScale(bool y, float value);
    // The element as a new struct, its members in the kind's order (an
    // instance's pre-creation code may run: nothing of the element may be
    // used after the call).
    virtual ZQObjectBase* WriteToStruct();

    // The room element when it exists in the current room, else null.
    ::LayerElement* RoomElement() const;
    // When the room element exists on another layer, links it into this
    // one and answers true; true too when it exists on this one.
    bool LinkExisting(RoomLayer* layer) const;
    // Leaves the room element to its room (it no longer points back here)
    // and forgets its id, so that the next placement makes a new one.
    virtual void ForgetRoomElement();

    int32_t depth = 0;
    int32_t roomElementId = -1;
};

struct InstanceElementData {
    int32_t elementOrder = 0;
    int32_t instanceObjectIndex = -1;
    int32_t instanceId = -1;
    ZQObjectBase* instanceVariables = nullptr;  // owned, in the object container
    int32_t preCreationCode = -1;
    int32_t creationCode = -1;
    float instanceOffsetX = 0.0f, instanceOffsetY = 0.0f;
    float instanceScaleX = 1.0f, instanceScaleY = 1.0f;
    float instanceImageSpeed = 1.0f, instanceImageIndex = 0.0f;
    uint32_t instanceColour = 0xFFFFFFFF;
    float instanceAngle = 0.0f;
    FlexElementProperties flex;
};

struct GraphicElementData {
    int32_t elementOrder = 0;
    const char* elementName = nullptr;  // a text of the game data
    int32_t assetIndex = -1;
    float offsetX = 0.0f, offsetY = 0.0f;
    float scaleX = 1.0f, scaleY = 1.0f;
    uint32_t colour = 0xFFFFFFFF;
    float imageSpeed = 1.0f;
    int32_t speedType = 0;
    float imageIndex = 0.0f;
    float angle = 0.0f;
    FlexElementProperties flex;
};

struct TextElementData {
    int32_t elementOrder = 0;
    const char* elementName = nullptr;  // a text of the game data
    float textOffsetX = 0.0f, textOffsetY = 0.0f;
    int32_t textFontIndex = -1;
    float textScaleX = 1.0f, textScaleY = 1.0f;
    float textAngle = 0.0f;
    uint32_t textColour = 0xFFFFFFFF;
    float textOriginX = 0.0f, textOriginY = 0.0f;
    int32_t textOrigin = 0;
    std::string textText;
    int32_t textAlignment = 0;
    float textCharacterSpacing = 0.0f, textLineSpacing = 0.0f, textParagraphSpacing = 0.0f;
    float textFrameWidth = 0.0f, textFrameHeight = 0.0f;
    bool textWrap = false;
    bool textWrapMode = false;
    FlexElementProperties flex;
};

class UILayerInstance : public UILayerElement {
public:
    ZQObjectBase* WriteToStruct() override;
    ~UILayerInstance() override;
    void CreateInRoom(RoomLayer* layer, bool runEvents) override;
    void ForgetRoomElement() override;
    void Measure(YGNodeConstRef node, float availableWidth, float availableHeight, float* width,
                 float* height) override;
    // Also finds its room element again by placedInstanceId when the id it
    // kept is gone.
    void ApplyLayout(const LayoutRect& box, const LayoutRect& clip, bool clipping) override;
    void MoveOffset(bool y, float delta) override;
    void SetScale(bool y, float value) override;
    InstanceElementData data;
    int32_t placedInstanceId = -1;
};

class UILayerSequenceGraphic : public UILayerElement {
public:
    ZQObjectBase* WriteToStruct() override;
    void CreateInRoom(RoomLayer* layer, bool runEvents) override;
    void Measure(YGNodeConstRef node, float availableWidth, float availableHeight, float* width,
                 float* height) override;
    void ApplyLayout(const LayoutRect& box, const LayoutRect& clip, bool clipping) override;
    void MoveOffset(bool y, float delta) override;
    void SetScale(bool y, float value) override;
    GraphicElementData data;
};

class UILayerSpriteGraphic : public UILayerElement {
public:
    ZQObjectBase* WriteToStruct() override;
    void CreateInRoom(RoomLayer* layer, bool runEvents) override;
    void Measure(YGNodeConstRef node, float availableWidth, float availableHeight, float* width,
                 float* height) override;
    void ApplyLayout(const LayoutRect& box, const LayoutRect& clip, bool clipping) override;
    void MoveOffset(bool y, float delta) override;
    void SetScale(bool y, float value) override;
    GraphicElementData data;
};

class UILayerTextItem : public UILayerElement {
public:
    ZQObjectBase* WriteToStruct() override;
    void CreateInRoom(RoomLayer* layer, bool runEvents) override;
    void Measure(YGNodeConstRef node, float availableWidth, float availableHeight, float* width,
                 float* height) override;
    void ApplyLayout(const LayoutRect& box, const LayoutRect& clip, bool clipping) override;
    void MoveOffset(bool y, float delta) override;
    void SetScale(bool y, float value) override;
    // The room text element's size (its font, text, wrap mode and
    // spacings, so script changes count) times textScaleX and textScaleY:
    // wrapped, when textWrap is set, at available / textScaleX when
    // stretching the width, else at textFrameWidth. (0, 0) without one.
    void GetTextSize(float availableWidth, float* width, float* height);
    TextElementData data;

private:
    // The last measurements of the text and what each was made from: a
    // layout asks for a few wrap widths, each measured again only when the
    // text or one of its inputs changed, so that laying out an unchanged
    // text allocates nothing.
    struct MeasureKey {
        int32_t font = -1;
        const void* fontRecord = nullptr;
        bool wrap = false;
        int32_t wrapWidth = 0;
        int32_t wrapMode = 0;
        float charSpacing = 0.0f, lineSpacing = 0.0f, paragraphSpacing = 0.0f;
        bool operator==(const MeasureKey&) const = default;
    };
    struct Measured {
        MeasureKey key;
        float width = 0.0f, height = 0.0f;
    };
    static constexpr int kMeasuredKept = 4;
    Measured measured_[kMeasuredKept];
    int measuredCount_ = 0;
    int measuredNext_ = 0;
    std::string measuredText_;
};

// The UI layers in chunk order, owned. The entry of a layer destroyed
// through its node is null until the list is next emptied.
std::vector<UILayer*>& UILayerList();
// The depth the chunk reader gives the next element (10 at each layer).
extern int32_t nextElementDepth;
// Set once UILayer_PlaceAll has placed the layers of this run.
extern bool uiLayersPlaced;

}  // namespace vn::uilayer

// The first UI layer whose room layer is this one; null without one.
vn::uilayer::UILayer* UILayer_FindByRoomLayer(const RoomLayer* layer);
// The first UI layer whose name has exactly these bytes; null without one.
vn::uilayer::UILayer* UILayer_FindByName(const char* name);

// Reads the UILR chunk (size bytes at chunk, inside the game-data image of
// imageSize bytes at image) into the list, and keeps it for rebuilds.
// False, with the reason in error, for a chunk that does not read whole:
// an offset outside the image, a node reached again below itself, or more
// nodes than the image can hold.
bool UILayer_LoadChunk(const uint8_t* image, size_t imageSize, const uint8_t* chunk, uint32_t size,
                       std::string* error);
// Builds the list again from the kept chunk (nothing without one); the
// start of a restarted game, after UILayer_DestroyAll.
void UILayer_Rebuild();
// Forgets the kept chunk (the game data goes away).
void UILayer_ForgetChunk();

// The room start: once per run of the game data, makes the room layers and
// elements of every UI layer and lays out those of kind 1 and 2. A layer of
// another kind whose room layer left with its room is placed again.
void UILayer_PlaceAll();
// Lays a UI layer out as placement does the first time: kind 1 over the
// GUI rectangle with the GUI class, kind 2 over UILayer_GetViewRect with the
// view class; a layer of another kind (or null) is not laid out.
void UILayer_LayoutAsPlaced(vn::uilayer::UILayer* layer);
// Lays every listed UI layer out in the rectangle for a layer class (the
// room drawing: each view pass with class 2, the GUI pass with class 4).
void UILayer_LayoutAll(const vn::uilayer::LayoutRect& rect, int32_t layerClass);
// Lays a UI layer out again in its last rectangle and class; nothing for null.
void UILayer_Relayout(vn::uilayer::UILayer* layer);
// The size of what the first visible view draws into (the surface, else
// the port, the camera's view size when it has a camera), or the room's size
// without views: {0, 0, width, height}.
vn::uilayer::LayoutRect UILayer_GetViewRect();
// The end of a game and the start of a restart: deletes the room layers,
// destroys every layer and empties the list.
void UILayer_DestroyAll();
// The UI-layer section of the game-data dump for the debugger: the count,
// then per instance node with creation code its code index, code address,
// instance name (from position baseIndex on) and object index.
void UILayer_WriteCreationCodeInfo(IBuffer* buffer, int32_t baseIndex);
