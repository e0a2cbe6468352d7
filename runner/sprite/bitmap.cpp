// TBitmap and the bitmap loader. Every block this file makes carries a full
// header whose pixel offset counts from the start of the block itself, so a
// block can be copied or attached by reading its own header; a header whose
// rows would not fit its block is refused rather than trusted.
#include "runner/sprite/bitmap.h"

#include <climits>
#include <cstring>

#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/sprite/image_decode.h"

namespace {

// Header fields by byte offset.
constexpr size_t kPixelOffsetField = 8;
constexpr size_t kInfoSizeField = 12;
constexpr size_t kWidthField = 16;
constexpr size_t kHeightField = 20;
constexpr size_t kPlanesField = 24;
// Planes and bit count are two bytes each, at 24 and 26, so they go through WriteU16; a 32-bit
// write to the first would overwrite the second.
constexpr size_t kBitsField = 26;
constexpr uint32_t kInfoHeaderSize = 40;

// Copied byte by byte because a block handed in from outside need not be aligned.
uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void WriteU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

void WriteU16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

uint16_t BitsOf(int32_t format) {
    static const uint16_t kBits[] = {0, 1, 4, 8, 15, 16, 24, 32};
    // The format number is the index into the table. Numbers outside 1 to 7 count as 32 bits, so
    // entry 0 is never returned.
    return format >= 1 && format <= 7 ? kBits[format] : 32;
}

// The way back from a header's bit count to a format; a count not listed is taken as 32 bits.
int32_t FormatOfBits(uint16_t bits) {
    switch (bits) {
        case 1: return BITMAP_FORMAT_1BIT;
        case 4: return BITMAP_FORMAT_4BIT;
        case 8: return BITMAP_FORMAT_8BIT;
        case 15: return BITMAP_FORMAT_15BIT;
        case 16: return BITMAP_FORMAT_16BIT;
        case 24: return BITMAP_FORMAT_24BIT;
        default: return BITMAP_FORMAT_32BIT;
    }
}

void WriteHeader(uint8_t* block, int32_t width, int32_t height, int32_t format) {
    // Clears the whole header first, so the bytes not written below are 0 and not leftover memory.
    std::memset(block, 0, BITMAP_BLOCK_HEADER_SIZE);
    WriteU32(block + kPixelOffsetField, uint32_t(BITMAP_BLOCK_HEADER_SIZE));
    WriteU32(block + kInfoSizeField, kInfoHeaderSize);
    WriteU32(block + kWidthField, uint32_t(width));
    WriteU32(block + kHeightField, uint32_t(height));
    WriteU16(block + kPlanesField, 1);
    WriteU16(block + kBitsField, BitsOf(format));
}

// A zeroed block with a header for the given rows; null when too large.
uint8_t* NewBlock(int32_t width, int32_t height, int32_t format, size_t* size) {
    // The product is taken in 64 bits and held to INT32_MAX before it becomes a size. For 3 by 2
    // pixels at 32 bits the stride is 12 and the rows take 24 bytes after the header. A width or
    // height of 0 gives a block of the header alone.
    const int64_t rows = int64_t(Bitmap_Stride(format, width)) * height;
    if (width < 0 || height < 0 || rows > INT32_MAX) return nullptr;
    *size = BITMAP_BLOCK_HEADER_SIZE + size_t(rows);
    auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(*size, __FILE__, __LINE__, true));
    if (block) WriteHeader(block, width, height, format);
    return block;
}

}  // namespace

// Rows are packed to the byte, with no padding to four: 3 pixels at 24 bits take 9 bytes, 9 pixels
// at 1 bit take (9 + 7) / 8 = 2. The result is 0 for a negative width, an unknown format or a row
// above INT32_MAX bytes.
int32_t Bitmap_Stride(int32_t format, int32_t width) {
    if (width < 0) return 0;
    switch (format) {
        case BITMAP_FORMAT_1BIT: return int32_t((int64_t(width) + 7) / 8);
        case BITMAP_FORMAT_4BIT: return int32_t((int64_t(width) + 1) / 2);
        case BITMAP_FORMAT_8BIT: return width;
        case BITMAP_FORMAT_15BIT:
        case BITMAP_FORMAT_16BIT: return int32_t(int64_t(width) * 2 > INT32_MAX ? 0 : width * 2);
        case BITMAP_FORMAT_24BIT: return int32_t(int64_t(width) * 3 > INT32_MAX ? 0 : width * 3);
        case BITMAP_FORMAT_32BIT: return int32_t(int64_t(width) * 4 > INT32_MAX ? 0 : width * 4);
        default: return 0;
    }
}

