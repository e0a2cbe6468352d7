// The DDS header reader and the copy of its block data. Block-compressed
// levels are uploaded by size computed from the header, so the header is only
// accepted when the blob holds every level's blocks.
#include "runner/sprite/read_dds.h"

#include <cstring>

#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/sprite/image_decode.h"

namespace {

// Turns a DDS blob into a format, a size and a heap copy of the bytes behind its header. The
// header reader checks sizes and markers in order, so no word is read before the blob is known to
// reach it, then picks the format from the four-character code. The data copy runs that same
// reader first and copies nothing when it refuses. No state is kept between calls.
constexpr size_t kHeaderSize = 128;
constexpr size_t kExtendedHeaderSize = 148;
constexpr uint32_t kDXGIFormatBC7 = 98;
// Enough for every level of the largest allowed image.
constexpr uint32_t kMaxLevels = 32;

// Index counts 32-bit words, so word 21 is bytes 84 to 87. Assembling single bytes gives the
// little-endian value on any host and at any alignment. There is no bounds check: callers test the
// size first.
uint32_t Word(const uint8_t* blob, int index) {
    const uint8_t* p = blob + index * 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The array of 5 is four characters plus the terminator, which is ignored. "DXT1" becomes
// 0x31545844, matching what Word returns for those bytes.
constexpr uint32_t FourCC(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
           uint32_t(uint8_t(text[3])) << 24;
}

bool Refuse(const char* why) {
    Log_Write(LogLevel::Warning, "image", "ReadDDS :: %s", why);
    return false;
}

// Bytes of every level of a 4 x 4 block format, each level half the previous
// one rounded up.
uint64_t BlockBytes(uint32_t width, uint32_t height, uint32_t levels, uint64_t bytesPerBlock) {
    // With 5 x 5, 3 levels and 8 bytes per block, the levels are 5, 3 and 2 wide: 4 + 1 + 1
    // blocks, 48 bytes. The sum is 64-bit so that large sizes don't wrap.
    uint64_t total = 0;
    for (uint32_t level = 0; level < levels; ++level) {
        total += uint64_t((width + 3) / 4) * ((height + 3) / 4) * bytesPerBlock;
        width = width > 1 ? (width + 1) / 2 : 1;
        height = height > 1 ? (height + 1) / 2 : 1;
    }
    return total;
}

bool IsExtended(const uint8_t* blob) { return Word(blob, 21) == FourCC("DX10"); }

}  // namespace

// The four outputs are written only on success; after a refusal they keep their old values.
bool ReadDDS_Header(const void* blob, size_t size, int32_t* width, int32_t* height, int32_t* levelCount,
                    int32_t* format) {
    const auto* bytes = static_cast<const uint8_t*>(blob);
    if (!bytes || size < kHeaderSize) return Refuse("the file is shorter than its 128-byte header");
    if (Word(bytes, 0) != FourCC("DDS ")) return Refuse("not a DDS file");
    if (Word(bytes, 1) != 124) return Refuse("the header size is not 124");
    if (Word(bytes, 19) != 32) return Refuse("the pixel-format size is not 32");
    if (Word(bytes, 20) != 4) return Refuse("the pixel format is not a four-character code alone");
    const uint32_t h = Word(bytes, 3);
    const uint32_t w = Word(bytes, 4);
    const uint32_t levels = Word(bytes, 7);
    if (!Image_SizeAllowed(w, h)) return Refuse("the image size is not allowed");
    if (levels > kMaxLevels) return Refuse("too many mip levels");
    const uint32_t code = Word(bytes, 21);
    int32_t found = 0;
    size_t headerSize = kHeaderSize;
    if (code == FourCC("DXT1")) {
        found = DDS_FORMAT_BC1;
    } else if (code == FourCC("DXT3")) {
        found = DDS_FORMAT_BC2;
    } else if (code == FourCC("DXT5")) {
        found = DDS_FORMAT_BC3;
    } else if (code == FourCC("DX10")) {
        // The DXGI format is word 32, just past the basic header, so the longer size must be
        // proven before it is read.
        if (size < kExtendedHeaderSize) return Refuse("the extended header is cut short");
        // Only BC7 has a texture format here; anything else would be uploaded
        // as data of another format.
        if (Word(bytes, 32) != kDXGIFormatBC7) return Refuse("the DXGI format is not BC7");
        found = DDS_FORMAT_BC7;
        headerSize = kExtendedHeaderSize;
    } else if (code == 0xFFFFFFFFu) {
        found = DDS_FORMAT_RAW_PAGE;
    } else {
        return Refuse("the four-character code is not DXT1, DXT3, DXT5 or DX10");
    }
    // A level count of 0 is measured as one level but still reported as 0. Raw pages skip this
    // block count. The subtraction can't wrap, since size was checked against headerSize above.
    if (found != DDS_FORMAT_RAW_PAGE &&
        BlockBytes(w, h, levels > 0 ? levels : 1, found == DDS_FORMAT_BC1 ? 8 : 16) > uint64_t(size - headerSize)) {
        return Refuse("the file is too short for the blocks of its levels");
    }
    *width = int32_t(w);
    *height = int32_t(h);
    *levelCount = int32_t(levels);
    *format = found;
    return true;
}

// Copies everything after the header, including bytes beyond the last level. The caller owns the
// block and releases it with ReadDDS_Free; on null, dataSize is 0.
void* ReadDDS_Data(const void* blob, size_t size, size_t* dataSize) {
    if (dataSize) *dataSize = 0;
    int32_t w = 0;
    int32_t h = 0;
    int32_t levels = 0;
    int32_t format = 0;
    if (!ReadDDS_Header(blob, size, &w, &h, &levels, &format)) return nullptr;
    const auto* bytes = static_cast<const uint8_t*>(blob);
    const size_t start = IsExtended(bytes) ? kExtendedHeaderSize : kHeaderSize;
    const size_t length = size - start;
    // A raw page of exactly 128 bytes passes the header check yet has nothing to copy.
    if (length == 0) return nullptr;
    void* block = MemoryManager_Alloc(length, __FILE__, __LINE__, false);
    if (!block) return nullptr;
    std::memcpy(block, bytes + start, length);
    if (dataSize) *dataSize = length;
    return block;
}

void ReadDDS_Free(void* block) { MemoryManager_Free(block); }
