// Tests of the tracked memory manager: size classes, header blocks, aligned
// blocks, reallocation, the pools held off and the usage figures.
#include "runner/core/memory_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runner/core/log.h"

namespace {

// Tests the memory manager through its two kinds of block: small requests served from pool cells,
// and others that carry a header and count in the tracked bytes. Init runs before each test, so
// repeated calls have to be harmless. The pools and totals are shared by the whole process, so
// tests measure changes against figures read beforehand rather than absolute values, and they free
// what they take. Holding the pools off is also process-wide and must be undone before a test
// ends.
class MemoryManagerTest : public ::testing::Test {
protected:
    void SetUp() override { MemoryManager_Init(); }
};

TEST_F(MemoryManagerTest, ZeroAndNull) {
    EXPECT_EQ(MemoryManager_Alloc(0, __FILE__, __LINE__, true), nullptr);
    MemoryManager_Free(nullptr);
    EXPECT_EQ(MemoryManager_AllocAligned(0, 16, __FILE__, __LINE__), nullptr);
}

TEST_F(MemoryManagerTest, SizeClasses) {
    struct Case {
        size_t request;
        size_t cell;  // 0: a header block
    };
    // Requests up to 512 round up to a power of two, at least 8, so 9 takes a 16-byte cell. Above
    // that only 16384 exactly has a cell; 16383 and 16385 both get header blocks.
    const Case cases[] = {{1, 8},     {8, 8},       {9, 16},       {16, 16},  {17, 32},    {33, 64},
                          {100, 128}, {200, 256},   {512, 512},    {513, 0},  {4096, 0},  {16383, 0},
                          {16384, 16384}, {16385, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(MemoryManager_PoolCellSize(c.request), c.cell);
        void* p = MemoryManager_Alloc(c.request, __FILE__, __LINE__, true);
        ASSERT_NE(p, nullptr);
        if (c.cell) {
            EXPECT_TRUE(MemoryManager_IsPoolCell(p));
            EXPECT_FALSE(MemoryManager_IsTrackedBlock(p));
            // A cell reports its full size, not the request: 9 bytes asked for read back as 16. A
            // header block reports exactly what was asked.
            EXPECT_EQ(MemoryManager_BlockSize(p), c.cell);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.cell, 0u) << "cells are aligned to their size";
        } else {
            EXPECT_FALSE(MemoryManager_IsPoolCell(p));
            EXPECT_TRUE(MemoryManager_IsTrackedBlock(p));
            EXPECT_EQ(MemoryManager_BlockSize(p), c.request);
        }
        // Zero-filled when asked, whatever the cell held before.
        std::vector<char> zeros(c.request, 0);
        EXPECT_EQ(std::memcmp(p, zeros.data(), c.request), 0);
        MemoryManager_Free(p);
    }
}

TEST_F(MemoryManagerTest, HeaderBlockLayout) {
    auto* p = static_cast<unsigned char*>(MemoryManager_Alloc(1000, __FILE__, __LINE__, false));
    ASSERT_NE(p, nullptr);
    uint32_t words[8];
    // The header fills the 32 bytes just before the pointer handed out. Word 2, at byte offset 8,
    // holds the requested size; the last three words are not checked.
    std::memcpy(words, p - 32, sizeof words);
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[1], 0u);
    EXPECT_EQ(words[2], 1000u);
    EXPECT_EQ(words[3], 0xDEADC0DEu);
    EXPECT_EQ(words[4], 0xBAADB00Bu);
    MemoryManager_Free(p);
}

TEST_F(MemoryManagerTest, CellsComeFromTheTopAndFreedCellIsReused) {
    // Cells that earlier tests in the process freed come first; the cell that
    // comes with a new chunk (the pools' free bytes grow) is its top one.
    std::vector<void*> earlier;
    void* a = nullptr;
    // The limit of 2^20 cells, 64 MiB in all, ends the loop if no new chunk is ever noticed.
    while (a == nullptr && earlier.size() < (size_t(1) << 20)) {
        const int64_t before = MemoryManager_PoolFreeBytes();
        void* cell = MemoryManager_Alloc(64, __FILE__, __LINE__, false);
        // Taking a cell from an existing chunk lowers the free bytes by 64. They can rise during
        // an allocation only when a new chunk adds its cells.
        if (MemoryManager_PoolFreeBytes() > before) {
            a = cell;
        } else {
            earlier.push_back(cell);
        }
    }
    ASSERT_NE(a, nullptr);
    void* b = MemoryManager_Alloc(64, __FILE__, __LINE__, false);
    // Consecutive cells of one chunk are handed out downward.
    EXPECT_EQ(static_cast<char*>(a) - static_cast<char*>(b), 64);
    MemoryManager_Free(a);
    void* c = MemoryManager_Alloc(64, __FILE__, __LINE__, false);
    // The cell freed last is handed out first. c is therefore a again, and below only b and c are
    // freed, as freeing a too would release the same cell twice.
    EXPECT_EQ(c, a);
    MemoryManager_Free(b);
    MemoryManager_Free(c);
    for (void* cell : earlier) MemoryManager_Free(cell);
}

