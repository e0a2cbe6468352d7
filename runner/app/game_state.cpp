// The saved-game stream: the header over the run state, and the rooms
// section over the stored-room table, read whole before any room changes.
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "runner/app/game_save.h"
#include "runner/app/run_frame.h"
#include "runner/app/run_room.h"
#include "runner/app/run_state.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/data/buffer.h"
#include "runner/data/save_stream.h"
#include "runner/gamedata/game_file.h"
#include "runner/gfx/builtins_draw.h"
#include "runner/input/virtual_keys.h"
#include "runner/object/instance_binding.h"
#include "runner/object/object_type.h"
#include "runner/room/camera.h"
#include "runner/room/room.h"
#include "runner/room/room_draw.h"
#include "runner/room/room_elements.h"
#include "runner/room/room_instances.h"
#include "runner/vm/runtime_variable_hooks.h"
#include "runner/vm/variable_global.h"

namespace game_state {
namespace {

// A room slot takes at least its presence flag.
constexpr uint32_t kLeastSlotBytes = 4;

struct SavedHeader {
    int32_t gameId = 0, currentRoom = -1, request = ROOM_REQUEST_NONE, transitionKind = 0;
    int32_t score = 0, lives = 0, cursorSprite = -1, frameCounter = 0;
    bool showScore = false, showScoreAssigned = false, showLives = false, showHealth = false, drawEvents = true;
    std::string captionScore, captionLives, captionHealth;
    double health = 0;
};

void WriteCaption(IBuffer* buffer, const std::optional<std::string>& caption) {
    SaveStream_WriteText(buffer, caption ? caption->c_str() : "");
}

// A room request the runner can carry out: none, the game's end, restart,
// load or fatal end, or a room of the game.
bool KnownRequest(int32_t request) {
    return request == ROOM_REQUEST_NONE || request == ROOM_REQUEST_GAME_END || request == ROOM_REQUEST_RESTART ||
           request == ROOM_REQUEST_LOAD || request == ROOM_REQUEST_FATAL || Room_Exists(request);
}

// The saved rooms read so far, released without events when the read does
// not end in their taking over (a room read with register false has
// nothing of the game's code to run).
struct StagedRooms {
    std::vector<std::unique_ptr<CRoom>> rooms;
    ~StagedRooms() {
        for (std::unique_ptr<CRoom>& room : rooms) {
            if (room) room->SetDefaults();
        }
    }
};

// The current room's saved instances join the id map, their objects' lists
// (unless deactivated) and their layers, in list order, as a room read with
// register set would have them.
void RegisterInstances(CRoom* room) {
    for (RoomInstanceList* list : {&room->activeInstances, &room->deactivatedInstances}) {
        for (CInstance* instance = list->first; instance; instance = instance->roomNext) {
            InstanceIds_Add(instance);
            if ((instance->instanceFlags & INSTANCE_FLAG_DEACTIVATED) == 0 && instance->objectType != nullptr) {
                instance->objectType->AddInstance(instance);
            }
            room->AddInstanceAtDepth(instance);
        }
    }
}

int32_t InstanceCount(const CRoom* room) {
    return room->activeInstances.count + room->deactivatedInstances.count;
}

}  // namespace
}  // namespace game_state

using namespace game_state;

void GameState_WriteHeader(IBuffer* buffer) {
    const RunState& s = g_RunState;
    SaveStream_WriteS32(buffer, GAME_SAVE_TAG);
    SaveStream_WriteS32(buffer, int32_t(GameFile_Header().gameId));
    SaveStream_WriteS32(buffer, g_RunRoom.currentRoom);
    SaveStream_WriteS32(buffer, g_RunRoom.request);
    SaveStream_WriteS32(buffer, RuntimeVariables_TransitionKind());
    SaveStream_WriteS32(buffer, s.score);
    SaveStream_WriteBool(buffer, s.showScore);
    SaveStream_WriteBool(buffer, s.showScoreAssigned);
    WriteCaption(buffer, s.captionScore);
    SaveStream_WriteS32(buffer, s.lives);
    SaveStream_WriteBool(buffer, s.showLives);
    WriteCaption(buffer, s.captionLives);
    SaveStream_WriteF64(buffer, s.health);
    SaveStream_WriteBool(buffer, s.showHealth);
    WriteCaption(buffer, s.captionHealth);
    SaveStream_WriteS32(buffer, s.cursorSprite);
    SaveStream_WriteS32(buffer, g_RunFrame.frameCounter);
    SaveStream_WriteBool(buffer, Draw_DrawEventEnabled());
}

