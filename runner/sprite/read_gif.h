// GIF decoding over giflib. Only the first image of a file is decoded, placed
// on the logical screen at its offset.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runner/sprite/image_decode.h"

// Decodes the first image into a new block of the logical screen's size,
// owned by the caller (free it with ReadGIF_Free). Pixels of the transparent
// index get alpha 0; with bleed set they take the mean colour of their opaque
// neighbours. Null, with a log line, for a damaged or hostile file. Any
// thread.
void* ReadGIF(const void* blob, size_t size, int32_t* width, int32_t* height, bool bleed);

// Reads the logical screen's width and height; false when the file cannot be
// opened or the size is not allowed. Any thread.
bool ReadGIF_GetSize(const void* blob, size_t size, int32_t* width, int32_t* height);

// Posts ReadGIF_Job for the blob (see ImageDecode_Post); the flag is ignored.
bool ReadGIF_Async(const void* blob, size_t size, ImageDecodeCompletion completion, int64_t user,
                   int32_t taskToken, bool flag);

// The decode job over an ImageDecodeJob record; decodes with bleed.
void ReadGIF_Job(void* job);

// Frees pixels handed out by ReadGIF.
void ReadGIF_Free(void* pixels);
