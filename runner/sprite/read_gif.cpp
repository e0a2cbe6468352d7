// GIF decoding over giflib. The file is read record by record up to the end
// of its first image, so a hostile image size is refused before its raster is
// allocated, and later frames are never read.
#include "runner/sprite/read_gif.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "runner/core/log.h"
#include "runner/core/memory_manager.h"

namespace {

struct GIFSource {
    const uint8_t* blob;
    size_t size;
    size_t position;
};

constexpr int kGraphicControl = 0xF9;

// giflib's read function over the blob: all count bytes or nothing.
int ReadGIF_ReadData(GifFileType* gif, GifByteType* destination, int count) {
    auto* source = static_cast<GIFSource*>(gif->UserData);
    if (count <= 0 || size_t(count) > source->size - source->position) return 0;
    std::memcpy(destination, source->blob + source->position, size_t(count));
    source->position += size_t(count);
    return count;
}

GifFileType* Open(GIFSource* source, const void* blob, size_t size) {
    source->blob = static_cast<const uint8_t*>(blob);
    source->size = blob ? size : 0;
    source->position = 0;
    int error = 0;
    GifFileType* gif = DGifOpen(source, ReadGIF_ReadData, &error);
    if (!gif) Log_Write(LogLevel::Warning, "image", "ReadGIF :: cannot open the GIF: %s", GifErrorString(error));
    return gif;
}

void Close(GifFileType* gif) {
    int error = 0;
    DGifCloseFile(gif, &error);
}

void* Fail(GifFileType* gif, const char* why) {
    Log_Write(LogLevel::Warning, "image", "ReadGIF :: a GIF error occured");
    Log_Write(LogLevel::Warning, "image", "ReadGIF :: %s", why ? why : "unknown error");
    Close(gif);
    return nullptr;
}

const char* GifError(GifFileType* gif) {
    const char* text = GifErrorString(gif->Error);
    return text ? text : "unknown error";
}

// Reads records up to the first image descriptor, noting the transparent
// index of graphic control blocks on the way (the last one wins).
bool ReadToFirstImage(GifFileType* gif, int* transparent, const char** why) {
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return (*why = GifError(gif)), false;
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) == GIF_ERROR) return (*why = GifError(gif)), false;
            return true;
        }
        if (type == TERMINATE_RECORD_TYPE) return (*why = "the file holds no image"), false;
        if (type != EXTENSION_RECORD_TYPE) continue;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return (*why = GifError(gif)), false;
        if (code == kGraphicControl && block && block[0] == 4 && (block[1] & 1)) *transparent = block[4];
        while (block) {
            if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return (*why = GifError(gif)), false;
        }
    }
}

// One index's RGBA: an index past the colour map (a damaged file) shows
// black; the transparent index has alpha 0.
void IndexColour(const ColorMapObject* map, int k, int transparent, uint8_t* p) {
    if (k < map->ColorCount) {
        p[0] = map->Colors[k].Red;
        p[1] = map->Colors[k].Green;
        p[2] = map->Colors[k].Blue;
    } else {
        p[0] = p[1] = p[2] = 0;
    }
    p[3] = k == transparent ? 0 : 255;
}

// The part of the first image that lies on the screen, in screen pixels.
struct ScreenRect {
    int left, top, right, bottom;
};

// Reads the current image row by row, undoing the interlace, and stores the
// part of each row that lies on the screen; rows are still all read, so
// that damaged data fails as a whole.
bool ReadRows(GifFileType* gif, GifPixelType* row, const ColorMapObject* map, int transparent, uint8_t* pixels,
              int screenWidth, const ScreenRect& on) {
    static const int kStart[4] = {0, 4, 2, 1};
    static const int kStep[4] = {8, 8, 4, 2};
    const GifImageDesc& image = gif->Image;
    const int passes = image.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = image.Interlace ? kStart[pass] : 0;
        const int step = image.Interlace ? kStep[pass] : 1;
        for (int y = start; y < image.Height; y += step) {
            if (DGifGetLine(gif, row, image.Width) == GIF_ERROR) return false;
            const int sy = image.Top + y;
            if (sy < on.top || sy >= on.bottom) continue;
            uint8_t* out = pixels + (size_t(sy) * screenWidth + size_t(on.left)) * 4;
            for (int x = on.left; x < on.right; ++x, out += 4) {
                IndexColour(map, row[x - image.Left], transparent, out);
            }
        }
    }
    return true;
}

// Fills the screen pixels outside the image's part with one colour.
void FillAround(uint8_t* pixels, int width, int height, const ScreenRect& on, const uint8_t* colour) {
    uint32_t value = 0;
    std::memcpy(&value, colour, 4);
    auto* words = reinterpret_cast<uint32_t*>(pixels);
    for (int y = 0; y < height; ++y) {
        uint32_t* line = words + size_t(y) * width;
        if (y < on.top || y >= on.bottom) {
            std::fill_n(line, width, value);
        } else {
            std::fill_n(line, on.left, value);
            std::fill_n(line + on.right, width - on.right, value);
        }
    }
}

