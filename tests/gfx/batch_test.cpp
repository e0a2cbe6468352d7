// Tests of the vertex batch on the null device, read from the recorded
// draws and maps: when batches join and when they break, fans, the ring of
// dynamic vertex buffers and its discard/no-overwrite maps, the CPU array,
// and the report of failed device calls.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "gfx_test_support.h"
#include "runner/gfx/batch_internal.h"

namespace {

// One step of a drawing sequence.
struct Step {
    enum Kind { Alloc, SetState } kind;
    int primitive = PRIM_TRIANGLELIST;  // Alloc
    int texture = 0;                     // Alloc: index into the test's textures, -1 none
    int32_t format = VERTEX_FORMAT_TEX_COLOUR_POS;
    int count = 0;
    // Values from 100 up mean a sampler state of slot 0, with 100 added to its number; lower ones
    // are render states.
    int state = 0;  // SetState
    uint32_t value = 0;
};

// Makes an allocation step. The format comes last so that rows using the 24-byte default can leave
// it out.
Step A(int primitive, int texture, int count, int32_t format = VERTEX_FORMAT_TEX_COLOUR_POS) {
    return Step{Step::Alloc, primitive, texture, format, count, 0, 0};
}
Step S(int state, uint32_t value) { return Step{Step::SetState, 0, 0, 0, 0, state, value}; }

// What one recorded draw should show.
struct ExpectedDraw {
    GfxPrimitiveTopology topology;
    // For quads this counts indices, six a quad, not the four vertices written.
    uint32_t vertexCount;
    int texture;  // index, -1: none of the test's textures
    uint32_t stride;
};

struct BatchCase {
    // Also becomes the test's name, so two rows must not share one, even after their punctuation
    // is replaced.
    const char* name;
    std::vector<Step> steps;
    std::vector<ExpectedDraw> draws;
};

constexpr auto kList = GfxPrimitiveTopology::TriangleList;
constexpr auto kStrip = GfxPrimitiveTopology::TriangleStrip;

// The plain numbers are primitives: 1 points, 2 lines, 3 a line strip, 4 triangles, 5 a triangle
// strip, 6 a fan. Two allocations join when primitive, texture, format and states agree at the
// second one, so a state set and set back in between breaks nothing. Strips and fans stand alone,
// since joining them would connect separate shapes. A fan of n vertices becomes (n - 2) * 3 list
// vertices: 5 give 9, and 2 give none.
const BatchCase kBatchCases[] = {
    {"same texture joins", {A(4, 0, 6), A(4, 0, 6)}, {{kList, 12, 0, 24}}},
    {"texture change breaks", {A(4, 0, 6), A(4, 1, 6)}, {{kList, 6, 0, 24}, {kList, 6, 1, 24}}},
    {"strips never join", {A(5, 0, 4), A(5, 0, 4)}, {{kStrip, 4, 0, 24}, {kStrip, 4, 0, 24}}},
    {"line strips never join", {A(3, 0, 2), A(3, 0, 2)},
     {{GfxPrimitiveTopology::LineStrip, 2, 0, 24}, {GfxPrimitiveTopology::LineStrip, 2, 0, 24}}},
    {"a list after a strip starts anew", {A(5, 0, 4), A(4, 0, 3), A(4, 0, 3)}, {{kStrip, 4, 0, 24}, {kList, 6, 0, 24}}},
    {"primitive change breaks", {A(4, 0, 3), A(2, 0, 2)}, {{kList, 3, 0, 24}, {GfxPrimitiveTopology::LineList, 2, 0, 24}}},
    {"point lists join", {A(1, 0, 1), A(1, 0, 1)}, {{GfxPrimitiveTopology::PointList, 2, 0, 24}}},
    {"unknown primitive draws points", {A(9, 0, 2)}, {{GfxPrimitiveTopology::PointList, 2, 0, 24}}},
    {"format change breaks", {A(4, 0, 3), A(4, 0, 3, VERTEX_FORMAT_POS_NORMAL_COLOUR_TEX)},
     {{kList, 3, 0, 24}, {kList, 3, 0, 36}}},
    {"untextured and textured break", {A(4, -1, 3, VERTEX_FORMAT_POS_COLOUR), A(4, 0, 3)},
     {{kList, 3, -1, 16}, {kList, 3, 0, 24}}},
    {"state change breaks", {A(4, 0, 6), S(RS_BLENDENABLE, 0), A(4, 0, 6)}, {{kList, 6, 0, 24}, {kList, 6, 0, 24}}},
    {"state set and set back joins", {A(4, 0, 6), S(RS_BLENDENABLE, 0), S(RS_BLENDENABLE, 1), A(4, 0, 6)},
     {{kList, 12, 0, 24}}},
    {"state set to its value joins", {A(4, 0, 6), S(RS_SRCBLEND, 5), A(4, 0, 6)}, {{kList, 12, 0, 24}}},
    {"sampler change breaks", {A(4, 0, 6), S(100 + SS_ADDRESSU, 0), A(4, 0, 6)}, {{kList, 6, 0, 24}, {kList, 6, 0, 24}}},
    {"fan becomes a list", {A(6, 0, 5)}, {{kList, 9, 0, 24}}},
    {"fans never join", {A(6, 0, 3), A(6, 0, 3)}, {{kList, 3, 0, 24}, {kList, 3, 0, 24}}},
    {"fan of two draws nothing", {A(6, 0, 2)}, {}},
    {"empty allocation draws nothing", {A(4, 0, 0)}, {}},
    // Quads are drawn through the index buffer, six indices a quad.
    {"quads join", {A(PRIM_QUADLIST, 0, 4), A(PRIM_QUADLIST, 0, 4)}, {{kList, 12, 0, 24}}},
    {"quads break on texture", {A(PRIM_QUADLIST, 0, 4), A(PRIM_QUADLIST, 1, 4)}, {{kList, 6, 0, 24}, {kList, 6, 1, 24}}},
    {"quads and lists break", {A(PRIM_QUADLIST, 0, 4), A(4, 0, 6), A(PRIM_QUADLIST, 0, 4)},
     {{kList, 6, 0, 24}, {kList, 6, 0, 24}, {kList, 6, 0, 24}}},
    {"quads break on state", {A(PRIM_QUADLIST, 0, 4), S(RS_BLENDENABLE, 0), A(PRIM_QUADLIST, 0, 4)},
     {{kList, 6, 0, 24}, {kList, 6, 0, 24}}},
};

// Names a case in test listings.
void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.name; }

