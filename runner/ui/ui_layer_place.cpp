// Placing the UI layers in rooms: the room layer of each layer, the room
// element of each element (instances, sequences, sprites and texts), the
// visibility and depths of container subtrees, and taking them all down at
// the end of a game.
#include <algorithm>
#include <cstring>
#include <memory>

#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/room.h"
#include "runner/object/event.h"
#include "runner/object/instance_binding.h"
#include "runner/object/object_type.h"
#include "runner/room/camera.h"
#include "runner/room/layer.h"
#include "runner/room/room.h"
#include "runner/room/room_draw.h"
#include "runner/room/surface.h"
#include "runner/ui/flex_panel.h"
#include "runner/ui/ui_layer.h"
#include "runner/vm/code.h"
#include "runner/vm/console.h"
#include "runner/vm/variable_clone.h"

namespace vn::uilayer {

namespace {

// One stretched axis is enough to count. Both users of this test drop the angle to 0, so an
// element stretched in width alone is placed unturned too.
bool Stretched(const FlexElementProperties& flex) { return flex.flexStretchWidth || flex.flexStretchHeight; }

// Looks the node up afresh on each call. Callers keep the id across game code and test this result
// for null instead of holding a container pointer.
UILayerContainer* ContainerOfNode(int32_t id) { return FlexPanel_GetContainer(FlexPanel_NodeById(id)); }

// The node ids of the containers of a subtree, each panel's subtree before
// its own container, the root last; children without a container (plain
// nodes) are left out with everything below them. Ids, not pointers: the
// walks over them run game code that may delete nodes.
std::vector<int32_t> ContainersBottomUp(YGNodeRef root) {
    std::vector<int32_t> out;
    if (FlexPanel_GetContainer(root) == nullptr) return out;
    // An explicit stack of nodes, each with the index of its next child. With root R holding A and
    // B, and A holding C, the ids come out as C, A, B, R.
    std::vector<std::pair<YGNodeRef, size_t>> walk{{root, 0}};
    while (!walk.empty()) {
        auto& [node, next] = walk.back();
        if (next < YGNodeGetChildCount(node)) {
            // The index is advanced before the push: emplace_back may move the vector's storage,
            // after which the references node and next are dead. The continue then fetches the new
            // back entry.
            YGNodeRef child = YGNodeGetChild(node, next++);
            if (FlexPanel_GetContainer(child) != nullptr) walk.emplace_back(child, 0);
            continue;
        }
        out.push_back(FlexPanel_GetNodeId(node));
        walk.pop_back();
    }
    return out;
}

// The room layer with this id and record in the current room, or null.
RoomLayer* SameLayer(int32_t id, const RoomLayer* layer) {
    // The layer is found by id and the given pointer is only compared, not followed, so it may
    // point at a layer that is already gone. Comparing both also rejects a different record that
    // carries the same id.
    RoomLayer* found = Room_Current != nullptr ? Room_Current->FindLayerById(id) : nullptr;
    return found == layer ? found : nullptr;
}

// An int32 depth moved by delta, held to the int32 range.
int32_t ShiftedDepth(int32_t depth, int32_t delta) {
    // The sum is made in 64 bits because it could overflow in 32: 2147483647 moved by 1 becomes
    // 2147483648 and is held to 2147483647.
    const int64_t moved = int64_t(depth) + int64_t(delta);
    return int32_t(std::clamp<int64_t>(moved, INT32_MIN, INT32_MAX));
}

}  // namespace

// ---- containers

void UILayerContainer::CreateInRoom(RoomLayer* layer, bool runEvents) {
    if (layer == nullptr) return;
    // Copied while the layer is known to exist. Once an element's events have run, reading
    // layer->id could touch a freed record.
    const int32_t layerId = layer->id;
    for (int32_t id : ContainersBottomUp(LiveNode())) {
        // The container and its element count are read again on every turn, since an instance's
        // events may delete the node or change the list.
        for (size_t i = 0;; ++i) {
            UILayerContainer* container = ContainerOfNode(id);
            if (container == nullptr || i >= container->elements.size()) break;
            // Instance events may take the room layer away.
            if (SameLayer(layerId, layer) == nullptr) return;
            container->elements[i]->CreateInRoom(layer, runEvents);
        }
        // Looked up once more, as the loop above also ends when the container has vanished. Panels
        // come before their parents in the id list, so everything below a hidden container has
        // been placed by now and SetVisible reaches its room elements.
        UILayerContainer* container = ContainerOfNode(id);
        if (container != nullptr && YGNodeStyleGetDisplay(container->node) == YGDisplayNone) {
            container->SetVisible(false);
        }
    }
}

// Walks down from this container, handing each panel's resulting visibility to its children. With
// true given and a panel A styled as not displayed, A and all panels under it get false while A's
// siblings get true. Display styles above this container are not consulted.
void UILayerContainer::SetVisible(bool visible) {
    YGNodeRef root = LiveNode();
    if (root == nullptr) return;
    // Setting flags runs no game code: the walk may hold the nodes.
    std::vector<std::pair<YGNodeRef, bool>> pending{{root, visible}};
    while (!pending.empty()) {
        // Taken by value, because pop_back destroys the entry before node and given are used.
        auto [node, given] = pending.back();
        pending.pop_back();
        UILayerContainer* container = FlexPanel_GetContainer(node);
        if (container == nullptr) continue;
        const bool effective = YGNodeStyleGetDisplay(node) == YGDisplayNone ? false : given;
        // Pushed last to first so that they are popped in child order. Counting down to i > 0
        // keeps the unsigned index from wrapping when there are no children.
        for (size_t i = YGNodeGetChildCount(node); i > 0; --i) pending.emplace_back(YGNodeGetChild(node, i - 1), effective);
        for (const auto& element : container->elements) {
            if (LayerElement* roomElement = element->RoomElement()) roomElement->shown = effective;
        }
    }
}

// Changes only the depth stored in the UI elements. Placement copies that depth into the room
// element, so this function does not itself move elements already in the room.
void UILayerContainer::ShiftElementDepths(int32_t delta) {
    for (int32_t id : ContainersBottomUp(LiveNode())) {
        if (UILayerContainer* container = ContainerOfNode(id)) {
            for (const auto& element : container->elements) element->depth = ShiftedDepth(element->depth, delta);
        }
    }
}

// ---- layers

void UILayer::CreateInRoom(int32_t layerDepth) {
    CRoom* room = Room_Current;
    if (room == nullptr) return;
    // Any kind other than 1 or 2 becomes an ordinary room layer. The mapping has to agree with
    // ClassOfKind in the layout code: Layout returns early when the class it is given differs from
    // the one for the layer's kind.
    const int32_t layerClass = kind == 1 ? LAYER_CLASS_GUI : kind == 2 ? LAYER_CLASS_VIEW_UI : LAYER_CLASS_ROOM;
    RoomLayer* layer = room->CreateLayer(layerDepth, name.c_str(), layerClass);
    layer->visible = visible;
    roomLayer = layer;
    roomLayerId = layer->id;
    // Qualified because UILayer's own CreateInRoom hides the container's overload. Passing false
    // leaves out the pre-create and create events of the instances.
    UILayerContainer::CreateInRoom(layer, false);
}

void UILayer::DestroyInRoom() {
    // When the room layer no longer exists there is nothing to destroy, and only the two records
    // below are reset.
    if (LiveRoomLayer() != nullptr) Room_Current->DestroyLayer(roomLayerId);
    roomLayer = nullptr;
    roomLayerId = -1;
}

// Clears the records of a placement without destroying anything in a room. UILayer_PlaceAll calls
// it before placing the layer again.
void UILayer::ForgetPlacement() {
    for (int32_t id : ContainersBottomUp(LiveNode())) {
        if (UILayerContainer* container = ContainerOfNode(id)) {
            for (const auto& element : container->elements) element->ForgetRoomElement();
        }
    }
    roomLayer = nullptr;
    roomLayerId = -1;
    // Layout skips an invisible room layer that has been laid out once; clearing the flag lets the
    // next placement have its first layout even while invisible.
    laidOut = false;
}

// ---- elements

namespace {

// What sprite and sequence elements take alike from their data; a
// stretched one loses its angle.
template <typename E>
void SetGraphic(E* e, const GraphicElementData& data) {
    e->xscale = data.scaleX;
    e->yscale = data.scaleY;
    e->angle = Stretched(data.flex) ? 0.0f : data.angle;
    Layer_SplitColour(data.colour, &e->blend, &e->alpha);
    e->x = data.offsetX;
    e->y = data.offsetY;
    e->name = data.elementName;
}

// Gives a new room element its depth and its back reference and adds it to
// the layer; one the room refuses goes back to its pool. Its id, or -1.
int32_t AddToLayer(UILayerElement* ui, LayerElement* e, RoomLayer* layer) {
    e->elementDepth = ui->depth;
    e->uiElement = ui;
    // Room_Current must be set here; the callers test it before they allocate the element.
    const int32_t id = Room_Current->AddElement(layer, e, true);
    // A refused element is freed at once, so a caller that gets -1 must not touch its pointer
    // again.
    if (id == -1) ElementPool_Free(e);
    return id;
}

}  // namespace

void UILayerSpriteGraphic::CreateInRoom(RoomLayer* layer, bool) {
    // Both tests come before the pool allocation, so an early return leaves no element behind.
    if (LinkExisting(layer) || Room_Current == nullptr) return;
    auto* e = static_cast<LayerSpriteElement*>(ElementPool_Alloc(LAYER_ELEMENT_SPRITE));
    e->sprite = data.assetIndex;
    e->imageIndex = e->sequenceHeadPosition = data.imageIndex;
    e->imageSpeed = data.imageSpeed;
    e->speedType = data.speedType;
    SetGraphic(e, data);
    e->tileHorizontally = data.flex.flexTileHorizontal;
    e->tileVertically = data.flex.flexTileVertical;
    roomElementId = AddToLayer(this, e, layer);
    if (roomElementId == -1) g_pDebugConsole->Output("Attempting to add a sprite element with an index of -1\n");
}

void UILayerSequenceGraphic::CreateInRoom(RoomLayer* layer, bool) {
    if (LinkExisting(layer) || Room_Current == nullptr) return;
    auto* e = static_cast<LayerSequenceElement*>(ElementPool_Alloc(LAYER_ELEMENT_SEQUENCE));
    e->sequence = data.assetIndex;
    // Sequences read the shared graphic fields in their own way: imageIndex is the starting head
    // position, and imageSpeed below is the speed scale.
    e->headPosition = data.imageIndex;
    e->speedType = data.speedType;
    e->speedScale = data.imageSpeed;
    SetGraphic(e, data);
    roomElementId = AddToLayer(this, e, layer);
}

void UILayerTextItem::CreateInRoom(RoomLayer* layer, bool) {
    if (LinkExisting(layer) || Room_Current == nullptr) return;
    auto* e = static_cast<LayerTextElement*>(ElementPool_Alloc(LAYER_ELEMENT_TEXT));
    e->x = data.textOffsetX;
    e->y = data.textOffsetY;
    e->font = data.textFontIndex;
    e->xscale = data.textScaleX;
    e->yscale = data.textScaleY;
    // Taken as it stands: texts do not go through SetGraphic, so stretching does not reset their
    // angle.
    e->angle = data.textAngle;
    Layer_SplitColour(data.textColour, &e->blend, &e->alpha);
    e->xorigin = data.textOriginX;
    e->yorigin = data.textOriginY;
    e->origin = data.textOrigin;
    // The element owns its copy of the text. The extra byte holds the terminating zero, so five
    // bytes of text take six and an empty text takes one.
    e->textCopy.reset(new char[data.textText.size() + 1]);
    std::memcpy(e->textCopy.get(), data.textText.c_str(), data.textText.size() + 1);
    // Points into textCopy, so replacing that buffer means setting this pointer again.
    e->text = e->textCopy.get();
    // The alignment packs two values: the lowest byte is horizontal, the next one vertical. 0x0201
    // gives halign 1 and valign 2.
    e->halign = uint8_t(data.textAlignment & 0xFF);
    e->valign = uint8_t((data.textAlignment >> 8) & 0xFF);
    e->charSpacing = data.textCharacterSpacing;
    e->lineSpacing = data.textLineSpacing;
    e->paragraphSpacing = data.textParagraphSpacing;
    e->frameWidth = data.textFrameWidth;
    e->frameHeight = data.textFrameHeight;
    e->wrap = data.textWrap;
    e->wrapMode = data.textWrapMode ? 1 : 0;
    e->name = data.elementName;
    roomElementId = AddToLayer(this, e, layer);
}

UILayerInstance::~UILayerInstance() {
    // The variables go with this UI element, not with the room instance made from it, so a later
    // placement can bind them again.
    if (data.instanceVariables != nullptr) ObjectContainer_Remove(data.instanceVariables);
}

void UILayerInstance::ForgetRoomElement() {
    UILayerElement::ForgetRoomElement();
    placedInstanceId = -1;
}

void UILayerInstance::CreateInRoom(RoomLayer* layer, bool runEvents) {
    CRoom* room = Room_Current;
    if (LinkExisting(layer) || room == nullptr || layer == nullptr) return;
    if (!Object_Exists(data.instanceObjectIndex)) {
        g_pDebugConsole->Output("UI layer instance of object %d not made: there is no such object\n",
                                data.instanceObjectIndex);
        return;
    }
    // Zero counts as a fixed id; only a negative one draws a new id.
    const int32_t id = data.instanceId >= 0 ? data.instanceId : Instance_NextId();
    auto* instance = new CInstance(data.instanceOffsetX, data.instanceOffsetY, id, data.instanceObjectIndex, true);
    // The codes are the room start's to run, never placement's.
    instance->creationCode = Code_Get(data.creationCode);
    instance->preCreationCode = Code_Get(data.preCreationCode);
    instance->SetImageXScale(data.instanceScaleX);
    instance->SetImageYScale(data.instanceScaleY);
    instance->imageSpeed = data.instanceImageSpeed;
    instance->imageIndex = data.instanceImageIndex;
    int32_t blend = 0;
    Layer_SplitColour(data.instanceColour, &blend, &instance->imageAlpha);
    instance->imageBlend = uint32_t(blend);
    instance->SetImageAngle(data.instanceAngle);
    // Physics creation runs with the instance's object as the current event object. The old value
    // is put back because placement may itself be happening inside an event.
    const int32_t eventObject = g_CurrentEventObject;
    g_CurrentEventObject = data.instanceObjectIndex;
    instance->CreatePhysicsBody(room);
    g_CurrentEventObject = eventObject;
    // Follows the physics body's creation, so the body is made while the instance still has the
    // angle from its data.
    if (Stretched(data.flex)) instance->SetImageAngle(0.0f);
    room->AddInstanceToLayer(layer, instance, depth);
    // The layer element is found through the instance id. If the map has none, roomElementId keeps
    // its earlier value.
    if (LayerInstanceElement* element = room->instanceElementMap.Get(id)) {
        roomElementId = element->id;
        element->uiElement = this;
    }
    // Recorded before any event runs, and kept even if those events destroy the instance.
    placedInstanceId = id;
    room->AddInstance(instance);
    const int32_t layerId = layer->id;
    if (runEvents) {
        Perform_Event(instance, instance, EVENT_PRE_CREATE, 0);
        // Event code may destroy the instance or the layer: both are found
        // again after each piece of it.
        instance = Instance_FindById(id);
        // The methods are bound between the two events, so the create event runs after them.
        if (instance != nullptr && data.instanceVariables != nullptr)
            Instance_RebindStructMethods(instance, data.instanceVariables);
        if (instance != nullptr) {
            instance->instanceFlags |= INSTANCE_FLAG_CREATED;
            Perform_Event(instance, instance, EVENT_CREATE, 0);
        }
        instance = Instance_FindById(id);
    } else if (data.instanceVariables != nullptr) {
        // No event has run on this path, so the pointer from new is still the one to use.
        Instance_RebindStructMethods(instance, data.instanceVariables);
    }
    RoomLayer* still = SameLayer(layerId, layer);
    // Comes last, so the events above run on an active instance even when its layer is invisible.
    // Either lookup may have come back null after event code.
    if (instance != nullptr && still != nullptr && !still->visible) instance->Deactivate();
}

}  // namespace vn::uilayer

