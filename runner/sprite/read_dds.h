// DDS images with BC1, BC2, BC3 or BC7 block-compressed data: the header is
// read and the blocks are handed to the device undecoded.
#pragma once

#include <cstddef>
#include <cstdint>

// Texture format codes the DDS reader answers.
constexpr int32_t DDS_FORMAT_BC1 = 1;
constexpr int32_t DDS_FORMAT_BC2 = 3;
constexpr int32_t DDS_FORMAT_BC3 = 5;
constexpr int32_t DDS_FORMAT_BC7 = 16;
constexpr int32_t DDS_FORMAT_RAW_PAGE = 17;

// Reads the 128-byte header (and the 20-byte extended header of "DX10"
// files): width, height, mip level count and format code ("DXT1" 1, "DXT3" 3,
// "DXT5" 5, "DX10" with DXGI format 98 16, FF FF FF FF 17). False, with a log
// line, for a header that breaks a rule, an unsupported format, or (for the
// block formats) a blob too short for the blocks of every level. Any thread.
bool ReadDDS_Header(const void* blob, size_t size, int32_t* width, int32_t* height, int32_t* levelCount,
                    int32_t* format);

// Copies the bytes after the headers (from byte 148 for "DX10", else 128)
// into a new block owned by the caller (free it with ReadDDS_Free); its
// length goes to dataSize when given. Null when the header is refused or no
// bytes follow it. Any thread.
void* ReadDDS_Data(const void* blob, size_t size, size_t* dataSize);

// Frees a block handed out by ReadDDS_Data.
void ReadDDS_Free(void* block);
