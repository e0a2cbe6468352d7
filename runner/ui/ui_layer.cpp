// The UI layer classes: the containers and their nodes, the layers and
// their room layers, the element base with its room element, the list of
// layers and its look-ups.
#include "runner/ui/ui_layer.h"

#include <algorithm>
#include <cstring>

#include "runner/core/room.h"
#include "runner/room/layer.h"
#include "runner/room/room.h"
#include "runner/room/room_instances.h"
#include "runner/ui/flex_panel.h"

namespace vn::uilayer {

const OriginName OriginNames[10] = {
    {"TopLeft", Origin::TopLeft},         {"TopCentre", Origin::TopCentre},
    {"TopRight", Origin::TopRight},       {"MiddleLeft", Origin::MiddleLeft},
    {"MiddleCentre", Origin::MiddleCentre}, {"MiddleRight", Origin::MiddleRight},
    {"BottomLeft", Origin::BottomLeft},   {"BottomCentre", Origin::BottomCentre},
    {"BottomRight", Origin::BottomRight}, {"Custom", Origin::Custom},
};

int32_t nextElementDepth = 10;
bool uiLayersPlaced = false;

std::vector<UILayer*>& UILayerList() {
    static std::vector<UILayer*> list;
    return list;
}

namespace {

// A room element of any room by id: the current room first, then the
// stored ones (a layer of an ordinary class stays with the room it was
// placed in); its room into outRoom.
LayerElement* FindRoomElementAnywhere(int32_t id, CRoom** outRoom) {
    if (id == -1) return nullptr;
    if (Room_Current != nullptr) {
        if (LayerElement* element = Room_Current->FindElementById(id)) {
            *outRoom = Room_Current;
            return element;
        }
    }
    for (int32_t i = 0; i < Room_StoredCount(); ++i) {
        CRoom* room = Room_GetStored(i);
        if (room == nullptr || room == Room_Current) continue;
        if (LayerElement* element = room->FindElementById(id)) {
            *outRoom = room;
            return element;
        }
    }
    return nullptr;
}

}  // namespace

// ---- containers

UILayerContainer::UILayerContainer() = default;

UILayerContainer::~UILayerContainer() {
    // Freed by the node table, the node is already gone; otherwise it stays
    // as a plain node.
    if (FlexPanelContext* context = FlexPanel_GetContext(LiveNode())) {
        if (context->container == this) context->container = nullptr;
    }
    elements.clear();
}

void UILayerContainer::AttachNode(YGNodeRef newNode) {
    node = newNode;
    nodeId_ = FlexPanel_GetNodeId(newNode);
}

YGNodeRef UILayerContainer::LiveNode() const {
    if (node == nullptr || FlexPanel_NodeById(nodeId_) != node) return nullptr;
    return node;
}

int32_t UILayerContainer::GetMaxElementDepth() const {
    int32_t most = 0;
    for (const auto& element : elements) most = std::max(most, element->depth);
    return most;
}

// ---- layers

UILayer::UILayer() = default;

UILayer::~UILayer() {
    for (UILayer*& entry : UILayerList())
        if (entry == this) entry = nullptr;
}

RoomLayer* UILayer::LiveRoomLayer() const {
    if (roomLayer == nullptr || Room_Current == nullptr) return nullptr;
    return Room_Current->FindLayerById(roomLayerId) == roomLayer ? roomLayer : nullptr;
}

// ---- elements

UILayerElement::~UILayerElement() {
    CRoom* room = nullptr;
    LayerElement* element = FindRoomElementAnywhere(roomElementId, &room);
    if (element == nullptr) return;
    // The room element must not point back at this while its removal waits.
    if (element->uiElement == this) element->uiElement = nullptr;
    room->RemoveElementByPointer(element, false, true, true);
}

void UILayerElement::Measure(YGNodeConstRef, float, float, float* width, float* height) {
    *width = 0.0f;
    *height = 0.0f;
}

void UILayerElement::ApplyLayout(const LayoutRect&, const LayoutRect&, bool) {}

void UILayerElement::MoveOffset(bool, float) {}

void UILayerElement::SetScale(bool, float) {}

ZQObjectBase* UILayerElement::WriteToStruct() { return nullptr; }

LayerElement* UILayerElement::RoomElement() const {
    if (roomElementId == -1 || Room_Current == nullptr) return nullptr;
    return Room_Current->FindElementById(roomElementId);
}

void UILayerElement::ForgetRoomElement() {
    CRoom* room = nullptr;
    if (LayerElement* element = FindRoomElementAnywhere(roomElementId, &room)) {
        if (element->uiElement == this) element->uiElement = nullptr;
    }
    roomElementId = -1;
}

bool UILayerElement::LinkExisting(RoomLayer* layer) const {
    if (roomElementId == -1) return false;
    RoomLayer* holder = nullptr;
    LayerElement* element = Room_Current != nullptr ? Room_Current->FindElementById(roomElementId, &holder) : nullptr;
    if (element != nullptr && holder != layer) {
        CRoom::UnlinkElement(holder, element);
        Room_Current->LinkElement(layer, element, true);
    }
    return true;
}

}  // namespace vn::uilayer

using vn::uilayer::UILayer;
using vn::uilayer::UILayerList;

UILayer* UILayer_FindByRoomLayer(const RoomLayer* layer) {
    if (layer == nullptr) return nullptr;
    for (UILayer* ui : UILayerList()) {
        // A room layer record is pooled: the id tells the one placement made.
        if (ui != nullptr && ui->roomLayer == layer && ui->roomLayerId == layer->id) return ui;
    }
    return nullptr;
}

UILayer* UILayer_FindByName(const char* name) {
    if (name == nullptr) return nullptr;
    const size_t length = std::strlen(name);
    for (UILayer* ui : UILayerList()) {
        if (ui != nullptr && ui->name.size() == length && std::memcmp(ui->name.data(), name, length) == 0) return ui;
    }
    return nullptr;
}
