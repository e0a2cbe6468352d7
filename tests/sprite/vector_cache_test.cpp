// The vector sprite cache on the null device, through the shape renderer
// and the cache's own operations: the byte accounting, reuse by scale, what
// eviction may take, the limit and max used, the oldest entry's age, the
// pruning for age and its per-frame allowance, entries leaving with their
// shape, and the cached buffer holding what the direct path draws.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runner/gfx/batch.h"
#include "runner/gfx/matrix.h"
#include "runner/gfx/vector_cache.h"
#include "runner/gfx/viewport.h"
#include "runner/sprite/vector_render.h"
#include "tests/sprite/sprite_draw_support.h"
#include "tests/sprite/vector_draw_support.h"

namespace vector_cache_tests {

namespace {

using namespace vector_draw_support;

constexpr int32_t kWhole[4] = {256, 256, 256, 256};
constexpr int32_t kNone[4] = {0, 0, 0, 0};
// A solid square with an outline: nine vertices of 16 bytes without fringes.
constexpr int64_t kSquareCost = 9 * 16 + VECTOR_CACHE_ENTRY_OVERHEAD;

// Fixture for tests that draw squares through the renderer and read the cache's counters. The
// cache is reached through free functions, so its entries and settings outlive a fixture object;
// it is reset both before and after each test.
class VectorCacheTest : public SpriteNullDeviceTest {
protected:
    void SetUp() override {
        SpriteNullDeviceTest::SetUp();
        VectorCache_Reset();
        GR_SetView2D(0, 0, 64, 48, 0);
        GR_SetViewport(0, 0, 64, 48);
        GR_SetDepth(0.5f);
        // Last, so that the recording starts without anything the setup itself sent to the device.
        device->ClearRecord();
    }
    void TearDown() override {
        // Shapes go first because freeing a shape takes its entries out of the cache; the base
        // teardown comes last, after the cache has been emptied.
        shapes_.clear();
        VectorCache_Reset();
        SpriteNullDeviceTest::TearDown();
    }

    // Each call makes a separate shape, and so separate cache entries. The fixture owns it: the
    // returned pointer holds until shapes_ is cleared. Later calls may grow the vector, but that
    // moves the unique_ptrs and not the shapes.
    VectorShape* NewShape() {
        shapes_.push_back(SolidSquare(0xFF0000FFu, 0xFF00FF00u, 10));
        return shapes_.back().get();
    }

    // One draw of a shape at (x, y) with a tint, fringes at a factor when set.
    int Render(VectorShape* shape, uint32_t tint = 0xFFFFFFFFu, bool antiAlias = false, float factor = 1,
               float x = 0, float y = 0) {
        return VectorShape_Render(&sprite_, shape, Matrix_Translation(x, y), factor, antiAlias, false,
                                  VectorGradient_Mapping(), tint, kWhole, kNone, nullptr, 0, 0);
    }

    // True when vertices were taken from the batch (the direct path) since
    // the last call.
    bool WentDirect() {
        // Compares a running counter with the value seen last time, so reading it also starts a
        // new interval. Call it once and drop the result to exclude earlier draws from the next
        // answer.
        const uint64_t calls = GR_GetBatchStats().allocCalls;
        const bool direct = calls != allocCalls_;
        allocCalls_ = calls;
        return direct;
    }