TBitmap::~TBitmap() { MemoryManager_Free(block_); }

// Frees the block but keeps width, height and format, so GetPixels can make a new one of the same
// size. pixels_ points into the block and must be cleared with it.
void TBitmap::DropBlock() {
    MemoryManager_Free(block_);
    block_ = nullptr;
    pixels_ = nullptr;
    blockSize_ = 0;
}

// Tests that the last row ends inside the block, in 64 bits so the product cannot wrap. pixels_
// must point into the block when this is called.
bool TBitmap::RowsFit() const {
    if (!block_ || width_ < 0 || height_ < 0) return false;
    const uint64_t end = uint64_t(pixels_ - block_) + uint64_t(stride_) * uint64_t(height_);
    return end <= blockSize_;
}

// Changes the measure only; the block stays as it was made. Call FreePixels after a change to have
// GetPixels build a block that matches.
void TBitmap::SetWidth(int32_t width) {
    width_ = width;
    stride_ = Bitmap_Stride(format_, width_);
    ++changeCount_;
}

void TBitmap::SetHeight(int32_t height) {
    height_ = height;
    ++changeCount_;
}

void TBitmap::SetFormat(int32_t format) {
    format_ = format;
    stride_ = Bitmap_Stride(format_, width_);
    ++changeCount_;
}

// Makes the block on first use. A row out of range leaves rowPointer null but still returns the
// first pixel and the stride, so callers that want a row must test rowPointer.
uint8_t* TBitmap::GetPixels(int32_t row, uint8_t** rowPointer, int32_t* stride) {
    *rowPointer = nullptr;
    *stride = 0;
    if (!block_) {
        size_t size = 0;
        block_ = NewBlock(width_, height_, format_, &size);
        if (!block_) return nullptr;
        blockSize_ = size;
        pixels_ = block_ + BITMAP_BLOCK_HEADER_SIZE;
        // Counts the making of the block; later writes through the returned pointer are not
        // counted.
        ++changeCount_;
    }
    // Sizes or format changed after the block was made: its rows no longer
    // match, so hand out nothing rather than addresses past its end.
    if (!RowsFit()) return nullptr;
    *stride = stride_;
    if (row >= 0 && row < height_) *rowPointer = pixels_ + size_t(row) * size_t(stride_);
    return pixels_;
}

void TBitmap::CopyFrom(const IBitmap* bitmap) {
    DropBlock();
    ++changeCount_;
    if (!bitmap) return;
    // These values are all that is copied from a bitmap that is no TBitmap or has no block yet;
    // GetPixels then makes a zeroed block of that size.
    width_ = bitmap->GetWidth();
    height_ = bitmap->GetHeight();
    format_ = bitmap->GetFormat();
    stride_ = Bitmap_Stride(format_, width_);
    const auto* other = dynamic_cast<const TBitmap*>(bitmap);
    if (!other || !other->block_) return;
    block_ = static_cast<uint8_t*>(MemoryManager_Alloc(other->blockSize_, __FILE__, __LINE__, false));
    if (!block_) return;
    std::memcpy(block_, other->block_, other->blockSize_);
    blockSize_ = other->blockSize_;
    uint16_t bits = 0;
    std::memcpy(&bits, block_ + kBitsField, 2);
    // The copied header describes the pixels, whereas the source's own fields may have been
    // changed by its setters since, so the header's values replace those taken above.
    width_ = int32_t(ReadU32(block_ + kWidthField));
    height_ = int32_t(ReadU32(block_ + kHeightField));
    format_ = FormatOfBits(bits);
    stride_ = Bitmap_Stride(format_, width_);
    const uint32_t offset = ReadU32(block_ + kPixelOffsetField);
    // The pointer is worked out anew from the offset, as the source's pixels_ points into the
    // source's block. An offset inside the header or past the end is refused.
    pixels_ = offset >= BITMAP_BLOCK_HEADER_SIZE && offset <= blockSize_ ? block_ + offset : nullptr;
    if (!pixels_ || !RowsFit()) {
        Log_Write(LogLevel::Warning, "bitmap", "TBitmap::CopyFrom: the source header does not fit its block");
        DropBlock();
    }
}