// Runs one row of the table as a test of its own, with a fresh null device fixture.
class BatchCaseTest : public NullDeviceTest, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(BatchCaseTest, DrawsAsExpected) {
    const BatchCase& c = GetParam();
    // Rows name textures by their index here, because the pointers exist only once the device
    // does.
    GPUTexture* textures[2] = {NewTexture(), NewTexture()};
    for (const Step& step : c.steps) {
        if (step.kind == Step::SetState) {
            if (step.state >= 100) {
                RenderStateManager::SetSamplerState(0, step.state - 100, step.value);
            } else {
                RenderStateManager::SetRenderState(step.state, step.value);
            }
            continue;
        }
        GPUTexture* texture = step.texture >= 0 ? textures[step.texture] : nullptr;
        void* at = GR_AllocVerts(step.primitive, texture, step.format, step.count);
        // The row with a count of 0 checks only that no draw results; the returned pointer is not
        // written through.
        if (step.count > 0) {
            // Fills exactly the memory asked for: 6 vertices of 24 bytes are 144 bytes.
            std::memset(at, 0, static_cast<size_t>(step.count) * static_cast<size_t>(VertexFormat_Stride(step.format)));
        }
    }
    // The last batch stays open until something breaks it, so it must be flushed to be recorded.
    GR_FlushVerts();

