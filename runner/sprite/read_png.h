// PNG decoding over libpng: every PNG becomes 8-bit RGBA. The synchronous
// entry keeps its image in one shared reader state until released; the job
// and the decode-to-block entry give the caller a block of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runner/sprite/image_decode.h"

// Decodes into the shared reader state and answers its pixels, reduced by the
// global texture scale when scaled is set. While a previous image is held
// (not yet released) it reads nothing and answers that image and its size.
// Failure: null, width and height -1, no state kept. Main thread only; pair
// every call with ReadPNG_Release.
void* ReadPNG_Decode(const void* blob, size_t size, int32_t* width, int32_t* height, bool scaled);

// Frees the shared reader state and its pixels; nothing without a state.
// Main thread only.
void ReadPNG_Release();

// Reads the header only: width and height, or -1, -1 and false. Any thread.
bool ReadPNG_GetSize(const void* blob, size_t size, int32_t* width, int32_t* height);

// Decodes into a new block owned by the caller (freed with MemoryManager_Free),
// reduced by the global texture scale when scaled is set. Null with width and
// height -1 on failure. Any thread.
void* ReadPNG_DecodeToBlock(const void* blob, size_t size, int32_t* width, int32_t* height, bool scaled);

// Posts ReadPNG_Job for the blob (see ImageDecode_Post); the flag is the
// scaled flag. True when the job was queued.
bool ReadPNG_Async(const void* blob, size_t size, ImageDecodeCompletion completion, int64_t user,
                   int32_t taskToken, bool scaled);

// The decode job over an ImageDecodeJob record: decodes into a block of its
// own, calls the completion on this thread and frees the record.
void ReadPNG_Job(void* job);
