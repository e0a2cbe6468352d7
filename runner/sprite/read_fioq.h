// The runner's own QOI-style image format: "fioq" holds a 12-byte header and
// an op stream, "2zoq" a 12-byte header and a bzip2 stream that unpacks to a
// whole "fioq" image.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runner/sprite/image_decode.h"

// Decodes a "fioq" or "2zoq" blob into a new block owned by the caller (free
// it with ReadFioq_Free). Null, with a log line, for a wrong magic, a short
// blob, a failed unpacking, an inner image that is not a "fioq" image of the
// outer size, or an op stream that ends before every pixel is written. The
// global texture scale is not applied. Any thread.
void* ReadFioq(const void* blob, size_t size, int32_t* width, int32_t* height);

// Reads the width and height of the (outer) header; false for a short blob,
// a wrong magic or a size that is not allowed. Any thread.
bool ReadFioq_GetSize(const void* blob, size_t size, int32_t* width, int32_t* height);

// Posts ReadFioq_Job for the blob (see ImageDecode_Post); the flag is ignored.
bool ReadFioq_Async(const void* blob, size_t size, ImageDecodeCompletion completion, int64_t user,
                    int32_t taskToken, bool flag);

// The decode job over an ImageDecodeJob record.
void ReadFioq_Job(void* job);

// Frees pixels handed out by ReadFioq.
void ReadFioq_Free(void* pixels);
