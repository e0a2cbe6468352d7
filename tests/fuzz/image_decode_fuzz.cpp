// Fuzz target for the image decoders: the input is an image blob of any
// format, recognised by its first bytes. It is decoded through the
// decode-by-format entry (with and without scaling and bleed), the format's
// own entries and its size-only reader; a decoded image must have an allowed
// size and a block that holds every pixel, and small ones are run through the
// bitmap conversions that sprite loading applies. Headers announcing more
// than a million pixels are only sized, not decoded, so that a tiny input
// cannot spend the run filling a large, valid but empty image.
#include <cstddef>
#include <cstdint>

#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/sprite/bitmap.h"
#include "runner/sprite/bitmap32.h"
#include "runner/sprite/image_decode.h"
#include "runner/sprite/read_dds.h"
#include "runner/sprite/read_fioq.h"
#include "runner/sprite/read_gif.h"
#include "runner/sprite/read_jpeg.h"
#include "runner/sprite/read_png.h"

namespace {

void DropLog(LogLevel, const char*, const char*, void*) {}

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// Touches both ends of every row so that ASan sees a block shorter than its
// image.
void CheckPixels(const void* pixels, int32_t width, int32_t height) {
    if (!pixels) {
        Check(width == -1 && height == -1);
        return;
    }
    Check(Image_SizeAllowed(width, height));
    const auto* bytes = static_cast<const uint8_t*>(pixels);
    const size_t rowBytes = size_t(width) * 4;
    uint32_t sum = 0;
    for (size_t y = 0; y < size_t(height); ++y) sum += bytes[y * rowBytes] + bytes[y * rowBytes + rowBytes - 1];
    asm volatile("" : : "r"(sum));
}

// The conversions' code does not depend on the size, so only small images
// take them: their cost grows with the pixels, the coverage does not.
constexpr int64_t kMaxConvertedPixels = 4096;

void ConvertAsSprite(const void* pixels, int32_t width, int32_t height) {
    if (!pixels || int64_t(width) * height > kMaxConvertedPixels) return;
    auto loader = BitmapLoader_Create(pixels, width, height);
    Check(loader != nullptr);
    auto bitmap = loader->CreateBitmap(0);
    Check(bitmap != nullptr);
    CBitmap32 image(bitmap.get(), true, true);
    Check(image.valid && image.width == width && image.height == height);
    BitmapBounds bounds;
    image.GetOpaqueBounds(&bounds);
    CBitmap32 frame(image, 0, 0, width / 2, height);
    Check(frame.valid);
    image.Resize(width / 2 + 1, height / 2 + 1);
}

constexpr int64_t kMaxFuzzPixels = 1 << 20;

// False when the header reads and announces more pixels than the fuzz run
// decodes.
bool SmallEnough(const uint8_t* data, size_t size) {
    int32_t w = 0;
    int32_t h = 0;
    int32_t depth = 0;
    bool sized = false;
    switch (Image_DetectFormat(data, size)) {
        case ImageFormat::PNG: sized = ReadPNG_GetSize(data, size, &w, &h); break;
        case ImageFormat::GIF: sized = ReadGIF_GetSize(data, size, &w, &h); break;
        case ImageFormat::Fioq: sized = ReadFioq_GetSize(data, size, &w, &h); break;
        case ImageFormat::JPEG: sized = ReadJPEG_GetSize(data, size, &w, &h); break;
        case ImageFormat::Raw: sized = ReadRAW_Header(data, size, &w, &h, &depth); break;
        default: break;
    }
    if (sized) Check(Image_SizeAllowed(w, h));
    return !sized || int64_t(w) * h <= kMaxFuzzPixels;
}

// The entries the decode-by-format entry does not reach: the shared PNG
// state, GIF without bleed, and the DDS and raw page headers.
void DecodeByFormat(const uint8_t* data, size_t size) {
    int32_t w = -1;
    int32_t h = -1;
    switch (Image_DetectFormat(data, size)) {
        case ImageFormat::PNG: {
            void* pixels = ReadPNG_Decode(data, size, &w, &h, true);
            CheckPixels(pixels, w, h);
            ReadPNG_Release();
            break;
        }
        case ImageFormat::GIF: {
            void* pixels = ReadGIF(data, size, &w, &h, false);
            CheckPixels(pixels, pixels ? w : -1, pixels ? h : -1);
            ConvertAsSprite(pixels, w, h);
            ReadGIF_Free(pixels);
            break;
        }
        case ImageFormat::DDS: {
            int32_t levels = 0;
            int32_t format = 0;
            ReadDDS_Header(data, size, &w, &h, &levels, &format);
            size_t length = 0;
            void* block = ReadDDS_Data(data, size, &length);
            Check(block ? length > 0 && length <= size : length == 0);
            ReadDDS_Free(block);
            break;
        }
        case ImageFormat::RawPage:
            ReadRawPage_Header(data, size, &w, &h);
            break;
        default:
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Log_SetSink(DropLog, nullptr);
    g_TextureGlobalScale.store(2);
    if (!SmallEnough(data, size)) return 0;
    for (int variant = 0; variant < 2; ++variant) {
        int32_t width = 0;
        int32_t height = 0;
        void* pixels = Image_Decode(data, size, &width, &height, variant == 1, variant == 1);
        CheckPixels(pixels, width, height);
        if (variant == 0) ConvertAsSprite(pixels, width, height);
        MemoryManager_Free(pixels);
    }
    DecodeByFormat(data, size);
    return 0;
}