using vn::uilayer::LayoutRect;
using vn::uilayer::UILayer;
using vn::uilayer::UILayerList;

// The size starts as the room's; with views enabled, the first visible view replaces it with its
// surface or port size, and that view's camera overrides both. A 1366 by 768 room whose first
// visible view has a 640 by 360 port and a 320 by 180 camera gives 320 by 180. Without a visible
// view the room's size stays.
LayoutRect UILayer_GetViewRect() {
    LayoutRect rect;
    CRoom* room = Room_Current;
    if (room == nullptr) return rect;
    float width = float(room->width), height = float(room->height);
    if (room->enableViews) {
        for (const RoomView& view : room->views) {
            if (!view.visible) continue;
            const int32_t surfaceWidth = GR_Surface_GetWidth(view.surfaceId);
            // A surface counts only if its id and its reported width are both non-negative;
            // otherwise the port size is used.
            if (view.surfaceId >= 0 && surfaceWidth >= 0) {
                width = float(surfaceWidth);
                height = float(GR_Surface_GetHeight(view.surfaceId));
            } else {
                width = float(view.wport);
                height = float(view.hport);
            }
            if (ViewCamera* camera = Camera_Manager().GetCamera(view.cameraID)) {
                width = camera->viewWidth;
                height = camera->viewHeight;
            }
            break;
        }
    }
    // The full width, not width minus one: Layout takes right minus left as the available extent
    // and makes the inclusive boxes itself.
    rect.right = width;
    rect.bottom = height;
    return rect;
}

