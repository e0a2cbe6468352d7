// The room table (assets by room index, with empty slots), the room name
// table, the room order and the instance-id counter; the ROOM chunk reader.
#include <cstdio>
#include <cstring>
#include <memory>

#include "runner/core/value_convert.h"
#include "runner/object/instance_binding.h"
#include "runner/room/room_draw.h"

#include "runner/room/camera.h"
#include "runner/room/room.h"
#include "runner/room/room_data.h"
#include "runner/room/room_instances.h"

namespace {

std::vector<std::unique_ptr<CRoom>> g_rooms;
std::vector<std::string> g_roomNames;
std::vector<int32_t> g_roomOrder;
int32_t g_lastTileId = 0;

void ClearRoomTables() {
    g_rooms.clear();
    g_roomNames.clear();
    Layer_ResetIds();
    Room_ResetFirstRoomEntered();
}

}  // namespace

bool Room_LoadChunk(const uint8_t* chunk, uint32_t chunkSize, const uint8_t* image, size_t imageSize,
                    uint8_t formatVersion, std::string* error) {
    ClearRoomTables();
    DataFile_SetImage(image, imageSize);
    LayerPools_Init();
    RoomDataReader data(image, imageSize);
    const uint64_t chunkAt = uint64_t(chunk - image);
    uint32_t count = 0;
    const bool fits = chunkSize >= 4 && data.U32(chunkAt, &count) && uint64_t(count) * 4 <= chunkSize - 4;
    if (!fits) {
        if (error) *error = "ROOM chunk: the room count does not fit the chunk";
        return false;
    }
    g_rooms.resize(count);
    g_roomNames.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = 0;
        data.U32(chunkAt + 4 + 4 * uint64_t(i), &entry);
        if (entry == 0) continue;
        auto room = std::make_unique<CRoom>();
        if (!room->LoadFromData(data, entry, formatVersion)) {
            if (error) *error = "ROOM chunk: room " + std::to_string(i) + ": " + data.Error();
            // A half-read table is never left behind: the load fails whole.
            room.reset();
            ClearRoomTables();
            return false;
        }
        g_roomNames[i] = room->name;
        g_rooms[i] = std::move(room);
    }
    Camera_Manager().SetReservedMark(Camera_Manager().LastCreatedSlot());
    return true;
}

void Room_FreeAll() {
    ClearRoomTables();
    g_roomOrder.clear();
    Gui_ResetSettings();
}

void Room_CollectIds(std::vector<int32_t>* ids) {
    for (size_t i = 0; i < g_rooms.size(); ++i) {
        if (g_rooms[i]) ids->push_back(int32_t(i));
    }
}

bool Room_Prepare() { return true; }

namespace {

// Appends a slot named "__newroom<index>" holding room; answers its index.
int32_t AppendRoom(std::unique_ptr<CRoom> room) {
    const int32_t index = int32_t(g_roomNames.size());
    char name[128];
    std::snprintf(name, sizeof name, "__newroom%d", index);
    g_roomNames.emplace_back(name);
    room->name = name;
    g_rooms.push_back(std::move(room));
    return index;
}

}  // namespace

int32_t Room_Add() {
    auto room = std::make_unique<CRoom>();
    room->MakeBlankEntry();
    return AppendRoom(std::move(room));
}

int32_t Room_Duplicate(int32_t index) {
    const CRoom* source = Room_GetAsset(index);
    if (source == nullptr) return -1;
    auto room = std::make_unique<CRoom>();
    room->madeAtRunTime = true;
    room->CopyFromAsset(source, false, false);
    return AppendRoom(std::move(room));
}

bool Room_Assign(int32_t index, int32_t sourceIndex) {
    const CRoom* source = Room_GetAsset(sourceIndex);
    if (source == nullptr || !Room_Exists(index)) return false;
    // The asset only holds records: the running room built from it later
    // makes the instances. The replaced record goes at once; rooms already
    // built from it share only its entry and records, which they co-own.
    auto room = std::make_unique<CRoom>();
    room->CopyFromAsset(source, false, false);
    room->name = g_roomNames[size_t(index)];
    g_rooms[size_t(index)] = std::move(room);
    return true;
}

