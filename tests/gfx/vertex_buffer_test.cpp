// Vertex buffers on the null device: capacities, the checked writers'
// element search and messages, end with a half-written vertex, submit
// ranges and the cutting of large lists, frozen buffers, buffers made from
// byte buffers, and release mode's unchecked writers (the same bytes; no
// writes into free or frozen buffers).
#include <cstring>
#include <string>
#include <vector>

#include "runner/core/reference.h"
#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/gfx/vertex_buffer.h"
#include "runner/gfx/vertex_format.h"
#include "runner/vm/function_registry.h"
#include "tests/gfx/device_test_support.h"
#include "tests/support/call_registered.h"

namespace {

// Drives vertex buffers mainly through their registered script functions on a test device, then
// looks at the stored bytes, counts, draw statistics and error texts. The fixture installs a raise
// hook that copies each message into this vector, while log output is read from the base fixture's
// lines. Both gather until cleared, so a test clears them just before the step it wants to judge.
// Format tables, buffer tables, the function registry and the writer mode are global: the fixture
// empties the first three after each test, and a test that selects the unchecked writers selects
// the checked ones again itself.
std::vector<std::string> g_raised;

class VertexBufferTest : public RunnerDeviceTest {
protected:
    void SetUp() override {
        RunnerDeviceTest::SetUp();
        g_raised.clear();
        // The lambda captures nothing, which is why the messages go to a variable at namespace
        // scope. Storing a std::string copies the text, so the message need not outlive the hook
        // call.
        Core_SetRaiseErrorHook([](const char* message) { g_raised.emplace_back(message); });
        Function_FreeAll();
        VertexBuffer_RegisterBuiltins();
    }
    void TearDown() override {
        // The reverse of SetUp: buffers go before the formats they name by id, and the base
        // fixture is torn down last.
        VertexBuffer_FreeAll();
        VertexFormat_FreeAll();
        Function_FreeAll();
        Core_SetRaiseErrorHook(nullptr);
        RunnerDeviceTest::TearDown();
    }
    // A format of the given (type, usage) elements.
    static int32_t Format(std::initializer_list<std::pair<int32_t, int32_t>> elements) {
        // The order of the pairs is the order of the elements in the vertex. A FLOAT2 position
        // followed by a colour gives 8 + 4 = 12 bytes.
        VertexFormat_Begin();
        for (const auto& [type, usage] : elements) VertexFormat_AddElement(type, usage);
        return VertexFormat_End();
    }
    // Calls a script function with real arguments and reduces its result to one number: a
    // reference gives its index, a real or bool its value, and other kinds give -12345, so that a
    // missing result does not pass for an index or a count. Indices returned here are passed back
    // as plain reals in later calls.
    static double Call(const char* name, std::vector<double> values) {
        std::vector<RValue> args = RealArguments(values);
        RValue r = CallRegistered(name, args);
        const double answer = r.kind == VALUE_REF ? double(RValue_RefIndex(&r)) : r.kind == VALUE_REAL || r.kind == VALUE_BOOL ? r.real : -12345;
        // The number has been taken out of r by now, so freeing it cannot disturb the answer.
        RValue_Free(&r);
        return answer;
    }
    // A position-and-colour buffer of n vertices, ended.
    static int32_t Filled(int32_t format, int n) {
        const int32_t b = int32_t(Call("vertex_create_buffer", {}));
        Call("vertex_begin", {double(b), double(format)});
        // Vertex i lies at (i, 0) in opaque white. Both elements must be written for each vertex,
        // because vertex_end refuses a half-written one. With n of 0 the loop writes nothing.
        for (int i = 0; i < n; ++i) {
            Call("vertex_position", {double(b), double(i), 0});
            Call("vertex_colour", {double(b), 0xFFFFFF, 1});
        }
        Call("vertex_end", {double(b)});
        return b;
    }
    // Counts the out-of-order messages among the log lines since lines was last cleared. The
    // comparison adds 1 for a matching line and 0 otherwise.
    static int Warnings() {
        int n = 0;
        for (const std::string& line : lines) n += line.find("filled out of order") != std::string::npos;
        return n;
    }
};

TEST_F(VertexBufferTest, CapacitiesAndTheCheckedWritersElementSearch) {
    EXPECT_EQ(Call("vertex_get_buffer_size", {Call("vertex_create_buffer", {})}), 32768);
    // A request for 10 bytes is raised to 256, while the plain create call above starts at 32768.
    EXPECT_EQ(Call("vertex_get_buffer_size", {Call("vertex_create_buffer_ext", {10})}), 256);
    // A starting size past 256 MiB (-1 is 4 GiB as an unsigned size) is refused, not allocated.
    for (const double size : {-1.0, 268435457.0}) {
        g_raised.clear();
        EXPECT_EQ(Call("vertex_create_buffer_ext", {size}), -1) << size;
        ASSERT_EQ(g_raised.size(), 1u) << size;
        // The expected number goes through int64_t because converting a negative double straight
        // to an unsigned type is undefined. -1.0 becomes 4294967295, and 268435457 is one byte
        // over the limit.
        EXPECT_EQ(g_raised[0], "vertex_create_buffer_ext: size " + std::to_string(uint32_t(int64_t(size))) +
                                   " is more than the 268435456 bytes a buffer can start with")
            << size;
    }
    // The last refusal above is still in the vector, and a later check expects it to be empty.
    g_raised.clear();

    const int32_t f = Format({{VERTEX_TYPE_FLOAT2, VERTEX_USAGE_POSITION},
                              {VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR},
                              {VERTEX_TYPE_FLOAT2, VERTEX_USAGE_TEXCOORD}});
    // 8 bytes of position, 4 of colour and 8 of texture coordinate.
    EXPECT_EQ(VertexFormat_Stride(f), 20);
    const double b = Call("vertex_create_buffer", {});
    Call("vertex_begin", {b, double(f)});
    lines.clear();
    // The texture coordinate is the third element, so writing it first passes over two unwritten
    // ones and logs a line for each. The write is still accepted.
    Call("vertex_texcoord", {b, 0, 0});
    EXPECT_EQ(Warnings(), 2) << "position and colour not yet written";
    lines.clear();
    Call("vertex_colour", {b, 0, 1});
    EXPECT_EQ(Warnings(), 1);
    // The position comes last but fills the final gap, so the vertex is complete and the count
    // becomes 1.
    Call("vertex_position", {b, 1, 2});
    EXPECT_EQ(Call("vertex_get_number", {b}), 1);

    // Two texture coordinates fill in declaration order; a third raises.
    const int32_t two = Format({{VERTEX_TYPE_FLOAT2, VERTEX_USAGE_TEXCOORD}, {VERTEX_TYPE_FLOAT2, VERTEX_USAGE_TEXCOORD},
                                {VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR}});
    const double c = Call("vertex_create_buffer", {});
    Call("vertex_begin", {c, double(two)});
    Call("vertex_texcoord", {c, 1, 2});
    Call("vertex_texcoord", {c, 3, 4});
    EXPECT_TRUE(g_raised.empty());
    // Both texture coordinates are taken and the colour is still missing, so the vertex is
    // unfinished. The call is refused instead of starting the next vertex.
    Call("vertex_texcoord", {c, 5, 6});
    ASSERT_EQ(g_raised.size(), 1u);
    EXPECT_EQ(g_raised[0], "VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
    float stored[4];
    // The two FLOAT2 elements fill the first 16 bytes. Finding 1, 2, 3, 4 there shows that the
    // refused 5, 6 overwrote neither. Copying the bytes out avoids reading a byte array through a
    // float pointer.
    std::memcpy(stored, VertexBuffer_Get(int32_t(c))->data.data(), 16);
    EXPECT_EQ((std::vector<float>(stored, stored + 4)), (std::vector<float>{1, 2, 3, 4}));

    // End with a half-written vertex raises and keeps the buffer open.
    g_raised.clear();
    Call("vertex_end", {c});
    EXPECT_EQ(g_raised, std::vector<std::string>{"Must finish writing vertex before end."});
    // The vertex still lacks its colour. The format staying set is what marks the buffer as open,
    // and the table below relies on that.
    EXPECT_EQ(VertexBuffer_Get(int32_t(c))->writingFormat, two);

    // Other refusals, as a table.
    struct Case {
        const char* name;
        std::vector<double> args;
        const char* raised;
    };
    // These rows use c while it is open with the format two, which has no normal element. No
    // buffer exists at index 99 and no format has the id 12345.
    const Case cases[] = {
        {"vertex_position", {c, 1}, "VERTEX BUILDER: Illegal argument count"},
        {"vertex_normal", {c, 0, 0, 1}, "VERTEX BUILDER: Vertex format does not contain selected type.\n\n"},
        {"vertex_position", {99, 1, 2}, "VERTEX BUILDER: Illegal vertex buffer specified."},
        {"vertex_begin", {c, 12345}, "Illegal vertex format specified"},
        {"vertex_create_buffer", {1}, "vertex_create_buffer: Illegal argument count"},
        {"vertex_delete_buffer", {99}, "vertex_delete_buffer: Invalid vertex buffer specified"},
    };
    for (const Case& k : cases) {
        g_raised.clear();
        Call(k.name, k.args);
        // A refusal must raise exactly one message. The assertion also guards the index in the
        // next line.
        ASSERT_EQ(g_raised.size(), 1u) << k.name;
        EXPECT_EQ(g_raised[0], k.raised) << k.name;
    }
}

TEST_F(VertexBufferTest, SubmitRangesCutsAndFrozenBuffers) {
    Start();
    ASSERT_TRUE(GR_BeginFrame());
    const int32_t f = Format({{VERTEX_TYPE_FLOAT2, VERTEX_USAGE_POSITION}, {VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR}});
    const int32_t b = Filled(f, 12);
    // Gives the number of vertices a submit adds to the frame. The first flush keeps vertices
    // already pending out of the difference, and the second makes the new ones count before the
    // figure is read again.
    auto drawn = [](auto submit) {
        GR_FlushVerts();
        const uint64_t before = GR_GetBatchStats().frameVertices;
        submit();
        GR_FlushVerts();
        return GR_GetBatchStats().frameVertices - before;
    };
    // A count of -1 takes the rest: 12 vertices from offset 5 leave 7. In the next line offset 12
    // is one past the last vertex, which draws nothing and raises nothing.
    EXPECT_EQ(drawn([&] { Call("vertex_submit_ext", {double(b), 1, -1, 5, -1}); }), 7u);
    EXPECT_EQ(drawn([&] { Call("vertex_submit_ext", {double(b), 1, -1, 12, 3}); }), 0u);
    EXPECT_TRUE(g_raised.empty());

    // 20,000 triangle-list vertices go in pieces of whole triangles; as a
    // strip they are refused with the size line.
    const int32_t big = Filled(f, 20000);
    // 20,000 vertices are 6,666 triangles with two vertices over, and the expected count includes
    // those two.
    EXPECT_EQ(drawn([&] { Call("vertex_submit", {double(big), 4, -1}); }), 20000u);
    // This refusal is a log line and not a raised error, so it is lines that has to be empty
    // beforehand.
    lines.clear();
    EXPECT_EQ(drawn([&] { Call("vertex_submit", {double(big), 5, -1}); }), 0u);
    EXPECT_EQ(lines, std::vector<std::string>{"vertex_submit()::size exceeds maximum allowable size\n"});

    // Frozen: drawn from the GPU; a fan is refused; writers refuse it.
    EXPECT_EQ(Call("vertex_freeze", {double(b)}), 0);
    EXPECT_TRUE(VertexBuffer_Get(b)->frozen);
    // Freezing gives up the bytes held in memory, so later code must not expect to read a frozen
    // buffer's vertices from data.
    EXPECT_TRUE(VertexBuffer_Get(b)->data.empty());
    Call("vertex_submit", {double(b), 4, -1});
    EXPECT_TRUE(g_raised.empty());
    Call("vertex_submit", {double(b), 6, -1});
    EXPECT_EQ(g_raised, std::vector<std::string>{"vertex_submit: Primitive type error."});
    g_raised.clear();
    // Freezing is one-way: a second freeze of the same buffer raises an error.
    Call("vertex_freeze", {double(b)});
    EXPECT_EQ(g_raised, std::vector<std::string>{"vertex_freeze: Illegal vertex buffer specified."});
    GR_EndFrame(false);
}

// A buffer whose vertex count claims more bytes than it holds: begun again
// with a narrower format and submitted before vertex_end, or filled by
// unchecked writes smaller than the format's elements. Submits and copies
// take only the vertices that are there in full; a submit between begin
// and end is refused.
TEST_F(VertexBufferTest, SubmitsAndCopiesTakeOnlyTheVerticesTheDataHolds) {
    Start();
    ASSERT_TRUE(GR_BeginFrame());
    const int32_t wide = Format({{VERTEX_TYPE_FLOAT3, VERTEX_USAGE_POSITION},
                                 {VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR},
                                 {VERTEX_TYPE_FLOAT4, VERTEX_USAGE_TEXCOORD}});
    const int32_t narrow = Format({{VERTEX_TYPE_FLOAT2, VERTEX_USAGE_POSITION}, {VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR}});
    // 12 bytes of position, 4 of colour and 16 for the four floats.
    ASSERT_EQ(VertexFormat_Stride(wide), 32);
    auto drawn = [](int32_t b) {
        GR_FlushVerts();
        const uint64_t before = GR_GetBatchStats().frameVertices;
        Call("vertex_submit", {double(b), 4, -1});
        GR_FlushVerts();
        return GR_GetBatchStats().frameVertices - before;
    };

    // Begun again with the narrow format: the wide one is still the
    // buffer's until vertex_end.
    const double begun = Call("vertex_create_buffer_ext", {10});
    Call("vertex_begin", {begun, double(wide)});
    Call("vertex_position_3d", {begun, 0, 0, 0});
    Call("vertex_colour", {begun, 0xFFFFFF, 1});
    Call("vertex_float4", {begun, 0, 0, 0, 0});
    Call("vertex_end", {begun});
    Call("vertex_begin", {begun, double(narrow)});
    // 300 narrow vertices take 300 * 12 = 3600 bytes, but at the wide stride of 32 they would
    // claim 9600. That gap is why a submit before vertex_end has to be refused.
    for (int i = 0; i < 300; ++i) {
        Call("vertex_position", {begun, double(i), 0});
        Call("vertex_colour", {begun, 0xFFFFFF, 1});
    }
    g_raised.clear();
    EXPECT_EQ(drawn(int32_t(begun)), 0u);
    EXPECT_EQ(g_raised, std::vector<std::string>{"vertex_submit: vertex buffer is still being written (vertex_end not called)"});
    Call("vertex_end", {begun});
    g_raised.clear();
    // vertex_end makes the narrow format the buffer's own, so the count and the stride agree
    // again.
    EXPECT_EQ(drawn(int32_t(begun)), 300u) << "after vertex_end, all of them";
    EXPECT_TRUE(g_raised.empty());

    // Unchecked writes of 12 bytes a vertex against a 32-byte format.
    VertexBuffer_SelectReleaseMode(false);
    const double shortVertices = Call("vertex_create_buffer_ext", {10});
    Call("vertex_begin", {shortVertices, double(wide)});
    // 900 writes of 4 bytes make 3600 bytes. The unchecked writers count elements and not bytes:
    // the wide format has three, so three writes make a vertex and the count reaches 300.
    for (int i = 0; i < 3 * 300; ++i) Call("vertex_float1", {shortVertices, 1});
    Call("vertex_end", {shortVertices});
    // The mode is global, so it goes back to the checked writers before the submits and before
    // other tests run.
    VertexBuffer_SelectReleaseMode(true);
    const VertexBuffer& source = *VertexBuffer_Get(int32_t(shortVertices));
    ASSERT_EQ(source.vertexCount, 300);
    ASSERT_EQ(source.writePosition, 3600u);
    // 3600 / 32 rounds down to 112. Those vertices use 3584 bytes, and the last 16 bytes are half
    // a vertex that is neither drawn nor copied.
    const int32_t held = 3600 / 32;
    EXPECT_EQ(VertexBuffer_HeldVertices(source, 32), held);
    EXPECT_EQ(drawn(int32_t(shortVertices)), uint64_t(held));
    const double copy = Call("vertex_create_buffer_ext", {10});
    Call("vertex_update_buffer_from_vertex", {copy, 0, shortVertices});
    // The destination's count comes from the vertices copied, 112, and not from the 300 the source
    // claims.
    EXPECT_EQ(VertexBuffer_Get(int32_t(copy))->vertexCount, held);
    EXPECT_TRUE(g_raised.empty());
    GR_EndFrame(false);
}

TEST_F(VertexBufferTest, BuffersFromByteBuffers) {
    const int32_t f = Format({{VERTEX_TYPE_FLOAT3, VERTEX_USAGE_POSITION}, {VERTEX_TYPE_FLOAT3, VERTEX_USAGE_NORMAL}});
    ASSERT_EQ(VertexFormat_Stride(f), 24);
    const int32_t bytes = Buffer_Create(64, 0, 1);
    std::vector<uint8_t> fifty(50, 7);
    Buffer_WriteBytes(bytes, fifty.data(), 50);
    const double v = Call("vertex_create_buffer_from_buffer", {double(bytes), double(f)});
    ASSERT_GE(v, 0);
    // 50 bytes at 24 a vertex hold two whole vertices. The 2 bytes left over stay in the buffer
    // but are not counted.
    EXPECT_EQ(Call("vertex_get_number", {v}), 2);
    EXPECT_EQ(Call("vertex_get_buffer_size", {v}), 50) << "exactly the used bytes";
    // Two vertices from byte 40 ask for 48 bytes, but the source has only bytes 40 to 49 in use.
    // Index 9 is therefore the last byte copied, and index 30 lies in the zero-filled rest.
    const double ext = Call("vertex_create_buffer_from_buffer_ext", {double(bytes), double(f), 40, 2});
    ASSERT_GE(ext, 0);
    EXPECT_EQ(Call("vertex_get_buffer_size", {ext}), 48);
    EXPECT_EQ(Call("vertex_get_number", {ext}), 2);
    EXPECT_EQ(VertexBuffer_Get(int32_t(ext))->data[9], 7) << "from byte 40: ten bytes, then the rest stays 0";
    EXPECT_EQ(VertexBuffer_Get(int32_t(ext))->data[30], 0);
    // The fixture frees vertex buffers and formats but not byte buffers, so the test does it.
    Buffer_Free(bytes);
}

TEST_F(VertexBufferTest, ReleaseModeWritesTheSameBytesAndNothingIntoFreeOrFrozenBuffers) {
    const int32_t f = Format({{VERTEX_TYPE_FLOAT2, VERTEX_USAGE_POSITION},
                              {VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR},
                              {VERTEX_TYPE_FLOAT4, VERTEX_USAGE_TEXCOORD}});
    // Writes the same three vertices of 8 + 4 + 16 = 28 bytes whichever writers are selected, so
    // the two results can be compared byte for byte.
    auto fill = [&] {
        const double b = Call("vertex_create_buffer", {});
        Call("vertex_begin", {b, double(f)});
        for (int i = 0; i < 3; ++i) {
            Call("vertex_position", {b, double(i), 2});
            Call("vertex_colour", {b, 0x123456, 0.5});
            Call("vertex_float4", {b, 1, 2, 3, 4});
        }
        Call("vertex_end", {b});
        return int32_t(b);
    };
    const int32_t checked = fill();
    VertexBuffer_SelectReleaseMode(false);
    const int32_t unchecked = fill();
    const VertexBuffer& a = *VertexBuffer_Get(checked);
    const VertexBuffer& u = *VertexBuffer_Get(unchecked);
    EXPECT_EQ(a.vertexCount, 3);
    EXPECT_EQ(u.vertexCount, 3);
    // Must hold before the comparison below, which uses one length, 84 bytes, for both buffers.
    ASSERT_EQ(a.writePosition, u.writePosition);
    EXPECT_EQ(std::memcmp(a.data.data(), u.data.data(), a.writePosition), 0);

    // Unchecked writes into a deleted slot, a frozen buffer or an index past
    // the table change nothing.
    Call("vertex_delete_buffer", {double(unchecked)});
    Call("vertex_normal", {double(unchecked), 1, 2, 3});
    Call("vertex_position", {9999, 1, 2});
    // Sets the flag by hand instead of calling vertex_freeze, so the data and write position stay
    // in place and a stray write would show.
    VertexBuffer_Get(checked)->frozen = true;
    const uint32_t position = a.writePosition;
    Call("vertex_float4", {double(checked), 1, 2, 3, 4});
    EXPECT_EQ(a.writePosition, position);
    VertexBuffer_Get(checked)->frozen = false;
    VertexBuffer_SelectReleaseMode(true);
    // Alpha goes into the top byte and is clamped to 0 to 1 first: 2.0 gives 0xFF and -1.0 gives
    // 0x00. The lower 24 bits keep the colour as given.
    EXPECT_EQ(VertexBuffer_PackColour(0x123456, 2.0f), 0xFF123456u);
    EXPECT_EQ(VertexBuffer_PackColour(0x123456, -1.0f), 0x00123456u);
}

TEST_F(VertexBufferTest, UpdatesFromByteBuffersAndOtherVertexBuffers) {
    const int32_t f = Format({{VERTEX_TYPE_FLOAT2, VERTEX_USAGE_POSITION}, {VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR}});
    // With 12-byte vertices, a holds 48 bytes and b holds 24.
    const int32_t a = Filled(f, 4), b = Filled(f, 2);
    const int32_t bytes = Buffer_Create(48, 0, 1);
    std::vector<uint8_t> ones(48, 1);
    Buffer_WriteBytes(bytes, ones.data(), 48);
    struct Case {
        const char* name;
        std::vector<double> args;
        const char* raised;  // "" for none
    };
    // The rows run in order on the same buffer a, and the checks after the loop depend on their
    // combined effect. Offset 6 and size 10 are not multiples of the 12-byte vertex. -4 is not one
    // either, yet it gets the message about the sign, so the sign is tested first.
    const Case cases[] = {
        {"vertex_update_buffer_from_buffer", {double(a), 6, double(bytes)},
         "vertex_update_buffer_from_buffer: destination offset must be aligned to a vertex element"},
        {"vertex_update_buffer_from_buffer", {double(a), 0, double(bytes), 0, 10},
         "vertex_update_buffer_from_buffer: destination size must be aligned to a vertex element"},
        {"vertex_update_buffer_from_buffer", {double(a), -4, double(bytes)},
         "vertex_update_buffer_from_buffer: destination offset must be a positive number"},
        {"vertex_update_buffer_from_buffer", {double(a), 0, 99}, "vertex_update_buffer_from_buffer: specified buffer doesn't exists"},
        // A source offset past the used bytes copies nothing.
        {"vertex_update_buffer_from_buffer", {double(a), 0, double(bytes), 100}, ""},
        {"vertex_update_buffer_from_buffer", {double(a), 12, double(bytes), 0, 24}, ""},
        {"vertex_update_buffer_from_vertex", {double(a), 0, double(a)},
         "vertex_update_buffer_from_vertex: source and destination cannot be the same vertex buffer"},
        {"vertex_update_buffer_from_vertex", {double(a), 0, 99},
         "vertex_update_buffer_from_vertex: source vertex buffer index is out of range"},
        // A source vertex past the source's vertices copies nothing.
        {"vertex_update_buffer_from_vertex", {double(a), 0, double(b), 7}, ""},
        {"vertex_update_buffer_from_vertex", {double(a), 5, double(b)}, ""},
    };
    for (const Case& c : cases) {
        g_raised.clear();
        Call(c.name, c.args);
        if (*c.raised) {
            ASSERT_EQ(g_raised.size(), 1u) << c.name;
            EXPECT_EQ(g_raised[0], c.raised) << c.name;
        } else {
            // The streamed text is evaluated only when the check fails, and then the vector has a
            // first element.
            EXPECT_TRUE(g_raised.empty()) << c.name << ": " << g_raised.front();
        }
    }
    const VertexBuffer& d = *VertexBuffer_Get(a);
    EXPECT_EQ(d.data[12], 1) << "bytes 12 to 35 came from the byte buffer";
    // Byte 36 starts vertex 3, just past the copied range. Its x is still 3.0 from the fill, whose
    // lowest byte is 0.
    EXPECT_EQ(d.data[36], 0);
    EXPECT_EQ(d.vertexCount, 7) << "vertices 5 and 6 came from the other buffer";
    // Two vertices written from vertex 5 on end at 7, and 7 * 12 = 84. The copy moved the end past
    // the 4 vertices the buffer had, leaving vertex 4 as a gap.
    EXPECT_EQ(d.writePosition, 84u);
    Buffer_Free(bytes);
}

}  // namespace

namespace {

// The table's figures: live buffers, the highest live index and the slots,
// with a freed slot below a live one and after the last buffer goes.
TEST_F(VertexBufferTest, CountGivesLiveBuffersTheHighestLiveIndexAndTheSlots) {
    VertexBuffer_FreeAll();
    // -9 is not a possible figure, so the checks also show that each output was written.
    int32_t live = -9, highest = -9, slots = -9;
    VertexBuffer_Count(&live, &highest, &slots);
    EXPECT_EQ(live, 0);
    EXPECT_EQ(highest, -1);
    EXPECT_EQ(slots, 0);
    const int32_t first = VertexBuffer_Create(16);
    const int32_t second = VertexBuffer_Create(16);
    const int32_t third = VertexBuffer_Create(16);
    ASSERT_TRUE(VertexBuffer_Delete(second));
    VertexBuffer_Count(&live, &highest, &slots);
    EXPECT_EQ(live, 2);
    // Freeing the middle slot lowers the live count but not the highest index, since the third
    // buffer is still there.
    EXPECT_EQ(highest, third);
    // Slots are added in blocks: three buffers in an empty table give 32, and deleting one does
    // not shrink it.
    EXPECT_EQ(slots, 32);
    EXPECT_EQ(VertexBuffer_SlotCount(), 32);
    ASSERT_TRUE(VertexBuffer_Delete(third));
    ASSERT_TRUE(VertexBuffer_Delete(first));
    // An output the caller does not want may be null.
    VertexBuffer_Count(&live, &highest, nullptr);
    EXPECT_EQ(live, 0);
    EXPECT_EQ(highest, -1);
}

}  // namespace
