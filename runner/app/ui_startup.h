// Connecting the UI layers to the game data, the room start, the game's end
// and restart, and the layer built-ins.
#pragma once

#include <cstdint>

class GameDataFile;

// Forgets any UI layer chunk of an earlier run, installs the placement at
// each room start, the teardown at the game's end, the rebuild before a
// restarted game (only into stand-ins), and the UI-layer entries of the
// layer built-ins (offsets and the layer's node). Early start-up, after
// the rooms are connected.
void Runner_ConnectUILayers();
// The UILR row of the chunk table: reads the UI layers; a chunk that does
// not read whole fails the load with the reason.
bool Runner_UILayersChunk(const uint8_t* chunk, uint32_t size, GameDataFile& file);
// The runner's end: every UI layer left goes, and the kept chunk with it.
void Runner_ShutdownUILayers();
