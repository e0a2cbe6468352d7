// PNG decoding over libpng. libpng reports errors by a long jump back to the
// function that set the jump point, so the functions that call libpng keep
// everything they must clean up in the reader state, not in C++ objects.
#include "runner/sprite/read_png.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "runner/core/log.h"
#include "runner/core/memory_manager.h"

namespace {

// The largest ancillary chunk libpng may allocate, and how many it keeps.
constexpr png_alloc_size_t kAncillaryChunkLimit = 8 * 1024 * 1024;
constexpr png_uint_32 kAncillaryChunkCount = 1000;

}  // namespace

namespace {

// One decode: the blob, the libpng structures and the pixels they fill.
struct PNGReadState {
    const uint8_t* blob;
    size_t size;
    size_t position;
    png_structp png;
    png_infop info;
    png_infop endInfo;
    uint8_t* pixels;
    size_t preallocatedBytes;  // 0: ReadPNG allocates the block itself
    png_bytep* rows;
    int32_t width;
    int32_t height;
    uint64_t rawBytes;  // the image's rows as stored, before any transformation
    bool failed;
    char error[160];
};

constexpr size_t kSignatureSize = 8;
// Deflate turns at most 1032 bytes into one.
constexpr uint64_t kMaxDeflateRatio = 1032;

PNGReadState* g_sharedState = nullptr;

void InitState(PNGReadState* s, const void* blob, size_t size) {
    std::memset(s, 0, sizeof(*s));
    s->blob = static_cast<const uint8_t*>(blob);
    s->size = size;
    s->width = -1;
    s->height = -1;
}

// libpng's read function: copies count bytes at the current position. Asking
// for bytes past the end of the blob is an error, not an over-read.
void ReadPNG_ReadData(png_structp png, png_bytep destination, png_size_t count) {
    auto* s = static_cast<PNGReadState*>(png_get_io_ptr(png));
    if (count > s->size - s->position) png_error(png, "the PNG data ends early");
    std::memcpy(destination, s->blob + s->position, count);
    s->position += count;
}

void OnPNGError(png_structp png, png_const_charp message) {
    auto* s = static_cast<PNGReadState*>(png_get_error_ptr(png));
    std::snprintf(s->error, sizeof(s->error), "%s", message ? message : "unknown error");
    png_longjmp(png, 1);
}

void OnPNGWarning(png_structp, png_const_charp message) {
    Log_Write(LogLevel::Debug, "image", "libpng: %s", message ? message : "");
}

void DestroyReader(PNGReadState* s) {
    if (s->png) png_destroy_read_struct(&s->png, s->info ? &s->info : nullptr, s->endInfo ? &s->endInfo : nullptr);
    s->png = nullptr;
    s->info = nullptr;
    s->endInfo = nullptr;
    MemoryManager_Free(s->rows);
    s->rows = nullptr;
}

// Frees everything of a failed decode except a block the caller preallocated.
bool FailState(PNGReadState* s) {
    DestroyReader(s);
    if (s->preallocatedBytes == 0) MemoryManager_Free(s->pixels);
    s->pixels = nullptr;
    s->failed = true;
    s->width = -1;
    s->height = -1;
    Log_Write(LogLevel::Warning, "image", "ReadPNG :: a PNG error occured");
    if (s->error[0]) Log_Write(LogLevel::Warning, "image", "ReadPNG :: %s", s->error);
    return false;
}

// Checks the signature and creates the libpng structures.
bool CreateReader(PNGReadState* s) {
    if (!s->blob || s->size < kSignatureSize || png_sig_cmp(s->blob, 0, kSignatureSize) != 0) {
        Log_Write(LogLevel::Warning, "image", "Not a PNG");
        return false;
    }
    s->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, s, OnPNGError, OnPNGWarning);
    if (s->png) s->info = png_create_info_struct(s->png);
    if (s->info) s->endInfo = png_create_info_struct(s->png);
    if (!s->endInfo) {
        std::snprintf(s->error, sizeof(s->error), "cannot create the libpng structures");
        return FailState(s);
    }
    png_set_read_fn(s->png, s, ReadPNG_ReadData);
    png_set_sig_bytes(s->png, int(kSignatureSize));
    s->position = kSignatureSize;
    png_set_user_limits(s->png, IMAGE_MAX_DIMENSION, IMAGE_MAX_DIMENSION);
    // The pixels are all that is read: an ancillary chunk (text, profiles,
    // unknown ones) whose length field asks for gigabytes is refused rather
    // than allocated, and their number is bounded.
    png_set_chunk_malloc_max(s->png, kAncillaryChunkLimit);
    png_set_chunk_cache_max(s->png, kAncillaryChunkCount);
    return true;
}

