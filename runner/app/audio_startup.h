// Connecting the runner's audio interface: its host tables, the frame's
// audio tick, the sub-tick after event phases, the stop of every sound at the
// game's end, the sound chunks' rows, the sound kind of asset lookup, and the
// start of the layer in the game's preparation.
#pragma once

#include <cstdint>

class GameDataFile;

// The host tables and the run services (only into stand-ins). Early start-up.
void Runner_ConnectAudio();
// Before the chunk walk: drops what an earlier pass left registered with a
// layer that never started, and installs the sound kind of asset lookup.
void Runner_ResetAudioForLoad();
// The chunk rows of SOND, AUDO (group 0) and AGRP.
bool Runner_SoundsChunk(const uint8_t* chunk, uint32_t size, GameDataFile& file);
bool Runner_AudioChunk(const uint8_t* chunk, uint32_t size, GameDataFile& file);
bool Runner_AudioGroupsChunk(const uint8_t* chunk, uint32_t size, GameDataFile& file);
// The "Audio_Init()" step of the game's preparation: the output device
// choice and the capture back end, then Audio_Init. Always true.
bool Runner_StartAudio();
