// Connecting the UI layers to the game data, the room start, the room
// drawing's layouts, the game's end and restart, the sequences they
// measure, and the layer built-ins.
#include "runner/app/ui_startup.h"

#include <string>

#include "runner/app/run_services.h"
#include "runner/core/reference.h"
#include "runner/core/rvalue.h"
#include "runner/gamedata/game_data_file.h"
#include "runner/room/layer.h"
#include "runner/room/room_draw.h"
#include "runner/room/room_elements.h"
#include "runner/sequence/sequence.h"
#include "runner/sequence/sequence_manager.h"
#include "runner/ui/flex_panel.h"
#include "runner/ui/ui_layer.h"
#include "runner/ui/ui_layer_layout.h"

namespace {

using vn::uilayer::LayoutRect;

void PlaceAll(CRoom*) { UILayer_PlaceAll(); }

void LayoutAll(float left, float top, float right, float bottom, int32_t layerClass) {
    UILayer_LayoutAll(LayoutRect{left, top, right, bottom}, layerClass);
}

void Relayout(RoomLayer* layer) { UILayer_Relayout(UILayer_FindByRoomLayer(layer)); }

// Finds the UI layer by the room layer's name, where Relayout and Offset look it up by the room
// layer itself. The layer's class then picks the rectangle to lay out in; a layer of any class but
// these two is left as it is.
void LayoutShown(RoomLayer* layer) {
    vn::uilayer::UILayer* ui = UILayer_FindByName(layer->name);
    if (ui == nullptr) return;
    if (layer->layerClass == LAYER_CLASS_GUI) {
        int32_t gui[4] = {};
        Gui_GetRect(gui, nullptr, nullptr);
        ui->Layout(LayoutRect{float(gui[0]), float(gui[1]), float(gui[2]), float(gui[3])}, LAYER_CLASS_GUI);
    } else if (layer->layerClass == LAYER_CLASS_VIEW_UI) {
        ui->Layout(UILayer_GetViewRect(), LAYER_CLASS_VIEW_UI);
    }
}

// uiElement must point to a UILayerElement, since the cast checks nothing. The bool picks the
// axis: UI_ELEMENT_MOVE_Y with 5 becomes MoveOffset(true, 5).
void ChangeElement(void* uiElement, UIElementChange change, float value) {
    auto* element = static_cast<vn::uilayer::UILayerElement*>(uiElement);
    switch (change) {
        case UI_ELEMENT_MOVE_X: element->MoveOffset(false, value); break;
        case UI_ELEMENT_MOVE_Y: element->MoveOffset(true, value); break;
        case UI_ELEMENT_SCALE_X: element->SetScale(false, value); break;
        case UI_ELEMENT_SCALE_Y: element->SetScale(true, value); break;
    }
}

bool SequenceSize(int32_t index, float* width, float* height) {
    const CSequence* sequence = SequenceManager::GetSequence(index);
    if (sequence == nullptr) return false;
    *width = sequence->width;
    *height = sequence->height;
    return true;
}

const UILayerServices kUILayerServices = {
    .sequenceSize = SequenceSize,
};

// Answers the field's own address, so a caller can read or write the offset in place, but only
// while that UI layer exists.
float* Offset(RoomLayer* layer, bool y) {
    vn::uilayer::UILayer* ui = UILayer_FindByRoomLayer(layer);
    if (ui == nullptr) return nullptr;
    return y ? &ui->offsetY : &ui->offsetX;
}

bool NodeRef(const char* name, RValue* out) {
    vn::uilayer::UILayer* ui = UILayer_FindByName(name);
    // A missing layer gives -1 too, so one check covers both cases; 0 counts as a valid id.
    const int32_t id = ui != nullptr ? FlexPanel_GetNodeId(ui->LiveNode()) : -1;
    if (id < 0) return false;
    // Freed only after the check, so a failed lookup leaves the caller's value alone, and before
    // the writes, which would otherwise lose what it held.
    RValue_Free(out);
    out->v64 = RValue_MakeRef(REFTYPE_FLEXPANEL, uint32_t(id));
    out->flags = 0;
    out->kind = VALUE_REF;
    return true;
}

}  // namespace

void Runner_ConnectUILayers() {
    // A chunk kept by an earlier run in this process lay in its game data.
    UILayer_ForgetChunk();
    RunServices& s = Run_Services();
    const RunServices standIns = Run_StandInServices();
    Run_InstallService(s.endUILayers, standIns.endUILayers, UILayer_DestroyAll);
    Run_InstallService(s.prepareRestart, standIns.prepareRestart, UILayer_Rebuild);
    // Starts from the table in place and changes only the UI entries, so those set earlier
    // survive. The draw hooks below are handled the same way.
    RoomElementServices elements = Room_ElementServices();
    elements.placeUILayers = PlaceAll;
    elements.relayoutUILayer = Relayout;
    elements.layoutShownUILayer = LayoutShown;
    elements.changeUIElement = ChangeElement;
    elements.uiLayerOffset = Offset;
    elements.uiLayerNodeRef = NodeRef;
    Room_SetElementServices(&elements);
    RoomDrawHooks draw = Room_DrawHooks();
    draw.layoutUILayers = LayoutAll;
    Room_SetDrawHooks(&draw);
    UILayer_SetServices(&kUILayerServices);
}

bool Runner_UILayersChunk(const uint8_t* chunk, uint32_t size, GameDataFile& file) {
    std::string error;
    // The reason goes through "%s" so that a percent sign in it is not read as a format.
    if (!UILayer_LoadChunk(file.Data(), file.Size(), chunk, size, &error)) return file.Fail("%s", error.c_str());
    return true;
}

void Runner_ShutdownUILayers() {
    // The game's end runs this step alone; the chunk is dropped only here and when a new run
    // connects.
    UILayer_DestroyAll();
    UILayer_ForgetChunk();
}