// Gives each transparent pixel of the rectangle the truncated mean colour of
// the opaque pixels of its 3 x 3 block; its alpha stays 0, so changed pixels
// never count.
void Bleed(uint8_t* pixels, int width, int height, const ScreenRect& area) {
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            uint8_t* p = pixels + (size_t(y) * width + x) * 4;
            if (p[3] != 0) continue;
            int sum[3] = {0, 0, 0};
            int count = 0;
            for (int ny = y - 1; ny <= y + 1; ++ny) {
                for (int nx = x - 1; nx <= x + 1; ++nx) {
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                    const uint8_t* q = pixels + (size_t(ny) * width + nx) * 4;
                    if (q[3] == 0) continue;
                    for (int c = 0; c < 3; ++c) sum[c] += q[c];
                    ++count;
                }
            }
            if (count == 0) continue;
            for (int c = 0; c < 3; ++c) p[c] = uint8_t(sum[c] / count);
        }
    }
}

}  // namespace

void* ReadGIF(const void* blob, size_t size, int32_t* width, int32_t* height, bool bleed) {
    GIFSource source;
    GifFileType* gif = Open(&source, blob, size);
    if (!gif) return nullptr;
    const int screenWidth = gif->SWidth;
    const int screenHeight = gif->SHeight;
    if (!Image_SizeAllowed(screenWidth, screenHeight)) return Fail(gif, "the screen size is not allowed");
    int transparent = -1;
    const char* why = nullptr;
    if (!ReadToFirstImage(gif, &transparent, &why)) return Fail(gif, why);
    const GifImageDesc& image = gif->Image;
    if (image.Width < 0 || image.Height < 0 || image.Width > IMAGE_MAX_DIMENSION ||
        image.Height > IMAGE_MAX_DIMENSION) {
        return Fail(gif, "the first image's size is not allowed");
    }
    const ColorMapObject* map = image.ColorMap ? image.ColorMap : gif->SColorMap;
    if (!map || !map->Colors) {
        // A GIF may leave its colours to the reader: with no map at all the
        // image is the clear block of the screen's size.
        void* clear = MemoryManager_Alloc(size_t(screenWidth) * size_t(screenHeight) * 4, __FILE__, __LINE__, true);
        Close(gif);
        if (!clear) return nullptr;
        *width = screenWidth;
        *height = screenHeight;
        return clear;
    }
    // Screen pixels the first image does not cover show the transparent
    // index, or the background colour when there is none.
    const int padding = transparent >= 0 ? transparent : gif->SBackGroundColor;
    const ScreenRect on{std::min(image.Left, screenWidth), std::min(image.Top, screenHeight),
                        std::min(image.Left + image.Width, screenWidth),
                        std::min(image.Top + image.Height, screenHeight)};
    auto* row = static_cast<GifPixelType*>(MemoryManager_Alloc(size_t(image.Width) + 1, __FILE__, __LINE__, false));
    auto* pixels = static_cast<uint8_t*>(
        MemoryManager_Alloc(size_t(screenWidth) * size_t(screenHeight) * 4, __FILE__, __LINE__, false));
    if (!row || !pixels) {
        MemoryManager_Free(row);
        MemoryManager_Free(pixels);
        return Fail(gif, "out of memory");
    }
    if (image.Width > 0 && !ReadRows(gif, row, map, transparent, pixels, screenWidth, on)) {
        MemoryManager_Free(row);
        MemoryManager_Free(pixels);
        return Fail(gif, GifError(gif));
    }
    MemoryManager_Free(row);
    uint8_t paddingColour[4];
    IndexColour(map, padding, transparent, paddingColour);
    FillAround(pixels, screenWidth, screenHeight, on, paddingColour);
    // Only the transparent index is clear, and the padding is one colour, so
    // a clear pixel can have an opaque neighbour only within one pixel of the
    // image's part: bleeding further out would change nothing.
    if (bleed && transparent >= 0 && on.left < on.right && on.top < on.bottom) {
        const ScreenRect near{std::max(on.left - 1, 0), std::max(on.top - 1, 0), std::min(on.right + 1, screenWidth),
                              std::min(on.bottom + 1, screenHeight)};
        Bleed(pixels, screenWidth, screenHeight, near);
    }
    Close(gif);
    *width = screenWidth;
    *height = screenHeight;
    return pixels;
}

bool ReadGIF_GetSize(const void* blob, size_t size, int32_t* width, int32_t* height) {
    GIFSource source;
    GifFileType* gif = Open(&source, blob, size);
    if (!gif) return false;
    const int w = gif->SWidth;
    const int h = gif->SHeight;
    Close(gif);
    if (!Image_SizeAllowed(w, h)) return false;
    *width = w;
    *height = h;
    return true;
}

bool ReadGIF_Async(const void* blob, size_t size, ImageDecodeCompletion completion, int64_t user,
                   int32_t taskToken, bool flag) {
    return ImageDecode_Post(ReadGIF_Job, blob, size, completion, user, taskToken, flag);
}

void ReadGIF_Job(void* job) {
    auto* record = static_cast<ImageDecodeJob*>(job);
    int32_t w = -1;
    int32_t h = -1;
    void* pixels = ReadGIF(record->blob, record->size, &w, &h, true);
    ImageDecode_Finish(record, pixels, w, h);
}

void ReadGIF_Free(void* pixels) { MemoryManager_Free(pixels); }