// True unless a chunk's length field claims more bytes than the data still
// holds. libpng allocates a chunk's whole length before reading it, so such a
// chunk would ask for up to 2 GiB out of a few bytes of input.
bool ChunksFitTheData(const PNGReadState* s) {
    size_t at = kSignatureSize;
    while (s->size - at >= 8) {
        const uint8_t* p = s->blob + at;
        const uint32_t length = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        // Length, type, data and the 4-byte check.
        if (uint64_t(length) + 12 > s->size - at) return false;
        if (std::memcmp(p + 4, "IEND", 4) == 0) return true;
        at += size_t(length) + 12;
    }
    return true;
}

// Reads the header and sets the transformations that give 8-bit RGBA. Leaves
// the structures alive for ReadPNG; the caller destroys them.
bool ReadPNG_Header(PNGReadState* s) {
    if (!CreateReader(s)) return false;
    if (s->size < kSignatureSize || !ChunksFitTheData(s)) {
        std::snprintf(s->error, sizeof(s->error), "a chunk is longer than the data that holds it");
        return FailState(s);
    }
    if (setjmp(png_jmpbuf(s->png))) return FailState(s);
    png_read_info(s->png, s->info);
    const int bitDepth = png_get_bit_depth(s->png, s->info);
    const int colourType = png_get_color_type(s->png, s->info);
    const uint64_t rowBits = uint64_t(png_get_image_width(s->png, s->info)) * png_get_channels(s->png, s->info) *
                             uint64_t(bitDepth);
    s->rawBytes = uint64_t(png_get_image_height(s->png, s->info)) * ((rowBits + 7) / 8);
    bool paletteTransparency = false;
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_bytep alphas = nullptr;
        int count = 0;
        png_color_16p colour = nullptr;
        if (png_get_tRNS(s->png, s->info, &alphas, &count, &colour) != 0) paletteTransparency = count >= 1;
    }
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(s->png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_RGB ||
        (colourType == PNG_COLOR_TYPE_PALETTE && !paletteTransparency)) {
        png_set_filler(s->png, 0xFF, PNG_FILLER_AFTER);
    }
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(s->png);
    if (bitDepth == 16) png_set_strip_16(s->png);
    png_set_interlace_handling(s->png);
    png_read_update_info(s->png, s->info);
    const png_uint_32 w = png_get_image_width(s->png, s->info);
    const png_uint_32 h = png_get_image_height(s->png, s->info);
    if (!Image_SizeAllowed(w, h) || png_get_rowbytes(s->png, s->info) != size_t(w) * 4) {
        std::snprintf(s->error, sizeof(s->error), "unsupported size or layout (%u x %u)", unsigned(w), unsigned(h));
        return FailState(s);
    }
    s->width = int32_t(w);
    s->height = int32_t(h);
    return true;
}

// False, with the reader failed, when the blob is too short to hold the
// header's image even at deflate's best ratio, so that a few damaged bytes
// never get a block of the header's size.
bool DataCanHold(PNGReadState* s) {
    if (s->rawBytes <= uint64_t(s->size) * kMaxDeflateRatio) return true;
    std::snprintf(s->error, sizeof(s->error), "%zu bytes cannot hold a %d x %d image", s->size, s->width,
                  s->height);
    return FailState(s);
}