void CRoom::MakeBlankEntry(int32_t entrySpeed) {
    auto entry = std::make_shared<RoomBlankEntry>();
    entry->speed = entrySpeed;
    ownedEntry = entry;
    dataEntry = entry.get();
}

int32_t CRoom::AddInstanceRecord(double x, double y, int32_t objectIndex) {
    // A block no built room shares grows in place; otherwise a new block, so
    // that rooms already built from this asset keep the old one (copying on
    // every add would make adding n records cost n squared).
    std::shared_ptr<std::vector<RoomInstanceRecord>> records;
    if (!instanceRecords) {
        records = std::make_shared<std::vector<RoomInstanceRecord>>();
    } else if (instanceRecords.use_count() == 1) {
        records = instanceRecords;
    } else {
        records = std::make_shared<std::vector<RoomInstanceRecord>>(*instanceRecords);
    }
    RoomInstanceRecord record;
    // Script numbers: NaN, infinities and values past the int32 range are
    // held to it rather than cast.
    record.x = Real_ClampToInt32(x);
    record.y = Real_ClampToInt32(y);
    record.objectIndex = objectIndex;
    record.id = Instance_NextId();
    // No creation code of its own (not the first code-table entry).
    record.creationCode = -1;
    record.preCreationCode = -1;
    records->push_back(record);
    if (!Room_FirstRoomEntered() && Room_IsFirstRoom(this)) {
        // An empty stored order means record order; keep it for the
        // records already there before the new id joins.
        if (creationOrder.empty()) {
            creationOrder.reserve(256);
            for (size_t i = 0; i + 1 < records->size(); ++i) {
                if ((*records)[i].objectIndex >= 0) creationOrder.push_back((*records)[i].id);
            }
        }
        creationOrder.push_back(record.id);
    }
    instanceRecords = std::move(records);
    return record.id;
}

void CRoom::ClearInstanceRecords() { instanceRecords.reset(); }

CRoom* Room_GetAsset(int32_t index) {
    if (index < 0 || size_t(index) >= g_rooms.size()) return nullptr;
    return g_rooms[size_t(index)].get();
}

bool Room_Exists(int32_t index) { return Room_GetAsset(index) != nullptr; }

int32_t Room_Count() { return int32_t(g_rooms.size()); }

const char* Room_GetName(int32_t index) {
    if (!Room_Exists(index)) return "<undefined>";
    return g_roomNames[size_t(index)].c_str();
}

int32_t Room_FindByName(const char* text) {
    if (text == nullptr) return -1;
    for (size_t i = 0; i < g_rooms.size(); ++i) {
        if (g_rooms[i] && g_roomNames[i] == text) return int32_t(i);
    }
    return -1;
}

void RoomOrder_Load(const std::vector<uint32_t>& order) {
    g_roomOrder.assign(order.begin(), order.end());
}

const std::vector<int32_t>& Room_Order() { return g_roomOrder; }

int32_t Room_First() { return g_roomOrder.empty() ? -1 : g_roomOrder.front(); }

int32_t Room_Last() { return g_roomOrder.empty() ? -1 : g_roomOrder.back(); }

int32_t Room_Next(int32_t room) {
    const int32_t n = int32_t(g_roomOrder.size());
    if (n < 2) return -1;
    for (int32_t i = n - 2; i >= 0; --i) {
        if (g_roomOrder[size_t(i)] == room) return g_roomOrder[size_t(i) + 1];
    }
    // A room outside the order has no next room.
    return -1;
}

int32_t Room_Previous(int32_t room) {
    const int32_t n = int32_t(g_roomOrder.size());
    if (n < 2) return -1;
    for (int32_t i = 1; i < n; ++i) {
        if (g_roomOrder[size_t(i)] == room) return g_roomOrder[size_t(i) - 1];
    }
    return -1;
}

bool Room_IsFirstRoom(const CRoom* room) {
    if (room == nullptr || g_roomOrder.empty()) return false;
    const CRoom* first = Room_GetAsset(g_roomOrder.front());
    return first != nullptr && room->dataEntry != nullptr && first->dataEntry == room->dataEntry;
}

void Room_SetLastTileId(int32_t id) { g_lastTileId = id; }

int32_t Room_LastTileId() { return g_lastTileId; }
