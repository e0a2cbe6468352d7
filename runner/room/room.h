// The rooms area: the room table read from the ROOM chunk, the room order,
// and the operations of the room record (declared with the record in
// runner/core/room.h): one type for a room asset and for the running or
// stored room built from it. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runner/core/room.h"
#include "runner/room/layer.h"

// Size in bytes of an instance record and of a room entry in the game data.
constexpr uint32_t ROOM_INSTANCE_RECORD_SIZE = 48;
constexpr uint32_t ROOM_ENTRY_SIZE = 0x64;

// The room table: assets by room index (slots may be empty), their names,
// and the game's room order.
// Reads the ROOM chunk (chunk lies inside the image); false with the error
// in *error when an offset or length is bad.
bool Room_LoadChunk(const uint8_t* chunk, uint32_t chunkSize, const uint8_t* image, size_t imageSize,
                    uint8_t formatVersion, std::string* error);
// Destroys every room asset and empties the tables (before a load).
void Room_FreeAll();
// The asset in a slot, or null (out of range, empty).
CRoom* Room_GetAsset(int32_t index);
bool Room_Exists(int32_t index);
int32_t Room_Count();
// The room's name, or "<undefined>".
const char* Room_GetName(int32_t index);
// Lowest index whose name equals text exactly, or -1.
int32_t Room_FindByName(const char* text);
// The room order (copied from the general-information chunk).
void RoomOrder_Load(const std::vector<uint32_t>& order);
const std::vector<int32_t>& Room_Order();
int32_t Room_First();
int32_t Room_Last();
int32_t Room_Next(int32_t room);
int32_t Room_Previous(int32_t room);
bool Room_IsFirstRoom(const CRoom* room);
// Appends every index whose slot holds a room, in index order.
void Room_CollectIds(std::vector<int32_t>* ids);
// The rooms' step of the game preparation; nothing to prepare.
bool Room_Prepare();
// room_add: a new blank room named "__newroom<index>" at the end of the
// table, outside the order; answers its index.
int32_t Room_Add();
// room_duplicate: a copy of the room's properties, layers and records with
// an entry of its own, at the end of the table; -1 for no such room.
int32_t Room_Duplicate(int32_t index);
// room_assign: slot index takes a copy of the source room's asset (its
// records, no live instances) and keeps its name; false for no such rooms.
bool Room_Assign(int32_t index, int32_t sourceIndex);
// The last tile id of the data (only carried through saves).
void Room_SetLastTileId(int32_t id);
int32_t Room_LastTileId();
