// The PNG writer over libpng. libpng reports errors by a long jump back to
// the stage that was running: the stages below hold only plain data, and the
// clean-up runs once after them whatever happened.
#include "runner/sprite/write_png.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/data/buffer.h"
#include "runner/data/save_paths.h"

namespace {

// Null until PNGWrite_SetPathMapper is called. write_png_file then uses the name as given.
std::string (*g_pathMapper)(const char*) = nullptr;
size_t g_fileByteLimit = SIZE_MAX;

// The io pointer that libpng hands back to the callbacks. When file is set the image goes there,
// even if a buffer was passed too. fileBytes counts what fwrite accepted and is measured against
// g_fileByteLimit.
struct PNGWriteState {
    std::FILE* file = nullptr;
    size_t fileBytes = 0;
    IBuffer* buffer = nullptr;
};

// libpng requires that an error handler never returns. The jump lands at the setjmp in
// WriteStages, and libpng's own text is dropped because StageMessage supplies the console line.
[[noreturn]] void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

enum class Stage { InitIO, Header, Bytes, End, Done };

// Runs the stages on created structures; the stage that failed, or Done.
// Holds nothing that needs destruction across the jumps.
Stage WriteStages(png_structp png, png_infop info, PNGWriteState* state, const void* pixels, int32_t width,
                  int32_t height, png_bytepp rows) {
    // Volatile because it changes between setjmp and the long jump; a plain local would have an
    // indeterminate value after the jump. Each stage is stored before its work begins, so the
    // value returned names the step that failed.
    volatile Stage stage = Stage::InitIO;
    if (setjmp(png_jmpbuf(png))) return stage;
    // The casts bridge the header's plain signatures, which avoid png.h, and libpng's callback
    // types. The flush callback is passed even though it does nothing: with null, libpng would
    // install its own, which treats the io pointer as a FILE.
    if (state->file != nullptr)
        png_set_write_fn(png, state, reinterpret_cast<png_rw_ptr>(PNGWrite_ToFile),
                         reinterpret_cast<png_flush_ptr>(PNGWrite_Flush));
    else
        png_set_write_fn(png, state, reinterpret_cast<png_rw_ptr>(PNGWrite_ToBuffer),
                         reinterpret_cast<png_flush_ptr>(PNGWrite_Flush));
    stage = Stage::Header;
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    stage = Stage::Bytes;
    // Rows are packed at four bytes a pixel. With width 3 the stride is 12, so row 2 starts at
    // byte 24. The table points into the caller's pixels, which must stay valid until
    // png_write_image returns.
    const size_t stride = size_t(width) * 4;
    for (int32_t i = 0; i < height; ++i)
        rows[i] = const_cast<png_bytep>(static_cast<const png_byte*>(pixels) + size_t(i) * stride);
    png_write_image(png, rows);
    stage = Stage::End;
    png_write_end(png, nullptr);
    return Stage::Done;
}

const char* StageMessage(Stage stage) {
    switch (stage) {
        case Stage::InitIO: return "[write_png_file] Error during init_io\n";
        case Stage::Header: return "[write_png_file] Error during writing header\n";
        case Stage::Bytes: return "[write_png_file] Error during writing bytes";
        case Stage::End: return "[write_png_file] Error during end of write";
        case Stage::Done: break;
    }
    return "";
}

}  // namespace

void PNGWrite_SetPathMapper(std::string (*mapper)(const char* name)) { g_pathMapper = mapper; }
PNGPathMapper PNGWrite_PathMapper() { return g_pathMapper; }
void PNGWrite_SetFileByteLimit(size_t bytes) { g_fileByteLimit = bytes; }

// Clips the write to what is left of the limit, then treats a short result as an error. With a
// limit of 100 and 90 bytes already written, a request for 20 writes 10 and raises the error, just
// as a full disk would.
void PNGWrite_ToFile(png_struct_def* png, uint8_t* data, size_t count) {
    auto* state = static_cast<PNGWriteState*>(png_get_io_ptr(png));
    size_t allowed = count;
    if (g_fileByteLimit - state->fileBytes < count) allowed = g_fileByteLimit - state->fileBytes;
    const size_t written = allowed == 0 ? 0 : std::fwrite(data, 1, allowed, state->file);
    state->fileBytes += written;
    if (written != count) png_error(png, "short write");
}

void PNGWrite_ToBuffer(png_struct_def* png, uint8_t* data, size_t count) {
    auto* state = static_cast<PNGWriteState*>(png_get_io_ptr(png));
    // WriteArray takes a signed 32-bit count, so a larger block is refused before the cast could
    // change its value.
    if (count > size_t(INT32_MAX) || state->buffer->WriteArray(buffer_u8, data, int32_t(count)) != BUFFER_OK)
        png_error(png, "buffer write refused");
}

// Nothing is pushed out here; for a file, the fclose in write_png_file does that.
void PNGWrite_Flush(png_struct_def*) {}

bool write_png_file(const char* fileName, const void* pixels, int32_t width, int32_t height, IBuffer* buffer) {
    if (pixels == nullptr || width <= 0 || height <= 0) return false;
    if (fileName == nullptr && buffer == nullptr) return false;
    PNGWriteState state;
    state.buffer = buffer;
    std::string path, temporary;
    if (fileName != nullptr) {
        path = g_pathMapper != nullptr ? g_pathMapper(fileName) : std::string(fileName);
        // A name the save area refuses maps to "": nothing is opened.
        if (path.empty()) return false;
        // A bare file name has no parent folder, so there is nothing to create. A failure to
        // create folders is ignored here because the fopen below then fails and gives the answer.
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
        // Written beside the name and renamed over it only when complete.
        temporary = LoadSave_TemporaryPath(path.c_str());
        // The x makes fopen fail if the temporary name already exists, rather than truncate that
        // file.
        state.file = std::fopen(temporary.c_str(), "wbx");
        if (state.file == nullptr) return false;
    }

    bool ok = false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // Allocated here and not in WriteStages, since a long jump out of the stages would skip the
    // release. If the allocation gives null, no stage runs and the result stays false without a
    // message.
    auto rows = static_cast<png_bytepp>(VN_ALLOC(sizeof(png_bytep) * size_t(height)));
    if (png == nullptr) {
        Core_OutputPrintf("[write_png_file] png_create_write_struct failed\n");
    } else if (info == nullptr) {
        Core_OutputPrintf("[write_png_file] png_create_info_struct failed\n");
    } else if (rows != nullptr) {
        const Stage stage = WriteStages(png, info, &state, pixels, width, height, rows);
        if (stage == Stage::Done) ok = true;
        else Core_OutputPrintf("%s", StageMessage(stage));
    }

    MemoryManager_Free(rows);
    if (png != nullptr) png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    if (state.file != nullptr) {
        // Closing writes out the last buffered bytes, so a full disk may show only here. It must
        // come before the rename, or an incomplete image could replace the earlier file.
        if (std::fclose(state.file) != 0) ok = false;
        if (ok) {
            ok = LoadSave_ReplaceFile(temporary.c_str(), path.c_str());
        } else {
            std::error_code error;
            std::filesystem::remove(temporary, error);
        }
    }
    return ok;
}