    const std::vector<NullGfxDraw>& draws = device->Draws();
    // Fatal on a mismatch, because the loop below indexes the expected draws by the recorded ones.
    ASSERT_EQ(draws.size(), c.draws.size());
    for (size_t i = 0; i < draws.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(draws[i].topology, c.draws[i].topology);
        EXPECT_EQ(draws[i].vertexCount, c.draws[i].vertexCount);
        EXPECT_EQ(draws[i].stride, c.draws[i].stride);
        // A row with -1 makes no claim about the texture bound.
        if (c.draws[i].texture >= 0) {
            EXPECT_EQ(draws[i].textures[0], ResourceId(textures[c.draws[i].texture]));
        }
        EXPECT_NE(draws[i].inputLayout, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, BatchCaseTest, ::testing::ValuesIn(kBatchCases),
                         [](const ::testing::TestParamInfo<BatchCase>& param) {
                             std::string name = param.param.name;
                             for (char& ch : name) {
                                 // GoogleTest accepts only letters, digits and underscores in a
                                 // name, so "same texture joins" becomes "same_texture_joins". The
                                 // cast is needed because isalnum is undefined for negative char
                                 // values.
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

using BatchTest = NullDeviceTest;

TEST_F(BatchTest, FanIsCopiedAsTrianglesAroundTheFirstVertex) {
    // The last argument of AllocMarked is the marker in the first float of the first vertex, and
    // the following vertices count up from it: here 10 to 14.
    AllocMarked(PRIM_TRIANGLEFAN, nullptr, 5, 10.0f);
    GR_FlushVerts();
    ASSERT_EQ(device->Draws().size(), 1u);
    const std::vector<uint8_t>& bytes = device->Draws()[0].vertices;
    ASSERT_EQ(bytes.size(), 9u * 24u);
    // Triangle i takes vertices 0, i + 1 and i + 2, so five fan vertices give three triangles that
    // all start with marker 10.
    const float expected[9] = {10, 11, 12, 10, 12, 13, 10, 13, 14};
    for (int i = 0; i < 9; ++i) {
        float marker;
        std::memcpy(&marker, bytes.data() + i * 24, 4);
        EXPECT_EQ(marker, expected[i]) << "vertex " << i;
    }
}

TEST_F(BatchTest, QuadsAreIndexedIntoTheTrianglesOfSixVertices) {
    // Two quads, the second written at vertex 4 of the same batch: each
    // reads (0, 1, 2), (2, 3, 0) of its own four vertices.
    AllocMarked(PRIM_QUADLIST, nullptr, 4, 10.0f);
    // The markers jump to 20, so an index that reached into the wrong quad would show up as a
    // value from the other range.
    AllocMarked(PRIM_QUADLIST, nullptr, 4, 20.0f);
    GR_FlushVerts();
    ASSERT_EQ(device->Draws().size(), 1u);
    const NullGfxDraw& draw = device->Draws()[0];
    EXPECT_TRUE(draw.indexed);
    EXPECT_EQ(draw.indexBuffer, NullGfxDevice::IdOf(Batch_QuadIndices()));
    EXPECT_EQ(draw.vertexCount, 12u);
    EXPECT_EQ(GR_GetBatchStats().frameVertices, 8u) << "eight vertices written, not twelve";
    // The recorded vertices are in the order the indices fetch them, which is why corners 10 and
    // 12 appear twice although each was written once.
    const float expected[12] = {10, 11, 12, 12, 13, 10, 20, 21, 22, 22, 23, 20};
    ASSERT_EQ(draw.vertices.size(), 12u * 24u);
    for (int i = 0; i < 12; ++i) {
        float marker;
        std::memcpy(&marker, draw.vertices.data() + i * 24, 4);
        EXPECT_EQ(marker, expected[i]) << "vertex " << i;
    }
}

TEST_F(BatchTest, QuadBatchEndsWhereSixteenBitIndicesEnd) {
    // Grow the array past the quad limit first, so that only the limit can
    // break the batch.
    AllocMarked(PRIM_POINTLIST, nullptr, GR_MaxQuadBatchVerts + 64);
    GR_FlushVerts();
    // Drops the draw that only served to grow the array.
    device->ClearRecord();
    // One quad more than the limit allows. The first draw must hold the full number at six indices
    // a quad, and the second the one quad left over.
    for (int q = 0; q < GR_MaxQuadBatchVerts / 4 + 1; ++q) AllocMarked(PRIM_QUADLIST, nullptr, 4);
    GR_FlushVerts();
    ASSERT_EQ(device->Draws().size(), 2u);
    EXPECT_EQ(device->Draws()[0].vertexCount, uint32_t(GR_MaxQuadBatchVerts / 4 * 6));
    EXPECT_EQ(device->Draws()[1].vertexCount, 6u);
}

TEST_F(BatchTest, WithoutTheIndexBufferQuadsAreWrittenAsTriangles) {
    // The builder has to be released first, so that Init creates the index buffer again and runs
    // into the failure set up for it.
    GR_VertexBuilder_Release();
    // The index buffer is the only buffer the builder makes.
    device->FailNext(NullGfxCall::CreateBuffer, GFX_E_OUTOFMEMORY);
    GR_VertexBuilder_Init();
    ASSERT_EQ(Batch_QuadIndices(), nullptr);
    device->ClearRecord();
    AllocMarked(PRIM_QUADLIST, nullptr, 4, 10.0f);
    GR_FlushVerts();
    ASSERT_EQ(device->Draws().size(), 1u);
    const NullGfxDraw& draw = device->Draws()[0];
    EXPECT_FALSE(draw.indexed);
    EXPECT_EQ(draw.topology, kList);
    // The same corner order as the indexed path, (0, 1, 2) and (2, 3, 0), but with six real
    // vertices written for the four requested.
    const float expected[6] = {10, 11, 12, 12, 13, 10};
    ASSERT_EQ(draw.vertices.size(), 6u * 24u);
    for (int i = 0; i < 6; ++i) {
        float marker;
        std::memcpy(&marker, draw.vertices.data() + i * 24, 4);
        EXPECT_EQ(marker, expected[i]) << "vertex " << i;
    }
}

// The markers of a draw's vertices (the first float of each).
std::vector<float> Markers(const NullGfxDraw& draw) {
    // Works only for formats with a stride of 24 bytes, since that size is fixed here.
    std::vector<float> out(draw.vertices.size() / 24);
    for (size_t i = 0; i < out.size(); ++i) std::memcpy(&out[i], draw.vertices.data() + i * 24, 4);
    return out;
}

TEST_F(BatchTest, BatchThatFitsTheCurrentRingBufferIsWrittenInPlace) {
    // Puts a first batch into the ring, so that a current buffer with three used vertices exists
    // for the next one.
    AllocMarked(PRIM_TRIANGLELIST, nullptr, 3);
    GR_FlushVerts();
    device->ClearRecord();
    // The next batch maps the ring buffer as it opens and writes into it.
    AllocMarked(PRIM_TRIANGLELIST, nullptr, 3, 10.0f);
    // Checked before any flush: the map has already been made by the allocation itself.
    ASSERT_EQ(device->Maps().size(), 1u);
    // No-overwrite promises the device that bytes already used for draws are left alone, so the
    // first batch's vertices stay valid.
    EXPECT_EQ(device->Maps()[0].mode, GfxMap::WriteNoOverwrite);
    AllocMarked(PRIM_TRIANGLELIST, nullptr, 3, 20.0f);
    GR_FlushVerts();
    ASSERT_EQ(device->Draws().size(), 1u);
    // The second allocation joined the open batch and used the memory already mapped, so there is
    // still only one map.
    EXPECT_EQ(device->Maps().size(), 1u);
    // The batch starts right behind the three vertices drawn first, at byte 72.
    EXPECT_EQ(device->Draws()[0].offset, 3u * 24u);
    EXPECT_EQ(Markers(device->Draws()[0]), (std::vector<float>{10, 11, 12, 20, 21, 22}));
    // A batch the frame ends without drawing gives its buffer back unmapped.
    AllocMarked(PRIM_TRIANGLELIST, nullptr, 3);
    // Ends the frame while a batch is still open in mapped memory. The buffer must be unmapped for
    // the batch after it to map and draw.
    GR_EndFrameBatch();
    device->ClearRecord();
    AllocMarked(PRIM_TRIANGLELIST, nullptr, 3, 30.0f);
    GR_FlushVerts();
    ASSERT_EQ(device->Draws().size(), 1u);
    EXPECT_EQ(Markers(device->Draws()[0]), (std::vector<float>{30, 31, 32}));
}

TEST_F(BatchTest, BatchThatOutgrowsTheRingBufferIsPlacedAsBefore) {
    // Leave room for 100 vertices in the first member, then grow a batch
    // past it one request at a time: the vertices written in place move with
    // the batch to a fresh member, drawn from its start.
    const int first = static_cast<int>(GR_MinRingBufferBytes / 24) - 100;
    AllocMarked(PRIM_POINTLIST, nullptr, first);
    GR_FlushVerts();
    device->ClearRecord();
    std::vector<float> expected;
    // Thirty requests of 6 make 180 vertices. The first sixteen fit into the 100 free places with
    // 96, and the seventeenth would need 102, so the move comes in the middle of the batch.
    for (int i = 0; i < 30; ++i) {
        // The markers of request i run from i * 100 to i * 100 + 5, so no value occurs twice and a
        // lost or misplaced vertex can be told from the list.
        AllocMarked(PRIM_POINTLIST, nullptr, 6, float(i * 100));
        for (int k = 0; k < 6; ++k) expected.push_back(float(i * 100 + k));
    }
    GR_FlushVerts();
    ASSERT_EQ(device->Draws().size(), 1u);
    EXPECT_EQ(device->Draws()[0].offset, 0u);
    // Drawn from another member than the first, whose free space was too small.
    EXPECT_NE(device->Draws()[0].vertexBuffer, NullGfxDevice::IdOf(Batch_Ring().members[0]->buffer.get()));
    EXPECT_EQ(Markers(device->Draws()[0]), expected);
}

TEST_F(BatchTest, ReleasingTheRingKeepsTheBatchWrittenInPlace) {
    AllocMarked(PRIM_TRIANGLELIST, nullptr, 3);
    GR_FlushVerts();
    // Written directly into the ring buffer, because the first batch left room in it.
    AllocMarked(PRIM_TRIANGLELIST, nullptr, 3, 10.0f);
    // Releases the ring while that batch is still open. Its vertices must be saved from the buffer
    // before the buffer goes, or the flush after Init would have nothing valid to draw.
    GR_VertexBuilder_Release();
    GR_VertexBuilder_Init();
    device->ClearRecord();
    GR_FlushVerts();
    ASSERT_EQ(device->Draws().size(), 1u);
    EXPECT_EQ(Markers(device->Draws()[0]), (std::vector<float>{10, 11, 12}));
}

TEST_F(BatchTest, StateChangeTakesEffectAfterThePendingVertices) {
    GPUTexture* texture = NewTexture();
    AllocMarked(PRIM_TRIANGLELIST, texture, 3);
    // The first three vertices are still pending at this point, so the change must not reach them:
    // they have to be drawn with blending on.
    RenderStateManager::SetRenderState(RS_BLENDENABLE, 0);
    AllocMarked(PRIM_TRIANGLELIST, texture, 3);
    GR_FlushVerts();
    ASSERT_EQ(device->Draws().size(), 2u);
    // The old state belongs to the first draw although it was sent only after the change.
    EXPECT_TRUE(device->Draws()[0].blend.renderTarget[0].blendEnable);
    EXPECT_FALSE(device->Draws()[1].blend.renderTarget[0].blendEnable);
}

TEST_F(BatchTest, UnallocGivesBackTheTail) {
    AllocMarked(PRIM_TRIANGLELIST, nullptr, 6);
    // Gives back the last three of the six vertices, as a caller does that asked for more than it
    // used.
    GR_UnallocVerts(3);
    GR_FlushVerts();
    ASSERT_EQ(device->Draws().size(), 1u);
    EXPECT_EQ(device->Draws()[0].vertexCount, 3u);
}

TEST_F(BatchTest, WiderFormatNeverRunsPastTheArray) {
    // The narrow format grows the array, so its capacity is counted in
    // narrow vertices; two requests of a wider format that each fit the
    // array but together do not must not be joined.
    const int narrowCount = Batch_ArrayBytes() > 0 ? static_cast<int>(Batch_ArrayBytes() / 16 * 2) : 256;
    void* at = GR_AllocVerts(PRIM_POINTLIST, nullptr, VERTEX_FORMAT_POS_COLOUR, narrowCount);
    std::memset(at, 0, static_cast<size_t>(narrowCount) * 16);
    GR_FlushVerts();
    // Measured after the growth: as many whole 36-byte vertices as the array holds. With 4096
    // bytes, for example, that is 113, and two requests make 226. That is below the 256 narrow
    // vertices that fit, but takes 8136 bytes, so the limit must be checked in bytes.
    const int wideCount = static_cast<int>(Batch_ArrayBytes() / 36);
    for (int i = 0; i < 2; ++i) {
        at = GR_AllocVerts(PRIM_POINTLIST, nullptr, VERTEX_FORMAT_POS_NORMAL_COLOUR_TEX, wideCount);
        std::memset(at, 0, static_cast<size_t>(wideCount) * 36);  // the sanitizer catches a write past the array
    }
    GR_FlushVerts();
    uint32_t wideDrawn = 0;
    for (const NullGfxDraw& draw : device->Draws()) {
        if (draw.stride == 36) wideDrawn += draw.vertexCount;
    }
    // Only the total is fixed, not the number of draws: breaking the batch must lose no vertices.
    EXPECT_EQ(wideDrawn, 2u * static_cast<uint32_t>(wideCount));
}

TEST_F(BatchTest, BatchesAppendWithNoOverwriteAtStrideAlignedOffsets) {
    // Leaves the ring's write position at byte 16, which is not a multiple of the next format's
    // stride.
    void* at = GR_AllocVerts(PRIM_POINTLIST, nullptr, VERTEX_FORMAT_POS_COLOUR, 1);
    std::memset(at, 0, 16);
    GR_FlushVerts();
    AllocMarked(PRIM_POINTLIST, nullptr, 2);
    GR_FlushVerts();

    const std::vector<NullGfxDraw>& draws = device->Draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].vertexBuffer, draws[1].vertexBuffer);
    EXPECT_EQ(draws[0].offset, 0u);
    EXPECT_EQ(draws[1].offset, 24u);  // 16 rounded up to the stride of 24
    const std::vector<NullGfxMap>& maps = device->Maps();
    ASSERT_EQ(maps.size(), 2u);
    // The first use of a buffer may discard its contents. The second batch shares the buffer with
    // a draw already issued, so it must be mapped without a discard.
    EXPECT_EQ(maps[0].mode, GfxMap::WriteDiscard);
    EXPECT_EQ(maps[1].mode, GfxMap::WriteNoOverwrite);
}

TEST_F(BatchTest, BatchLargerThanTheMinimumGetsABufferOfItsOwnSize) {
    const int count = 30000;  // 720000 bytes of format 24
    AllocMarked(PRIM_POINTLIST, nullptr, count);
    GR_FlushVerts();
    const BatchRing& ring = Batch_Ring();
    ASSERT_FALSE(ring.members.empty());
    // The new member is made to the size of the batch, not rounded up to a multiple of the
    // minimum.
    EXPECT_EQ(ring.members.back()->size, static_cast<uint32_t>(count) * 24u);
    EXPECT_EQ(ring.members.back()->flags, GPU_VERTEX_BUFFER_DYNAMIC);
    ASSERT_EQ(device->Draws().size(), 1u);
    EXPECT_EQ(device->Draws()[0].vertexCount, static_cast<uint32_t>(count));
}

TEST_F(BatchTest, RingNeverDiscardsABufferUsedThisFrame) {
    // Nearly fill a member, then ask for more than is left, twice: each time
    // the members used this frame are passed over and a new one is made.
    const int nearlyFull = static_cast<int>(GR_MinRingBufferBytes / 24) - 10;
    // The first count leaves 10 free vertices, too few for 100. The second leaves fewer than
    // nearlyFull needs, so the third batch also calls for a new member, which makes three.
    for (int count : {nearlyFull, 100, nearlyFull}) {
        AllocMarked(PRIM_POINTLIST, nullptr, count);
        GR_FlushVerts();
    }
    ASSERT_EQ(Batch_Ring().members.size(), 3u);
    ASSERT_EQ(device->Draws().size(), 3u);
    EXPECT_NE(device->Draws()[0].vertexBuffer, device->Draws()[1].vertexBuffer);
    EXPECT_NE(device->Draws()[1].vertexBuffer, device->Draws()[2].vertexBuffer);
    EXPECT_NE(device->Draws()[0].vertexBuffer, device->Draws()[2].vertexBuffer);
    // A member is mapped once here, at its first use, so no map may be of the appending kind.
    for (const NullGfxMap& map : device->Maps()) EXPECT_EQ(map.mode, GfxMap::WriteDiscard);

    // Next frame: the third member is full, and the first, unused this
    // frame, is taken again from its start with a discard.
    GR_EndFrameBatch();
    device->ClearRecord();
    // The third member has only 10 vertices left. Since a new frame has begun, the first member
    // may be discarded now, and no fourth one is made.
    AllocMarked(PRIM_POINTLIST, nullptr, nearlyFull);
    GR_FlushVerts();
    ASSERT_EQ(Batch_Ring().members.size(), 3u);
    ASSERT_EQ(device->Draws().size(), 1u);
    EXPECT_EQ(device->Draws()[0].offset, 0u);
    ASSERT_EQ(device->Maps().size(), 1u);
    EXPECT_EQ(device->Maps()[0].mode, GfxMap::WriteDiscard);
    EXPECT_EQ(device->Maps()[0].resource, NullGfxDevice::IdOf(Batch_Ring().members[0]->buffer.get()));
}

TEST_F(BatchTest, FrameFiguresAreFoldedAtTheEndOfTheFrame) {
    // A copy, not a reference, so the counters that run on across tests can be compared by their
    // increase.
    const GRBatchStats before = GR_GetBatchStats();
    AllocMarked(PRIM_TRIANGLELIST, nullptr, 6);
    GR_FlushVerts();
    EXPECT_EQ(GR_GetBatchStats().frameVertices, 6u);
    EXPECT_EQ(GR_GetBatchStats().batchesDrawn, before.batchesDrawn + 1);
    EXPECT_EQ(GR_GetBatchStats().allocCalls, before.allocCalls + 1);
    GR_EndFrameBatch();
    EXPECT_EQ(GR_GetBatchStats().frameVertices, 0u);
    // At least 6 and not exactly 6, because an earlier frame may have drawn more.
    EXPECT_GE(GR_GetBatchStats().largestFrameVertices, 6u);
    EXPECT_EQ(GR_GetBatchStats().frame, before.frame + 1);
}

TEST_F(BatchTest, EndOfFrameClosesTheBatchWithoutDrawing) {
    AllocMarked(PRIM_TRIANGLELIST, nullptr, 3);
    // The three pending vertices are dropped, so whoever wants them on screen must flush before
    // the frame ends. The flush that follows finds an empty batch.
    GR_EndFrameBatch();
    GR_FlushVerts();
    EXPECT_TRUE(device->Draws().empty());
}

TEST_F(BatchTest, ForgettingTheBatchTextureDrawsItsVerticesFirst) {
    GPUTexture* texture = NewTexture();
    AllocMarked(PRIM_TRIANGLELIST, texture, 3);
    // The open batch still refers to the texture, so it has to be drawn before the texture is
    // forgotten. There is no flush in this test: the draw comes from this call.
    GR_Batch_ForgetTexture(texture);
    ASSERT_EQ(device->Draws().size(), 1u);
    EXPECT_EQ(device->Draws()[0].textures[0], ResourceId(texture));
}

TEST_F(BatchTest, FailedMapDrawsNothingAndIsReported) {
    // Set up before the allocation, because the map may be made there as well as in the flush.
    device->FailNext(NullGfxCall::Map, GFX_E_OUTOFMEMORY);
    AllocMarked(PRIM_TRIANGLELIST, nullptr, 3);
    GR_FlushVerts();
    EXPECT_TRUE(device->Draws().empty());
    EXPECT_TRUE(Logged("Call: GR_D3D_Context->Map"));
    // The batch was emptied: the next one draws normally.
    AllocMarked(PRIM_TRIANGLELIST, nullptr, 3);
    GR_FlushVerts();
    // The failure applied to one call only, and the vertices of the failed batch do not turn up in
    // this draw.
    EXPECT_EQ(device->Draws().size(), 1u);
}

TEST_F(BatchTest, FrozenVertexBufferDrawsFromItsOwnBuffer) {
    GPUVertexBuffer frozen;
    ASSERT_TRUE(frozen.Create(VERTEX_FORMAT_POS_COLOUR, 6, 0));
    ASSERT_NE(frozen.buffer, nullptr);
    // Flags of 0 give a buffer in default memory, filled through Upload, while the ring's members
    // are dynamic and mapped.
    EXPECT_EQ(frozen.buffer->Desc().usage, GfxUsage::Default);
    // Six vertices of 16 bytes.
    EXPECT_EQ(frozen.size, 96u);
    // Longer than the 96-byte buffer on purpose: the upload must stop at the buffer's end.
    std::vector<uint8_t> data(200, 0xAB);
    frozen.Upload(data.data(), 200);  // clipped to the buffer
    ASSERT_EQ(device->Uploads().size(), 1u);
    EXPECT_EQ(device->Uploads()[0].box.right, 96u);

    // Left pending, so that the call below has to draw it first to keep the drawing order.
    AllocMarked(PRIM_TRIANGLELIST, nullptr, 3);
    GR_DrawVertexBuffer(PRIM_TRIANGLELIST, 6, 0, VERTEX_FORMAT_POS_COLOUR, nullptr, &frozen);
    // Without a buffer the call returns having drawn nothing, so the count below stays at two.
    GR_DrawVertexBuffer(PRIM_TRIANGLELIST, 6, 0, VERTEX_FORMAT_POS_COLOUR, nullptr, nullptr);
    ASSERT_EQ(device->Draws().size(), 2u);  // the pending batch, then the frozen buffer
    EXPECT_EQ(device->Draws()[1].vertexBuffer, NullGfxDevice::IdOf(frozen.buffer.get()));
    EXPECT_EQ(device->Draws()[1].stride, 16u);
    frozen.Release();
}

TEST_F(BatchTest, UnknownBuiltFormatHasStrideOneAndIsNotDrawn) {
    // The format carries the custom bit but was never built, so it has no known layout. With a
    // stride of one, three vertices take three bytes, and the memset must not write more.
    void* at = GR_AllocVerts(PRIM_TRIANGLELIST, nullptr, VERTEX_FORMAT_CUSTOM_BIT | 0xFFFFF, 3);
    std::memset(at, 0, 3);
    GR_FlushVerts();
    EXPECT_TRUE(Logged("Invalid vertex format: 0x10fffff\n"));
    EXPECT_TRUE(Logged("Draw failed due to invalid input layout\n"));
    EXPECT_TRUE(device->Draws().empty());
}

TEST_F(BatchTest, ReportNamesTheCallAndLatchesDeviceRemoval) {
    struct ReportCase {
        GfxResult result;
        const char* call;
        const char* expected;  // empty: nothing logged
    };
    // The order of the rows matters. The removal in the fourth row sets a flag that silences later
    // reports, so a failure that would otherwise be logged yields nothing in the fifth. GFX_FALSE
    // is a success code and is not reported either.
    const ReportCase cases[] = {
        {GFX_OK, "GR_D3D_Device->CreateBuffer", ""},
        {GFX_FALSE, "GR_D3D_Device->CreateBuffer", ""},
        {GFX_E_INVALIDARG, "GR_D3D_Device->CreateBuffer",
         "Call: GR_D3D_Device->CreateBuffer at line 12 in file batch.cpp"},
        {GFX_ERROR_DEVICE_REMOVED, "GR_D3D_Device->CreateTexture2D", "\nDevice lost - reason: 0x887a0006\n"},
        {GFX_E_FAIL, "GR_D3D_Device->CreateBlendState", ""},  // quiet after a removal
    };
    // The reported result is "removed", but the line must give the reason the device itself
    // returns, 0x887a0006.
    device->SetRemovedReason(GFX_ERROR_DEVICE_HUNG);
    for (const ReportCase& c : cases) {
        // Emptied for each row, so that a count of one means this call logged exactly one line.
        lines.clear();
        // The path mixes both kinds of separator, and the report must cut it down to batch.cpp.
        GR_ReportHResult(c.result, c.call, "C:\\src\\gfx/batch.cpp", 12);
        if (std::string(c.expected).empty()) {
            EXPECT_TRUE(lines.empty()) << c.call;
        } else {
            ASSERT_EQ(lines.size(), 1u) << c.call;
            // Searching backwards from position 0 can match only at the start, so this tests the
            // prefix of the line.
            EXPECT_EQ(lines[0].rfind("Win32 function failed: HRESULT: 0x", 0), 0u) << lines[0];
            EXPECT_NE(lines[0].find(c.expected), std::string::npos) << lines[0];
        }
    }
    // The flag is still set after the last row: a later result does not clear it.
    EXPECT_TRUE(g_DeviceRemovedReported);
}

}  // namespace