bool GameState_ReadHeader(SaveStreamReader& in, int32_t* currentRoom) {
    int32_t tag = 0;
    if (!in.S32(&tag) || tag != GAME_SAVE_TAG) return false;
    SavedHeader h;
    const bool read = in.S32(&h.gameId) && in.S32(&h.currentRoom) && in.S32(&h.request) &&
                      in.S32(&h.transitionKind) && in.S32(&h.score) && in.Bool(&h.showScore) &&
                      in.Bool(&h.showScoreAssigned) && in.Text(&h.captionScore) && in.S32(&h.lives) &&
                      in.Bool(&h.showLives) && in.Text(&h.captionLives) && in.F64(&h.health) &&
                      in.Bool(&h.showHealth) && in.Text(&h.captionHealth) && in.S32(&h.cursorSprite) &&
                      in.S32(&h.frameCounter) && in.Bool(&h.drawEvents);
    // The current room and the request are carried out later: a header
    // naming a room the game does not have is refused whole.
    if (!read || !Room_Exists(h.currentRoom) || !KnownRequest(h.request)) return false;
    RunState& s = g_RunState;
    g_RunRoom.request = h.request;
    RuntimeVariables_SetTransitionKind(h.transitionKind);
    s.score = h.score;
    s.showScore = h.showScore;
    s.showScoreAssigned = h.showScoreAssigned;
    s.captionScore = h.captionScore;
    s.lives = h.lives;
    s.showLives = h.showLives;
    s.captionLives = h.captionLives;
    s.health = h.health;
    s.showHealth = h.showHealth;
    s.captionHealth = h.captionHealth;
    s.cursorSprite = h.cursorSprite;
    g_RunFrame.frameCounter = h.frameCounter;
    Draw_SetDrawEventEnabled(h.drawEvents);
    *currentRoom = h.currentRoom;
    return true;
}

void GameState_WriteRooms(IBuffer* buffer) {
    const int32_t count = Room_StoredCount();
    SaveStream_WriteS32(buffer, count);
    SaveStream_WriteS32(buffer, Instance_LastId());
    SaveStream_WriteS32(buffer, Room_LastTileId());
    for (int32_t i = 0; i < count; ++i) {
        CRoom* room = Room_GetStored(i);
        SaveStream_WriteS32(buffer, room != nullptr ? 1 : 0);
        if (room != nullptr) room->SaveState(buffer);
    }
}

bool GameState_ReadRooms(SaveStreamReader& in, int32_t currentRoom) {
    int32_t count = 0, lastId = 0, lastTileId = 0;
    if (!in.Count(&count, kLeastSlotBytes) || !in.S32(&lastId) || !in.S32(&lastTileId)) return false;
    // No id could follow the largest.
    if (lastId < 0 || lastId == INT32_MAX || currentRoom < 0 || currentRoom >= count) return false;
    StagedRooms staged;
    staged.rooms.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        int32_t present = 0;
        if (!in.S32(&present)) return false;
        if (present == 0) continue;
        staged.rooms[size_t(i)] = std::make_unique<CRoom>();
        if (!staged.rooms[size_t(i)]->LoadState(in, false)) return false;
    }
    CRoom* next = staged.rooms[size_t(currentRoom)].get();
    // Placing each instance of the room made current may walk its layers.
    if (next == nullptr || !in.Charge(uint64_t(InstanceCount(next)) * (uint64_t(next->layerCount) + 1))) {
        return false;
    }

    // Everything read: the running rooms go. The current room's instances
    // leave the id map first (those on UI layers stay until the room is
    // cleared); each stored room is taken out of its slot before it is torn
    // down, since its instances' clean-up events run game code.
    if (CRoom* current = Room_Current) {
        current->creationOrder.clear();
        for (RoomInstanceList* list : {&current->activeInstances, &current->deactivatedInstances}) {
            for (CInstance* instance = list->first; instance; instance = instance->roomNext) {
                if ((instance->instanceFlags & INSTANCE_FLAG_ON_UI_LAYER) == 0) InstanceIds_Remove(instance);
            }
        }
    }
    Instance_SetLastId(lastId);
    Room_SetLastTileId(lastTileId);
    for (int32_t i = 0; i < Room_StoredCount(); ++i) {
        if (std::unique_ptr<CRoom> old = Room_TakeStored(i)) old->Clear();
    }
    Room_ResizeStored(count);
    for (int32_t i = 0; i < count; ++i) {
        if (staged.rooms[size_t(i)]) Room_PutStored(i, std::move(staged.rooms[size_t(i)]));
    }

    CRoom* room = Room_GetStored(currentRoom);
    Room_Current = room;
    g_RunRoom.currentRoom = currentRoom;
    Camera_Manager().BindRoomViews();
    Room_UpdateWindowSize();
    room->FlushPendingLayers();
    for (RoomLayer* layer = room->firstLayer; layer; layer = layer->next) {
        for (LayerElement* element = layer->first; element; element = element->next) {
            if (element->Kind() != LAYER_ELEMENT_INSTANCE) room->InstantiateElement(layer, element);
        }
    }
    RegisterInstances(room);
    // Binding each read instance to its object queued the solid ones of
    // every room for the spatial index; only the current room's belong there.
    if (Room_ElementServices().spatialResetAll != nullptr) Room_ElementServices().spatialResetAll();
    Room_SpatialRebuild();
    return true;
}

void GameState_Write(IBuffer* buffer) {
    GameState_WriteHeader(buffer);
    Variable_Global_Save(buffer);
    Camera_Manager().Write(buffer);
    GameState_WriteRooms(buffer);
    VirtualKey_Save(buffer);
}
