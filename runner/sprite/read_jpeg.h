// JPEG decoding over libjpeg, from a blob in memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runner/sprite/image_decode.h"

// Decodes into a new block owned by the caller (free it with ReadJPEG_Free):
// grey samples g become (g, g, g, 255), colour (R, G, B, 255), four-component
// images keep their four bytes. Null, with the library's message logged, for
// a damaged, truncated or hostile file. Any thread.
void* ReadJPEG(const void* blob, size_t size, int32_t* width, int32_t* height);

// Reads the header and answers the output width and height; false when the
// header cannot be read or the size is not allowed. Any thread.
bool ReadJPEG_GetSize(const void* blob, size_t size, int32_t* width, int32_t* height);

// Posts ReadJPEG_Job for the blob (see ImageDecode_Post); the flag is ignored.
bool ReadJPEG_Async(const void* blob, size_t size, ImageDecodeCompletion completion, int64_t user,
                    int32_t taskToken, bool flag);

// The decode job over an ImageDecodeJob record.
void ReadJPEG_Job(void* job);

// Frees pixels handed out by ReadJPEG.
void ReadJPEG_Free(void* pixels);