TEST_F(MemoryManagerTest, Realloc) {
    void* p = MemoryManager_Alloc(9, __FILE__, __LINE__, true);
    std::memcpy(p, "abcdefgh", 9);
    // Same cell size: the same pointer back.
    EXPECT_EQ(MemoryManager_Realloc(p, 16, __FILE__, __LINE__, false), p);
    // A different size moves, keeping the bytes that fit.
    void* q = MemoryManager_Realloc(p, 12, __FILE__, __LINE__, false);
    ASSERT_NE(q, nullptr);
    // Only a request equal to the cell size keeps the pointer. 12 bytes would still fit the
    // 16-byte cell but move anyway, and the new cell differs because the old one is still in use
    // while the bytes are copied.
    EXPECT_NE(q, p);
    EXPECT_STREQ(static_cast<char*>(q), "abcdefgh");
    // Growing into a header block with clear leaves the tail zero.
    auto* r = static_cast<unsigned char*>(MemoryManager_Realloc(q, 3000, __FILE__, __LINE__, true));
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(reinterpret_cast<char*>(r), "abcdefgh");
    // The check starts at 16, the size of the old cell: q was taken without clearing, so nothing
    // is promised about the bytes between the text and the cell's end.
    for (size_t i = 16; i < 3000; ++i) ASSERT_EQ(r[i], 0) << i;
    // Header block to header block.
    r = static_cast<unsigned char*>(MemoryManager_Realloc(r, 5000, __FILE__, __LINE__, true));
    EXPECT_STREQ(reinterpret_cast<char*>(r), "abcdefgh");
    // A header block knows its exact size, so here the cleared part starts right at 3000.
    for (size_t i = 3000; i < 5000; ++i) ASSERT_EQ(r[i], 0) << i;
    // Size 0 frees; a null pointer allocates.
    EXPECT_EQ(MemoryManager_Realloc(r, 0, __FILE__, __LINE__, false), nullptr);
    void* s = MemoryManager_Realloc(nullptr, 20, __FILE__, __LINE__, true);
    EXPECT_NE(s, nullptr);
    void* t = s;
    // The call overwrites t with the new address, and s must not be used as a block afterwards.
    // The 20 bytes sat in a 32-byte cell, while 700 is past the pool sizes and gets a header.
    MemoryManager_ReallocInPlace(&t, 700, __FILE__, __LINE__);
    EXPECT_NE(t, s);
    EXPECT_TRUE(MemoryManager_IsTrackedBlock(t));
    MemoryManager_Free(t);
}

TEST_F(MemoryManagerTest, AlignedBlocks) {
    for (size_t alignment : {8u, 16u, 64u, 256u, 4096u}) {
        for (size_t size : {1u, 24u, 600u, 20000u}) {
            SCOPED_TRACE(std::to_string(alignment) + "/" + std::to_string(size));
            void* p = MemoryManager_AllocAligned(size, alignment, __FILE__, __LINE__);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
            std::memset(p, 0xAB, size);
            // An aligned request may be met by a cell or by a header block, and the plain Free
            // below has to take back either kind.
            if (!MemoryManager_IsPoolCell(p)) {
                EXPECT_TRUE(MemoryManager_IsTrackedBlock(p));
            }
            MemoryManager_Free(p);
        }
    }
}

TEST_F(MemoryManagerTest, TrackedTotals) {
    int64_t before = MemoryManager_TrackedBytes();
    void* p = MemoryManager_Alloc(100000, __FILE__, __LINE__, false);
    // Only the 100000 bytes asked for are counted, not the header in front of them.
    EXPECT_EQ(MemoryManager_TrackedBytes(), before + 100000);
    // The peak may date from an earlier test in the process, so only a lower bound can be checked.
    EXPECT_GE(MemoryManager_TrackedPeak(), before + 100000);
    MemoryManager_Free(p);
    EXPECT_EQ(MemoryManager_TrackedBytes(), before);
}

TEST_F(MemoryManagerTest, PoolFreeBytesFollowCells) {
    void* p = MemoryManager_Alloc(128, __FILE__, __LINE__, false);
    int64_t held = MemoryManager_PoolFreeBytes();
    MemoryManager_Free(p);
    // held is read after the allocation, so a chunk added for it cannot disturb the difference.
    // Freeing then adds exactly one 128-byte cell.
    EXPECT_EQ(MemoryManager_PoolFreeBytes(), held + 128);
    MemoryManager_CheckFreeLists();
    EXPECT_FALSE(MemoryManager_CheckFailed());
}

