// The GIF table, its frames and the four gif_* built-ins. Each open GIF is a
// giflib encoder writing into a growing engine buffer; frames accumulate in
// the encoder as saved images (pixels, a 256-entry colour table and the
// loop and delay extension blocks) until the whole file is written at once.
#include "runner/room/gif_writer.h"

#include <gif_lib.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "runner/core/arguments.h"
#include "runner/core/log.h"
#include "runner/core/reference.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/gfx/texture.h"
#include "runner/room/gif_quantiser.h"
#include "runner/room/surface.h"
#include "runner/sprite/bitmap32.h"

namespace {

constexpr int32_t kLargestSide = 65535;  // a GIF's 16-bit size fields
constexpr int32_t kBufferStart = 16384;
constexpr int32_t kGrowBuffer = buffer_grow;

struct GifSlot {
    GifFileType* encoder = nullptr;
    int32_t buffer = -1;
    int32_t width = 0;
    int32_t height = 0;
    uint8_t background = 0;
    bool writeFailed = false;
};

std::vector<std::unique_ptr<GifSlot>> g_gifs;

// giflib's output: every byte goes to the slot's buffer. The write always
// answers success, so that giflib's own paths never stop half-way with the
// encoder in an unknown state; a buffer that cannot take the bytes marks the
// file failed instead.
int WriteToBuffer(GifFileType* encoder, const GifByteType* bytes, int count) {
    auto* slot = static_cast<GifSlot*>(encoder->UserData);
    if (count <= 0) return count;
    IBuffer* buffer = Buffer_FromIndex(slot->buffer);
    if (buffer == nullptr || buffer->WriteArray(buffer_u8, bytes, count) < 0) slot->writeFailed = true;
    return count;
}

// Frees the encoder's frames: giflib's encoder leaves them to whoever made
// them.
void FreeFrames(SavedImage* images, int count) {
    if (images == nullptr) return;
    GifFileType holder{};
    holder.SavedImages = images;
    holder.ImageCount = count;
    GifFreeSavedImages(&holder);
}

void FixedPaletteColours(GifColorType colours[256]) {
    for (int32_t i = 0; i < 256; ++i) {
        uint8_t rgb[3];
        Gif_FixedPaletteEntry(i, rgb);
        colours[i] = {rgb[0], rgb[1], rgb[2]};
    }
}

ColorMapObject* FixedPaletteMap() {
    GifColorType colours[256];
    FixedPaletteColours(colours);
    return GifMakeMapObject(256, colours);
}

uint8_t FixedIndexOfPixel(uint32_t pixel) {
    uint8_t bytes[4];
    std::memcpy(bytes, &pixel, 4);
    return Gif_FixedPaletteIndex(bytes[0], bytes[1], bytes[2]);
}

// The slot of a script's GIF id, or null for an id outside the table or an
// empty slot.
GifSlot* SlotOf(double id) {
    if (!(id >= 0 && id < double(g_gifs.size()))) return nullptr;
    return g_gifs[size_t(id)].get();
}

// The first empty slot, the table growing to 1 when empty, else doubling.
size_t TakeSlot() {
    for (size_t i = 0; i < g_gifs.size(); ++i) {
        if (!g_gifs[i]) return i;
    }
    const size_t first = g_gifs.size();
    g_gifs.resize(first == 0 ? 1 : first * 2);
    return first;
}

// Closes an encoder whose file is not wanted (it writes the trailer into the
// buffer first and frees the screen's colour table).
void CloseEncoder(GifSlot* slot) {
    GifFileType* encoder = slot->encoder;
    slot->encoder = nullptr;
    if (encoder == nullptr) return;
    SavedImage* images = encoder->SavedImages;
    const int count = encoder->ImageCount;
    EGifCloseFile(encoder, nullptr);
    FreeFrames(images, count);
}

// Writes the whole file into the slot's buffer and frees the encoder with
// its frames. Writing the screen replaces the encoder's colour table by a
// copy, which the close frees: the table given is freed here.
bool WriteFile(GifSlot* slot) {
    GifFileType* encoder = slot->encoder;
    slot->encoder = nullptr;
    ColorMapObject* global = encoder->SColorMap;
    SavedImage* images = encoder->SavedImages;
    const int count = encoder->ImageCount;
    if (EGifSpew(encoder) != GIF_OK) {
        // Only a malformed record stops it before the close; nothing here
        // makes one.
        Core_OutputPrintf("gif: the GIF could not be encoded (giflib error %d)\n", encoder->Error);
        if (encoder->SColorMap == global) encoder->SColorMap = nullptr;
        EGifCloseFile(encoder, nullptr);
        GifFreeMapObject(global);
        FreeFrames(images, count);
        return false;
    }
    GifFreeMapObject(global);
    FreeFrames(images, count);
    return !slot->writeFailed;
}

// The frame's pixels from the surface (RGBA words), offset by (x, y); those
// whose source lies outside the surface are transparent black, and marked
// in outside.
bool ReadFrame(int32_t surface, const GifSlot& slot, int64_t x, int64_t y, std::vector<uint32_t>* pixels,
               std::vector<uint8_t>* outside) {
    const int32_t surfaceWidth = GR_Surface_GetWidth(surface);
    const int32_t surfaceHeight = GR_Surface_GetHeight(surface);
    std::unique_ptr<CBitmap32> read = GR_Surface_Screenshot_Part(surface, 0, 0, surfaceWidth, surfaceHeight);
    if (!read || read->pixels.pixels == nullptr) return false;
    const size_t count = size_t(slot.width) * size_t(slot.height);
    pixels->assign(count, 0);
    outside->assign(count, 1);
    for (int32_t i = 0; i < slot.height; ++i) {
        const int64_t sy = y + i;
        if (sy < 0 || sy >= surfaceHeight) continue;
        for (int32_t j = 0; j < slot.width; ++j) {
            const int64_t sx = x + j;
            if (sx < 0 || sx >= surfaceWidth) continue;
            const size_t at = size_t(i) * size_t(slot.width) + size_t(j);
            (*pixels)[at] = read->pixels.pixels[size_t(sy) * size_t(surfaceWidth) + size_t(sx)];
            (*outside)[at] = 0;
        }
    }
    return true;
}

// Appends the frame: pixels, its own colour table and the three extension
// blocks (loop forever, then the delay).
bool AddFrame(GifSlot* slot, const std::vector<uint8_t>& indices, const GifColorType* colours, uint16_t delay) {
    ColorMapObject* map = GifMakeMapObject(256, colours);
    auto* raster = static_cast<GifByteType*>(std::malloc(indices.size()));
    if (map == nullptr || raster == nullptr) {
        GifFreeMapObject(map);
        std::free(raster);
        return false;
    }
    std::memcpy(raster, indices.data(), indices.size());
    SavedImage* image = GifMakeSavedImage(slot->encoder, nullptr);
    if (image == nullptr) {
        GifFreeMapObject(map);
        std::free(raster);
        return false;
    }
    image->ImageDesc.Left = 0;
    image->ImageDesc.Top = 0;
    image->ImageDesc.Width = slot->width;
    image->ImageDesc.Height = slot->height;
    image->ImageDesc.Interlace = false;
    image->ImageDesc.ColorMap = map;
    image->RasterBits = raster;
    unsigned char application[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    unsigned char loop[] = {1, 0, 0};
    unsigned char control[] = {0, uint8_t(delay & 0xFF), uint8_t(delay >> 8), 0xFF};
    GifAddExtensionBlock(&image->ExtensionBlockCount, &image->ExtensionBlocks, APPLICATION_EXT_FUNC_CODE,
                         sizeof application, application);
    GifAddExtensionBlock(&image->ExtensionBlockCount, &image->ExtensionBlocks, CONTINUE_EXT_FUNC_CODE, sizeof loop,
                         loop);
    GifAddExtensionBlock(&image->ExtensionBlockCount, &image->ExtensionBlocks, GRAPHICS_EXT_FUNC_CODE,
                         sizeof control, control);
    return true;
}

#define BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int argc, RValue* args)

BUILTIN(GifOpen) {
    RValue_InitReal(&result, -1);
    if (argc < 2) {
        Core_RaiseError("gif_open: must specify dimensions for gif");
        return;
    }
    const double width = Arg_GetReal(args, argc, 0);
    const double height = Arg_GetReal(args, argc, 1);
    // Sizes a GIF cannot hold would make every frame the wrong size.
    if (!(width >= 1 && width <= kLargestSide && height >= 1 && height <= kLargestSide)) return;
    uint8_t background = 0;
    if (argc > 2) {
        const uint32_t colour = Arg_GetUInt32(args, argc, 2);
        background = Gif_FixedPaletteIndex(uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16));
    }
    auto slot = std::make_unique<GifSlot>();
    slot->width = int32_t(width);
    slot->height = int32_t(height);
    slot->background = background;
    slot->buffer = Buffer_Create(kBufferStart, kGrowBuffer, 1);
    if (Buffer_FromIndex(slot->buffer) == nullptr) return;
    int error = 0;
    slot->encoder = EGifOpen(slot.get(), WriteToBuffer, &error);
    ColorMapObject* global = slot->encoder != nullptr ? FixedPaletteMap() : nullptr;
    if (global == nullptr) {
        if (slot->encoder != nullptr) EGifCloseFile(slot->encoder, nullptr);
        Buffer_Free(slot->buffer);
        return;
    }
    slot->encoder->SWidth = slot->width;
    slot->encoder->SHeight = slot->height;
    slot->encoder->SColorResolution = 8;
    slot->encoder->SBackGroundColor = background;
    slot->encoder->SColorMap = global;
    const size_t index = TakeSlot();
    g_gifs[index] = std::move(slot);
    RValue_InitReal(&result, double(index));
}

BUILTIN(GifAddSurface) {
    RValue_InitReal(&result, -1);
    GifSlot* slot = SlotOf(Arg_GetReal(args, argc, 0));
    const int32_t surface = int32_t(uint32_t(uint64_t(Arg_GetRef(args, argc, 1, int32_t(REF_SURFACE), false))));
    const int32_t delayArgument = Arg_GetInt32(args, argc, 2);
    const int64_t x = argc >= 5 ? Arg_GetInt32(args, argc, 3) : 0;
    const int64_t y = argc >= 5 ? Arg_GetInt32(args, argc, 4) : 0;
    const bool quantise = argc >= 6 ? Arg_GetReal(args, argc, 5) != 0 : true;
    if (slot == nullptr || !GR_Surface_Exists(surface)) return;
    const int32_t format = GR_Surface_GetFormat(surface);
    if (format != TEXFMT_RGBA8) {
        Core_OutputPrintf("gif_add_surface - can't add surface with format %s, must be %s\n",
                          GR_Surface_FormatName(format), GR_Surface_FormatName(TEXFMT_RGBA8));
        return;
    }
    const int64_t count = int64_t(slot->width) * slot->height;
    if (quantise && count < GIF_QUANTISER_MIN_PIXELS) {
        Core_RaiseError("Gif too small");
        return;
    }
    // The delay field holds hundredths of a second in 16 bits.
    const uint16_t delay = uint16_t(delayArgument < 0 ? 0 : delayArgument > 0xFFFF ? 0xFFFF : delayArgument);
    std::vector<uint32_t> pixels;
    std::vector<uint8_t> outside;
    std::vector<uint8_t> indices;
    GifColorType colours[256];
    try {
        if (!ReadFrame(surface, *slot, x, y, &pixels, &outside)) return;
        indices.assign(size_t(count), slot->background);
        if (quantise) {
            GifQuantised table;
            GifQuantiser_Run(pixels.data(), count, &table, indices.data());
            for (int32_t i = 0; i < 256; ++i) colours[i] = {table.colours[i][0], table.colours[i][1], table.colours[i][2]};
        } else {
            for (size_t i = 0; i < indices.size(); ++i) {
                if (!outside[i]) indices[i] = FixedIndexOfPixel(pixels[i]);
            }
            FixedPaletteColours(colours);
        }
    } catch (const std::bad_alloc&) {
        Core_OutputPrintf("gif_add_surface - out of memory for a %d x %d frame\n", slot->width, slot->height);
        return;
    }
    if (AddFrame(slot, indices, colours, delay)) RValue_InitReal(&result, 0);
}

BUILTIN(GifSave) {
    RValue_InitReal(&result, -1);
    const double id = Arg_GetReal(args, argc, 0);
    const char* name = Arg_GetString(args, argc, 1);
    GifSlot* slot = SlotOf(id);
    if (slot == nullptr) return;
    std::unique_ptr<GifSlot> owned = std::move(g_gifs[size_t(id)]);
    const bool written = WriteFile(owned.get());
    IBuffer* buffer = Buffer_FromIndex(owned->buffer);
    const bool saved = written && buffer != nullptr && buffer->Save(name, 0, -1);
    Buffer_Free(owned->buffer);
    if (saved) RValue_InitReal(&result, 0);
}

BUILTIN(GifSaveBuffer) {
    RValue_InitReal(&result, -1);
    const double id = Arg_GetReal(args, argc, 0);
    GifSlot* slot = SlotOf(id);
    if (slot == nullptr) return;
    std::unique_ptr<GifSlot> owned = std::move(g_gifs[size_t(id)]);
    if (!WriteFile(owned.get())) {
        Buffer_Free(owned->buffer);
        return;
    }
    RValue_InitReal(&result, double(owned->buffer));
}

#undef BUILTIN

const BuiltinRow kGifRows[] = {
    {"gif_add_surface", 3, GifAddSurface},
    {"gif_save", 2, GifSave},
    {"gif_save_buffer", 1, GifSaveBuffer},
    {"gif_open", -1, GifOpen},
};

}  // namespace

uint8_t Gif_FixedPaletteIndex(uint8_t red, uint8_t green, uint8_t blue) {
    return uint8_t((red >> 5) * 32 + (green >> 5) * 4 + (blue >> 6));
}

void Gif_FixedPaletteEntry(int32_t index, uint8_t rgb[3]) {
    const int32_t r = (index >> 5) & 7, g = (index >> 2) & 7, b = index & 3;
    rgb[0] = uint8_t((2 * r + 1) * 255 / 16);
    rgb[1] = uint8_t((2 * g + 1) * 255 / 16);
    rgb[2] = uint8_t((2 * b + 1) * 255 / 8);
}

void Gif_FreeAll() {
    for (std::unique_ptr<GifSlot>& slot : g_gifs) {
        if (!slot) continue;
        CloseEncoder(slot.get());
        Buffer_Free(slot->buffer);
        slot.reset();
    }
    g_gifs.clear();
}

int32_t Gif_SlotCount() { return int32_t(g_gifs.size()); }

std::span<const BuiltinRow> Builtins_GifRows() { return kGifRows; }
