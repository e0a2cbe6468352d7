// The sound chunks of the game data (SOND, AUDO, AGRP), the group files
// beside the game read by audio_group_load, and streamed sounds found by
// path. The readers register with the layer before it starts; every count,
// offset and length is checked against the chunk and the file first, so a
// bad chunk registers nothing and fails the load. Main thread.
#pragma once

#include <cstdint>
#include <string>

#include "runner/sound/audio_interface.h"

class GameDataFile;

// One group file read and not yet handed to the layer.
struct PendingGroupLoad {
    PendingGroupLoad* next = nullptr;
    std::string fileName;
    int32_t state = 0;  // 2 once the image is in memory
    uint8_t* image = nullptr;  // the whole file, owned
    uint32_t imageSize = 0;
    int32_t group = -1;
};

// The three readers; false (the error recorded on the file) for a chunk
// whose counts, offsets or lengths do not fit. Nothing with "-noaudio".
bool Audio_LoadSoundChunk(GameDataFile& file, const uint8_t* chunk, uint32_t size);
bool Audio_LoadAudioChunk(GameDataFile& file, const uint8_t* chunk, uint32_t size, int32_t group);
bool Audio_LoadGroupChunk(GameDataFile& file, const uint8_t* chunk, uint32_t size);

// audio_group_load: reads the group's file from the bundle folder and hands
// it to the layer. True when the layer took it and the group is loading;
// false for group 0, an unknown group, a group not unloaded, an unreadable
// file, a format error and a load the layer refused.
bool Audio_GroupLoad(int32_t group);
// Hands every pending group file to the layer (a file with a format error
// is reported and freed). True when watched, if given, was taken.
bool Audio_ProcessGroupLoads(const PendingGroupLoad* watched = nullptr);
// Frees the group-file images the layer hands back.
void Audio_FreeReturnedGroupImages();
// Frees every pending record and its image.
void Audio_FreePendingGroupLoads();

// Where a group file's images lie: false when the header, the count or an
// image does not fit in the file. visit (may be null) gets each slot's
// image (a 32-bit length then the bytes) or null.
bool Audio_WalkGroupFile(const uint8_t* image, uint32_t size, void (*visit)(int32_t slot, const uint8_t* data, void* user),
                         void* user);

// Plays the record: a streamed sound's file must exist ("Failed to find
// streamed sound with path '%s'\n" otherwise). The new instance id, or -1.
int32_t Audio_SoundPlay(const AudioPlayParams& params);
// A stream over a file of the save area, else of the bundle folder: 300000
// + n, or -1.
int32_t Audio_StreamCreate(const char* path);
// 1, or -1.
int32_t Audio_StreamFree(int32_t index);
