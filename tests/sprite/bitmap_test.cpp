// TBitmap and the bitmap loader: strides, the block header, locking rows,
// attaching and copying blocks, and headers that would reach past a block.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image_test_util.h"
#include "runner/core/memory_manager.h"
#include "runner/sprite/bitmap.h"

namespace bitmap_tests {

namespace {

using namespace image_test;

// Copies the four bytes out instead of casting the pointer, so the offset need not suit a
// uint32_t's alignment. The word is read in the machine's byte order.
uint32_t HeaderWord(const uint8_t* block, size_t offset) {
    uint32_t v;
    std::memcpy(&v, block + offset, 4);
    return v;
}

TEST(BitmapStride, WholeBytesPerRowByFormat) {
    // Bits are rounded up to whole bytes and no further: 10 pixels of 1 bit take 2 bytes and 10 of
    // 24 bits take 30, with no padding to a multiple of four. Format 0 has no row size.
    const int32_t want[8] = {0, 2, 5, 10, 20, 20, 30, 40};  // width 10, formats 0 to 7
    for (int32_t format = 0; format <= 7; ++format) EXPECT_EQ(Bitmap_Stride(format, 10), want[format]) << format;
    // A negative width gives 0, not a negative stride that would walk backwards through memory.
    EXPECT_EQ(Bitmap_Stride(BITMAP_FORMAT_32BIT, -1), 0);
}

TEST(TBitmap, GetPixelsMakesAZeroedBlockWithAFullHeader) {
    auto bitmap = TBitmap_Create();
    EXPECT_EQ(bitmap->GetFormat(), BITMAP_FORMAT_32BIT);
    EXPECT_EQ(bitmap->ChangeCount(), -1);
    // Nothing is allocated until GetPixels is called, so format and sizes can still be set freely.
    EXPECT_EQ(bitmap->GetData(), nullptr);
    bitmap->SetFormat(BITMAP_FORMAT_24BIT);
    bitmap->SetWidth(3);
    bitmap->SetHeight(2);
    uint8_t* row = nullptr;
    int32_t stride = 0;
    // The return value is the address of row 0, whichever row is asked for; the asked row's
    // address comes back through the second argument.
    uint8_t* start = bitmap->GetPixels(1, &row, &stride);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(stride, 9);
    EXPECT_EQ(row, start + 9);
    const uint8_t* block = bitmap->Block();
    // Two rows of 3 x 3 = 9 bytes make 18 bytes of pixels after the header.
    ASSERT_EQ(bitmap->BlockSize(), BITMAP_BLOCK_HEADER_SIZE + 18);
    EXPECT_EQ(start, block + BITMAP_BLOCK_HEADER_SIZE);
    EXPECT_EQ(HeaderWord(block, 8), BITMAP_BLOCK_HEADER_SIZE);
    EXPECT_EQ(HeaderWord(block, 12), 40u);
    EXPECT_EQ(HeaderWord(block, 16), 3u);
    EXPECT_EQ(HeaderWord(block, 20), 2u);
    // Two 16-bit fields read as one word: planes in the low half, bits per pixel in the high half.
    EXPECT_EQ(HeaderWord(block, 24), 1u | 24u << 16);  // planes 1, 24 bits
    for (size_t i = 0; i < 18; ++i) EXPECT_EQ(start[i], 0);
    // The same block again; rows outside the bitmap have no address.
    EXPECT_EQ(bitmap->GetPixels(2, &row, &stride), start);
    EXPECT_EQ(row, nullptr);
    // The count began at -1, so a value above 2 is a rise of at least 4 over the three setters and
    // two GetPixels calls.
    EXPECT_GT(bitmap->ChangeCount(), 2);
}

TEST(TBitmap, RowsThatNoLongerFitTheBlockAreNotHandedOut) {
    auto bitmap = TBitmap_Create();
    bitmap->SetWidth(2);
    bitmap->SetHeight(2);
    uint8_t* row = nullptr;
    int32_t stride = 0;
    ASSERT_NE(bitmap->GetPixels(0, &row, &stride), nullptr);
    // The block was made for 2 x 2 x 4 = 16 bytes, while a width of 100 needs 400 for each row.
    // Changing a size does not reallocate, so GetPixels has to refuse until the old block is gone.
    bitmap->SetWidth(100);
    EXPECT_EQ(bitmap->GetPixels(1, &row, &stride), nullptr);
    EXPECT_EQ(row, nullptr);
    // Freeing the block lets the next GetPixels make one for the current sizes, with a stride of
    // 100 x 4 = 400.
    bitmap->FreePixels();
    EXPECT_NE(bitmap->GetPixels(1, &row, &stride), nullptr);
    EXPECT_EQ(stride, 400);
}

TEST(BitmapLoader, HandsOutCopiesOfItsOneFrame) {
    const std::vector<RGBA> pixels = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    auto loader = BitmapLoader_Create(pixels.data(), 2, 1);
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(loader->GetFrameCount(), 1);
    // The loader has one frame, so 0 is the only index that gives a bitmap; one past it and a
    // negative one give null.
    EXPECT_EQ(loader->CreateBitmap(1), nullptr);
    EXPECT_EQ(loader->CreateBitmap(-1), nullptr);
    auto a = loader->CreateBitmap(0);
    auto b = loader->CreateBitmap(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Separate blocks: writing to one copy's pixels does not reach the other's.
    EXPECT_NE(a->Block(), b->Block());
    EXPECT_EQ(a->GetWidth(), 2);
    EXPECT_EQ(a->GetHeight(), 1);
    EXPECT_EQ(a->GetFormat(), BITMAP_FORMAT_32BIT);
    uint8_t* row = nullptr;
    int32_t stride = 0;
    ASSERT_NE(a->GetPixels(0, &row, &stride), nullptr);
    EXPECT_EQ(stride, 8);
    EXPECT_EQ(AllPixels(row, 2, 1), pixels);
    EXPECT_EQ(BitmapLoader_Create(pixels.data(), 0, 1), nullptr);
}

// A tracked copy of a block with one header word changed.
void* PatchedBlock(const TBitmap& source, size_t offset, uint32_t value) {
    // The copy has exactly the source's size, so the one changed word is all that makes its header
    // disagree with the block.
    auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(source.BlockSize(), __FILE__, __LINE__, false));
    std::memcpy(block, source.Block(), source.BlockSize());
    std::memcpy(block + offset, &value, 4);
    return block;
}

TEST(TBitmap, AttachRefusesHeadersThatReachPastTheBlock) {
    const std::vector<RGBA> pixels(6, RGBA{9, 9, 9, 9});
    auto loader = BitmapLoader_Create(pixels.data(), 3, 2);
    auto source = loader->CreateBitmap(0);
    struct Case {
        const char* name;
        size_t offset;
        uint32_t value;
    };
    // The source is 3 x 2 at 4 bytes a pixel, so 24 bytes of pixels. A width of 4 would need 32
    // and a height of 3 would need 36, each just past the end. 0xFFFFFFFF is -1 as a signed
    // height.
    const Case cases[] = {
        {"pixel offset past the end", 8, 1000},
        {"pixel offset inside the header", 8, 4},
        {"too wide", 16, 4},
        {"too tall", 20, 3},
        {"negative height", 20, 0xFFFFFFFF},
    };
    LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bitmap for each case. After a refusal it must still be empty, with no block and no
        // width taken from the rejected header.
        TBitmap bitmap;
        EXPECT_FALSE(bitmap.Attach(PatchedBlock(*source, c.offset, c.value), source->BlockSize()));
        EXPECT_EQ(bitmap.Block(), nullptr);
        EXPECT_EQ(bitmap.GetWidth(), 0);
    }
    TBitmap shortBlock;
    // Twenty bytes end before the header does, so the size has to be checked before any header
    // word is read.
    EXPECT_FALSE(shortBlock.Attach(MemoryManager_Alloc(20, __FILE__, __LINE__, true), 20));
}

TEST(TBitmap, CopyFromTakesTheBlockSizesAndFormatFromItsHeader) {
    auto source = TBitmap_Create();
    source->SetFormat(BITMAP_FORMAT_8BIT);
    source->SetWidth(3);
    source->SetHeight(2);
    uint8_t* row = nullptr;
    int32_t stride = 0;
    source->GetPixels(1, &row, &stride);
    // The last byte of the last row, at 1 x 3 + 2 = 5, so a copy that stopped short would miss it.
    row[2] = 42;
    TBitmap copy;
    copy.CopyFrom(source.get());
    EXPECT_NE(copy.Block(), source->Block());
    EXPECT_EQ(copy.GetFormat(), BITMAP_FORMAT_8BIT);
    EXPECT_EQ(copy.GetWidth(), 3);
    EXPECT_EQ(copy.GetHeight(), 2);
    ASSERT_NE(copy.GetPixels(1, &row, &stride), nullptr);
    EXPECT_EQ(stride, 3);
    EXPECT_EQ(row[2], 42);
    // A source without a block gives its sizes but no block.
    auto empty = TBitmap_Create();
    empty->SetWidth(5);
    // The copy already owns a 3 x 2 block. It must drop that block, or its new width would
    // describe pixels it does not have.
    copy.CopyFrom(empty.get());
    EXPECT_EQ(copy.Block(), nullptr);
    EXPECT_EQ(copy.GetWidth(), 5);
}

}  // namespace

}  // namespace bitmap_tests
