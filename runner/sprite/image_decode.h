// What every image decoder shares: the recognition of a blob by its first
// bytes, the size limits that keep hostile headers from asking for absurd
// blocks, the 2 x 2 halving behind the global texture scale, the readers of
// the two raw formats that need no decoding, and the record and hook through
// which decodes run as jobs on job worker threads.
//
// Decoded pixels are one tracked block (runner/core/memory_manager.h) of
// width x height pixels, rows top to bottom without padding, each pixel the
// bytes R, G, B, A. The caller owns a block it is handed and frees it with
// MemoryManager_Free (or the format's release operation, which does the same).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// The largest width or height any decoder accepts: the largest texture side
// the graphics device takes. Larger headers are refused before any block is
// allocated.
constexpr int32_t IMAGE_MAX_DIMENSION = 16384;

// Image kinds, told apart by the first bytes of a blob.
enum class ImageFormat {
    Unknown,
    PNG,      // 89 50 4E 47
    GIF,      // "GIF8"
    Fioq,     // "fioq" or "2zoq", the runner's own QOI-style format
    JPEG,     // FF D8 FF
    DDS,      // "DDS ", block-compressed data passed through undecoded
    Raw,      // "RAW ", uncompressed pixels after a 16-byte header
    RawPage,  // the 32-bit value 0x5CA1AB13, the raw texture page format
};

// The format of a blob by its first bytes; Unknown for null or short blobs.
ImageFormat Image_DetectFormat(const void* blob, size_t size);

// True when width and height are both in 1 .. IMAGE_MAX_DIMENSION.
bool Image_SizeAllowed(int64_t width, int64_t height);

// The global texture scale: a positive power of two (1 at start) by which
// scaled texture decodes are reduced. Set by the texture_global_scale
// built-in on the main thread; the decoders only read it, from any thread.
extern std::atomic<int32_t> g_TextureGlobalScale;
// Back to 1 (the runner's shutdown: the next run starts unscaled).
void Image_ResetGlobalScale();

// 2 x 2 box reduction of source (width x height) into destination
// (newWidth x newHeight): each destination channel is the truncated mean of
// the four source pixels from (sx, sy) to (sx + 1, sy + 1), with sx and sy
// stepped in 16.16 fixed point. Destination may be source (in place). The new
// sizes must be at least 1 and at most half the old ones.
void Image_Halve(int32_t newWidth, int32_t newHeight, void* destination, int32_t width, int32_t height,
                 const void* source);

// Halves pixels in place while the factor is 2 or more and both sizes are 2
// or more, halving the factor each time; updates width and height.
void Image_ScaleDown(void* pixels, int32_t* width, int32_t* height, int32_t factor);

// Reads the 16-byte "RAW " header: width (bytes 4-7), height (8-11) and the
// depth flag (12-15; 1 means 16 bits per pixel, else 32). False, with a log
// line, unless the sizes are allowed and the blob holds every pixel, which
// start at byte 16.
bool ReadRAW_Header(const void* blob, size_t size, int32_t* width, int32_t* height, int32_t* depthFlag);

// Reads the sizes of a raw texture page: 24-bit little-endian width at byte 7
// and height at byte 10. False, with a log line, for a short blob or a size
// that is not allowed. The page itself is handed to the device undecoded.
bool ReadRawPage_Header(const void* blob, size_t size, int32_t* width, int32_t* height);

// Decodes any blob that becomes RGBA pixels (PNG, GIF, fioq/2zoq, JPEG and
// 32-bit "RAW ") into a new block owned by the caller. scaled lets the global
// texture scale reduce a PNG; bleed recolours transparent GIF pixels from
// their neighbours (texture creation asks for it, sprite loading does not).
// Other formats, and any failure, give null with width and height -1.
// Callable from any thread.
void* Image_Decode(const void* blob, size_t size, int32_t* width, int32_t* height, bool scaled, bool bleed);

// Receives the result of a decode job on the job worker thread: the pixels
// (the completion owns and frees them) or null with width and height -1.
using ImageDecodeCompletion = void (*)(void* pixels, int32_t width, int32_t height, int64_t user);

// The record a decode job works on; made by the _Async entries and freed by
// the job after the completion returns.
struct ImageDecodeJob {
    const void* blob;  // borrowed: the caller keeps it alive until the completion
    size_t size;
    uint8_t flag;      // the scaled flag for PNG; the other formats ignore it
    ImageDecodeCompletion completion;
    int64_t user;      // handed back to the completion unchanged
};

// Queues function(argument) on a job worker thread and answers the job id, or
// -1 when it could not be queued. The task token is -1 or a token of the job
// manager that the job holds until it has run.
using ImageJobPoster = int64_t (*)(void (*function)(void* argument), void* argument, int32_t taskToken);

// Installs the poster that the _Async entries use (the job manager's AddJob,
// set at start-up); null removes it, and the _Async entries then answer false.
void ImageDecode_SetJobPoster(ImageJobPoster poster);

// Makes a job record and posts job over it. False (and nothing posted) for a
// null blob, size 0, no completion, no poster or a refused post. Used by the
// format's _Async entries.
bool ImageDecode_Post(void (*job)(void* argument), const void* blob, size_t size,
                      ImageDecodeCompletion completion, int64_t user, int32_t taskToken, bool flag);

// Ends a job: hands the result to the record's completion and frees the
// record. Called last by every decode job.
void ImageDecode_Finish(ImageDecodeJob* job, void* pixels, int32_t width, int32_t height);
