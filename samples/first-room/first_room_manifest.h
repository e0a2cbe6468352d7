// The first-room sample's manifest: the one list of its compiled functions
// (from which both its script table and its SCPT and GLOB chunks are made)
// and the asset indices its code uses, with the names the game data must
// give them. It needs nothing from the runtime, so the data writer includes
// it too.
#pragma once

#include <cstdint>

#include "runner/vm/authoring_assets.h"
#include "runner/vm/authoring_manifest.h"

#define FIRST_ROOM_MANIFEST(X)               \
    X(Event, vnl_Object_obj_player_Create_0) \
    X(Event, vnl_Object_obj_player_Step_0)   \
    X(Event, vnl_Object_obj_player_Draw_0)

VNL_MANIFEST_NAMES(kFirstRoomManifest, FIRST_ROOM_MANIFEST);

namespace first_room {

// Asset indices as the compiled code refers to them, and the names the game
// data must have at those indices.
constexpr int32_t kSprPlayer = 0;
constexpr int32_t kSprMarker = 1;
constexpr int32_t kObjPlayer = 0;
constexpr int32_t kRmFirst = 0;
inline constexpr vnl::SpriteUse kSprites[] = {
    {kSprPlayer, "spr_player", -1, -1, -1, -1, -1, vnl::SpritePage::Shared},
    {kSprMarker, "spr_marker", -1, -1, -1, -1, -1, vnl::SpritePage::Shared},
};
inline constexpr vnl::ObjectUse kObjects[] = {{kObjPlayer, "obj_player", false}};
inline constexpr vnl::RoomUse kRooms[] = {{kRmFirst, "rm_first", ""}};

// Numbers the code is written with: the walk speed the create event gives,
// the distance an arrow key moves the player per step, the margin it keeps
// from the room's edges, and where the marker sits above the player.
constexpr double kWalkSpeed = 2;
constexpr double kKeyStep = 4;
constexpr double kEdgeMargin = 8;
constexpr double kMarkerOffsetY = -14;

}  // namespace first_room
