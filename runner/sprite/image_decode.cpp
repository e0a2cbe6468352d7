// Format recognition, size limits, halving, the raw-format headers, the
// decode-by-format entry and the posting of decode jobs.
#include "runner/sprite/image_decode.h"

#include <cassert>
#include <cstring>

#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/sprite/read_fioq.h"
#include "runner/sprite/read_gif.h"
#include "runner/sprite/read_jpeg.h"
#include "runner/sprite/read_png.h"

std::atomic<int32_t> g_TextureGlobalScale{1};

void Image_ResetGlobalScale() { g_TextureGlobalScale.store(1); }

namespace {

std::atomic<ImageJobPoster> g_jobPoster{nullptr};

// Builds the value byte by byte, so the pointer may be unaligned and the host's byte order does
// not matter. The casts come before the shifts because a top byte of 0x80 or more would otherwise
// shift into the sign of an int.
uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t ReadU24(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; }

// Packs the characters in the order ReadU32 reads them, so "GIF8" becomes 0x38464947 and compares
// directly with the first word of a blob. The bound of 5 counts the closing null, so only
// four-character literals compile.
constexpr uint32_t Magic(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
           uint32_t(uint8_t(text[3])) << 24;
}

constexpr size_t kRawHeaderSize = 16;
// The last field is the 24-bit height at bytes 10 to 12, so 13 bytes cover everything
// ReadRawPage_Header touches.
constexpr size_t kRawPageHeaderSize = 13;
constexpr uint32_t kRawPageMagic = 0x5CA1AB13u;

}  // namespace