void UILayer_PlaceAll() {
    if (Room_Current == nullptr) return;
    auto& list = UILayerList();
    if (vn::uilayer::uiLayersPlaced) {
        // Layers of an ordinary class stay with the room they were placed
        // in; in any other room they are placed again.
        for (size_t i = 0; i < list.size(); ++i) {
            UILayer* layer = list[i];
            if (layer == nullptr || layer->kind == 1 || layer->kind == 2 || layer->LiveRoomLayer() != nullptr) continue;
            layer->ForgetPlacement();
            // The depth follows the list position, as in the first placement: entry 0 gets depth
            // 1. Null entries keep their number, so the other layers' depths do not shift.
            layer->CreateInRoom(int32_t(i + 1));
        }
        return;
    }
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == nullptr) continue;
        list[i]->CreateInRoom(int32_t(i + 1));
        // Has an effect for kinds 1 and 2 only, which is why the branch above, limited to the
        // other kinds, does not call it.
        UILayer_LayoutAsPlaced(list[i]);
    }
    vn::uilayer::uiLayersPlaced = true;
}

void UILayer_LayoutAsPlaced(UILayer* layer) {
    if (layer == nullptr) return;
    if (layer->kind == 1) {
        int32_t gui[4] = {};
        Gui_GetRect(gui, nullptr, nullptr);
        layer->Layout(LayoutRect{float(gui[0]), float(gui[1]), float(gui[2]), float(gui[3])}, LAYER_CLASS_GUI);
    } else if (layer->kind == 2) {
        layer->Layout(UILayer_GetViewRect(), LAYER_CLASS_VIEW_UI);
    }
}

void UILayer_DestroyAll() {
    auto& list = UILayerList();
    // Destroy events run game code: the list is walked by position, each
    // entry read again.
    for (size_t i = 0; i < list.size(); ++i) {
        // All room layers go in this first pass, while the UI layers that have not been deleted
        // can still be reached by destroy events.
        if (list[i] != nullptr && list[i]->roomLayer != nullptr) list[i]->DestroyInRoom();
    }
    for (size_t i = 0; i < list.size(); ++i) {
        UILayer* layer = list[i];
        if (layer == nullptr) continue;
        // Emptied before the delete, so a walk over the list meets null and not a layer that is
        // being destroyed.
        list[i] = nullptr;
        delete static_cast<vn::uilayer::UILayerRoot*>(layer);
    }
    list.clear();
    vn::uilayer::nextElementDepth = 10;
    // Sends the next UILayer_PlaceAll through the full first placement again.
    vn::uilayer::uiLayersPlaced = false;
}
