// Format-flexible bitmaps: the IBitmap interface, TBitmap (a pixel block laid
// out like a BMP file less its two-byte signature) and the bitmap loader that
// hands decoded frames out as such bitmaps. Main thread, or a worker that
// owns the objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Pixel format codes of IBitmap::GetFormat and SetFormat.
constexpr int32_t BITMAP_FORMAT_1BIT = 1;
constexpr int32_t BITMAP_FORMAT_4BIT = 2;
constexpr int32_t BITMAP_FORMAT_8BIT = 3;
constexpr int32_t BITMAP_FORMAT_15BIT = 4;
constexpr int32_t BITMAP_FORMAT_16BIT = 5;
constexpr int32_t BITMAP_FORMAT_24BIT = 6;
constexpr int32_t BITMAP_FORMAT_32BIT = 7;

// Size of the block header in front of the pixel rows: the BMP file header
// without its signature, then the 40-byte BMP information header.
constexpr size_t BITMAP_BLOCK_HEADER_SIZE = 52;

// Bytes per row of a format: whole bytes, rounded up for 1 and 4 bits per
// pixel, without further padding. 0 for an unknown format or a negative width.
int32_t Bitmap_Stride(int32_t format, int32_t width);

// A bitmap whose pixels are locked and unlocked by rows.
class IBitmap {
public:
    virtual ~IBitmap() = default;
    // Stores the width; the row stride follows.
    virtual void SetWidth(int32_t width) = 0;
    virtual int32_t GetWidth() const = 0;
    // Stores the height.
    virtual void SetHeight(int32_t height) = 0;
    virtual int32_t GetHeight() const = 0;
    // Stores a format code; the row stride follows.
    virtual void SetFormat(int32_t format) = 0;
    virtual int32_t GetFormat() const = 0;
    // Gives the start of the pixels (making a zeroed block when there is
    // none), the stride and the address of row (null for a row outside the
    // bitmap). Null when the pixels cannot be had.
    virtual uint8_t* GetPixels(int32_t row, uint8_t** rowPointer, int32_t* stride) = 0;
    // Ends a GetPixels; nothing to do for in-memory bitmaps.
    virtual void ReleasePixels(void* token) = 0;
    // Becomes a copy of another bitmap (its block, sizes and format).
    virtual void CopyFrom(const IBitmap* bitmap) = 0;
    // Frees the pixel block.
    virtual void FreePixels() = 0;
    // A second data pointer that nothing sets; null.
    virtual void* GetData() const = 0;
    // Takes ownership of a tracked 32-bit block with its header; false (and
    // the block freed, the bitmap left empty) when the header does not
    // describe rows that fit the block.
    virtual bool Attach(void* block, size_t size) = 0;
};

// The in-memory IBitmap.
class TBitmap : public IBitmap {
public:
    TBitmap() = default;
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    void SetWidth(int32_t width) override;
    int32_t GetWidth() const override { return width_; }
    void SetHeight(int32_t height) override;
    int32_t GetHeight() const override { return height_; }
    void SetFormat(int32_t format) override;
    int32_t GetFormat() const override { return format_; }
    uint8_t* GetPixels(int32_t row, uint8_t** rowPointer, int32_t* stride) override;
    void ReleasePixels(void* token) override {}
    void CopyFrom(const IBitmap* bitmap) override;
    void FreePixels() override;
    void* GetData() const override { return data_; }
    bool Attach(void* block, size_t size) override;

    // The whole block (header included) and its size; null and 0 when none.
    const uint8_t* Block() const { return block_; }
    size_t BlockSize() const { return blockSize_; }
    // Grows by one with every change of size, format or pixels (-1 at start).
    int32_t ChangeCount() const { return changeCount_; }

private:
    void DropBlock();
    bool RowsFit() const;

    uint8_t* block_ = nullptr;
    void* data_ = nullptr;
    uint8_t* pixels_ = nullptr;
    size_t blockSize_ = 0;
    int32_t format_ = BITMAP_FORMAT_32BIT;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t stride_ = 0;
    int32_t changeCount_ = -1;
};

// An empty bitmap: no block, format 7, sizes 0.
std::unique_ptr<TBitmap> TBitmap_Create();

// Hands out the frames of a decoded image as bitmaps.
class IBitmapLoader {
public:
    virtual ~IBitmapLoader() = default;
    virtual int32_t GetFrameCount() const = 0;
    // A new bitmap of a frame; null for a frame outside 0 .. count - 1.
    virtual std::unique_ptr<TBitmap> CreateBitmap(int32_t frame) const = 0;
};

// A loader over one 32-bit image.
class BitmapLoader : public IBitmapLoader {
public:
    BitmapLoader(uint8_t* block, size_t blockSize) : block_(block), blockSize_(blockSize) {}
    ~BitmapLoader() override;
    BitmapLoader(const BitmapLoader&) = delete;
    BitmapLoader& operator=(const BitmapLoader&) = delete;

    int32_t GetFrameCount() const override { return frameCount_; }
    std::unique_ptr<TBitmap> CreateBitmap(int32_t frame) const override;

private:
    uint8_t* block_;
    size_t blockSize_;
    int32_t frameCount_ = 1;
};

// A loader holding a copy of width x height RGBA pixels; null for a size
// that is not allowed.
std::unique_ptr<BitmapLoader> BitmapLoader_Create(const void* pixels, int32_t width, int32_t height);
