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
// The last tile id of the data (only carried through saves).
void Room_SetLastTileId(int32_t id);
int32_t Room_LastTileId();
