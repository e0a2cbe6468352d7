// The first-room sample's script table, made from its manifest, and its
// descriptor.
#include "samples/first-room/first_room.h"

VNL_MANIFEST_TABLE(g_firstRoomScriptTable, FIRST_ROOM_MANIFEST);
const int32_t g_firstRoomScriptCount =
    int32_t(sizeof g_firstRoomScriptTable / sizeof g_firstRoomScriptTable[0]);

void FirstRoom_DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_firstRoomScriptTable, g_firstRoomScriptCount);
}