// Decodes the whole image into the state's block (allocated here unless the
// caller preallocated it).
bool ReadPNG(PNGReadState* s) {
    if (!ReadPNG_Header(s) || !DataCanHold(s)) return false;
    if (setjmp(png_jmpbuf(s->png))) return FailState(s);
    const size_t rowBytes = size_t(s->width) * 4;
    const size_t bytes = rowBytes * size_t(s->height);
    if (s->preallocatedBytes != 0 && s->preallocatedBytes < bytes) {
        std::snprintf(s->error, sizeof(s->error), "the image does not fit the block given");
        return FailState(s);
    }
    if (!s->pixels) s->pixels = static_cast<uint8_t*>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, true));
    s->rows = static_cast<png_bytep*>(
        MemoryManager_Alloc(sizeof(png_bytep) * size_t(s->height), __FILE__, __LINE__, false));
    if (!s->pixels || !s->rows) {
        std::snprintf(s->error, sizeof(s->error), "out of memory for %d x %d pixels", s->width, s->height);
        return FailState(s);
    }
    for (int32_t y = 0; y < s->height; ++y) s->rows[y] = s->pixels + size_t(y) * rowBytes;
    png_read_image(s->png, s->rows);
    return true;
}

int32_t ScaleFactor(bool scaled) { return scaled ? g_TextureGlobalScale.load() : 1; }

}  // namespace

void* ReadPNG_Decode(const void* blob, size_t size, int32_t* width, int32_t* height, bool scaled) {
    if (g_sharedState) {
        *width = g_sharedState->width;
        *height = g_sharedState->height;
        return g_sharedState->pixels;
    }
    auto* s = static_cast<PNGReadState*>(MemoryManager_Alloc(sizeof(PNGReadState), __FILE__, __LINE__, true));
    *width = -1;
    *height = -1;
    if (!s) return nullptr;
    InitState(s, blob, size);
    if (!ReadPNG(s)) {
        MemoryManager_Free(s);
        return nullptr;
    }
    Image_ScaleDown(s->pixels, &s->width, &s->height, ScaleFactor(scaled));
    g_sharedState = s;
    *width = s->width;
    *height = s->height;
    return s->pixels;
}

void ReadPNG_Release() {
    if (!g_sharedState) return;
    DestroyReader(g_sharedState);
    MemoryManager_Free(g_sharedState->pixels);
    MemoryManager_Free(g_sharedState);
    g_sharedState = nullptr;
}

bool ReadPNG_GetSize(const void* blob, size_t size, int32_t* width, int32_t* height) {
    PNGReadState s;
    InitState(&s, blob, size);
    const bool ok = ReadPNG_Header(&s);
    DestroyReader(&s);
    *width = ok ? s.width : -1;
    *height = ok ? s.height : -1;
    return ok;
}

void* ReadPNG_DecodeToBlock(const void* blob, size_t size, int32_t* width, int32_t* height, bool scaled) {
    *width = -1;
    *height = -1;
    PNGReadState header;
    InitState(&header, blob, size);
    const bool fits = ReadPNG_Header(&header) && DataCanHold(&header);
    DestroyReader(&header);
    if (!fits) return nullptr;
    // The exact RGBA block first, so that libpng writes rows straight into it.
    const size_t bytes = size_t(header.width) * size_t(header.height) * 4;
    auto* pixels = static_cast<uint8_t*>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, true));
    if (!pixels) return nullptr;
    PNGReadState s;
    InitState(&s, blob, size);
    s.pixels = pixels;
    s.preallocatedBytes = bytes;
    if (!ReadPNG(&s)) {
        MemoryManager_Free(pixels);
        return nullptr;
    }
    DestroyReader(&s);
    Image_ScaleDown(pixels, &s.width, &s.height, ScaleFactor(scaled));
    *width = s.width;
    *height = s.height;
    return pixels;
}

bool ReadPNG_Async(const void* blob, size_t size, ImageDecodeCompletion completion, int64_t user,
                   int32_t taskToken, bool scaled) {
    return ImageDecode_Post(ReadPNG_Job, blob, size, completion, user, taskToken, scaled);
}

void ReadPNG_Job(void* job) {
    auto* record = static_cast<ImageDecodeJob*>(job);
    int32_t w = -1;
    int32_t h = -1;
    void* pixels = ReadPNG_DecodeToBlock(record->blob, record->size, &w, &h, record->flag != 0);
    ImageDecode_Finish(record, pixels, w, h);
}
