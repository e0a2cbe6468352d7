// Streams: sounds played from a file through the decoder, one record per
// create in the stream table (sound index 300000 + slot). Main thread.
#pragma once

#include <cstdint>

// A new stream of the file in the first empty slot (or a new one), read with
// the Ogg Vorbis reader when compressed is set, else the WAV reader, for its
// length, rate and channels. A file that does not open is logged at level 2
// and the stream still made (length unknown). out = 300000 + slot. 3 for
// null arguments; 2 before start-up.
int32_t ZQAL_StreamCreate(const char* path, bool compressed, int32_t* index);
// Stops every voice playing the stream at once and destroys it. 2 before
// start-up; 5 when the index names no stream.
int32_t ZQAL_StreamFree(int32_t index);
