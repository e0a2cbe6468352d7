// The first-room sample game's compiled code, written with the authoring
// layer: one room, one player object that walks across it, follows the
// arrow keys and draws itself and a marker. The executable hands
// FirstRoom_DescriptorInit to the runner before start-up.
#pragma once

#include "runner/vm/authoring.h"
#include "samples/first-room/first_room_manifest.h"

VNL_MANIFEST_DECLARE(FIRST_ROOM_MANIFEST)

// The script table, in manifest order.
extern ScriptTableRecord g_firstRoomScriptTable[];
extern const int32_t g_firstRoomScriptCount;

// Fills the runner's descriptor from the manifest and every link record of
// the sample's code (a GameDescriptorInit); main thread, before start-up.
void FirstRoom_DescriptorInit(GameDescriptor* descriptor);
