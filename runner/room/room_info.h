// A room described as one script struct (room_get_info): its own fields,
// its eight views, its layers with their elements and its instance records;
// a tile set described the same way (tileset_get_info). Main thread.
#pragma once

#include "runner/core/rvalue.h"

class CBackground;
struct CRoom;

// Which parts of the room the struct holds.
struct RoomInfoParts {
    bool views = true;
    bool instances = true;
    bool layers = true;
    bool elements = true;  // within layers
    bool tiles = true;     // the cells of tile maps, within elements
};

// result (raw storage) becomes a new struct describing room.
void Room_Describe(const CRoom& room, const RoomInfoParts& parts, RValue* result);

// result (raw storage) becomes a new struct describing the tile set: its
// image, tile grid, frame length and the frames of its animated tiles.
void Tileset_Describe(const CBackground& set, RValue* result);

// Makes the member names be looked up again on next use (a new game makes
// its variable-name tables anew). Start-up.
void Room_ForgetInfoNames();
