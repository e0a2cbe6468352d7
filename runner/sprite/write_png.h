// The PNG writer: a block of 8-bit RGBA pixels (red first, rows from the
// top, no padding) written as a PNG image of one IHDR, the IDAT data and
// IEND, to a file of the save area or at a buffer's position. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class IBuffer;

// With a file name, the image goes to that file (its folders are made); it
// is written to a temporary file beside it and renamed over the name only
// when every stage succeeded, so a failure leaves an earlier file as it was.
// Without a name it goes into buffer through its raw write. False when a
// stage failed (its message on the console) or the file could not be opened
// (no message).
bool write_png_file(const char* fileName, const void* pixels, int32_t width, int32_t height, IBuffer* buffer);

// How a file name becomes a path: the save area's mapping, installed at
// start-up; names are used as given until then.
void PNGWrite_SetPathMapper(std::string (*mapper)(const char* name));
// The installed mapper, or null.
using PNGPathMapper = std::string (*)(const char* name);
PNGPathMapper PNGWrite_PathMapper();

// The output callbacks handed to libpng (png_struct pointer, bytes, count):
// a short write or a refused buffer write is an error of the stage.
struct png_struct_def;
void PNGWrite_ToFile(png_struct_def* png, uint8_t* data, size_t count);
void PNGWrite_ToBuffer(png_struct_def* png, uint8_t* data, size_t count);
void PNGWrite_Flush(png_struct_def* png);

// A full disk, for tests: file writes past this many bytes come up short
// (SIZE_MAX, the default, is no limit).
void PNGWrite_SetFileByteLimit(size_t bytes);