    uint64_t allocCalls_ = 0;
    CSprite sprite_;
    std::vector<std::unique_ptr<VectorShape>> shapes_;
};

// Runs a table of cases on one fixture. Each case assumes an empty cache with default settings,
// which the loop at the end restores. A failed ASSERT returns only from its lambda, so the cleanup
// still runs and the later cases are unaffected.
TEST_F(VectorCacheTest, AccountingReuseEvictionLimitAndAge) {
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"a drawing needing 1000 bytes adds 1072 to used",
         [&] {
             // Starts null and is filled in by VectorCache_KeyFor; this case owns the map and has
             // to free it.
             VectorCacheMap* map = nullptr;
             VectorCacheKey* key = VectorCache_KeyFor(&map, this, VectorCacheKeyValue{}, 0);
             ASSERT_NE(key, nullptr);
             // Room is made before the entry is added. The 1000 bytes then count as 1072, the
             // extra 72 being the overhead of one entry.
             ASSERT_TRUE(VectorCache_MakeRoom(1000, key));
             VectorCache_Add(key, 0, nullptr, 0, 1000);
             EXPECT_EQ(VectorCache_Used(), 1072);
             EXPECT_EQ(VectorCache_MaxUsed(), 1072);
             VectorCacheMap_Free(map);
             EXPECT_EQ(VectorCache_Used(), 0) << "the map's entries leave with it";
             // Through the renderer: nine vertices of 16 bytes.
             Render(NewShape());
             EXPECT_EQ(VectorCache_Used(), kSquareCost);
         }},
        {"scale 1.0 then 1.2 reuses its entry, 1.3 builds a second",
         [&] {
             VectorShape* shape = NewShape();
             Render(shape, 0xFFFFFFFFu, true, 1.0f);
             // The factor need not match exactly: 1.2 is still served by the entry built at 1.0,
             // while 1.3 is too far from it.
             Render(shape, 0xFFFFFFFFu, true, 1.2f);
             EXPECT_EQ(VectorCache_EntryCount(), 1);
             Render(shape, 0xFFFFFFFFu, true, 1.3f);
             EXPECT_EQ(VectorCache_EntryCount(), 2);
             // Without fringes the scale does not count; another tint is
             // another key.
             Render(shape, 0xFFFFFFFFu, false, 1.0f);
             Render(shape, 0xFFFFFFFFu, false, 9.0f);
             EXPECT_EQ(VectorCache_EntryCount(), 3);
             Render(shape, 0xFF00FFFFu, false, 1.0f);
             EXPECT_EQ(VectorCache_EntryCount(), 4);
             // The loop took the baseline before the case began, so this one check covers all six
             // draws above.
             EXPECT_FALSE(WentDirect()) << "every draw from a cached buffer";
         }},
        {"entries used in the last three frames stay; a drawing without room goes direct",
         [&] {
             // With the overhead of 72 a square costs 144 + 72 = 216 bytes, so the limit of 316
             // holds one entry but not two (432).
             VectorCache_SetLimit(kSquareCost + 100);
             VectorCache_FramePrune(10);
             Render(NewShape());
             // Result dropped: the check below must see the second draw alone.
             WentDirect();
             Render(NewShape());
             EXPECT_EQ(VectorCache_EntryCount(), 1);
             EXPECT_TRUE(WentDirect()) << "drawn without the cache";
             // Three frames on the first entry may go to make room.
             VectorCache_FramePrune(13);
             // The shape that had to be drawn directly at frame 10. The first entry was last used
             // 13 - 10 = 3 frames ago, so it gives way and the total stays at one square.
             Render(shapes_[1].get());
             EXPECT_EQ(VectorCache_EntryCount(), 1);
             EXPECT_EQ(VectorCache_Used(), kSquareCost);
             EXPECT_FALSE(WentDirect());
         }},
        {"a lowered limit evicts what it may and detaches the rest for the pruning",
         [&] {
             VectorCache_FramePrune(20);
             VectorShape* old = NewShape();
             Render(old);
             VectorCache_FramePrune(30);
             VectorShape* recent = NewShape();
             Render(recent);
             // Neither entry fits in 10 bytes. The old one has been unused for 10 frames and can
             // go at once; the recent one was used in this very frame and can only be detached.
             VectorCache_SetLimit(10);
             EXPECT_EQ(VectorCache_EntryCount(), 1) << "the old entry evicted";
             EXPECT_EQ(VectorCache_Used(), kSquareCost) << "the recent one waits, its bytes still counted";
             // Room for a new entry beside the detached one, whose bytes still count.
             VectorCache_SetLimit(1 << 20);
             device->ClearRecord();
             Render(recent);
             EXPECT_EQ(VectorCache_EntryCount(), 2) << "the detached entry is never drawn again";
             VectorCache_FramePrune(32);
             EXPECT_EQ(VectorCache_EntryCount(), 2);
             // 33 - 30 = 3 frames since the detaching. The replacement was also last drawn at
             // frame 30 but stays, so it is the detached entry that leaves here.
             VectorCache_FramePrune(33);
             EXPECT_EQ(VectorCache_EntryCount(), 1) << "retired three frames after it was detached";
             EXPECT_EQ(VectorCache_Used(), kSquareCost);
         }},
        {"the same limit keeps max used, any other resets it",
         [&] {
             Render(NewShape());
             EXPECT_EQ(VectorCache_MaxUsed(), kSquareCost);
             VectorCache_SetLimit(VectorCache_Limit());
             EXPECT_EQ(VectorCache_MaxUsed(), kSquareCost);
             VectorCache_SetLimit(VectorCache_Limit() + 1);
             EXPECT_EQ(VectorCache_MaxUsed(), 0);
             Render(NewShape());
             // Two squares, although the maximum was just set to 0: changing the limit left the
             // first entry in place, so the next draw raises used from 216 to 432.
             EXPECT_EQ(VectorCache_MaxUsed(), 2 * kSquareCost);
         }},
        {"the oldest entry's age, -1 when empty",
         [&] {
             EXPECT_EQ(VectorCache_OldestAge(), -1);
             VectorCache_FramePrune(5);
             Render(NewShape());
             VectorCache_FramePrune(9);
             EXPECT_EQ(VectorCache_OldestAge(), 4);
         }},
        {"a shape freed takes its entries and bytes out",
         [&] {
             Render(NewShape());
             // A second tint gives the same shape a second entry, so the clearing below must
             // remove both and not just one.
             Render(shapes_.back().get(), 0xFF123456u);
             EXPECT_EQ(VectorCache_EntryCount(), 2);
             shapes_.clear();
             EXPECT_EQ(VectorCache_EntryCount(), 0);
             EXPECT_EQ(VectorCache_Used(), 0);
             EXPECT_EQ(VectorCache_OldestAge(), -1);
         }},
        {"settings from script at their extremes",
         [&] {
             Render(NewShape());
             // The extreme values stay in force together through the pruning below, so its
             // arithmetic has to cope with both ends of the 64-bit range.
             VectorCache_SetPruneAge(INT64_MIN);
             VectorCache_SetPruneFraction(1);
             VectorCache_SetLimit(INT64_MAX);
             VectorCache_FramePrune(5);
             EXPECT_EQ(VectorCache_EntryCount(), 0) << "unused for three frames, past any age";
             VectorCache_SetLimit(INT64_MIN);
             EXPECT_EQ(VectorCache_Limit(), 0) << "below 0 counts as 0";
         }},
        {"a cache limit of 0 draws directly",
         [&] {
             VectorCache_SetLimit(0);
             Render(NewShape());
             EXPECT_EQ(VectorCache_EntryCount(), 0);
             EXPECT_TRUE(WentDirect());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WentDirect();
        c.run();
        // Shapes before the reset, as in TearDown. The reset must also restart the frame count:
        // one case ends at frame 9, and a later one expects an entry to be three frames old at
        // frame 5.
        shapes_.clear();
        VectorCache_Reset();
        device->ClearRecord();
    }
}

TEST_F(VectorCacheTest, PruningForAgeWaitsForThePruneAgeAndKeepsToItsAllowance) {
    // 200 entries made at frame 0; an allowance of 1 % of 100,000 bytes, four
    // and a bit entries a frame.
    VectorCache_SetLimit(100000);
    // 200 * 216 = 43,200 bytes, well under the limit, so nothing is evicted for room and only age
    // can remove entries.
    for (int i = 0; i < 200; ++i) Render(NewShape());
    ASSERT_EQ(VectorCache_EntryCount(), 200);
    for (int64_t frame = 1; frame < 1800; ++frame) VectorCache_FramePrune(frame);
    EXPECT_EQ(VectorCache_EntryCount(), 200) << "nothing pruned for age before frame 1800";
    const int64_t allowance = 1000;
    int64_t total = 0, frames = 0;
    // At about 1000 bytes a frame the 43,200 bytes take some 44 frames; the bound of 2000 ends the
    // loop if pruning stalls.
    for (int64_t frame = 1800; VectorCache_EntryCount() > 0 && frame < 2000; ++frame) {
        const int64_t before = VectorCache_Used();
        VectorCache_FramePrune(frame);
        const int64_t freed = before - VectorCache_Used();
        // An entry is freed whole: one may pass the allowance, the overspend
        // is taken from the next frame's.
        EXPECT_LE(freed, allowance + kSquareCost) << frame;
        total += freed;
        ++frames;
        // The running total shows that overspending is carried over. Freeing five entries (1080
        // bytes) every frame would pass the check above, but after three frames 3240 exceeds 3 *
        // 1000 + 216 = 3216.
        EXPECT_LE(total, frames * allowance + kSquareCost) << frame;
    }
    EXPECT_EQ(VectorCache_EntryCount(), 0) << "all pruned in the end";
}

// Draws the same shape by both paths with equal arguments and compares the vertices one by one,
// without and with fringes.
TEST_F(VectorCacheTest, CachedBufferHoldsTheDirectPathsVerticesInShapeSpace) {
    for (const bool antiAlias : {false, true}) {
        SCOPED_TRACE(antiAlias);
        VectorShape* shape = NewShape();
        // A limit of 0 forces the direct path, which supplies the reference vertices.
        VectorCache_SetLimit(0);
        Render(shape, 0x80FFFFFFu, antiAlias, 0.5f, 7, 9);
        // Batched vertices reach the device's record only once flushed, so this comes before
        // reading the draws.
        GR_FlushVerts();
        std::vector<VectorVertex> direct;
        for (const NullGfxDraw& d : device->Draws()) {
            const std::vector<VectorVertex> v = VerticesOf(d);
            // The direct path may split the shape over several draws; they are joined in order to
            // line up with the single cached buffer.
            direct.insert(direct.end(), v.begin(), v.end());
        }
        device->ClearRecord();
        VectorCache_SetLimit(1 << 20);
        const int triangles = Render(shape, 0x80FFFFFFu, antiAlias, 0.5f, 7, 9);
        GR_FlushVerts();
        ASSERT_EQ(device->Draws().size(), 1u) << "one draw of the cached buffer";
        const std::vector<VectorVertex> cached = VerticesOf(device->Draws()[0]);
        ASSERT_EQ(cached.size(), direct.size());
        EXPECT_EQ(size_t(triangles) * 3, cached.size());
        for (size_t i = 0; i < cached.size(); ++i) {
            // The direct path writes the translation (7, 9) into its vertices. The cached ones
            // leave it out, so one buffer can serve any position.
            EXPECT_FLOAT_EQ(cached[i].x + 7, direct[i].x) << i;
            EXPECT_FLOAT_EQ(cached[i].y + 9, direct[i].y) << i;
            // The tint is half transparent, so equal colours show that it is already in the cached
            // vertices.
            EXPECT_EQ(cached[i].colour, direct[i].colour) << i;
        }
        Matrix4 world;
        GR_GetMatrix(MATRIX_WORLD, &world);
        // This would be 7 if the cached draw left its translation behind, and later draws would be
        // shifted.
        EXPECT_EQ(world.m[3][0], 0.0f) << "the world matrix restored after the draw";
        device->ClearRecord();
        shapes_.clear();
        VectorCache_Reset();
    }
}

}  // namespace

}  // namespace vector_cache_tests
