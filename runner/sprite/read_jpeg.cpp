// JPEG decoding over libjpeg. A fatal library error jumps back to the entry
// that set the jump point, which destroys the decompressor and fails; the
// memory source raises such an error when the data runs out instead of
// letting the library read past the blob. Everything the error path cleans up
// lives in the decode state, written only through pointers, never in C++
// objects on the jumped-over frames.
#include "runner/sprite/read_jpeg.h"

#include <cstdio>
// clang-format off: jpeglib.h needs the size_t and FILE of cstdio first.
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <csetjmp>
#include <cstring>

#include "runner/core/log.h"
#include "runner/core/memory_manager.h"

namespace {

struct JPEGState {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    jpeg_source_mgr source;
    std::jmp_buf jump;
    bool created;
    uint8_t* pixels;
    int32_t width;
    int32_t height;
};

void OnFatalError(j_common_ptr cinfo) {
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    Log_Write(LogLevel::Warning, "image", "ReadJPEG :: %s", message);
    std::longjmp(static_cast<JPEGState*>(cinfo->client_data)->jump, 1);
}

void OnMessage(j_common_ptr cinfo) {
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    Log_Write(LogLevel::Debug, "image", "libjpeg: %s", message);
}

void ReadJPEG_InitSource(j_decompress_ptr) {}
void ReadJPEG_TermSource(j_decompress_ptr) {}

// The whole blob is in the buffer from the start, so a request for more means
// the data ends early.
boolean ReadJPEG_FillInput(j_decompress_ptr cinfo) {
    ERREXIT(cinfo, JERR_INPUT_EOF);
    return TRUE;
}

void ReadJPEG_SkipInput(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* source = cinfo->src;
    const size_t skip = size_t(count) < source->bytes_in_buffer ? size_t(count) : source->bytes_in_buffer;
    source->next_input_byte += skip;
    source->bytes_in_buffer -= skip;
}

void InitState(JPEGState* s) {
    std::memset(s, 0, sizeof(*s));
    s->cinfo.err = jpeg_std_error(&s->errors);
    s->errors.error_exit = OnFatalError;
    s->errors.output_message = OnMessage;
    s->cinfo.client_data = s;
    s->width = -1;
    s->height = -1;
}

void DestroyState(JPEGState* s) {
    if (s->created) jpeg_destroy_decompress(&s->cinfo);
    s->created = false;
}

// Creates the decompressor over the blob and reads the header; false for a
// suspended read or a size that is not allowed. May jump to the entry.
bool ReadHeader(JPEGState* s, const void* blob, size_t size) {
    jpeg_create_decompress(&s->cinfo);
    s->created = true;
    s->source.init_source = ReadJPEG_InitSource;
    s->source.fill_input_buffer = ReadJPEG_FillInput;
    s->source.skip_input_data = ReadJPEG_SkipInput;
    s->source.resync_to_restart = jpeg_resync_to_restart;
    s->source.term_source = ReadJPEG_TermSource;
    s->source.next_input_byte = static_cast<const JOCTET*>(blob);
    s->source.bytes_in_buffer = blob ? size : 0;
    s->cinfo.src = &s->source;
    int result = jpeg_read_header(&s->cinfo, FALSE);
    while (result == JPEG_HEADER_TABLES_ONLY) result = jpeg_read_header(&s->cinfo, FALSE);
    if (result == JPEG_SUSPENDED) return false;
    if (!Image_SizeAllowed(s->cinfo.image_width, s->cinfo.image_height)) {
        Log_Write(LogLevel::Warning, "image", "ReadJPEG :: size %u x %u is not allowed", s->cinfo.image_width,
                  s->cinfo.image_height);
        return false;
    }
    return true;
}

// Decodes every scanline into a new RGBA block. May jump to the entry.
bool DecodePixels(JPEGState* s) {
    jpeg_decompress_struct* cinfo = &s->cinfo;
    jpeg_start_decompress(cinfo);
    const int components = cinfo->output_components;
    if (components != 1 && components != 3 && components != 4) {
        Log_Write(LogLevel::Warning, "image", "ReadJPEG :: %d components per pixel are not supported", components);
        return false;
    }
    const JDIMENSION width = cinfo->output_width;
    const JDIMENSION height = cinfo->output_height;
    if (!Image_SizeAllowed(width, height)) return false;
    s->pixels = static_cast<uint8_t*>(MemoryManager_Alloc(size_t(width) * height * 4, __FILE__, __LINE__, true));
    if (!s->pixels) return false;
    JSAMPARRAY line = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                  width * JDIMENSION(components), 1);
    while (cinfo->output_scanline < height) {
        uint8_t* out = s->pixels + size_t(cinfo->output_scanline) * width * 4;
        if (jpeg_read_scanlines(cinfo, line, 1) != 1) return false;
        const JSAMPLE* in = line[0];
        for (JDIMENSION x = 0; x < width; ++x, out += 4, in += components) {
            if (components == 1) {
                out[0] = out[1] = out[2] = in[0];
                out[3] = 255;
            } else {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                out[3] = components == 4 ? in[3] : 255;
            }
        }
    }
    jpeg_finish_decompress(cinfo);
    s->width = int32_t(width);
    s->height = int32_t(height);
    return true;
}

void* FailState(JPEGState* s) {
    DestroyState(s);
    MemoryManager_Free(s->pixels);
    s->pixels = nullptr;
    return nullptr;
}

}  // namespace

void* ReadJPEG(const void* blob, size_t size, int32_t* width, int32_t* height) {
    JPEGState s;
    InitState(&s);
    *width = -1;
    *height = -1;
    if (setjmp(s.jump)) return FailState(&s);
    if (!ReadHeader(&s, blob, size) || !DecodePixels(&s)) return FailState(&s);
    DestroyState(&s);
    *width = s.width;
    *height = s.height;
    return s.pixels;
}

bool ReadJPEG_GetSize(const void* blob, size_t size, int32_t* width, int32_t* height) {
    JPEGState s;
    InitState(&s);
    if (setjmp(s.jump)) {
        FailState(&s);
        return false;
    }
    if (!ReadHeader(&s, blob, size)) {
        FailState(&s);
        return false;
    }
    jpeg_calc_output_dimensions(&s.cinfo);
    *width = int32_t(s.cinfo.output_width);
    *height = int32_t(s.cinfo.output_height);
    DestroyState(&s);
    return true;
}

bool ReadJPEG_Async(const void* blob, size_t size, ImageDecodeCompletion completion, int64_t user,
                    int32_t taskToken, bool flag) {
    return ImageDecode_Post(ReadJPEG_Job, blob, size, completion, user, taskToken, flag);
}

void ReadJPEG_Job(void* job) {
    auto* record = static_cast<ImageDecodeJob*>(job);
    int32_t w = -1;
    int32_t h = -1;
    void* pixels = ReadJPEG(record->blob, record->size, &w, &h);
    ImageDecode_Finish(record, pixels, w, h);
}

void ReadJPEG_Free(void* pixels) { MemoryManager_Free(pixels); }