void TBitmap::FreePixels() {
    DropBlock();
    ++changeCount_;
}

// Takes over the block even on failure, when it is freed here, so the caller must not use or free
// it after false. It has to come from MemoryManager_Alloc, as DropBlock returns it there.
bool TBitmap::Attach(void* block, size_t size) {
    DropBlock();
    ++changeCount_;
    block_ = static_cast<uint8_t*>(block);
    blockSize_ = size;
    // The header's bit count is not read: rows are measured at 32 bits per pixel, the format
    // BitmapLoader_Create writes.
    format_ = BITMAP_FORMAT_32BIT;
    width_ = 0;
    height_ = 0;
    stride_ = 0;
    // The size is tested before the header is read, since a shorter block would be read past its
    // end.
    if (!block_ || size < BITMAP_BLOCK_HEADER_SIZE) {
        DropBlock();
        return false;
    }
    const uint32_t offset = ReadU32(block_ + kPixelOffsetField);
    width_ = int32_t(ReadU32(block_ + kWidthField));
    height_ = int32_t(ReadU32(block_ + kHeightField));
    stride_ = Bitmap_Stride(format_, width_);
    pixels_ = offset >= BITMAP_BLOCK_HEADER_SIZE && offset <= size ? block_ + offset : nullptr;
    if (!pixels_ || !RowsFit()) {
        Log_Write(LogLevel::Warning, "bitmap", "TBitmap::Attach: the block header does not fit the block");
        DropBlock();
        // Unlike DropBlock alone, a failed attach also sets the sizes to 0, so the bitmap does not
        // keep measures from the refused header.
        width_ = height_ = stride_ = 0;
        return false;
    }
    return true;
}

std::unique_ptr<TBitmap> TBitmap_Create() { return std::make_unique<TBitmap>(); }

BitmapLoader::~BitmapLoader() { MemoryManager_Free(block_); }

// Each valid frame gets its own copy of the loader's one block, so a bitmap can be changed or
// outlive the loader without touching the others.
std::unique_ptr<TBitmap> BitmapLoader::CreateBitmap(int32_t frame) const {
    if (frame < 0 || frame >= frameCount_) return nullptr;
    auto* copy = static_cast<uint8_t*>(MemoryManager_Alloc(blockSize_, __FILE__, __LINE__, false));
    if (!copy) return nullptr;
    std::memcpy(copy, block_, blockSize_);
    auto bitmap = TBitmap_Create();
    // Attach has already freed the copy when it fails, so freeing it here would do so twice.
    if (!bitmap->Attach(copy, blockSize_)) return nullptr;
    return bitmap;
}

std::unique_ptr<BitmapLoader> BitmapLoader_Create(const void* pixels, int32_t width, int32_t height) {
    if (!pixels || !Image_SizeAllowed(width, height)) return nullptr;
    size_t size = 0;
    uint8_t* block = NewBlock(width, height, BITMAP_FORMAT_32BIT, &size);
    if (!block) return nullptr;
    // Copies width * height * 4 bytes, so the source must hold that many with no gap between rows:
    // 16 bytes for 2 by 2 pixels.
    std::memcpy(block + BITMAP_BLOCK_HEADER_SIZE, pixels, size - BITMAP_BLOCK_HEADER_SIZE);
    // The loader takes the block over and frees it in its destructor.
    return std::make_unique<BitmapLoader>(block, size);
}