ImageFormat Image_DetectFormat(const void* blob, size_t size) {
    // Three bytes are enough to tell a JPEG; the second size test below must stay ahead of
    // ReadU32, which reads a fourth.
    if (!blob || size < 3) return ImageFormat::Unknown;
    const auto* bytes = static_cast<const uint8_t*>(blob);
    if (bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return ImageFormat::JPEG;
    if (size < 4) return ImageFormat::Unknown;
    const uint32_t word = ReadU32(bytes);
    if (word == 0x474E5089u) return ImageFormat::PNG;
    if (word == Magic("GIF8")) return ImageFormat::GIF;
    if (word == Magic("fioq") || word == Magic("2zoq")) return ImageFormat::Fioq;
    if (word == Magic("DDS ")) return ImageFormat::DDS;
    if (word == Magic("RAW ")) return ImageFormat::Raw;
    if (word == kRawPageMagic) return ImageFormat::RawPage;
    return ImageFormat::Unknown;
}

// The parameters are 64-bit so that an unsigned header field such as 0xFFFFFFFF arrives as
// 4294967295 and fails the upper limit. At the limit an RGBA image takes 16384 x 16384 x 4 =
// 1073741824 bytes, which still fits an int32_t.
bool Image_SizeAllowed(int64_t width, int64_t height) {
    return width >= 1 && height >= 1 && width <= IMAGE_MAX_DIMENSION && height <= IMAGE_MAX_DIMENSION;
}

void Image_Halve(int32_t newWidth, int32_t newHeight, void* destination, int32_t width, int32_t height,
                 const void* source) {
    // Wider targets would read past the right or bottom edge.
    assert(newWidth >= 1 && newHeight >= 1 && newWidth <= width / 2 && newHeight <= height / 2);
    // Repeats the assertion for builds that define NDEBUG; the destination is then left untouched.
    if (newWidth < 1 || newHeight < 1 || newWidth > width / 2 || newHeight > height / 2) return;
    const auto* src = static_cast<const uint8_t*>(source);
    auto* dst = static_cast<uint8_t*>(destination);
    // Odd sizes give fractional steps: 5 columns to 2 is 163840, or 2.5, so the targets average
    // columns 0-1 and 2-3 and column 4 is skipped. A step is at least 2.0, so the last sample
    // starts no later than width - 2 and its right neighbour exists; the same holds for rows.
    const int64_t stepX = (int64_t(65536) * width) / newWidth;
    const int64_t stepY = (int64_t(65536) * height) / newHeight;
    const size_t rowBytes = size_t(width) * 4;
    int64_t fy = 0;
    for (int32_t y = 0; y < newHeight; ++y, fy += stepY) {
        const uint8_t* row0 = src + size_t(fy >> 16) * rowBytes;
        const uint8_t* row1 = row0 + rowBytes;
        uint8_t* out = dst + size_t(y) * newWidth * 4;
        int64_t fx = 0;
        for (int32_t x = 0; x < newWidth; ++x, fx += stepX) {
            const size_t sx = size_t(fx >> 16) * 4;
            // Each destination pixel lies at or before the four it reads, so
            // writing in place never clobbers a pixel still to be read.
            uint8_t mean[4];
            for (int c = 0; c < 4; ++c) {
                // The sum is computed as int and is at most 1020, so it cannot overflow and the
                // mean fits a byte. Channels 1, 2, 2, 2 sum to 7 and give 1.
                mean[c] = uint8_t((row0[sx + c] + row0[sx + 4 + c] + row1[sx + c] + row1[sx + 4 + c]) / 4);
            }
            std::memcpy(out + size_t(x) * 4, mean, 4);
        }
    }
}

void Image_ScaleDown(void* pixels, int32_t* width, int32_t* height, int32_t factor) {
    // A 100 x 3 image with factor 4 becomes 50 x 1 and stops there, although a factor of 2 is
    // left. Factor 3 halves once, since 3 / 2 is 1.
    while (factor >= 2 && *width >= 2 && *height >= 2) {
        // The result is packed at the front of the same block with the new, shorter rows; the
        // block itself is not shrunk.
        Image_Halve(*width / 2, *height / 2, pixels, *width, *height, pixels);
        *width /= 2;
        *height /= 2;
        factor /= 2;
    }
}

// The outputs are written only on success, so a caller's initial values survive a failure. The
// magic in bytes 0-3 is not tested here; Image_Decode has matched it before calling.
bool ReadRAW_Header(const void* blob, size_t size, int32_t* width, int32_t* height, int32_t* depthFlag) {
    if (!blob || size < kRawHeaderSize) {
        Log_Write(LogLevel::Warning, "image", "RAW image: header is %zu bytes, needs %zu", size, kRawHeaderSize);
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(blob);
    const uint32_t w = ReadU32(bytes + 4);
    const uint32_t h = ReadU32(bytes + 8);
    const uint32_t depth = ReadU32(bytes + 12);
    if (!Image_SizeAllowed(w, h)) {
        Log_Write(LogLevel::Warning, "image", "RAW image: size %u x %u is not allowed", w, h);
        return false;
    }
    const uint64_t bytesPerPixel = depth == 1 ? 2 : 4;
    // Computed in 64 bits after the size check, so it cannot wrap. A 2 x 2 image needs 16 + 16 =
    // 32 bytes, or 24 with depth flag 1; extra bytes at the end are accepted.
    const uint64_t needed = kRawHeaderSize + uint64_t(w) * h * bytesPerPixel;
    if (size < needed) {
        Log_Write(LogLevel::Warning, "image", "RAW image: %u x %u needs %llu bytes, the blob has %zu", w, h,
                  (unsigned long long)needed, size);
        return false;
    }
    *width = int32_t(w);
    *height = int32_t(h);
    *depthFlag = int32_t(depth);
    return true;
}

bool ReadRawPage_Header(const void* blob, size_t size, int32_t* width, int32_t* height) {
    if (!blob || size < kRawPageHeaderSize) {
        Log_Write(LogLevel::Warning, "image", "raw texture page: header is %zu bytes, needs %zu", size,
                  kRawPageHeaderSize);
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(blob);
    const uint32_t w = ReadU24(bytes + 7);
    const uint32_t h = ReadU24(bytes + 10);
    if (!Image_SizeAllowed(w, h)) {
        Log_Write(LogLevel::Warning, "image", "raw texture page: size %u x %u is not allowed", w, h);
        return false;
    }
    *width = int32_t(w);
    *height = int32_t(h);
    return true;
}

// The decoders write sizes to locals, and these reach the caller only together with a block. Every
// case that breaks early therefore leaves null and the -1 sizes set at the top.
void* Image_Decode(const void* blob, size_t size, int32_t* width, int32_t* height, bool scaled, bool bleed) {
    *width = -1;
    *height = -1;
    int32_t w = -1;
    int32_t h = -1;
    void* pixels = nullptr;
    switch (Image_DetectFormat(blob, size)) {
        case ImageFormat::PNG:
            pixels = ReadPNG_DecodeToBlock(blob, size, &w, &h, scaled);
            break;
        case ImageFormat::GIF:
            pixels = ReadGIF(blob, size, &w, &h, bleed);
            break;
        case ImageFormat::Fioq:
            pixels = ReadFioq(blob, size, &w, &h);
            break;
        case ImageFormat::JPEG:
            pixels = ReadJPEG(blob, size, &w, &h);
            break;
        case ImageFormat::Raw: {
            int32_t depth = 0;
            if (!ReadRAW_Header(blob, size, &w, &h, &depth)) break;
            if (depth == 1) {
                Log_Write(LogLevel::Warning, "image", "RAW image: 16-bit pixels are not RGBA");
                break;
            }
            // ReadRAW_Header has already proved that the blob holds this many bytes after the
            // header, so the copy stays inside it.
            const size_t bytes = size_t(w) * size_t(h) * 4;
            pixels = MemoryManager_Alloc(bytes, __FILE__, __LINE__, false);
            if (pixels) std::memcpy(pixels, static_cast<const uint8_t*>(blob) + kRawHeaderSize, bytes);
            break;
        }
        case ImageFormat::DDS:
        case ImageFormat::RawPage:
            Log_Write(LogLevel::Warning, "image", "block-compressed and raw page images are not decoded to pixels");
            break;
        case ImageFormat::Unknown:
            Log_Write(LogLevel::Warning, "image", "unrecognised image data (%zu bytes)", size);
            break;
    }
    if (pixels) {
        *width = w;
        *height = h;
    }
    return pixels;
}

void ImageDecode_SetJobPoster(ImageJobPoster poster) { g_jobPoster.store(poster); }

bool ImageDecode_Post(void (*job)(void* argument), const void* blob, size_t size,
                      ImageDecodeCompletion completion, int64_t user, int32_t taskToken, bool flag) {
    if (!blob || size == 0 || !completion) return false;
    // Loaded once, so the pointer tested is the pointer called even if another thread replaces the
    // poster in between.
    ImageJobPoster poster = g_jobPoster.load();
    if (!poster) return false;
    auto* record = static_cast<ImageDecodeJob*>(MemoryManager_Alloc(sizeof(ImageDecodeJob), __FILE__, __LINE__, true));
    if (!record) return false;
    record->blob = blob;
    record->size = size;
    record->flag = flag ? 1 : 0;
    record->completion = completion;
    record->user = user;
    // The record must be complete before this call, as a worker may run the job before the poster
    // returns. Once accepted it belongs to the job, which frees it through ImageDecode_Finish, so
    // it is not touched again here. A refused job never runs, so the record is freed here and the
    // completion is not called.
    if (poster(job, record, taskToken) == -1) {
        MemoryManager_Free(record);
        return false;
    }
    return true;
}

void ImageDecode_Finish(ImageDecodeJob* job, void* pixels, int32_t width, int32_t height) {
    if (!pixels) {
        width = -1;
        height = -1;
    }
    // The completion takes over the pixels. The record is freed only afterwards, because the
    // function pointer and user value are read from it.
    job->completion(pixels, width, height, job->user);
    MemoryManager_Free(job);
}
