// Connecting the UI layers to the game data, the room start, the game's end
// and restart, and the layer built-ins.
#include "runner/app/ui_startup.h"

#include <string>

#include "runner/app/run_services.h"
#include "runner/core/reference.h"
#include "runner/core/rvalue.h"
#include "runner/gamedata/game_data_file.h"
#include "runner/room/room_elements.h"
#include "runner/ui/flex_panel.h"
#include "runner/ui/ui_layer.h"

namespace {

void PlaceAll(CRoom*) { UILayer_PlaceAll(); }

float* Offset(RoomLayer* layer, bool y) {
    vn::uilayer::UILayer* ui = UILayer_FindByRoomLayer(layer);
    if (ui == nullptr) return nullptr;
    return y ? &ui->offsetY : &ui->offsetX;
}

bool NodeRef(const char* name, RValue* out) {
    vn::uilayer::UILayer* ui = UILayer_FindByName(name);
    const int32_t id = ui != nullptr ? FlexPanel_GetNodeId(ui->LiveNode()) : -1;
    if (id < 0) return false;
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
    RoomElementServices elements = Room_ElementServices();
    elements.placeUILayers = PlaceAll;
    elements.uiLayerOffset = Offset;
    elements.uiLayerNodeRef = NodeRef;
    Room_SetElementServices(&elements);
}

bool Runner_UILayersChunk(const uint8_t* chunk, uint32_t size, GameDataFile& file) {
    std::string error;
    if (!UILayer_LoadChunk(file.Data(), file.Size(), chunk, size, &error)) return file.Fail("%s", error.c_str());
    return true;
}

void Runner_ShutdownUILayers() {
    UILayer_DestroyAll();
    UILayer_ForgetChunk();
}