TEST_F(MemoryManagerTest, ReportStatsCallsBackWithNonZeroFigures) {
    // This live block makes sure that at least one figure is above zero and the callback is
    // called.
    void* keep = MemoryManager_Alloc(200000, __FILE__, __LINE__, false);
    std::vector<std::string> names;
    int result = MemoryManager_ReportStats(
        [](void* user, const char* name, int64_t value) {
            EXPECT_GT(value, 0);
            static_cast<std::vector<std::string>*>(user)->push_back(name);
            return 7;
        },
        &names, true);
    EXPECT_EQ(result, 7);
    ASSERT_FALSE(names.empty());
    for (const std::string& n : names) EXPECT_TRUE(n == "totalUsed" || n == "free" || n == "peakUsage") << n;
    MemoryManager_Free(keep);
}

TEST_F(MemoryManagerTest, SpecialPools) {
    void* cell = MemoryManager_AllocMemberCell();
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(cell) % 16, 0u);
    MemoryManager_FreeMemberCell(cell);
    void* stack = MemoryManager_AllocStackCell();
    ASSERT_NE(stack, nullptr);
    // A stack cell must offer at least 32768 writable bytes. Member and stack cells each go back
    // through their own free function.
    std::memset(stack, 1, 32768);
    MemoryManager_FreeStackCell(stack);
}

TEST_F(MemoryManagerTest, HeldOffPoolsHandOutHeaderBlocksAndTakeTheirCellsBack) {
    void* before = MemoryManager_Alloc(48, __FILE__, __LINE__, false);
    void* memberBefore = MemoryManager_AllocMemberCell();
    ASSERT_TRUE(MemoryManager_IsPoolCell(before));
    ASSERT_NE(memberBefore, nullptr);
    const int64_t tracked = MemoryManager_TrackedBytes();

    MemoryManager_HoldPoolsOff(true);
    EXPECT_TRUE(MemoryManager_PoolsHeldOff());
    EXPECT_TRUE(MemoryManager_PoolsEnabled()) << "holding them off does not undo init";
    void* held = MemoryManager_Alloc(48, __FILE__, __LINE__, true);
    EXPECT_TRUE(MemoryManager_IsTrackedBlock(held));
    EXPECT_EQ(MemoryManager_BlockSize(held), 48u);
    EXPECT_EQ(MemoryManager_TrackedBytes(), tracked + 48);
    // Member and stack cells have no header-block fallback: while the pools are held off, callers
    // get null and must cope with it.
    EXPECT_EQ(MemoryManager_AllocMemberCell(), nullptr);
    EXPECT_EQ(MemoryManager_AllocStackCell(), nullptr);
    // A cell made before goes back to its pool, and a cell grown while held
    // off becomes a header block with its contents.
    const int64_t poolFree = MemoryManager_PoolFreeBytes();
    std::memset(before, 7, 48);
    void* grown = MemoryManager_Realloc(before, 56, __FILE__, __LINE__, false);
    EXPECT_TRUE(MemoryManager_IsTrackedBlock(grown));
    EXPECT_EQ(static_cast<unsigned char*>(grown)[47], 7);
    // The whole 64-byte cell behind the 48-byte request returns to its pool. The 56 bytes would
    // have fitted that cell, but a held-off pool does not keep it in use.
    EXPECT_EQ(MemoryManager_PoolFreeBytes(), poolFree + 64);
    MemoryManager_FreeMemberCell(memberBefore);
    MemoryManager_Free(grown);
    MemoryManager_Free(held);
    EXPECT_EQ(MemoryManager_TrackedBytes(), tracked);

    // Without this the rest of the process would go on getting header blocks, and later tests that
    // expect cells would fail.
    MemoryManager_HoldPoolsOff(false);
    EXPECT_FALSE(MemoryManager_PoolsHeldOff());
    void* after = MemoryManager_Alloc(48, __FILE__, __LINE__, false);
    EXPECT_TRUE(MemoryManager_IsPoolCell(after));
    MemoryManager_Free(after);
    // Cells were returned while the pools were off, so the free lists are checked again before the
    // test ends.
    MemoryManager_CheckFreeLists();
    EXPECT_FALSE(MemoryManager_CheckFailed());
}

TEST_F(MemoryManagerTest, StrDupAndArrays) {
    char* s = MemoryManager_StrDup("hello", __FILE__, __LINE__);
    EXPECT_STREQ(s, "hello");
    MemoryManager_FreeBlock(s);
    auto* ints = static_cast<int*>(MemoryManager_AllocArray(1000, sizeof(int), __FILE__, __LINE__));
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(ints[i], 0);
    MemoryManager_Free(ints);
}

TEST_F(MemoryManagerTest, OverflowingArrayRaisesInsteadOfWrapping) {
    // Static, because the hook is a lambda without captures and could not reach an ordinary local.
    static std::string raised;
    Core_SetRaiseErrorHook([](const char* m) { raised = m; });
    // SIZE_MAX / 2 times 4 is almost twice SIZE_MAX, so the product does not fit a size_t. The
    // hook returns here, so the call goes on after raising and must give back null.
    EXPECT_EQ(MemoryManager_AllocArray(SIZE_MAX / 2, 4, __FILE__, __LINE__), nullptr);
    Core_SetRaiseErrorHook(nullptr);
    EXPECT_NE(raised.find("Memory allocation failed"), std::string::npos);
}

}  // namespace
