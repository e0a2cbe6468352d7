// Fuzz target for sprites loaded from image bytes (sprite_add of a file, a
// "data:" text or an HTTP answer): the input goes to the sprite's loader,
// which tells PNG, GIF, JPEG, raw texture pages and DDS apart by their first
// bytes. The first input byte picks the image count and the load flags; a
// loaded sprite must have consistent frames, bitmaps and entries. Headers
// announcing more than a million pixels are only sized, as in the decoder
// target, so that a tiny input cannot spend the run on a large empty image.
#include <cstddef>
#include <cstdint>

#include "runner/core/log.h"
#include "runner/gfx/texture_table.h"
#include "runner/sprite/image_decode.h"
#include "runner/sprite/read_gif.h"
#include "runner/sprite/read_jpeg.h"
#include "runner/sprite/read_png.h"
#include "runner/sprite/sprite.h"
#include "runner/sprite/sprite_load.h"

namespace {

void DropLog(LogLevel, const char*, const char*, void*) {}
void DropText(const char*) {}

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

constexpr int64_t kMaxFuzzPixels = 1 << 20;

bool SmallEnough(const uint8_t* data, size_t size) {
    int32_t w = 0, h = 0;
    bool sized = false;
    switch (Image_DetectFormat(data, size)) {
        case ImageFormat::PNG: sized = ReadPNG_GetSize(data, size, &w, &h); break;
        case ImageFormat::GIF: sized = ReadGIF_GetSize(data, size, &w, &h); break;
        case ImageFormat::JPEG: sized = ReadJPEG_GetSize(data, size, &w, &h); break;
        default: break;
    }
    return !sized || int64_t(w) * h <= kMaxFuzzPixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Log_SetSink(DropLog, nullptr);
    Core_SetPrintHooks(DropText, DropText);
    if (size < 1) return 0;
    const uint8_t choice = data[0];
    ++data;
    --size;
    if (!SmallEnough(data, size)) return 0;
    SpriteLoadParams params;
    params.imageCount = int32_t(choice & 7) - 1;  // -1 .. 6
    params.precise = (choice & 8) != 0;
    params.removeBackground = (choice & 16) != 0;
    params.smooth = (choice & 32) != 0;
    params.originX = choice >> 6;
    {
        CSprite sprite;
        if (sprite.LoadFromImageData(data, size, params)) {
            Check(sprite.frameCount >= 1);
            Check(sprite.bitmaps.size() == size_t(sprite.frameCount));
            Check(sprite.frames.size() == sprite.bitmaps.size());
            for (int32_t f = 0; f < sprite.frameCount; ++f) Check(sprite.GetTPE(f) != nullptr);
            // An image narrower than its frame count cuts frames 0 wide,
            // whose box is empty; any other box is in order.
            Check(sprite.width <= 0 || sprite.bboxLeft <= sprite.bboxRight);
        }
    }
    GR_Texture_FreeAll();
    return 0;
}
